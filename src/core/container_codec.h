// Whole-body compression of a movie: LZMA (the ZWS container) through liblzma.
// zlib lives in the stream itself (DeflateRest / InflateRest).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/swf_stream.h"

namespace kv {

// Replaces the LZMA part of a ZWS file that starts at the stream's position
// (UI32 compressed length, 5 property bytes, raw LZMA data) with the decoded bytes.
// `expected` is the decoded size the header promises (a hint only).
// Returns false when nothing could be decoded; `partial` tells whether the data
// ended early or was damaged after some output.
bool LzmaInflateRest(CSWFStream& s, uint32_t expected, bool& partial);

// The literal and position settings of one LZMA encoding (lc + lp <= 4).
struct LzmaSettings {
  uint32_t lc = 3;
  uint32_t lp = 0;
  uint32_t pb = 2;
};

// What the movie writer tries: the library's default first, then settings that
// suit byte-oriented data (bytecode, tag headers) better on some movies.
inline constexpr LzmaSettings kLzmaTrials[] = {{3, 0, 2}, {3, 0, 0}, {1, 0, 0}};

// The 5 property bytes and the raw LZMA data (with an end marker) of the bytes,
// the smallest over `trials`. A trial the library refuses is skipped and counted
// in `failedTrials`; false when every trial failed.
bool LzmaCompress(std::span<const uint8_t> in, std::span<const LzmaSettings> trials,
                  std::vector<uint8_t>& out, int* failedTrials = nullptr);

// Compresses everything after the stream's position into the ZWS layout
// (UI32 compressed length, 5 property bytes, raw LZMA data with an end marker),
// trying `trials` and keeping the smallest.
bool LzmaDeflateRest(CSWFStream& s, std::span<const LzmaSettings> trials = kLzmaTrials);

// libdeflate's strongest level: close to zopfli at a small part of its time.
inline constexpr int kDeflateStrongest = 12;
// Bitmap data: raw pixels take level 12 several times as long as level 10 for
// about a percent of their packed size.
inline constexpr int kDeflateBitmaps = 10;

// A zlib stream (RFC 1950) of the bytes: libdeflate at `level`, or, when
// `zopfliIterations` > 0, the smaller of that and zopfli's with that many
// iterations.
bool ZlibCompress(std::span<const uint8_t> in, int zopfliIterations, std::vector<uint8_t>& out,
                  int level = kDeflateStrongest);

// The size of a fast zlib encoding of the bytes (libdeflate level 6), to rank
// candidates before paying for ZlibCompress; 0 when the library fails.
size_t QuickZlibSize(std::span<const uint8_t> in);

// The size of a quick LZMA encoding of the bytes (a low preset, the library's
// literal settings), to judge what an LZMA container will make of them; 0 when
// the library fails.
size_t QuickLzmaSize(std::span<const uint8_t> in);

// A zlib stream of stored blocks: the bytes as they are, for a container that
// packs them better than deflate would.
bool ZlibStored(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// Compresses the movie body after the position in place: the choice above, or the
// body deflated in segments that follow its media (DeflateSegmented) when smaller.
bool DeflateRestWith(CSWFStream& s, int zopfliIterations);

}  // namespace kv
