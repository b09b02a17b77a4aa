// src/analysis, the input side: movie files and projectors, finding movies in
// folders and on the command line, temporary files, the character table.
//
// Recognition of input files (SWF movies and Flash Player projectors), copying
// the movie out of a projector, the frame rectangle for the preview player and
// the default output name. Inputs are only ever read: none of these functions
// writes next to or over the file it is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A projector ends with UI32 magic and UI32 length of the movie just before them.
inline constexpr uint32_t kProjectorMagic = 0xFA123456u;
inline constexpr uint32_t kProjectorTrailerSize = 8;

// The file starts with a movie signature (case-sensitive).
bool IsSwfFile(const std::filesystem::path& path);
// The file ends with the projector trailer magic.
bool IsProjectorFile(const std::filesystem::path& path);
// The movie carried by a projector, read into memory; false when the trailer is
// missing or its length does not fit inside the file.
bool ReadEmbeddedMovie(const std::filesystem::path& projector, std::vector<uint8_t>& movie);
// Writes the embedded movie to `destination` (created or truncated). Refuses a
// destination that is the projector itself.
bool ExtractMovieFromProjector(const std::filesystem::path& projector,
                               const std::filesystem::path& destination);

// Frame rectangle in twips, in the order the preview player takes it.
struct FrameRect {
  int32_t xMin = 0;
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
};

// The frame rectangle of a movie, or of the movie inside a projector when the
// path ends in ".exe" (any case).
bool ReadFrameRect(const std::filesystem::path& path, FrameRect& out);

struct OutputName {
  std::string name;    // file name of the result
  std::string folder;  // folder of the source, without a trailing '/'; empty when the path has none
};

// "intro.swf" and "films/intro.swf" both give the name "intro_opt.swf"; the
// folder is the text before the last '/' ("/" for a file in the root).
OutputName MakeOutputName(std::string_view sourcePath);

// Whether the path's last four characters, lower-cased, are `ending` (".swf", ".exe").
bool HasEnding(const std::filesystem::path& path, std::string_view ending);

}  // namespace kv
