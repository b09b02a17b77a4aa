// Whole-body compression of a movie: LZMA (the ZWS container) through liblzma.
// zlib lives in the stream itself (DeflateRest / InflateRest).
#pragma once

#include <cstdint>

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

}  // namespace kv
