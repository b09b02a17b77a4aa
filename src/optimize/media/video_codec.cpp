#include "optimize/media/video_codec.h"

#include <algorithm>
#include <new>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace kv {

void AvContextFree::operator()(AVCodecContext* c) const {
  avcodec_free_context(&c);
}
void AvFrameFree::operator()(AVFrame* f) const {
  av_frame_free(&f);
}
void AvPacketFree::operator()(AVPacket* p) const {
  av_packet_free(&p);
}
void SwsFree::operator()(SwsContext* s) const {
  sws_freeContext(s);
}

namespace {

// The library's own lines would go to stderr; our run log says what failed.
// The offset lowers errors of these contexts to debug level.
constexpr int kQuietLogOffset = AV_LOG_DEBUG - AV_LOG_ERROR;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The codecs are looked up once per process; the lookups are read-only afterwards.
const AVCodec& SparkDecoderCodec() {
  static const AVCodec* const codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
  if (codec == nullptr) throw std::logic_error("Can't find h263 decoder.");
  return *codec;
}

const AVCodec& SparkEncoderCodec() {
  static const AVCodec* const codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
  if (codec == nullptr) throw std::logic_error("Can't find h263 encoder.");
  return *codec;
}

template <typename T>
T* Allocated(T* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

SparkDecoder::SparkDecoder() {
  const AVCodec& codec = SparkDecoderCodec();
  context_.reset(Allocated(avcodec_alloc_context3(&codec)));
  AVCodecContext& c = *context_;
  // One thread: a picture comes out for every frame that goes in.
  c.thread_count = 1;
  c.max_pixels = kMaxVideoPixels;
  // A damaged frame is an error, not a concealed picture.
  c.err_recognition = AV_EF_EXPLODE;
  c.log_level_offset = kQuietLogOffset;
  if (const int r = avcodec_open2(&c, &codec, nullptr); r < 0)
    throw std::runtime_error("Can't open h263 decoder: " + AvError(r));
  picture_.reset(Allocated(av_frame_alloc()));
  packet_.reset(Allocated(av_packet_alloc()));
}

SparkDecoder::~SparkDecoder() = default;

const AVFrame* SparkDecoder::Decode(std::span<const uint8_t> payload, std::string& why) {
  av_packet_unref(packet_.get());
  if (payload.empty()) {
    why = "no data";
    return nullptr;
  }
  if (payload.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    why = "frame too large";
    return nullptr;
  }
  // The packet's buffer carries the zeroed padding the bit reader may run into.
  if (av_new_packet(packet_.get(), static_cast<int>(payload.size())) < 0) {
    why = "no memory for the frame";
    return nullptr;
  }
  std::copy(payload.begin(), payload.end(), packet_->data);
  if (const int r = avcodec_send_packet(context_.get(), packet_.get()); r < 0) {
    why = AvError(r);
    return nullptr;
  }
  av_frame_unref(picture_.get());
  if (const int r = avcodec_receive_frame(context_.get(), picture_.get()); r < 0) {
    why = r == AVERROR(EAGAIN) ? "the decoder gave no picture" : AvError(r);
    return nullptr;
  }
  return picture_.get();
}

SparkEncoder::SparkEncoder(PictureSize size, int64_t bitRate) : size_(size) {
  const AVCodec& codec = SparkEncoderCodec();
  context_.reset(Allocated(avcodec_alloc_context3(&codec)));
  AVCodecContext& c = *context_;
  c.max_b_frames = 0;
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.bit_rate = bitRate;
  c.width = size.width;
  c.height = size.height;
  c.time_base = AVRational{1, 12};
  c.thread_count = 1;
  c.log_level_offset = kQuietLogOffset;
  if (const int r = avcodec_open2(&c, &codec, nullptr); r < 0)
    throw std::runtime_error("Can't open h263 encoder: " + AvError(r));
  picture_.reset(Allocated(av_frame_alloc()));
  picture_->width = size.width;
  picture_->height = size.height;
  picture_->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(picture_.get(), 0) < 0) throw std::bad_alloc();
  packet_.reset(Allocated(av_packet_alloc()));
}

SparkEncoder::~SparkEncoder() = default;

AVFrame* SparkEncoder::WritablePicture() {
  // The encoder may still hold a reference to the last picture it was given.
  return av_frame_make_writable(picture_.get()) < 0 ? nullptr : picture_.get();
}

bool SparkEncoder::Encode(std::vector<uint8_t>& out, std::string& why) {
  picture_->pts = AV_NOPTS_VALUE;
  picture_->pict_type = AV_PICTURE_TYPE_NONE;
  if (const int r = avcodec_send_frame(context_.get(), picture_.get()); r < 0) {
    why = AvError(r);
    return false;
  }
  av_packet_unref(packet_.get());
  if (const int r = avcodec_receive_packet(context_.get(), packet_.get()); r < 0) {
    why = r == AVERROR(EAGAIN) ? "the encoder gave no frame" : AvError(r);
    return false;
  }
  const auto size = static_cast<size_t>(packet_->size);
  if (size > kMaxEncodedFrame) {
    why = "encoded frame larger than 100000 bytes";
    return false;
  }
  out.assign(packet_->data, packet_->data + size);
  av_packet_unref(packet_.get());
  return true;
}

PictureScaler::~PictureScaler() = default;

bool PictureScaler::Scale(const AVFrame& from, AVFrame& to) {
  // A cached context that no longer fits is freed by the call.
  context_.reset(sws_getCachedContext(
      context_.release(), from.width, from.height, static_cast<AVPixelFormat>(from.format), to.width,
      to.height, static_cast<AVPixelFormat>(to.format), SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!context_) return false;
  return sws_scale(context_.get(), from.data, from.linesize, 0, from.height, to.data, to.linesize) > 0;
}

}  // namespace kv
