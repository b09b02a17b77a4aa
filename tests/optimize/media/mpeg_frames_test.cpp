/*
 * Four-byte MPEG audio headers are parsed and searched for in byte runs, with the results held
 * against known values and ranges. One table fixes exact fields for chosen headers, and a sweep
 * over the sync, version, layer, rate and padding bits checks that whatever is accepted stays
 * plausible. The search tests rest on the same parser: an offset counts as found only if
 * ReadMpegFrameHeader accepts the bytes there.
 */
#include "optimize/media/mpeg_frames.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;

// The info values stand in the order channels, sample rate, bit rate, frame length in bytes,
// samples per frame.
struct HeaderCase {
  const char* name;
  const char* bytes;
  bool accepted;
  MpegFrameInfo info;  // when accepted
};

const HeaderCase kHeaderCases[] = {
    {"MPEG 1 Layer III 128k 44.1k joint stereo", "ff fb 90 64", true, {2, 44100, 128000, 417, 1152}},
    {"same, padded", "ff fb 92 64", true, {2, 44100, 128000, 418, 1152}},
    {"MPEG 1 Layer III 320k 48k mono", "ff fb e4 c0", true, {1, 48000, 320000, 960, 1152}},
    {"MPEG 2 Layer III 64k 22.05k", "ff f3 80 44", true, {2, 22050, 64000, 208, 576}},
    {"MPEG 2.5 Layer III 32k 11.025k mono", "ff e3 40 c0", true, {1, 11025, 32000, 208, 576}},
    {"MPEG 2.5 Layer III 8k 8k padded", "ff e3 1a c0", true, {1, 8000, 8000, 73, 576}},
    {"MPEG 1 Layer I 32k 44.1k", "ff ff 10 00", true, {2, 44100, 32000, 32, 384}},
    {"MPEG 1 Layer I padded", "ff ff 12 00", true, {2, 44100, 32000, 36, 384}},
    {"MPEG 1 Layer II 32k 44.1k", "ff fd 10 00", true, {2, 44100, 32000, 104, 1152}},
    {"MPEG 2 Layer II 8k 16k", "ff f5 18 c0", true, {1, 16000, 8000, 72, 1152}},
    {"version bits 01", "ff eb 90 64", false, {}},
    {"layer bits 00", "ff f9 90 64", false, {}},
    {"free format", "ff fb 00 64", false, {}},
    {"bit-rate index 15", "ff fb f0 64", false, {}},
    {"sample-rate index 3", "ff fb 9c 64", false, {}},
    {"no sync in the first byte", "fe fb 90 64", false, {}},
    {"second byte below e0", "ff db 90 64", false, {}},
    {"three bytes", "ff fb 90", false, {}},
};

TEST(ReadMpegFrameHeader, TableOfHeaders) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    // The nines are a marker: a refused header must leave the caller's info as it was.
    MpegFrameInfo info{9, 9, 9, 9, 9};
    ASSERT_EQ(ReadMpegFrameHeader(bytes, info), c.accepted);
    const MpegFrameInfo expected = c.accepted ? c.info : MpegFrameInfo{9, 9, 9, 9, 9};
    EXPECT_EQ(info.channels, expected.channels);
    EXPECT_EQ(info.sampleRate, expected.sampleRate);
    EXPECT_EQ(info.bitRate, expected.bitRate);
    EXPECT_EQ(info.frameLength, expected.frameLength);
    EXPECT_EQ(info.samplesPerFrame, expected.samplesPerFrame);
  }
}

// Every header with a sync describes a frame longer than itself with one of the
// standard sizes, or is refused.
TEST(ReadMpegFrameHeader, EverySyncedHeaderIsSaneOrRefused) {
  int accepted = 0;
  // From 0xE0 upwards the second byte completes the eleven sync bits, and its lower five bits run
  // through every version, layer and protection value.
  for (int b1 = 0xE0; b1 <= 0xFF; ++b1)
    for (int b2 = 0; b2 <= 0xFF; ++b2)
      for (const int b3 : {0x00, 0x44, 0xC0, 0xFF}) {
        const std::vector<uint8_t> h = {0xFF, static_cast<uint8_t>(b1), static_cast<uint8_t>(b2),
                                        static_cast<uint8_t>(b3)};
        MpegFrameInfo info;
        if (!ReadMpegFrameHeader(h, info)) continue;
        ++accepted;
        EXPECT_GT(info.frameLength, 4);
        // The longest frame is Layer II at 160 kbit/s and 8 kHz: 144 * 160000 / 8000 = 2880 bytes,
        // plus one of padding.
        EXPECT_LE(info.frameLength, 2881);
        EXPECT_TRUE(info.samplesPerFrame == 384 || info.samplesPerFrame == 576 ||
                    info.samplesPerFrame == 1152);
        EXPECT_GE(info.sampleRate, 8000);
        EXPECT_LE(info.sampleRate, 48000);
      }
  // Without this the test would also pass if every header were refused.
  EXPECT_GT(accepted, 0);
}

TEST(FindMpegFrame, FirstValidHeaderOrMinusOne) {
  MpegFrameInfo info;
  EXPECT_EQ(FindMpegFrame({}, info), -1);
  EXPECT_EQ(FindMpegFrame(Hex("ff fb 90"), info), -1);
  EXPECT_EQ(FindMpegFrame(Hex("ff fb 90 64"), info), 0);
  // A false sync (bad version) and junk before the header.
  EXPECT_EQ(FindMpegFrame(Hex("00 ff eb 90 64 ff ff fb 90 64"), info), 6);
  // Offset 5 starts with ff ff fb, a sync whose bit-rate index is 15, so the search has to go on
  // by one byte to reach the real header at 6.
  EXPECT_EQ(info.frameLength, 417);
  // The header in the last four bytes is found; one cut short is not.
  EXPECT_EQ(FindMpegFrame(Hex("01 02 03 ff e3 40 c0"), info), 3);
  EXPECT_EQ(FindMpegFrame(Hex("01 02 03 ff e3 40"), info), -1);
}

TEST(FindMpegFrame, HostileBytesNeverReadPastTheEnd) {
  std::mt19937 random(8);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(random() % 64);
    // About a third of the bytes are forced to 0xFF so that syncs turn up often, also close to the
    // end. The fixed seed makes each run the same.
    for (auto& b : bytes) b = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
    MpegFrameInfo info;
    const int64_t at = FindMpegFrame(bytes, info);
    if (at >= 0) {
      // A reported offset must leave room for the whole four-byte header.
      ASSERT_LE(static_cast<size_t>(at) + 4, bytes.size());
      EXPECT_TRUE(
          ReadMpegFrameHeader(std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(at)), info));
    }
  }
}

}  // namespace
}  // namespace kv
