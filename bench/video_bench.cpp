// The video step over the corpus with the video settings of two built-in presets
// ("Basic": 120 kbit/s at full size, "Best": 60 kbit/s at ratio 10): per movie
// with Sorenson video, the frame bytes before and after, the time per megabyte of
// input video, and the fidelity: every frame must still decode, and the luma PSNR
// of each new frame (brought back to the old size) against the old one.
//
//   kelvara_video_bench [corpus-dir [out-dir]]
//
// With an out-dir, each movie is written there as read (NAME.rewritten.swf) and
// after the step (NAME.Basic.swf, NAME.Best.swf), for rendering comparisons.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "bench_files.h"
#include "core/movie.h"
#include "core/video.h"
#include "optimize/media/video_step.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

// The name labels the printed rows, keys the totals map and becomes part of the output file name;
// the other two fields are copied unchanged into the step's context.
struct Preset {
  const char* name;
  int64_t bitRate;
  double scale;
};
constexpr Preset kPresets[] = {{"Basic", 120000, 1.0}, {"Best", 60000, 0.9}};

// The luma rows are packed without padding, so the width is also the stride and the vector holds
// width * height bytes. LumaPsnr relies on both.
struct Picture {
  int width = 0;
  int height = 0;
  Bytes luma;
};

// Decodes a stream's frames in order; nullopt-like empty result with `ok` false
// when a frame does not decode. Empty frames are skipped.
std::vector<Picture> DecodeStream(const std::vector<Bytes>& frames, bool& ok) {
  ok = true;
  std::vector<Picture> out;
  // FLV1 is the FFmpeg id for Sorenson H.263. One context serves the whole stream, because
  // predicted frames need the pictures decoded before them.
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  // FFmpeg adds this offset to the level of the context's messages. It is 48 - 16 = 32, so a
  // decoder error is logged at debug level and stays off the console at the default setting.
  c->log_level_offset = AV_LOG_DEBUG - AV_LOG_ERROR;
  avcodec_open2(c, codec, nullptr);
  AVFrame* f = av_frame_alloc();
  AVPacket* p = av_packet_alloc();
  for (const Bytes& b : frames) {
    if (b.empty()) continue;
    // The packet gets its own buffer because the decoder may read past the end of the data;
    // av_new_packet allocates the padding for that, which the frame's vector does not have.
    av_new_packet(p, static_cast<int>(b.size()));
    std::copy(b.begin(), b.end(), p->data);
    const int sent = avcodec_send_packet(c, p);
    // The decoder keeps its own reference to whatever it still needs, so the packet can be
    // released before the result is checked and no path leaks it.
    av_packet_unref(p);
    // One packet has to give one picture at once. The first failure ends the stream, and the
    // pictures decoded so far are still returned.
    if (sent < 0 || avcodec_receive_frame(c, f) < 0) {
      ok = false;
      break;
    }
    Picture pic{f->width, f->height, {}};
    // Rows are copied one at a time because linesize may be larger than the width; data[0] is the
    // luma plane.
    for (int y = 0; y < f->height; ++y)
      pic.luma.insert(pic.luma.end(), f->data[0] + y * f->linesize[0],
                      f->data[0] + y * f->linesize[0] + f->width);
    out.push_back(std::move(pic));
    av_frame_unref(f);
  }
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return out;
}

// The new picture's luma resampled to the old size, then PSNR in dB.
double LumaPsnr(const Picture& old, const Picture& now) {
  // The comparison runs over the old picture's pixels, so a picture coded at a smaller size also
  // pays for the detail lost in scaling.
  Bytes scaled(old.luma.size());
  if (now.width == old.width && now.height == old.height) {
    scaled = now.luma;
  } else {
    // Both sides are 8-bit gray, so the scaler handles a single plane and one pointer and one
    // stride per side are enough.
    SwsContext* s = sws_getContext(now.width, now.height, AV_PIX_FMT_GRAY8, old.width, old.height,
                                   AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[] = {now.luma.data()};
    const int srcStride[] = {now.width};
    uint8_t* dst[] = {scaled.data()};
    const int dstStride[] = {old.width};
    sws_scale(s, src, srcStride, 0, now.height, dst, dstStride);
    sws_freeContext(s);
  }
  double sum = 0;
  for (size_t i = 0; i < scaled.size(); ++i) {
    const double d = static_cast<double>(scaled[i]) - old.luma[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(scaled.size());
  // Identical pictures would give an infinite PSNR, so 99 stands for them. A mean squared error of
  // 1 gives 10 * log10(65025), about 48.1 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The frames of every Sorenson stream, by stream id, in walk order.
std::map<int, std::vector<Bytes>> SorensonFrames(kv::CSWF& movie) {
  std::map<int, std::vector<Bytes>> out;
  // Records per stream id whether its definition named the Sorenson codec. A frame is kept only
  // when that definition came earlier in the walk: looking up an unknown id yields false and the
  // frame is dropped. A stream without frames gets no entry in the result.
  std::map<int, bool> sorenson;
  const kv::CObjectList& video = kv::GetTable(movie)->Video();
  for (int i = 0; i < video.Count(); ++i) {
    if (const auto* s = kv::As<kv::CDefineVideoStreamTag>(video.Get(i)))
      sorenson[s->characterId] = s->codecId == kv::kVideoSorensonH263;
    if (const auto* f = kv::As<kv::CVideoFrameTag>(video.Get(i)); f != nullptr && sorenson[f->streamId])
      out[f->streamId].emplace_back(f->Payload().begin(), f->Payload().end());
  }
  return out;
}

// Writes the movie (into `path` when it is not empty) and returns the file size.
int64_t FileSize(kv::CSWF& movie, const std::filesystem::path& path) {
  // The movie is serialized to memory first, so the size returned and the file saved come from the
  // same bytes.
  kv::CSWFStream s;
  movie.Write(s);
  if (!path.empty()) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(s.Data()), static_cast<std::streamsize>(s.GetSize()));
  }
  return s.GetSize();
}

// Holds the figures of one movie under one preset, and also their sum per preset. The minimum
// starts at 99, the value LumaPsnr gives identical pictures, so it is neutral under std::min. The
// undecodable field counts streams, not frames.
struct Total {
  int64_t videoBefore = 0, videoAfter = 0, fileBefore = 0, fileAfter = 0;
  int frames = 0, undecodable = 0;
  double seconds = 0, psnrSum = 0, psnrMin = 99;
  int psnrCount = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : KELVARA_CORPUS_DIR;
  const std::filesystem::path outDir = argc > 2 ? argv[2] : "";
  // Without an output folder this gives an empty path, which FileSize takes as measuring only.
  // With one, "intro.swf" under "Basic" becomes "intro.Basic.swf".
  const auto outPath = [&](const std::filesystem::path& movie, const char* what) {
    return outDir.empty() ? std::filesystem::path() : outDir / (movie.stem().string() + "." + what + ".swf");
  };
  std::vector<std::filesystem::path> files;
  // With an error code, a missing subfolder gives an empty iteration instead of an exception.
  std::error_code ec;
  for (const char* sub : {"real", "generated"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec))
      if (e.is_regular_file() && e.path().extension() == ".swf") files.push_back(e.path());
  // Directory order is unspecified; sorting keeps the rows in the same order from run to run.
  std::sort(files.begin(), files.end());

  std::printf("%-58s %-5s %6s %10s %10s %7s %10s %10s %8s %7s %7s %s\n", "movie", "set", "frames", "video-in",
              "video-out", "saved", "file-in", "file-out", "ms/MB", "psnr", "min", "replaced");
  std::map<std::string, Total> totals;
  for (const auto& path : files) {
    const Bytes file = ReadFile(path);
    for (const Preset& preset : kPresets) {
      bool ok = false;
      // The step changes the movie in place, so each preset starts from a fresh parse of the same
      // bytes.
      auto movie = kv::ReadMovie(file, nullptr, &ok);
      // A movie that cannot be read, or that has no Sorenson frames, is the same under every
      // preset, so break skips the remaining presets too.
      if (!ok) break;
      // SorensonFrames reaches the streams through the movie's table, so the table is built first.
      kv::BuildTable(*movie);
      // These are copies of the frame bytes, so they still hold the old video after the step has
      // changed the movie.
      const auto before = SorensonFrames(*movie);
      if (before.empty()) break;
      // The old size is that of the movie written back unchanged, not of the input file, so the
      // difference shows the step's effect and not the writer's.
      const int64_t fileBefore = FileSize(*movie, outPath(path, "rewritten"));

      kv::VideoStepContext context;
      context.movie = movie.get();
      context.bitRate = preset.bitRate;
      context.scale = preset.scale;
      // Only the step itself is timed; writing, decoding and comparing stay outside the clock.
      const auto t0 = Clock::now();
      kv::OptimizeVideos(context);
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      const auto after = SorensonFrames(*movie);

      Total t;
      t.seconds = seconds;
      t.fileBefore = fileBefore;
      t.fileAfter = FileSize(*movie, outPath(path, preset.name));
      for (const auto& [id, frames] : before) {
        // The step must keep the stream ids and the codec: at() throws if a stream from before has
        // no Sorenson frames afterwards.
        const std::vector<Bytes>& now = after.at(id);
        for (const Bytes& b : frames) t.videoBefore += static_cast<int64_t>(b.size());
        for (const Bytes& b : now) t.videoAfter += static_cast<int64_t>(b.size());
        bool oldOk = false, newOk = false;
        const auto oldPictures = DecodeStream(frames, oldOk);
        const auto newPictures = DecodeStream(now, newOk);
        t.frames += static_cast<int>(now.size());
        // A changed frame count marks the stream as damaged, as does a new stream that fails, or
        // gives another number of pictures, where the old one decoded fully. Such a stream adds
        // nothing to the PSNR, though its bytes and frames are already counted.
        if (now.size() != frames.size() || (oldOk && (!newOk || newPictures.size() != oldPictures.size()))) {
          ++t.undecodable;
          continue;
        }
        for (size_t i = 0; i < oldPictures.size(); ++i) {
          const double psnr = LumaPsnr(oldPictures[i], newPictures[i]);
          t.psnrSum += psnr;
          t.psnrMin = std::min(t.psnrMin, psnr);
          ++t.psnrCount;
        }
      }
      // Speed is related to the old video bytes: 3 seconds for 2 MB of input prints as 1500 ms/MB.
      const double mb = static_cast<double>(t.videoBefore) / (1024.0 * 1024.0);
      // Video going from 1000 to 400 bytes prints 60.0% saved; video that grew prints a negative
      // figure.
      std::printf("%-58s %-5s %6d %10lld %10lld %6.1f%% %10lld %10lld %8.0f %7.2f %7.2f %3d/%-3d%s\n",
                  path.lexically_relative(root).string().c_str(), preset.name, t.frames,
                  static_cast<long long>(t.videoBefore), static_cast<long long>(t.videoAfter),
                  t.videoBefore > 0 ? 100.0 * static_cast<double>(t.videoBefore - t.videoAfter) /
                                          static_cast<double>(t.videoBefore)
                                    : 0.0,
                  static_cast<long long>(t.fileBefore), static_cast<long long>(t.fileAfter),
                  mb > 0 ? seconds * 1000 / mb : 0.0, t.psnrCount > 0 ? t.psnrSum / t.psnrCount : 0.0,
                  t.psnrCount > 0 ? t.psnrMin : 0.0, context.totals.recodedStreams, context.totals.streams,
                  t.undecodable > 0 ? "  FRAMES LOST" : "");
      Total& all = totals[preset.name];
      all.videoBefore += t.videoBefore;
      all.videoAfter += t.videoAfter;
      all.fileBefore += t.fileBefore;
      all.fileAfter += t.fileAfter;
      all.frames += t.frames;
      all.undecodable += t.undecodable;
      all.seconds += t.seconds;
      // Sums and counts are added rather than means, so the total weighs each picture equally: 10
      // pictures at 40 dB and 30 at 36 dB average 37 dB, not 38.
      all.psnrSum += t.psnrSum;
      all.psnrCount += t.psnrCount;
      all.psnrMin = std::min(all.psnrMin, t.psnrCount > 0 ? t.psnrMin : 99.0);
    }
  }
  for (const Preset& preset : kPresets) {
    // If no movie had Sorenson video, this lookup creates a zeroed entry, and the tests below
    // print 0.0 instead of dividing by zero.
    const Total& t = totals[preset.name];
    const double mb = static_cast<double>(t.videoBefore) / (1024.0 * 1024.0);
    std::printf(
        "total %-5s: %d frames, video %lld -> %lld bytes (%.1f%% saved), files %lld -> %lld, %.0f ms per MB "
        "of "
        "video, PSNR mean %.2f dB min %.2f dB, streams that lost frames: %d\n",
        preset.name, t.frames, static_cast<long long>(t.videoBefore), static_cast<long long>(t.videoAfter),
        t.videoBefore > 0
            ? 100.0 * static_cast<double>(t.videoBefore - t.videoAfter) / static_cast<double>(t.videoBefore)
            : 0.0,
        static_cast<long long>(t.fileBefore), static_cast<long long>(t.fileAfter),
        mb > 0 ? t.seconds * 1000 / mb : 0.0, t.psnrCount > 0 ? t.psnrSum / t.psnrCount : 0.0,
        t.psnrCount > 0 ? t.psnrMin : 0.0, t.undecodable);
  }
  return 0;
}
