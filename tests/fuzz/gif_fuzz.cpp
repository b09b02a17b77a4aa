// libFuzzer target: a GIF image as the JPEG tags hold it, decoded and packed as
// a PNG of the same pixels, as the image step's exact packing does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "optimize/media/gif_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  std::string error;
  kv::PngOfGif(std::span<const uint8_t>(data, size), out, error);
  return 0;
}
