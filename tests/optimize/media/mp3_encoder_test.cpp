#include "optimize/media/mp3_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/sounds.h"
#include "core/swf_stream.h"
#include "optimize/media/mpeg_frames.h"
#include "optimize/media/sound_decoder.h"

namespace kv {
namespace {

std::vector<int16_t> Sine(int rate, int channels, double seconds, double hz = 440) {
  const int n = static_cast<int>(rate * seconds);
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * i / rate + c)));
  return out;
}

// The frames of an encoder's output, which must tile it exactly.
std::vector<MpegFrameInfo> FramesOf(std::span<const uint8_t> bytes) {
  std::vector<MpegFrameInfo> frames;
  size_t at = 0;
  while (at < bytes.size()) {
    MpegFrameInfo info;
    if (!ReadMpegFrameHeader(bytes.subspan(at), info)) {
      ADD_FAILURE() << "no frame header at " << at;
      break;
    }
    frames.push_back(info);
    at += static_cast<size_t>(info.frameLength);
  }
  EXPECT_EQ(at, bytes.size());
  return frames;
}

struct EncoderCase {
  const char* name;
  Mp3EncoderSettings settings;
  int frameRate;      // of the frames written
  int frameChannels;  // joint stereo or mono
  int samplesPerFrame;
};

const EncoderCase kEncoderCases[] = {
    {"44.1 kHz stereo kept, 96 kbit/s", {44100, 2, 44100, 2, 96000}, 44100, 2, 1152},
    {"22.05 kHz mono down to 11.025 kHz, 32 kbit/s", {22050, 1, 11025, 1, 32000}, 11025, 1, 576},
    {"44.1 kHz stereo down to 22.05 kHz mono, 48 kbit/s", {44100, 2, 22050, 1, 48000}, 22050, 1, 576},
};

TEST(EncodeMp3, FramesFollowTheSettingsAndKeepTheEnd) {
  for (const EncoderCase& c : kEncoderCases) {
    SCOPED_TRACE(c.name);
    const Mp3EncoderSettings& s = c.settings;
    auto encoder = Mp3Encoder::Create(s);
    ASSERT_NE(encoder, nullptr);
    const std::vector<int16_t> pcm = Sine(s.inputRate, s.inputChannels, 0.5);
    CSWFStream out;
    ASSERT_TRUE(EncodeMp3(*encoder, pcm, s.inputChannels, out));
    const auto frames = FramesOf({out.Data(), out.GetSize()});
    ASSERT_FALSE(frames.empty());
    for (const MpegFrameInfo& f : frames) {
      EXPECT_EQ(f.sampleRate, c.frameRate);
      EXPECT_EQ(f.channels, c.frameChannels);
      EXPECT_EQ(f.bitRate, s.bitRate);
      EXPECT_EQ(f.samplesPerFrame, c.samplesPerFrame);
    }
    // Every sample is in the frames: the flush writes what LAME still held.
    const size_t inputFrames = pcm.size() / static_cast<size_t>(s.inputChannels);
    const size_t expected =
        inputFrames * static_cast<size_t>(s.outputRate) / static_cast<size_t>(s.inputRate);
    EXPECT_GE(frames.size() * static_cast<size_t>(c.samplesPerFrame), expected + 576);
  }
}

// Decoding the new frames gives the whole sound back, its last part included.
TEST(EncodeMp3, TheLastSamplesSurviveARoundTrip) {
  auto encoder = Mp3Encoder::Create({22050, 1, 22050, 1, 64000});
  ASSERT_NE(encoder, nullptr);
  // Silence, then a loud tone in the last tenth of a second.
  std::vector<int16_t> pcm(22050, 0);
  const std::vector<int16_t> tail = Sine(22050, 1, 0.1, 1000);
  std::copy(tail.begin(), tail.end(), pcm.end() - static_cast<ptrdiff_t>(tail.size()));
  CSWFStream out;
  out.WriteUI16(0);  // SeekSamples, as in a DefineSound
  ASSERT_TRUE(EncodeMp3(*encoder, pcm, 1, out));

  CSoundParametersItem params;
  params.format = kSoundMp3;
  params.rate = 2;
  params.size = 1;
  SoundDecoder decoder;
  ASSERT_TRUE(decoder.SetUp(params, kMp3EventPrefix));
  ASSERT_TRUE(decoder.DecodeSoundData({out.Data(), out.GetSize()}));
  const std::vector<int16_t>& back = decoder.Samples();
  ASSERT_GE(back.size(), pcm.size());
  // The tone is found in the decoded sound after the encoder's delay.
  double energy = 0;
  for (size_t i = pcm.size() - tail.size(); i < back.size(); ++i) energy += double(back[i]) * back[i];
  const double rms = std::sqrt(energy / static_cast<double>(tail.size()));
  EXPECT_GT(rms, 12000 / std::sqrt(2.0) * 0.85);
}

TEST(Mp3Encoder, RefusesWhatMp3CannotCarry) {
  EXPECT_EQ(Mp3Encoder::Create({44100, 1, 5500, 1, 32000}), nullptr);  // no 5.5 kHz MP3
  EXPECT_EQ(Mp3Encoder::Create({44100, 3, 44100, 1, 32000}), nullptr);
  EXPECT_EQ(Mp3Encoder::Create({0, 1, 44100, 1, 32000}), nullptr);
  auto mono = Mp3Encoder::Create({44100, 1, 44100, 1, 32000});
  ASSERT_NE(mono, nullptr);
  CSWFStream out;
  EXPECT_FALSE(EncodeMp3(*mono, Sine(44100, 2, 0.1), 2, out));  // not the channels it was made for
}

}  // namespace
}  // namespace kv
