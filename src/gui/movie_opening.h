// Opening a movie in the single-movie workspace: a file that starts with a movie
// signature, or a projector whose movie is copied to a temporary file, with a
// frame rectangle the preview player can show. Whatever the file's name ends in.
#pragma once

#include <filesystem>
#include <string>

#include "analysis/movie_files.h"
#include "core/statistics.h"

namespace kv {

class TempFiles;

struct OpenedMovie {
  std::filesystem::path source;  // the file the user named
  std::filesystem::path input;   // the file to load and show: the source, or the projector's movie
  bool projector = false;
  FrameRect frame;
  SWFStatistics statistics;
  OutputName output;  // "_opt.swf" name and the source's folder
};

// False when the file is not a movie, a projector's movie cannot be copied out,
// or it has no readable frame rectangle or header; `why` then says which, for the log.
bool OpenMovieFile(const std::filesystem::path& file, const TempFiles& temp, OpenedMovie& out,
                   std::string& why);

// The statistics of a movie file; false when it does not read as one.
bool ScanMovieFile(const std::filesystem::path& file, SWFStatistics& out);

}  // namespace kv
