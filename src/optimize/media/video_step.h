// Video optimization: the frames of every Sorenson Spark stream are decoded and
// encoded again at the run's bit rate, and at a smaller picture when asked. The
// DefineVideoStream keeps its size, so the player stretches the smaller pictures.
//
// A stream changes as a whole or not at all: its frames predict one another, so
// a stream that mixed old and new frames would not decode to what either showed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "optimize/media/video_codec.h"

namespace kv {

class CSWF;
class CDefineVideoStreamTag;
class CVideoFrameTag;
struct StepContext;

// What the step did, for the run log and the benchmark.
struct VideoTotals {
  int streams = 0;          // Sorenson streams looked at
  int recodedStreams = 0;   // streams whose frames were replaced
  int frames = 0;           // frames of the replaced streams
  int64_t bytesBefore = 0;  // frame bytes of the Sorenson streams looked at
  int64_t bytesAfter = 0;
};

struct VideoStepContext {
  CSWF* movie = nullptr;
  int64_t bitRate = 0;  // bits per second
  double scale = 1.0;   // picture side ratio, 1.0 keeps the size
  PictureSize source;   // size of the decoded pictures
  PictureSize target;   // size of the encoded pictures
  // One decoder, encoder and resampler per stream; the encoder is made at the
  // first picture and again when the decoded pictures change size.
  std::unique_ptr<SparkDecoder> decoder;
  std::unique_ptr<SparkEncoder> encoder;
  std::unique_ptr<PictureScaler> scaler;
  std::function<void(std::string_view)> log;  // run-log lines; may be empty
  VideoTotals totals;
};

enum class FrameRecode : uint8_t {
  kRecoded,      // `out` holds the new frame
  kEmpty,        // no data: the frame stays empty and the codecs do not see it
  kUndecodable,  // the old bytes give no picture
  kUnencodable,  // the picture could not be encoded
};

// The step: every DefineVideoStream of the character table's video list.
void OptimizeVideos(VideoStepContext& context);
// One stream: its frames are re-encoded in the order of the video list and
// replaced together when all of them re-encode and the stream gets smaller.
void OptimizeVideoStream(VideoStepContext& context, CDefineVideoStreamTag& stream);
// One frame through the stream's decoder and encoder; the frame itself is not changed.
FrameRecode RecodeVideoFrame(const CVideoFrameTag& frame, VideoStepContext& context,
                             std::vector<uint8_t>& out, std::string& why);
// Source size := width × height; each target side is the side × scale, at least 32
// and never more than the side itself.
void SetVideoSizes(VideoStepContext& context, int width, int height);

// The action registered for the video step.
void OptimizeVideoStep(StepContext& step);

}  // namespace kv
