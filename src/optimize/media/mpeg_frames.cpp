/*
 * Validates and unpacks a 4-byte MPEG audio header through lookup tables, then works out the
 * frame's byte length by integer arithmetic. The search retries that same parse at successive
 * offsets, so a match rests on one header and not on a second one following it.
 */
#include "optimize/media/mpeg_frames.h"

#include <array>

namespace kv {

namespace {

// The values are row numbers of kSampleRates, so the order here and there must agree.
enum MpegVersion : int { kMpeg1 = 0, kMpeg2 = 1, kMpeg25 = 2 };

// Bit rates in kbit/s by [MPEG 1 or not][layer - 1][index]; index 0 (free format)
// and 15 are refused before the lookup.
constexpr std::array<std::array<std::array<int, 15>, 3>, 2> kBitRates = {{
    {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1 Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
    }},
    {{
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // MPEG 2 and 2.5 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer III
    }},
}};

constexpr std::array<std::array<int, 3>, 3> kSampleRates = {{
    {44100, 48000, 32000},  // MPEG 1
    {22050, 24000, 16000},  // MPEG 2
    {11025, 12000, 8000},   // MPEG 2.5
}};

// Version bits 11, 10, 01 (reserved), 00.
constexpr std::array<int, 4> kVersionOfBits = {kMpeg25, -1, kMpeg2, kMpeg1};

// Eleven set bits: the whole first byte and the top three of the second. There is no size check
// here, so the caller tests the length first.
bool HasSync(std::span<const uint8_t> b) {
  return b[0] == 0xFF && b[1] >= 0xE0;
}

}  // namespace

bool ReadMpegFrameHeader(std::span<const uint8_t> header, MpegFrameInfo& info) {
  if (header.size() < 4 || !HasSync(header)) return false;
  // Example: FF FB 90 00 gives version bits 3 (MPEG 1), layer bits 1 (Layer III), bit-rate index 9
  // (128 kbit/s) and rate index 0 (44100 Hz), so the length is 144000 * 128 / 44100 = 417 bytes.
  const int version = kVersionOfBits[(header[1] >> 3) & 3];
  const int layer = 4 - ((header[1] >> 1) & 3);  // bits 11 = I, 10 = II, 01 = III, 00 reserved
  const int bitRateIndex = header[2] >> 4;
  const int rateIndex = (header[2] >> 2) & 3;
  if (version < 0 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return false;

  const int kbps = kBitRates[version == kMpeg1 ? 0 : 1][layer - 1][bitRateIndex];
  const int rate = kSampleRates[version][rateIndex];
  const int pad = (header[2] >> 1) & 1;
  int length = 0;
  int samples = 0;
  if (layer == 1) {
    length = (12000 * kbps / rate) * 4 + 4 * pad;
    samples = 384;
  } else if (layer == 2 || version == kMpeg1) {
    length = 144000 * kbps / rate + pad;
    samples = 1152;
  } else {
    length = (144000 * kbps / rate) / 2 + pad;
    samples = 576;
  }
  info.channels = (header[3] >> 6) == 3 ? 1 : 2;
  info.sampleRate = rate;
  info.bitRate = kbps * 1000;
  info.frameLength = length;
  info.samplesPerFrame = samples;
  return true;
}

int64_t FindMpegFrame(std::span<const uint8_t> bytes, MpegFrameInfo& info) {
  if (bytes.size() < 4) return -1;
  // On failure `info` keeps what the caller had in it.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (ReadMpegFrameHeader(bytes.subspan(i, 4), info)) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace kv
