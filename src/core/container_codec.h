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

// Compresses everything after the stream's position into the ZWS layout
// (UI32 compressed length, 5 property bytes, raw LZMA data with an end marker).
bool LzmaDeflateRest(CSWFStream& s);

// A zlib stream (RFC 1950) of the bytes: zlib level 9, or zopfli with that many
// iterations when `zopfliIterations` > 0 (the smaller of zopfli's and zlib's).
bool ZlibCompress(std::span<const uint8_t> in, int zopfliIterations, std::vector<uint8_t>& out);

// DeflateRest with the choice above: compresses everything after the position in place.
bool DeflateRestWith(CSWFStream& s, int zopfliIterations);

}  // namespace kv
