#include "optimize/media/stream_recut.h"

#include <gtest/gtest.h>

#include <vector>

#include "optimize/media/mpeg_frames.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;

// `count` frames behind one header (the rest of each frame zero), as an encoder
// would put them one after the other.
std::vector<uint8_t> Frames(const char* header, int count) {
  const std::vector<uint8_t> h = Hex(header);
  MpegFrameInfo info;
  EXPECT_TRUE(ReadMpegFrameHeader(h, info));
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    out.insert(out.end(), h.begin(), h.end());
    out.resize(out.size() + static_cast<size_t>(info.frameLength) - 4, 0);
  }
  return out;
}

int SampleCount(const std::vector<uint8_t>& block) {
  return block[0] | (block[1] << 8);
}
int SeekSamples(const std::vector<uint8_t>& block) {
  return static_cast<int16_t>(block[2] | (block[3] << 8));
}

constexpr const char* k11kMono = "ff e3 40 c0";  // 576 samples, 208 bytes
constexpr const char* k22kMono = "ff f3 80 c4";  // 576 samples, 208 bytes

struct RecutCase {
  const char* name;
  const char* header;
  int frames;
  size_t blocks;
  int samplesPerBlock;
  std::vector<int> counts;  // SampleCount per block
  std::vector<int> seeks;   // SeekSamples per block
};

const RecutCase kRecutCases[] = {
    // 11,025 Hz at 12 frames per second: 918 samples a block.
    {"918 samples a block", k11kMono, 10, 4, 918, {576, 1152, 576, 1152}, {0, 234, 468, 126}},
    // Exactly one frame per block: the first block ends before its frame does.
    {"576 samples a block", k22kMono, 4, 4, 576, {0, 576, 576, 576}, {0, 0, 0, 0}},
    // The frames run out: the last blocks keep only their prefix.
    {"frames used up", k11kMono, 2, 4, 918, {576, 576, 0, 0}, {0, 234, 0, 0}},
    // More frames than blocks: the rest is dropped.
    {"frames left over", k11kMono, 20, 2, 918, {576, 1152}, {0, 234}},
};

TEST(RecutMp3Stream, TableOfCuts) {
  for (const RecutCase& c : kRecutCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> frames = Frames(c.header, c.frames);
    const auto blocks = RecutMp3Stream(frames, c.blocks, c.samplesPerBlock);
    ASSERT_EQ(blocks.size(), c.blocks);
    for (size_t i = 0; i < blocks.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(SampleCount(blocks[i]), c.counts[i]);
      EXPECT_EQ(SeekSamples(blocks[i]), c.seeks[i]);
      // Whole frames behind the prefix, as many as the count says.
      EXPECT_EQ(blocks[i].size(), 4u + static_cast<size_t>(c.counts[i] / 576) * 208u);
      if (c.counts[i] > 0) {
        EXPECT_EQ(test::HexOf(std::span(blocks[i]).subspan(4, 4)), c.header);
      }
    }
  }
}

TEST(RecutMp3Stream, OutputThatDoesNotBeginWithAFrameIsRefused) {
  std::vector<uint8_t> frames = Frames(k11kMono, 3);
  frames.insert(frames.begin(), 0x00);
  EXPECT_TRUE(RecutMp3Stream(frames, 3, 918).empty());
  EXPECT_TRUE(RecutMp3Stream({}, 3, 918).empty());
  EXPECT_TRUE(RecutMp3Stream(Frames(k11kMono, 3), 3, 0).empty());
}

}  // namespace
}  // namespace kv
