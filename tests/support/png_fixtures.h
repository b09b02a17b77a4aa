// PNG files as most exporters write them: libpng's simplified writer, RGBA rows
// (or 16-bit linear samples) at its default level, with an sRGB chunk.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "optimize/media/pixel_image.h"

namespace kv::test {

inline std::vector<uint8_t> ExporterPng(const Image32& img, bool sixteenBit = false) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.width);
  png.height = static_cast<png_uint_32>(img.height);
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint16_t> wide;
  const void* data = img.pixels.data();
  if (sixteenBit) {
    png.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
    for (const uint32_t p : img.pixels)
      for (const uint8_t c : {RedOf(p), GreenOf(p), BlueOf(p), AlphaOf(p)}) wide.push_back(c * 257);
    data = wide.data();
  }
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(png, size, 0, data, 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, data, 0, nullptr));
  out.resize(size);
  return out;
}

}  // namespace kv::test
