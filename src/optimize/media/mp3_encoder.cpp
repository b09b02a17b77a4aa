#include "optimize/media/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/core_messages.h"
#include "core/swf_stream.h"
#include "optimize/media/library_messages.h"

namespace kv {

namespace {

// Samples per channel handed to LAME in one call (4096 bytes of 16-bit mono).
constexpr size_t kChunkFrames = 2048;
// LAME's own worst case for one call: 1.25 × samples + 7200 bytes; the flush needs 7200.
constexpr size_t kOutputBytes = kChunkFrames * 5 / 4 + 7200;
constexpr int kQuality = 5;

// LAME prints to the terminal unless given its report functions.
void LameReport(uint8_t severity, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string_view line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  if (!line.empty()) ReportLibraryMessage("LAME", severity, line);
}
void LameError(const char* format, va_list args) {
  LameReport(kSeverityError, format, args);
}
void LameNote(const char* format, va_list args) {
  LameReport(kSeverityWarning, format, args);
}
void LameDebug(const char*, va_list) {}

}  // namespace

struct Mp3Encoder::Lame {
  explicit Lame(lame_global_flags* f) : flags(f) {}
  ~Lame() { lame_close(flags); }
  Lame(const Lame&) = delete;
  Lame& operator=(const Lame&) = delete;
  lame_global_flags* flags;
};

Mp3Encoder::Mp3Encoder(const Mp3EncoderSettings& settings, std::unique_ptr<Lame> lame)
    : settings_(settings), lame_(std::move(lame)) {}

Mp3Encoder::~Mp3Encoder() = default;

std::unique_ptr<Mp3Encoder> Mp3Encoder::Create(const Mp3EncoderSettings& s) {
  if (s.inputChannels < 1 || s.inputChannels > 2 || s.outputChannels < 1 || s.outputChannels > 2 ||
      s.inputRate <= 0 || s.outputRate <= 0 || s.bitRate <= 0)
    return nullptr;
  // Parameter checks are tried twice, each time on fresh flags.
  for (int attempt = 0; attempt < 2; ++attempt) {
    lame_global_flags* flags = lame_init();
    if (flags == nullptr) continue;
    auto lame = std::make_unique<Lame>(flags);
    lame_set_errorf(flags, &LameError);
    lame_set_msgf(flags, &LameNote);
    lame_set_debugf(flags, &LameDebug);
    lame_set_in_samplerate(flags, s.inputRate);
    lame_set_num_channels(flags, s.inputChannels);
    lame_set_out_samplerate(flags, s.outputRate);
    lame_set_quality(flags, kQuality);
    lame_set_mode(flags, s.outputChannels == 2 ? JOINT_STEREO : MONO);
    lame_set_VBR(flags, vbr_off);
    lame_set_brate(flags, s.bitRate / 1000);
    lame_set_bWriteVbrTag(flags, 0);
    if (lame_init_params(flags) < 0) continue;
    // LAME moves a rate MP3 does not have to a near one; the sound's rate code
    // would then lie about its frames.
    if (lame_get_out_samplerate(flags) != s.outputRate) return nullptr;
    return std::make_unique<Mp3Encoder>(s, std::move(lame));
  }
  return nullptr;
}

bool EncodeMp3(Mp3Encoder& encoder, std::span<const int16_t> samples, int channels, CSWFStream& out) {
  if (channels < 1 || channels > 2 || channels != encoder.settings_.inputChannels) return false;
  lame_global_flags* flags = encoder.lame_->flags;
  std::vector<unsigned char> buffer(kOutputBytes);
  const size_t step = kChunkFrames * static_cast<size_t>(channels);
  for (size_t at = 0; at + static_cast<size_t>(channels) <= samples.size(); at += step) {
    const size_t n = std::min(step, samples.size() - at);
    const int frames = static_cast<int>(n / static_cast<size_t>(channels));
    // LAME takes non-const buffers but only reads them.
    short* pcm = const_cast<short*>(samples.data() + at);
    const int written = channels == 2 ? lame_encode_buffer_interleaved(flags, pcm, frames, buffer.data(),
                                                                       static_cast<int>(buffer.size()))
                                      : lame_encode_buffer(flags, pcm, pcm, frames, buffer.data(),
                                                           static_cast<int>(buffer.size()));
    if (written < 0) return false;
    if (written > 0 && !out.WriteBytes(buffer.data(), static_cast<uint32_t>(written))) return false;
  }
  const int tail = lame_encode_flush(flags, buffer.data(), static_cast<int>(buffer.size()));
  if (tail < 0) return false;
  return tail == 0 || out.WriteBytes(buffer.data(), static_cast<uint32_t>(tail));
}

}  // namespace kv
