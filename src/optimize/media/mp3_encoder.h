// Constant-bit-rate MP3 encoding of 16-bit samples with LAME.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kv {

class CSWFStream;

struct Mp3EncoderSettings {
  int inputRate = 0;  // Hz of the samples handed over
  int inputChannels = 1;
  int outputRate = 0;  // Hz of the MP3 frames
  int outputChannels = 1;
  int bitRate = 0;  // bits per second
};

class Mp3Encoder {
 public:
  // Null when LAME refuses the settings or would write frames at another rate
  // (5500 Hz, for one, which MP3 does not have).
  static std::unique_ptr<Mp3Encoder> Create(const Mp3EncoderSettings& settings);
  ~Mp3Encoder();
  Mp3Encoder(const Mp3Encoder&) = delete;
  Mp3Encoder& operator=(const Mp3Encoder&) = delete;

  const Mp3EncoderSettings& Settings() const { return settings_; }

  // The LAME handle; made by Create only.
  struct Lame;
  Mp3Encoder(const Mp3EncoderSettings& settings, std::unique_ptr<Lame> lame);

 private:
  friend bool EncodeMp3(Mp3Encoder& encoder, std::span<const int16_t> samples, int channels, CSWFStream& out);

  Mp3EncoderSettings settings_;
  std::unique_ptr<Lame> lame_;
};

// Encodes the samples (interleaved when `channels` is 2) and writes the frames at
// the stream's position, the samples LAME still holds included: the end of the
// sound is not lost. False when LAME fails; what was written then is incomplete.
// One encoder encodes one sound.
bool EncodeMp3(Mp3Encoder& encoder, std::span<const int16_t> samples, int channels, CSWFStream& out);

}  // namespace kv
