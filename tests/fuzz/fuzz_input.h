// What the fuzz targets share: a reader of the leading choice bytes (seeds are
// the choice bytes, then an object cut from a real movie), the memory check on a
// movie's declared size, and a one-tag movie around a fuzzed tag body.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::fuzz {

// Takes choice bytes from the front; what is left is the object.
class FrontReader {
 public:
  FrontReader(const uint8_t* data, size_t size) : rest_(data, size) {}
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  std::span<const uint8_t> Take(size_t n) {
    n = std::min(n, rest_.size());
    const auto out = rest_.first(n);
    rest_ = rest_.subspan(n);
    return out;
  }
  std::span<const uint8_t> Rest() const { return rest_; }

 private:
  std::span<const uint8_t> rest_;
};

// A compressed movie that declares more than this is really that large in memory
// once decompressed; the fuzzer's memory limit cannot hold it, so it is skipped.
inline constexpr uint32_t kMaxDeclaredLength = 64u << 20;

inline bool MovieFitsMemory(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8 || (bytes[0] != 'C' && bytes[0] != 'Z')) return true;
  const uint32_t declared = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
  return declared <= kMaxDeclaredLength;
}

// An uncompressed movie of version 10: an empty frame rectangle, one frame, the
// tag (long form) and End.
inline std::vector<uint8_t> MovieWithTag(uint16_t code, std::span<const uint8_t> body) {
  std::vector<uint8_t> m = {'F', 'W', 'S', 10, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
  const uint16_t head = static_cast<uint16_t>(code << 6 | 0x3F);
  const auto n = static_cast<uint32_t>(body.size());
  for (uint8_t b :
       {uint8_t(head), uint8_t(head >> 8), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)})
    m.push_back(b);
  m.insert(m.end(), body.begin(), body.end());
  m.push_back(0);
  m.push_back(0);
  const auto total = static_cast<uint32_t>(m.size());
  for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return m;
}

}  // namespace kv::fuzz
