// The sound step: event sounds (DefineSound) and, when asked, streaming sounds are
// decoded and encoded again as MP3 at the rate, channels and bit rate the options
// ask for. A sound that cannot be decoded cleanly, or whose new form would not be
// smaller, stays byte for byte as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "core/swf_stream.h"

namespace kv {

class CSWF;
class CSoundParametersItem;
struct SoundParams;
struct StepContext;

struct SoundStepContext {
  SoundStepContext(CSWF& movie, const SoundParams& params, std::function<void(std::string_view)> log);

  CSWF& movie;
  // Set by ChooseSoundOutput for the sound at hand.
  int outputChannels = 0;
  int outputRate = 0;  // Hz
  int outputRateCode = 0;
  int bitRate = 0;  // bits per second
  // The encoder's frames for the sound at hand.
  CSWFStream output;
  // From the options.
  int targetChannels = 2;
  int targetRate = 44100;
  int targetRateCode = 3;
  int targetBitRate = 0;
  std::function<void(std::string_view)> log;
};

// Sets the output fields for a source (its parameters and, for MP3, its bit rate;
// 0 otherwise). True when the sound is to be encoded again: always for PCM and
// ADPCM, for MP3 only when the target lowers its rate, channels or bit rate.
// False for a rate code of 0, with nothing set.
bool ChooseSoundOutput(SoundStepContext& context, int sourceBitRate, const CSoundParametersItem& source);

// The bit rate of the first MP3 frame within the first 2048 bytes; 64 kbit/s when none.
int SourceMp3BitRate(std::span<const uint8_t> data);

// Every DefineSound of the main timeline, one by one; the sample count becomes
// the true count of the new samples.
void OptimizeEventSounds(SoundStepContext& context);
// Each timeline's streaming sound (its head and the blocks that follow it),
// encoded once and cut again into the same blocks. A frame rate of 0 leaves every
// stream as it is.
void OptimizeStreamSound(SoundStepContext& context);

// The step's action: event sounds, then streaming sounds when the options ask.
void OptimizeSounds(StepContext& step);

}  // namespace kv
