#include "support/movie_bytes.h"

#include <zlib.h>

namespace kv::test {

Bytes TagRecord(uint16_t code, const Bytes& body, bool forceLong) {
  Bytes out;
  const bool useLong = forceLong || body.size() >= 63;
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

Bytes MakeMovie(const MovieSpec& spec) {
  Bytes body = spec.rect;
  body.push_back(static_cast<uint8_t>(spec.rate));
  body.push_back(static_cast<uint8_t>(spec.rate >> 8));
  body.push_back(static_cast<uint8_t>(spec.frameCount));
  body.push_back(static_cast<uint8_t>(spec.frameCount >> 8));
  body.insert(body.end(), spec.tags.begin(), spec.tags.end());
  const uint32_t length = spec.storedLength >= 0 ? static_cast<uint32_t>(spec.storedLength)
                                                 : static_cast<uint32_t>(body.size() + 8);
  Bytes out = {static_cast<uint8_t>(spec.signature), 'W', 'S', spec.version};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  if (spec.signature == 'C') {
    uLongf n = compressBound(body.size());
    Bytes packed(n);
    compress2(packed.data(), &n, body.data(), body.size(), 9);
    packed.resize(n);
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace kv::test
