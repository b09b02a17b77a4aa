// Sorenson Spark (FLV1, the H.263 variant of SWF video) through libavcodec: a
// decoder of frame payloads, an encoder at one picture size and bit rate, and the
// resampler that carries a decoded picture to the encoder's size.
//
// Missing codecs throw std::logic_error, allocation failures std::bad_alloc and
// contexts that do not open std::runtime_error; the bytes of one frame never
// throw: a frame that does not decode or encode is a false result with a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kv {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct AvContextFree {
  void operator()(AVCodecContext* c) const;
};
struct AvFrameFree {
  void operator()(AVFrame* f) const;
};
struct AvPacketFree {
  void operator()(AVPacket* p) const;
};
struct SwsFree {
  void operator()(SwsContext* s) const;
};

// The largest picture a payload may declare: the format allows 65535 × 65535,
// which a hostile frame would turn into gigabytes of picture buffers.
inline constexpr int64_t kMaxVideoPixels = int64_t{4096} * 4096;
// The largest encoded frame that is kept.
inline constexpr size_t kMaxEncodedFrame = 100000;

class SparkDecoder {
 public:
  SparkDecoder();
  SparkDecoder(const SparkDecoder&) = delete;
  SparkDecoder& operator=(const SparkDecoder&) = delete;
  ~SparkDecoder();

  // Decodes one frame's bytes. The picture stays valid until the next call; null
  // when the bytes give no picture, with the reason in `why`.
  const AVFrame* Decode(std::span<const uint8_t> payload, std::string& why);

 private:
  std::unique_ptr<AVCodecContext, AvContextFree> context_;
  std::unique_ptr<AVFrame, AvFrameFree> picture_;
  std::unique_ptr<AVPacket, AvPacketFree> packet_;  // the payload with the decoder's padding
};

class SparkEncoder {
 public:
  // No B-frames, YUV 4:2:0, time base 1/12 s; the library's defaults otherwise.
  SparkEncoder(PictureSize size, int64_t bitRate);
  SparkEncoder(const SparkEncoder&) = delete;
  SparkEncoder& operator=(const SparkEncoder&) = delete;
  ~SparkEncoder();

  PictureSize Size() const { return size_; }
  // The input picture at the encoder's size, made writable; null when there is no
  // memory for a copy the encoder still holds.
  AVFrame* WritablePicture();
  // Encodes the input picture into `out`; false, with the reason, when the encoder
  // gives no frame or one larger than kMaxEncodedFrame.
  bool Encode(std::vector<uint8_t>& out, std::string& why);

 private:
  PictureSize size_;
  std::unique_ptr<AVCodecContext, AvContextFree> context_;
  std::unique_ptr<AVFrame, AvFrameFree> picture_;
  std::unique_ptr<AVPacket, AvPacketFree> packet_;
};

// Bilinear resampling between pictures; the libswscale context is rebuilt only
// when the geometry or pixel format of either side changes.
class PictureScaler {
 public:
  PictureScaler() = default;
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;
  ~PictureScaler();

  bool Scale(const AVFrame& from, AVFrame& to);

 private:
  std::unique_ptr<SwsContext, SwsFree> context_;
};

}  // namespace kv
