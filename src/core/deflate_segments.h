// Deflating a movie body in segments that follow its tags.
//
// Most of a body's bytes are often packed already (JPEG and lossless bitmaps,
// MP3, video). One deflate encoder over the whole body lets such a stretch share
// Huffman tables with its neighbours; deflated on its own, each stretch gets
// tables that fit it, which is most of what zopfli's costly block search wins on
// such bodies. The segments are deflated one by one (libdeflate takes no history)
// and their blocks are joined bit by bit into one zlib stream; zlib's inflate
// tells where each segment's blocks end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// Where the segments of an uncompressed movie body (the bytes after the 8-byte
// file header) begin, ascending, without 0: at and after each tag body of
// packed media (bitmaps, sounds, video frames, binary data) of at least
// `minSegment` bytes; runs of one kind of media with only small tags between them
// (stream sound blocks and their frames) stay one segment. Empty when nothing
// is worth cutting (no such body, or such bodies make up less than half of the
// body) or the records do not walk to the end.
std::vector<size_t> MovieSegmentCuts(std::span<const uint8_t> body, size_t minSegment = 4096);

// A zlib stream (RFC 1950) of `in`, each segment (cut at `cuts`) deflated alone
// by libdeflate at `level` and the segments' blocks joined. False when an
// encoder fails.
bool DeflateSegmented(std::span<const uint8_t> in, std::span<const size_t> cuts, int level,
                      std::vector<uint8_t>& out);

}  // namespace kv
