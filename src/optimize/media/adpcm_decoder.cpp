/*
 * Turns a block of ADPCM codes into 16-bit samples. The code size read first fixes the index
 * table, the sign bit and the frame size for the whole block; each packet then reloads the
 * predictor and step index of every channel, and each code moves both. The bit counts are checked
 * before every group of reads, because the reader itself does not check for the end.
 */
#include "optimize/media/adpcm_decoder.h"

#include <algorithm>
#include <array>

namespace kv {

namespace {

constexpr std::array<int, 89> kStepTable = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index adjustments by code size (2..5 bits), indexed by the code without its sign bit.
constexpr std::array<int, 2> kIndex2 = {-1, 2};
constexpr std::array<int, 4> kIndex3 = {-1, -1, 2, 4};
constexpr std::array<int, 8> kIndex4 = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::array<int, 16> kIndex5 = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr std::array<std::span<const int>, 4> kIndexTables = {kIndex2, kIndex3, kIndex4, kIndex5};

constexpr size_t kCodesPerPacket = 4095;

// Most significant bit first, as every bit field of the format.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> data) : data_(data) {}
  uint64_t BitsLeft() const { return data_.size() * 8 - pos_; }
  // The caller must make sure that n bits are left; reading past the end would also wrap BitsLeft
  // round to a huge count.
  uint32_t Read(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++pos_) v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
    return v;
  }

 private:
  std::span<const uint8_t> data_;
  uint64_t pos_ = 0;
};

struct ChannelState {
  int predicted = 0;
  int index = 0;
};

}  // namespace

void DecodeSwfAdpcm(std::span<const uint8_t> data, int channels, std::vector<int16_t>& out) {
  if (channels < 1 || channels > 2) return;
  BitReader bits(data);
  if (bits.BitsLeft() < 2) return;
  // The two bits hold 0 to 3, for codes of 2 to 5 bits.
  const unsigned codeBits = bits.Read(2) + 2;
  const std::span<const int> indexTable = kIndexTables[codeBits - 2];
  const uint32_t signMask = 1u << (codeBits - 1);
  const uint64_t headerBits = 22u * static_cast<unsigned>(channels);
  const uint64_t frameBits = codeBits * static_cast<unsigned>(channels);
  std::array<ChannelState, 2> state{};

  // A tail too short for the headers of all channels ends the block unread.
  while (bits.BitsLeft() >= headerBits) {
    for (int c = 0; c < channels; ++c) {
      state[c].predicted = static_cast<int16_t>(bits.Read(16));
      state[c].index = static_cast<int>(bits.Read(6));
      if (state[c].index > 88) state[c].index = 88;
      // The header sample is output as well, so a full packet yields 4096 samples per channel.
      out.push_back(static_cast<int16_t>(state[c].predicted));
    }
    for (size_t n = 0; n < kCodesPerPacket && bits.BitsLeft() >= frameBits; ++n) {
      for (int c = 0; c < channels; ++c) {
        ChannelState& s = state[c];
        const uint32_t code = bits.Read(codeBits);
        // The difference is step × (magnitude + 1/2) / 2^(bits-2), summed the way
        // integer decoders do it, one halved step per magnitude bit.
        int step = kStepTable[s.index];
        int diff = 0;
        // With 4-bit codes, step 7 and code 5 (binary 101), the bits add 7 and then 1 as the step
        // halves to 3, 1 and 0, so diff is 8; code 13 subtracts the same 8.
        for (uint32_t k = signMask >> 1; k != 0; k >>= 1, step >>= 1)
          if (code & k) diff += step;
        diff += step;
        s.predicted = std::clamp(code & signMask ? s.predicted - diff : s.predicted + diff, -32768, 32767);
        // Moved only after the step was used, so it acts on the next code: code 5 of 4 bits takes
        // index 0 to 4.
        s.index = std::clamp(s.index + indexTable[code & (signMask - 1)], 0, 88);
        out.push_back(static_cast<int16_t>(s.predicted));
      }
    }
  }
}

}  // namespace kv
