/*
 * Sound data in the forms a Flash movie carries is decoded to 16-bit samples and compared with
 * values worked out by hand or with counts of MPEG frames. Each decoder is set up once with the
 * sound's parameters and the number of bytes to skip before the data, then fed one or more blocks
 * whose samples pile up in order. For MP3 the input comes from the project's own encoder, and the
 * damage tests cut that output or insert junk into it.
 */
#include "optimize/media/sound_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/sounds.h"
#include "core/swf_stream.h"
#include "optimize/media/mp3_encoder.h"
#include "optimize/media/mpeg_frames.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;

// The numbers are the codes of the sound record: rate 1 is 11.025 kHz, 2 is 22.05 kHz and 3 is
// 44.1 kHz, size 1 means 16-bit samples, and type 1 means stereo.
CSoundParametersItem Params(int format, int rate, int size, int type, uint32_t sampleCount = 0) {
  CSoundParametersItem p;
  p.format = static_cast<uint8_t>(format);
  p.rate = static_cast<uint8_t>(rate);
  p.size = static_cast<uint8_t>(size);
  p.type = static_cast<uint8_t>(type);
  p.sampleCount = sampleCount;
  return p;
}

TEST(SoundDecoder, SetUpRefusesWhatItCannotDecode) {
  struct Case {
    int format;
    int rate;
    bool accepted;
  };
  const Case cases[] = {
      {kSoundPcmNative, 1, true},
      {kSoundAdpcm, 2, true},
      {kSoundMp3, 3, true},
      {kSoundPcmLittleEndian, 1, true},
      {kSoundPcmNative, 0, false},
      {kSoundMp3, 0, false},
      {kSoundNellymoser, 1, false},
      {kSoundNellymoser16k, 1, false},
      {kSoundNellymoser8k, 1, false},
      {kSoundSpeex, 1, false},
      {7, 1, false},
  };
  for (const Case& c : cases) {
    SoundDecoder decoder;
    EXPECT_EQ(decoder.SetUp(Params(c.format, c.rate, 1, 0), 0), c.accepted) << c.format << "/" << c.rate;
  }
  // A huge declared count is not reserved up front.
  SoundDecoder decoder;
  EXPECT_TRUE(decoder.SetUp(Params(kSoundPcmLittleEndian, 1, 1, 1, 0xFFFFFFFF), 0));
  // The declared count is about four thousand million, yet the reserve may be at most 16 * 1048576
  // = 16777216 samples.
  EXPECT_LE(decoder.Samples().capacity(), size_t{16} << 20);
}

TEST(SoundDecoder, UncompressedSamples) {
  struct Case {
    const char* name;
    int format, size, type;
    const char* data;
    std::vector<int16_t> samples;
  };
  // An 8-bit value is centred on 128 and scaled by 256, so 0xff gives 127 * 256 = 32512. A stereo
  // pair of 16-bit samples needs four bytes, so of six bytes the last two are dropped.
  const Case cases[] = {
      {"8-bit is unsigned", kSoundPcmNative, 0, 0, "00 80 ff", {-32768, 0, 32512}},
      {"16-bit little-endian, odd byte dropped", kSoundPcmLittleEndian, 1, 0, "01 02 ff ff 7f", {0x0201, -1}},
      {"16-bit stereo keeps whole pairs", kSoundPcmNative, 1, 1, "01 00 02 00 03 00", {1, 2}},
      {"8-bit stereo keeps whole pairs", kSoundPcmLittleEndian, 0, 1, "81 7f 80", {256, -256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundDecoder decoder;
    ASSERT_TRUE(decoder.SetUp(Params(c.format, 1, c.size, c.type), 0));
    EXPECT_TRUE(decoder.DecodeSoundData(Hex(c.data)));
    EXPECT_EQ(decoder.Samples(), c.samples);
  }
  // Blocks are appended one after the other.
  SoundDecoder decoder;
  ASSERT_TRUE(decoder.SetUp(Params(kSoundPcmLittleEndian, 1, 1, 0), 0));
  decoder.DecodeSoundData(Hex("01 00"));
  decoder.DecodeSoundData(Hex("02 00"));
  EXPECT_EQ(decoder.Samples(), (std::vector<int16_t>{1, 2}));
  // Sample frames count one per moment in time; in mono that equals the number of samples.
  EXPECT_EQ(decoder.SampleFrames(), 2u);
}

// MP3 frames of a tone, made by our encoder.
std::vector<uint8_t> Mp3Frames(int rate, int channels, double seconds) {
  // The bit rate is 32 kbit/s for each channel, and the input and output rates are the same, so no
  // resampling changes the sample count.
  auto encoder = Mp3Encoder::Create({rate, channels, rate, channels, 32000 * channels});
  EXPECT_NE(encoder, nullptr);
  std::vector<int16_t> pcm;
  for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
    for (int c = 0; c < channels; ++c)
      pcm.push_back(static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
  CSWFStream out;
  EXPECT_TRUE(EncodeMp3(*encoder, pcm, channels, out));
  // The bytes are copied out here because the stream ends with this function.
  return {out.Data(), out.Data() + out.GetSize()};
}

std::vector<uint8_t> WithPrefix(std::vector<uint8_t> frames, size_t prefix) {
  frames.insert(frames.begin(), prefix, 0);
  return frames;
}

TEST(SoundDecoder, Mp3FramesBehindTheSkip) {
  const std::vector<uint8_t> frames = Mp3Frames(22050, 1, 0.5);
  SoundDecoder decoder;
  // The decoder is told to skip as many bytes as WithPrefix puts in front of the frames.
  ASSERT_TRUE(decoder.SetUp(Params(kSoundMp3, 2, 1, 0), kMp3StreamBlockPrefix));
  ASSERT_TRUE(decoder.DecodeSoundData(WithPrefix(frames, kMp3StreamBlockPrefix)));
  // Half a second is 11025 samples. At this rate a frame holds 576, so the decoded count is
  // rounded up to whole frames and never falls short.
  EXPECT_GE(decoder.SampleFrames(), 11025u);
  EXPECT_EQ(decoder.SampleFrames() % 576, 0u);

  // Stereo frames in a sound that says mono are mixed down; the count stays.
  const std::vector<uint8_t> stereo = Mp3Frames(22050, 2, 0.5);
  SoundDecoder mono;
  ASSERT_TRUE(mono.SetUp(Params(kSoundMp3, 2, 1, 0), 0));
  ASSERT_TRUE(mono.DecodeSoundData(stereo));
  SoundDecoder both;
  ASSERT_TRUE(both.SetUp(Params(kSoundMp3, 2, 1, 1), 0));
  ASSERT_TRUE(both.DecodeSoundData(stereo));
  // Mixing halves the stored values but not the sample frames, so both decoders must agree on the
  // length.
  EXPECT_EQ(mono.SampleFrames(), both.SampleFrames());
  EXPECT_EQ(both.Samples().size(), 2 * both.SampleFrames());
}

TEST(SoundDecoder, DamagedMp3) {
  const std::vector<uint8_t> frames = Mp3Frames(11025, 1, 0.5);
  SoundDecoder whole;
  ASSERT_TRUE(whole.SetUp(Params(kSoundMp3, 1, 1, 0), 0));
  ASSERT_TRUE(whole.DecodeSoundData(frames));

  // No sync at all: damaged, nothing decoded.
  SoundDecoder noSync;
  ASSERT_TRUE(noSync.SetUp(Params(kSoundMp3, 1, 1, 0), 2));
  EXPECT_FALSE(noSync.DecodeSoundData(std::vector<uint8_t>(600, 0x00)));
  EXPECT_TRUE(noSync.Samples().empty());

  // A little junk between frames is passed over; a lot is damage.
  MpegFrameInfo first;
  // The length of the first frame gives the exact place between two frames where the junk goes.
  ASSERT_TRUE(ReadMpegFrameHeader(frames, first));
  for (const size_t junk : {size_t{100}, size_t{400}}) {
    std::vector<uint8_t> data = frames;
    data.insert(data.begin() + first.frameLength, junk, 0x00);
    SoundDecoder decoder;
    ASSERT_TRUE(decoder.SetUp(Params(kSoundMp3, 1, 1, 0), 0));
    EXPECT_EQ(decoder.DecodeSoundData(data), junk < 256) << junk;
    if (junk < 256) {
      // Skipping the short junk must not cost a frame.
      EXPECT_EQ(decoder.SampleFrames(), whole.SampleFrames());
    }
  }

  // A last frame cut short ends the sound before it, without damage.
  std::vector<uint8_t> cut(frames.begin(), frames.end() - 10);
  SoundDecoder decoder;
  ASSERT_TRUE(decoder.SetUp(Params(kSoundMp3, 1, 1, 0), 0));
  EXPECT_TRUE(decoder.DecodeSoundData(cut));
  EXPECT_EQ(decoder.SampleFrames(), whole.SampleFrames() - 576);

  // Random bytes never crash the decoder.
  std::vector<uint8_t> hostile(4096);
  // Every seventh byte is 0xFF so that possible syncs keep appearing. The result of decoding is
  // ignored, since either answer is acceptable here.
  for (size_t i = 0; i < hostile.size(); ++i) hostile[i] = static_cast<uint8_t>(i % 7 == 0 ? 0xFF : i * 37);
  SoundDecoder h;
  ASSERT_TRUE(h.SetUp(Params(kSoundMp3, 1, 1, 0), 0));
  h.DecodeSoundData(hostile);
}

}  // namespace
}  // namespace kv
