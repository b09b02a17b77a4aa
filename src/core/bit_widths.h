// Bit counts of SB/UB fields, recomputed from the values at every write.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace kv {

// Bits of an unsigned field that holds v (0 for 0).
constexpr unsigned UnsignedBits(uint32_t v) {
  return static_cast<unsigned>(std::bit_width(v));
}

// Bits of a signed field that holds v in two's complement: the fewest that do
// (0 for 0; 1 and -2 need 2 bits, -1 needs 1, 255 needs 9, -256 needs 9).
constexpr unsigned SignedBits(int32_t v) {
  if (v == 0) return 0;
  if (v < 0) return UnsignedBits(static_cast<uint32_t>(~v)) + 1;
  return UnsignedBits(static_cast<uint32_t>(v)) + 1;
}

constexpr unsigned SignedBitsFor(std::initializer_list<int32_t> values) {
  unsigned n = 0;
  for (const int32_t v : values) {
    const unsigned b = SignedBits(v);
    if (b > n) n = b;
  }
  return n;
}

}  // namespace kv
