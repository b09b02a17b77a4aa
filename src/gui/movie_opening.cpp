/*
 * Fills an OpenedMovie in stages, from file check to projector extraction, frame rectangle and
 * statistics, and stops at the first stage that fails. The later stages read out.input, which is
 * set by then to a file holding a plain movie.
 */
#include "gui/movie_opening.h"

#include "analysis/temp_files.h"
#include "core/input_file.h"
#include "core/swf_stream.h"

namespace kv {

bool ScanMovieFile(const std::filesystem::path& file, SWFStatistics& out) {
  CSWFStream stream;
  std::string why;
  return LoadInputFile(file, stream, why) && ScanStatistics(stream, out);
}

bool OpenMovieFile(const std::filesystem::path& file, const TempFiles& temp, OpenedMovie& out,
                   std::string& why) {
  // Clears what an earlier opening left. After a failure the fields set so far remain, so the
  // return value decides whether they count.
  out = {};
  out.source = file;
  out.input = file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    why = "no such file";
    return false;
  }
  if (!IsSwfFile(file)) {
    if (!IsProjectorFile(file)) {
      why = "neither a movie nor a projector";
      return false;
    }
    out.projector = true;
    out.input = temp.NewTempFilePath();
    if (out.input.empty() || !ExtractMovieFromProjector(file, out.input)) {
      why = "the projector's movie cannot be copied out";
      return false;
    }
  }
  if (!ReadFrameRect(out.input, out.frame)) {
    why = "no readable frame rectangle";
    return false;
  }
  if (!ScanMovieFile(out.input, out.statistics)) {
    why = "the movie header does not read";
    return false;
  }
  // Named after the user's file, not the temporary copy.
  out.output = MakeOutputName(file.string());
  return true;
}

}  // namespace kv
