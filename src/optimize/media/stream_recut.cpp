/*
 * Walks the encoded frames once, comparing two running sample positions, the end of the current
 * frame and the end of the current movie frame, to decide which block each frame is copied into.
 */
#include "optimize/media/stream_recut.h"

#include "optimize/media/mpeg_frames.h"

namespace kv {

namespace {

void PutUI16(std::vector<uint8_t>& block, size_t at, uint16_t v) {
  block[at] = static_cast<uint8_t>(v & 0xFF);
  block[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<std::vector<uint8_t>> RecutMp3Stream(std::span<const uint8_t> frames, size_t blockCount,
                                                 int samplesPerBlock) {
  MpegFrameInfo info;
  if (samplesPerBlock <= 0 || FindMpegFrame(frames, info) != 0) return {};
  int64_t length = info.frameLength;  // of the frame at the read position
  int64_t perFrame = info.samplesPerFrame;
  int64_t target = samplesPerBlock;  // where the current block's movie frame ends
  int64_t end = perFrame;            // where the frame at the read position ends
  int64_t seek = 0;
  size_t pos = 0;
  bool usedUp = false;

  std::vector<std::vector<uint8_t>> blocks(blockCount);
  for (std::vector<uint8_t>& block : blocks) {
    block.assign(4, 0);
    int64_t count = 0;
    // With 1152-sample frames and 3675 samples per block, the frames ending at 1152, 2304 and 3456
    // go into the first block. The one ending at 4608 waits, and the next block's seek is 4608 -
    // 3675 = 933.
    while (!usedUp && end < target) {
      if (frames.size() - pos < static_cast<size_t>(length)) {
        usedUp = true;
        break;
      }
      block.insert(block.end(), frames.begin() + static_cast<ptrdiff_t>(pos),
                   frames.begin() + static_cast<ptrdiff_t>(pos) + length);
      pos += static_cast<size_t>(length);
      count += perFrame;
      // When the data ends here the old length stays, so the next pass finds too few bytes and
      // sets usedUp.
      const int64_t next = FindMpegFrame(frames.subspan(pos), info);
      if (next >= 0) {
        pos += static_cast<size_t>(next);
        length = info.frameLength;
        perFrame = info.samplesPerFrame;
      }
      end += perFrame;
    }
    PutUI16(block, 0, static_cast<uint16_t>(count));
    PutUI16(block, 2, static_cast<uint16_t>(static_cast<int16_t>(usedUp && count == 0 ? 0 : seek)));
    seek = end - target;
    target += samplesPerBlock;
  }
  return blocks;
}

}  // namespace kv
