// The video step on Sorenson Spark streams made here with libavcodec's own
// encoder: lower bit rates, smaller pictures, pictures that change size, streams
// that must stay as they are (other codecs, damaged frames, nothing saved).
#include "optimize/media/video_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "core/video.h"
#include "optimize/run/optimize_steps.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace kv {
namespace {

using Payload = std::vector<uint8_t>;

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// A moving gradient with a bright square that slides across: detail the
// encoder has to spend bits on, motion the inter frames can predict.
void Paint(AVFrame& f, int t) {
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const bool square = x >= 4 + 3 * t && x < 24 + 3 * t && y >= 8 && y < 28;
      f.data[0][y * f.linesize[0] + x] = square ? 235 : static_cast<uint8_t>(16 + (x * 2 + y + t * 4) % 200);
    }
  for (int y = 0; y < (f.height + 1) / 2; ++y)
    for (int x = 0; x < (f.width + 1) / 2; ++x) {
      f.data[1][y * f.linesize[1] + x] = static_cast<uint8_t>(128 + (x + t) % 64 - 32);
      f.data[2][y * f.linesize[2] + x] = static_cast<uint8_t>(128 + (y * 2) % 64 - 32);
    }
}

// `count` frames of w × h through libavcodec's Sorenson Spark encoder, at a bit
// rate or, when `quantizer` is set, at that fixed quantizer (31: coarsest).
std::vector<Payload> SparkStream(int w, int h, int count, int64_t bitRate, int firstT = 0,
                                 int quantizer = 0) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
  std::unique_ptr<AVCodecContext, CodecFree> c(avcodec_alloc_context3(codec));
  c->width = w;
  c->height = h;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {1, 12};
  c->bit_rate = bitRate;
  c->max_b_frames = 0;
  if (quantizer > 0) {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * quantizer;
  }
  EXPECT_EQ(avcodec_open2(c.get(), codec, nullptr), 0);
  std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
  f->quality = c->global_quality;
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_YUV420P;
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  std::unique_ptr<AVPacket, PacketFree> p(av_packet_alloc());
  std::vector<Payload> out;
  for (int t = 0; t < count; ++t) {
    EXPECT_EQ(av_frame_make_writable(f.get()), 0);
    Paint(*f, firstT + t);
    f->pts = t;
    EXPECT_EQ(avcodec_send_frame(c.get(), f.get()), 0);
    EXPECT_EQ(avcodec_receive_packet(c.get(), p.get()), 0);
    out.emplace_back(p->data, p->data + p->size);
    av_packet_unref(p.get());
  }
  return out;
}

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> luma;  // width × height
};

// Decodes a whole stream with a fresh libavcodec decoder; a frame that gives no
// picture fails the test. Empty frames repeat nothing and are skipped.
std::vector<Decoded> DecodeAll(const std::vector<Payload>& frames) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
  std::unique_ptr<AVCodecContext, CodecFree> c(avcodec_alloc_context3(codec));
  c->err_recognition = AV_EF_EXPLODE;
  EXPECT_EQ(avcodec_open2(c.get(), codec, nullptr), 0);
  std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> p(av_packet_alloc());
  std::vector<Decoded> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].empty()) continue;
    EXPECT_EQ(av_new_packet(p.get(), static_cast<int>(frames[i].size())), 0);
    std::copy(frames[i].begin(), frames[i].end(), p->data);
    const int sent = avcodec_send_packet(c.get(), p.get());
    av_packet_unref(p.get());
    if (sent < 0 || avcodec_receive_frame(c.get(), f.get()) < 0) {
      ADD_FAILURE() << "frame " << i << " does not decode";
      continue;
    }
    Decoded d{f->width, f->height, {}};
    for (int y = 0; y < f->height; ++y)
      d.luma.insert(d.luma.end(), f->data[0] + y * f->linesize[0],
                    f->data[0] + y * f->linesize[0] + f->width);
    out.push_back(std::move(d));
    av_frame_unref(f.get());
  }
  return out;
}

double LumaPsnr(const Decoded& a, const Decoded& b) {
  double sum = 0;
  for (size_t i = 0; i < a.luma.size(); ++i) {
    const double d = static_cast<double>(a.luma[i]) - b.luma[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.luma.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A movie with one video stream and its frames on the main timeline, with the
// character table built as the pipeline's step 4 does.
class VideoMovie {
 public:
  CDefineVideoStreamTag& AddStream(uint16_t id, int w, int h, int frames,
                                   uint8_t codec = kVideoSorensonH263) {
    auto& s = *As<CDefineVideoStreamTag>(movie_.Tags().Get(movie_.Tags().AppendNew(60)));
    s.characterId = id;
    s.width = static_cast<uint16_t>(w);
    s.height = static_cast<uint16_t>(h);
    s.frameCount = static_cast<uint16_t>(frames);
    s.codecId = codec;
    s.deblocking = 1;
    s.smoothing = true;
    return s;
  }
  void AddFrames(uint16_t streamId, const std::vector<Payload>& frames, CTagsItem* timeline = nullptr) {
    CTagsItem& tags = timeline != nullptr ? *timeline : movie_.Tags();
    for (const Payload& bytes : frames) {
      auto& f = *As<CVideoFrameTag>(tags.Get(tags.AppendNew(61)));
      f.streamId = streamId;
      f.frameNumber = static_cast<uint16_t>(next_[streamId]++);
      f.SetPayload(bytes);
      tags.AppendNew(1);  // ShowFrame
    }
  }
  CTagsItem& AddSprite(uint16_t id) {
    auto& s = *As<CDefineSpriteTag>(movie_.Tags().Get(movie_.Tags().AppendNew(39)));
    s.spriteId = id;
    return s.Tags();
  }
  // Every frame of a stream in walk order, with its frame number.
  std::vector<Payload> Frames(uint16_t streamId, std::vector<int>* numbers = nullptr) {
    std::vector<Payload> out;
    const CObjectList& video = GetTable(movie_)->Video();
    for (int i = 0; i < video.Count(); ++i)
      if (const auto* f = As<CVideoFrameTag>(video.Get(i)); f != nullptr && f->streamId == streamId) {
        out.emplace_back(f->Payload().begin(), f->Payload().end());
        if (numbers != nullptr) numbers->push_back(f->frameNumber);
      }
    return out;
  }
  // Runs the registered action of the video step.
  std::vector<std::string> Optimize(int64_t bitRate, double scale) {
    BuildTable(movie_);
    StepParameters params;
    params.video.bitRate = bitRate;
    params.video.scale = scale;
    const OptimizeProfile options;
    std::vector<std::string> lines;
    StepContext step{movie_, options, params, [&](std::string_view t) { lines.emplace_back(t); }};
    StepActions::BuiltIn().Get(kStepVideo)(step);
    return lines;
  }
  CSWF& Movie() { return movie_; }

 private:
  CSWF movie_;
  std::map<uint16_t, int> next_;
};

size_t TotalBytes(const std::vector<Payload>& frames) {
  size_t n = 0;
  for (const auto& f : frames) n += f.size();
  return n;
}

// Whether a run-log line holds `text`; the lines are shown when none does.
testing::AssertionResult Mentions(const std::vector<std::string>& lines, std::string_view text) {
  std::string all;
  for (const auto& l : lines) {
    if (l.find(text) != std::string::npos) return testing::AssertionSuccess();
    all += "\n  " + l;
  }
  return testing::AssertionFailure() << "no line holds \"" << text << "\":" << all;
}

// The start of a Sorenson picture header with 16-bit sides: an intra picture
// whose macroblocks are all zero bits.
Payload SparkHeader(int w, int h) {
  std::vector<bool> bits;
  const auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(((v >> i) & 1) != 0);
  };
  put(1, 17);  // picture start code
  put(0, 5);   // version
  put(0, 8);   // temporal reference
  put(1, 3);   // 16-bit width and height follow
  put(static_cast<uint32_t>(w), 16);
  put(static_cast<uint32_t>(h), 16);
  put(0, 2);  // intra
  put(0, 1);  // deblocking
  put(4, 5);  // quantizer
  put(0, 1);  // no extra information
  Payload out((bits.size() + 7) / 8 + 16, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

TEST(VideoSizes, TargetFollowsTheScaleBetween32AndTheSource) {
  struct Case {
    int w, h;
    double scale;
    PictureSize target;
  };
  const Case cases[] = {
      {320, 240, 0.5, {160, 120}},  // ratio 50
      {160, 120, 0.1, {32, 32}},    // ratio 90: 16 × 12 raised to 32
      {176, 144, 1.0, {176, 144}},  // ratio 0
      {330, 250, 0.01, {32, 32}},   // ratio 100 counts as 99
      {175, 143, 0.5, {87, 71}},    // truncated, odd sides kept
      {16, 100, 0.5, {16, 50}},     // never larger than the source
  };
  for (const Case& c : cases) {
    VideoStepContext context;
    context.scale = c.scale;
    SetVideoSizes(context, c.w, c.h);
    EXPECT_EQ(context.source, (PictureSize{c.w, c.h}));
    EXPECT_EQ(context.target, c.target) << c.w << "x" << c.h << " at " << c.scale;
  }
}

// A stream re-encoded at a lower rate or a smaller picture: same frames, same
// numbers, same definition; every frame decodes at the target size; fewer bytes.
TEST(VideoStep, StreamsEncodedAgainAtLowerRatesAndSmallerPictures) {
  struct Case {
    const char* name;
    int w, h;
    int64_t sourceRate;
    int64_t bitRate;
    double scale;
    PictureSize target;
    PictureSize declared = {};  // when the definition differs from the pictures
  };
  const Case cases[] = {
      {"lower bit rate", 176, 144, 800000, 60000, 1.0, {176, 144}},
      {"ratio 50 on 320 x 240", 320, 240, 400000, 120000, 0.5, {160, 120}},
      {"ratio 90 on 160 x 120", 160, 120, 300000, 120000, 0.1, {32, 32}},
      // The pictures decide the size; the definition is kept as it was.
      {"definition of 65535 x 65535", 96, 64, 400000, 60000, 1.0, {96, 64}, {65535, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kFrames = 14;  // past the encoder's first group of pictures
    const std::vector<Payload> source = SparkStream(c.w, c.h, kFrames, c.sourceRate);
    VideoMovie m;
    const PictureSize declared = c.declared.width > 0 ? c.declared : PictureSize{c.w, c.h};
    m.AddStream(7, declared.width, declared.height, kFrames);
    m.AddFrames(7, source);

    const auto lines = m.Optimize(c.bitRate, c.scale);
    std::vector<int> numbers;
    const std::vector<Payload> result = m.Frames(7, &numbers);
    ASSERT_EQ(result.size(), source.size());
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(numbers[i], i);
    EXPECT_LT(TotalBytes(result), TotalBytes(source));
    EXPECT_TRUE(Mentions(lines, "Video stream 7: 14 frames encoded again"));

    const auto& s = *As<CDefineVideoStreamTag>(GetTable(m.Movie())->GetDefinition(7));
    EXPECT_EQ(s.width, declared.width);
    EXPECT_EQ(s.height, declared.height);
    EXPECT_EQ(s.frameCount, kFrames);
    EXPECT_EQ(s.codecId, kVideoSorensonH263);
    EXPECT_EQ(s.deblocking, 1);
    EXPECT_TRUE(s.smoothing);

    const std::vector<Decoded> before = DecodeAll(source);
    const std::vector<Decoded> after = DecodeAll(result);
    ASSERT_EQ(after.size(), source.size());
    for (const Decoded& d : after) EXPECT_EQ((PictureSize{d.width, d.height}), c.target);
    if (c.scale == 1.0) {
      for (int i = 0; i < kFrames; ++i) EXPECT_GT(LumaPsnr(before[i], after[i]), 24.0) << "frame " << i;
    }
  }
}

// Pictures that change size in the middle of a stream get a new encoder from
// that frame on; frames in a sprite belong to the stream too, and an empty frame
// stays empty.
TEST(VideoStep, PicturesChangingSizeAndFramesInSprites) {
  std::vector<Payload> first = SparkStream(176, 144, 6, 600000);
  const std::vector<Payload> second = SparkStream(128, 96, 6, 600000, 6);
  first.push_back({});
  VideoMovie m;
  m.AddStream(3, 176, 144, 13);
  m.AddFrames(3, first);
  m.AddFrames(3, second, &m.AddSprite(9));
  std::vector<Payload> source = first;
  source.insert(source.end(), second.begin(), second.end());

  m.Optimize(40000, 0.5);
  const std::vector<Payload> result = m.Frames(3);
  ASSERT_EQ(result.size(), 13u);
  EXPECT_TRUE(result[6].empty());
  EXPECT_LT(TotalBytes(result), TotalBytes(source));
  const std::vector<Decoded> after = DecodeAll(result);
  ASSERT_EQ(after.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const PictureSize expected = i < 6 ? PictureSize{88, 72} : PictureSize{64, 48};
    EXPECT_EQ((PictureSize{after[i].width, after[i].height}), expected) << "frame " << i;
  }
}

// Streams that must come out byte for byte as they went in.
TEST(VideoStep, StreamsLeftAsTheyAre) {
  const std::vector<Payload> good = SparkStream(96, 64, 5, 200000);
  struct Case {
    const char* name;
    uint8_t codec;
    std::vector<Payload> frames;
    int64_t bitRate;
    const char* line;
  };
  auto damaged = [&](Payload bad) {
    std::vector<Payload> frames = good;
    frames[2] = std::move(bad);
    return frames;
  };
  const Case cases[] = {
      {"screen video", kVideoScreen, good, 50000, "uses codec 3 and is left as it is"},
      {"VP6", kVideoVp6, {{0x00, 0x01, 0x02}}, 50000, "uses codec 4 and is left as it is"},
      {"nothing saved at a higher rate", kVideoSorensonH263, SparkStream(96, 64, 5, 0, 0, 31), 5000000,
       "instead of"},
      {"garbage frame", kVideoSorensonH263, damaged(Payload(300, 0xA5)), 50000, "frame 2 does not decode"},
      {"truncated frame", kVideoSorensonH263, damaged(Payload(good[2].begin(), good[2].begin() + 6)), 50000,
       "frame 2 does not decode"},
      // 64 million pixels: more than a picture may have, though the library would allocate it.
      {"picture of 8000 x 8000", kVideoSorensonH263, damaged(SparkHeader(8000, 8000)), 50000,
       "frame 2 does not decode"},
      {"picture of 65535 x 65535", kVideoSorensonH263, damaged(SparkHeader(65535, 65535)), 50000,
       "frame 2 does not decode"},
      {"damaged key frame", kVideoSorensonH263,
       [&] {
         std::vector<Payload> frames = good;
         for (size_t i = 12; i < frames[0].size(); i += 7) frames[0][i] ^= 0x5A;
         return frames;
       }(),
       50000, "frame 0 does not decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMovie m;
    m.AddStream(5, 96, 64, static_cast<int>(c.frames.size()), c.codec);
    m.AddFrames(5, c.frames);
    // Garbage under an id that no stream defines is never looked at.
    m.AddFrames(6, {Payload(40, 0xEE)});
    const auto lines = m.Optimize(c.bitRate, 1.0);
    EXPECT_EQ(m.Frames(5), c.frames);
    EXPECT_EQ(m.Frames(6), std::vector<Payload>{Payload(40, 0xEE)});
    EXPECT_TRUE(Mentions(lines, c.line));
  }
}

}  // namespace
}  // namespace kv
