/*
 * Builds SWF bytes for tests: tag records are made singly, joined by the caller into the layout's
 * tags, then wrapped with a header, multi-byte numbers low byte first.
 */
#include "support/movie_bytes.h"

#include <zlib.h>

namespace kv::test {

Bytes TagRecord(uint16_t code, const Bytes& body, bool forceLong) {
  Bytes out;
  const bool useLong = forceLong || body.size() >= 63;
  // The low six bits hold the length, and 63 there means a 32-bit length follows. Code 9 with a
  // 3-byte body gives 0x0243, stored as 43 02.
  const uint16_t head = static_cast<uint16_t>((code << 6) | (useLong ? 63u : body.size()));
  out.push_back(static_cast<uint8_t>(head));
  out.push_back(static_cast<uint8_t>(head >> 8));
  if (useLong) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes MakeMovie(const MovieLayout& layout) {
  Bytes body = layout.rect;
  body.push_back(static_cast<uint8_t>(layout.rate));
  body.push_back(static_cast<uint8_t>(layout.rate >> 8));
  body.push_back(static_cast<uint8_t>(layout.frameCount));
  body.push_back(static_cast<uint8_t>(layout.frameCount >> 8));
  body.insert(body.end(), layout.tags.begin(), layout.tags.end());
  // A storedLength of zero or more is written as given, even if wrong; otherwise the length is the
  // unpacked body plus the 8 header bytes.
  const uint32_t length = layout.storedLength >= 0 ? static_cast<uint32_t>(layout.storedLength)
                                                   : static_cast<uint32_t>(body.size() + 8);
  Bytes out = {static_cast<uint8_t>(layout.signature), 'W', 'S', layout.version};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  if (layout.signature == 'C') {
    uLongf n = compressBound(body.size());
    Bytes packed(n);
    compress2(packed.data(), &n, body.data(), body.size(), 9);
    // compress2 has set n to the real packed size, so the unused rest of the bound is dropped.
    packed.resize(n);
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace kv::test
