/*
 * Encodes the Sorenson Spark video streams of a movie again at a chosen bit rate and scale.
 * OptimizeVideos walks the table's video list; for each stream, OptimizeVideoStream gathers its
 * frames and passes them in order to RecodeVideoFrame, which decodes, resamples and encodes one
 * picture. The decoder, scaler and encoder live in the shared VideoStepContext, keep state from
 * frame to frame and are closed at the end of each stream. New frames replace the old ones only
 * when the whole stream has succeeded and come out smaller.
 */
#include "optimize/media/video_step.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "core/text_format.h"
#include "core/video.h"
#include "optimize/step_context.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace kv {

namespace {

// The smallest side of an encoded picture.
constexpr int kMinTargetSide = 32;

// The step's run-log lines.
void LogLine(const VideoStepContext& context, const std::string& line) {
  if (context.log) context.log(line);
}

// Takes its size from context.target, so SetVideoSizes must have run. The old encoder goes first,
// so two are not held at once and none is left behind if the new one fails to open.
void OpenEncoder(VideoStepContext& context) {
  context.encoder.reset();
  context.encoder = std::make_unique<SparkEncoder>(context.target, context.bitRate);
}

// Clearing the encoder also makes RecodeVideoFrame open a new one for the next stream, even at the
// same size. Otherwise its first frame could be coded against the last picture of this stream.
void CloseCodecs(VideoStepContext& context) {
  context.encoder.reset();
  context.scaler.reset();
  context.decoder.reset();
}

// The frames of a stream, in the order of the video list (sprites included).
std::vector<CVideoFrameTag*> FramesOf(const CSWFTable& table, uint16_t streamId) {
  // The order matters: a frame may be coded as a difference from the one before it, so the codecs
  // must see them in sequence.
  std::vector<CVideoFrameTag*> frames;
  const CObjectList& video = table.Video();
  for (int i = 0; i < video.Count(); ++i)
    if (auto* frame = As<CVideoFrameTag>(video.Get(i)); frame != nullptr && frame->streamId == streamId)
      frames.push_back(frame);
  return frames;
}

}  // namespace

// Each side is scaled by itself, raised to at least kMinTargetSide, then held to its old length.
// At a scale of 0.5, 320 gives 160, 40 gives 32 rather than 20, and 20 stays 20. A scale above 1
// does not enlarge.
void SetVideoSizes(VideoStepContext& context, int width, int height) {
  context.source = {width, height};
  const auto side = [&](int n) {
    const int scaled = static_cast<int>(n * context.scale);
    return std::min(n, std::max(kMinTargetSide, scaled));
  };
  context.target = {side(width), side(height)};
}

// Needs an open decoder and scaler; the encoder may still be null. `out` is filled only for
// kRecoded and `why` is meant for the two failures. An empty payload returns before it touches any
// codec.
FrameRecode RecodeVideoFrame(const CVideoFrameTag& frame, VideoStepContext& context,
                             std::vector<uint8_t>& out, std::string& why) {
  const std::span<const uint8_t> payload = frame.Payload();
  if (payload.empty()) return FrameRecode::kEmpty;
  const AVFrame* decoded = context.decoder->Decode(payload, why);
  if (decoded == nullptr) return FrameRecode::kUndecodable;

  // The size is compared with the last decoded one, not with the target, since different sources
  // can share a target. When it changes in mid-stream, a new encoder takes over and starts afresh
  // from that picture.
  if (!context.encoder || decoded->width != context.source.width ||
      decoded->height != context.source.height) {
    SetVideoSizes(context, decoded->width, decoded->height);
    OpenEncoder(context);
  }
  AVFrame* picture = context.encoder->WritablePicture();
  if (picture == nullptr) {
    why = "no memory for the picture";
    return FrameRecode::kUnencodable;
  }
  // Needed even at equal sizes: this step is what carries the pixels from the decoder's picture
  // into the encoder's.
  if (!context.scaler->Scale(*decoded, *picture)) {
    why = "the picture cannot be resampled";
    return FrameRecode::kUnencodable;
  }
  return context.encoder->Encode(out, why) ? FrameRecode::kRecoded : FrameRecode::kUnencodable;
}

void OptimizeVideoStream(VideoStepContext& context, CDefineVideoStreamTag& stream) {
  const int id = stream.characterId;
  if (stream.codecId != kVideoSorensonH263) {
    LogLine(context, Format("Video stream %d uses codec %d and is left as it is", id,
                            static_cast<int>(stream.codecId)));
    return;
  }
  if (stream.width == 0 || stream.height == 0) {
    LogLine(context, Format("Video stream %d has no picture size and is left as it is", id));
    return;
  }
  const auto* table = GetTable(*context.movie);
  if (table == nullptr) throw std::logic_error("Video step without a character table");

  const std::vector<CVideoFrameTag*> frames = FramesOf(*table, stream.characterId);
  int64_t before = 0;
  for (const CVideoFrameTag* frame : frames) before += static_cast<int64_t>(frame->Payload().size());
  if (before == 0) return;  // no frame carries data
  ++context.totals.streams;
  context.totals.bytesBefore += before;
  // Counted as unchanged at first, so the early returns below need no correction. With 50000 bytes
  // before and 30000 after, the success path adds -20000 and leaves 30000.
  context.totals.bytesAfter += before;

  // The declared size is provisional; the first decoded picture replaces it.
  SetVideoSizes(context, stream.width, stream.height);
  context.decoder = std::make_unique<SparkDecoder>();
  context.scaler = std::make_unique<PictureScaler>();
  // The encoder is opened at the first decoded picture: the declared size may be
  // anything up to 65535 × 65535, a decoded picture is bounded by the decoder.
  // The new frames are kept aside until the whole stream is done; the work stops
  // as soon as they come to the old size, which also bounds what they may take.
  std::vector<std::vector<uint8_t>> recoded(frames.size());
  int64_t after = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const CVideoFrameTag& frame = *frames[i];
    std::string why;
    switch (RecodeVideoFrame(frame, context, recoded[i], why)) {
      case FrameRecode::kRecoded:
        after += static_cast<int64_t>(recoded[i].size());
        break;
      case FrameRecode::kEmpty:
        break;
      case FrameRecode::kUndecodable:
        CloseCodecs(context);
        LogLine(context, Format("Video stream %d: frame %d does not decode (%s); the stream is left as it is",
                                id, static_cast<int>(frame.frameNumber), why.c_str()));
        return;
      case FrameRecode::kUnencodable:
        CloseCodecs(context);
        LogLine(context,
                Format("Video stream %d: frame %d cannot be encoded (%s); the stream is left as it is", id,
                       static_cast<int>(frame.frameNumber), why.c_str()));
        return;
    }
    // Tested after each frame, and an equal size already ends the work. `before` is above 0 here,
    // so empty frames at the start do not trigger it.
    if (after >= before) {
      CloseCodecs(context);
      LogLine(context, Format("Video stream %d: encoded again it would take %lld bytes or more instead of "
                              "%lld; the stream is left as it is",
                              id, static_cast<long long>(after), static_cast<long long>(before)));
      return;
    }
  }
  // If the picture size changed on the way, this is the size of the last encoder.
  const PictureSize encodedAt = context.target;
  CloseCodecs(context);

  // Empty frames have an empty entry in `recoded` and are left alone, though the frame total below
  // includes them.
  for (size_t i = 0; i < frames.size(); ++i)
    if (!frames[i]->Payload().empty()) frames[i]->SetPayload(recoded[i]);
  ++context.totals.recodedStreams;
  context.totals.frames += static_cast<int>(frames.size());
  context.totals.bytesAfter += after - before;
  LogLine(context, Format("Video stream %d: %d frames encoded again at %dx%d, %lld bytes to %lld bytes", id,
                          static_cast<int>(frames.size()), encodedAt.width, encodedAt.height,
                          static_cast<long long>(before), static_cast<long long>(after)));
}

void OptimizeVideos(VideoStepContext& context) {
  const auto* table = GetTable(*context.movie);
  if (table == nullptr) throw std::logic_error("Video step without a character table");
  const CObjectList& video = table->Video();
  // The list holds frame tags as well as stream definitions; the cast passes over the frames,
  // which FramesOf collects per stream.
  for (int i = 0; i < video.Count(); ++i)
    if (auto* stream = As<CDefineVideoStreamTag>(video.Get(i)); stream != nullptr)
      OptimizeVideoStream(context, *stream);
}

// Only the movie, the options and the log are set here; sizes and codecs are set up anew for each
// stream. The movie must already have its character table, or OptimizeVideos throws.
void OptimizeVideoStep(StepContext& step) {
  VideoStepContext context;
  context.movie = &step.movie;
  context.bitRate = step.params.video.bitRate;
  context.scale = step.params.video.scale;
  context.log = step.log;
  OptimizeVideos(context);
}

}  // namespace kv
