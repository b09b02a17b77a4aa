// Images that need the movie's shared JPEG tables become self-contained ones, so
// the image step can decode and re-encode every JPEG on its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv {

class CSWF;

// One JPEG stream from the shared tables and a DefineBits image: the end-of-image
// marker of the tables and the start-of-image marker of the image are dropped at
// the seam (an erroneous end-and-start pair in front of the image goes too). Bytes
// that do not carry the markers are joined whole rather than cut blindly.
std::vector<uint8_t> JoinJpegTables(std::span<const uint8_t> tables, std::span<const uint8_t> image);

// Turns every top-level DefineBits into a DefineBitsJPEG2 with the tables of the
// last top-level JPEGTables merged in, and removes that JPEGTables tag. False
// (and nothing changed) when the movie has no JPEGTables tag.
bool ConvertDefineBitsToDefineBitsJpeg2(CSWF& movie);

}  // namespace kv
