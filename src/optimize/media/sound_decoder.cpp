#include "optimize/media/sound_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/sounds.h"
#include "optimize/media/adpcm_decoder.h"
#include "optimize/media/mpeg_frames.h"

namespace kv {

namespace {

// The first reservation follows the declared sample count, which comes from the
// file: never more than this many samples up front.
constexpr size_t kMaxReserve = size_t{16} << 20;
// Junk bytes tolerated between MP3 frames before a block is taken as damaged.
constexpr int kMaxSyncShifts = 256;

// The fixed-point decoder gives 16-bit samples directly; any MP3 decoder will do.
const AVCodec* Mp3Codec() {
  static const AVCodec* const codec = [] {
    const AVCodec* c = avcodec_find_decoder_by_name("mp3");
    return c != nullptr ? c : avcodec_find_decoder(AV_CODEC_ID_MP3);
  }();
  return codec;
}

int16_t FloatToS16(float x) {
  const long v = std::lrintf(x * 32768.0f);
  return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
}

// Sample `i` of channel `c` of a decoded frame as 16 bits, whatever its layout.
int16_t SampleOf(const AVFrame& f, int c, int i) {
  const int n = f.ch_layout.nb_channels;
  switch (f.format) {
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(f.data[0])[i * n + c];
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16_t*>(f.extended_data[c])[i];
    case AV_SAMPLE_FMT_FLT:
      return FloatToS16(reinterpret_cast<const float*>(f.data[0])[i * n + c]);
    case AV_SAMPLE_FMT_FLTP:
      return FloatToS16(reinterpret_cast<const float*>(f.extended_data[c])[i]);
    default:
      return 0;
  }
}

bool KnownSampleFormat(int format) {
  return format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_FLT ||
         format == AV_SAMPLE_FMT_FLTP;
}

}  // namespace

// One libavcodec MP3 decoding context with its packet and frame.
class SoundDecoder::Mp3Context {
 public:
  Mp3Context() {
    const AVCodec* codec = Mp3Codec();
    if (codec == nullptr) return;
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
        avcodec_open2(context_, codec, nullptr) < 0)
      Close();
  }
  ~Mp3Context() { Close(); }
  Mp3Context(const Mp3Context&) = delete;
  Mp3Context& operator=(const Mp3Context&) = delete;

  bool IsOpen() const { return context_ != nullptr; }

  // Decodes one whole frame and appends its samples in `channels` channels
  // (a stereo frame in a mono sound is mixed down, a mono one doubled).
  bool Decode(std::span<const uint8_t> frame, int channels, std::vector<int16_t>& out) {
    padded_.assign(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded_.data(), frame.data(), frame.size());
    packet_->data = padded_.data();
    packet_->size = static_cast<int>(frame.size());
    const int sent = avcodec_send_packet(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0) return false;
    for (;;) {
      const int r = avcodec_receive_frame(context_, frame_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      const AVFrame& f = *frame_;
      const int have = f.ch_layout.nb_channels;
      if (have < 1 || !KnownSampleFormat(f.format)) {
        av_frame_unref(frame_);
        return false;
      }
      for (int i = 0; i < f.nb_samples; ++i) {
        if (channels == 1) {
          int sum = 0;
          for (int c = 0; c < have; ++c) sum += SampleOf(f, c, i);
          out.push_back(static_cast<int16_t>(sum / have));
        } else {
          out.push_back(SampleOf(f, 0, i));
          out.push_back(SampleOf(f, have > 1 ? 1 : 0, i));
        }
      }
      av_frame_unref(frame_);
    }
  }

 private:
  void Close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }

  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<uint8_t> padded_;
};

SoundDecoder::SoundDecoder() = default;
SoundDecoder::~SoundDecoder() = default;

bool SoundDecoder::SetUp(const CSoundParametersItem& params, uint32_t skip) {
  const int format = params.format;
  if (format == kSoundNellymoser || params.rate == 0) return false;
  // Nothing else can be decoded here; such a sound must stay as it was.
  if (format != kSoundPcmNative && format != kSoundAdpcm && format != kSoundMp3 &&
      format != kSoundPcmLittleEndian)
    return false;
  format_ = format;
  channels_ = static_cast<int>(params.Channels());
  sampleBytes_ = static_cast<int>(params.SampleBytes());
  rate_ = static_cast<int>(params.RateHz());
  skip_ = skip;
  overBound_ = false;
  samples_.clear();
  samples_.reserve(
      std::min<size_t>(size_t{params.sampleCount} * static_cast<size_t>(channels_), kMaxReserve));
  mp3_.reset();
  if (format == kSoundMp3) {
    mp3_ = std::make_unique<Mp3Context>();
    if (!mp3_->IsOpen()) {
      mp3_.reset();
      return false;
    }
  }
  return true;
}

bool SoundDecoder::DecodeSoundData(std::span<const uint8_t> block) {
  if (format_ < 0 || overBound_) return false;
  const std::span<const uint8_t> data =
      block.size() > skip_ ? block.subspan(skip_) : std::span<const uint8_t>{};
  bool ok = true;
  switch (format_) {
    case kSoundMp3:
      ok = DecodeMp3(data);
      break;
    case kSoundAdpcm:
      DecodeSwfAdpcm(data, channels_, samples_);
      break;
    default:
      DecodePcm(data);
      break;
  }
  if (samples_.size() > kMaxSamples) {
    overBound_ = true;
    samples_ = {};
    return false;
  }
  return ok;
}

void SoundDecoder::DecodePcm(std::span<const uint8_t> data) {
  // Only whole sample frames, so that stereo stays interleaved.
  const size_t frameBytes = static_cast<size_t>(sampleBytes_) * static_cast<size_t>(channels_);
  const size_t n = data.size() / frameBytes * static_cast<size_t>(channels_);
  if (sampleBytes_ == 1) {
    for (size_t i = 0; i < n; ++i) samples_.push_back(static_cast<int16_t>((data[i] - 128) * 256));
  } else {
    for (size_t i = 0; i < n; ++i)
      samples_.push_back(static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
  }
}

bool SoundDecoder::DecodeMp3(std::span<const uint8_t> data) {
  size_t pos = 0;
  MpegFrameInfo info;
  while (pos + 4 <= data.size() && samples_.size() <= kMaxSamples) {
    int shifts = 0;
    while (!ReadMpegFrameHeader(data.subspan(pos, 4), info)) {
      if (++shifts > kMaxSyncShifts) return false;
      ++pos;
      if (pos + 4 > data.size()) return true;
    }
    const size_t length = static_cast<size_t>(info.frameLength);
    // A last frame cut short cannot be played: the sound ends before it.
    if (length < 4 || data.size() - pos < length) return true;
    if (!mp3_->Decode(data.subspan(pos, length), channels_, samples_)) return false;
    pos += length;
  }
  return true;
}

}  // namespace kv
