// libFuzzer target: Sorenson Spark (H.263) video frames, each after a 2-byte
// length, decoded in turn by one decoder as a video stream's frames are.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "optimize/media/video_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  kv::SparkDecoder decoder;
  std::string why;
  for (int frame = 0; frame < 8 && !in.Rest().empty(); ++frame) decoder.Decode(in.Take(in.Word()), why);
  return 0;
}
