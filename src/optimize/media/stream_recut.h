// Cutting one run of encoded MP3 frames into the blocks of a streaming sound, so
// that each block carries the frames of its own movie frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// The data of `blockCount` SoundStreamBlocks: SampleCount (UI16), SeekSamples
// (SI16), then whole frames. A frame goes to the block whose movie frame it ends
// in, each block covering `samplesPerBlock` samples; SeekSamples tells how far the
// block's first frame reaches back before its frame begins. Frames beyond the last
// block are dropped; blocks past the end of the frames carry only the 4-byte
// prefix with SampleCount 0. Empty when `frames` does not begin with a frame header.
std::vector<std::vector<uint8_t>> RecutMp3Stream(std::span<const uint8_t> frames, size_t blockCount,
                                                 int samplesPerBlock);

}  // namespace kv
