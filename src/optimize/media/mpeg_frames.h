// MPEG audio frame headers (MPEG 1, 2 and 2.5; Layers I-III): what one 4-byte
// header says about its frame, and where the first valid header of some bytes is.
#pragma once

#include <cstdint>
#include <span>

namespace kv {

struct MpegFrameInfo {
  int channels = 0;         // 1 or 2
  int sampleRate = 0;       // Hz
  int bitRate = 0;          // bits per second
  int frameLength = 0;      // bytes, header included
  int samplesPerFrame = 0;  // per channel
};

// Reads the first 4 bytes as a frame header. Free-format and reserved values are
// refused; `info` is written only when the header is accepted.
bool ReadMpegFrameHeader(std::span<const uint8_t> header, MpegFrameInfo& info);

// The offset of the first valid frame header in `bytes`, or -1.
int64_t FindMpegFrame(std::span<const uint8_t> bytes, MpegFrameInfo& info);

}  // namespace kv
