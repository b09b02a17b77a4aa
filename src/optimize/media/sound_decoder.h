// Decoding of SWF sound data into 16-bit samples: uncompressed PCM (8 and 16 bit),
// ADPCM (our own decoder) and MP3 (libavcodec). One decoder serves a whole
// DefineSound or a whole streaming sound, block after block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kv {

class CSoundParametersItem;

class SoundDecoder {
 public:
  // The most samples one sound decodes to (256 MB): MP3 at a low bit rate turns a
  // few bytes into a frame of samples, so a hostile movie of megabytes could ask
  // for gigabytes. A longer sound stays as it is.
  static constexpr size_t kMaxSamples = size_t{1} << 27;

  SoundDecoder();
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Takes the source's format, channels, sample size and rate; `skip` is the count
  // of bytes in front of the audio of every block (SeekSamples, SampleCount).
  // False for Nellymoser, a rate code of 0, a format this decoder does not read,
  // or an MP3 decoder that cannot be opened: such a sound stays as it is.
  bool SetUp(const CSoundParametersItem& params, uint32_t skip);

  // Appends the samples of one block of sound data. False when the data is
  // damaged (MP3 sync lost for more than 256 bytes, a frame the decoder refuses);
  // the samples decoded before the damage stay in the buffer.
  bool DecodeSoundData(std::span<const uint8_t> block);
  // Whether the last false of DecodeSoundData was for passing kMaxSamples.
  bool OverBound() const { return overBound_; }

  // Signed 16-bit samples; with two channels, left and right interleaved.
  const std::vector<int16_t>& Samples() const { return samples_; }
  // Samples per channel.
  size_t SampleFrames() const { return samples_.size() / static_cast<size_t>(channels_); }

  int Format() const { return format_; }
  int Channels() const { return channels_; }
  int SampleBytes() const { return sampleBytes_; }
  int Rate() const { return rate_; }

 private:
  class Mp3Context;
  bool DecodeMp3(std::span<const uint8_t> data);
  void DecodePcm(std::span<const uint8_t> data);

  std::vector<int16_t> samples_;
  std::unique_ptr<Mp3Context> mp3_;
  int format_ = -1;
  int channels_ = 1;
  int sampleBytes_ = 2;
  int rate_ = 0;
  uint32_t skip_ = 0;
  bool overBound_ = false;
};

}  // namespace kv
