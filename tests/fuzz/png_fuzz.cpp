// libFuzzer target: a PNG image as the JPEG tags hold it, decoded, encoded
// anew and checked as the image step's exact packing does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "optimize/media/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  std::string error;
  kv::SmallerPng(std::span<const uint8_t>(data, size), out, error);
  return 0;
}
