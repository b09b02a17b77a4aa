/*
 * PNG files made from generated pictures are decoded, rewritten smaller and decoded again, and the
 * pixels must match at both ends. Pattern controls how many colours, which channels and what alpha
 * a picture has, so that each case suits a different PNG pixel layout. The refusal test starts
 * from one good file and damages or extends copies of it. DecodePng and SmallerPng are held to the
 * same refusals there.
 */
#include "optimize/media/png_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string_view>

#include "support/png_fixtures.h"

namespace kv {
namespace {

Image32 Pattern(int w, int h, int colours, bool grey, bool translucent) {
  Image32 img;
  img.width = w;
  img.height = h;
  for (int i = 0; i < w * h; ++i) {
    // The remainder limits the picture to the given number of levels, and the factor spreads them
    // over the byte. With 16 colours and w = 37, pixel 37 gives (259 + 3) % 16 = 6, so v = 6 * 16
    // = 96.
    const auto v = static_cast<uint8_t>((i * 7 + i / w * 3) % colours * (256 / colours));
    // Alpha cycles through 0, 120 and 240, so 8 colours make at most 24 palette entries.
    const uint8_t a = translucent ? static_cast<uint8_t>(i % 3 * 120) : 255;
    img.pixels.push_back(grey ? PackPixel(a, v, v, v) : PackPixel(a, v, static_cast<uint8_t>(255 - v), 40));
  }
  return img;
}

// A chunk inserted after IHDR (whose 25 bytes follow the 8-byte signature).
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, std::string_view type, std::vector<uint8_t> body) {
  // Only the lowest length byte is filled in, so the body must stay under 256 bytes.
  std::vector<uint8_t> chunk = {0, 0, 0, static_cast<uint8_t>(body.size())};
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), body.begin(), body.end());
  // A PNG checksum covers the type and the body but not the length, hence the skip of 4. It has to
  // be right, or the file would be refused for damage and not for the chunk's type.
  const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int i = 3; i >= 0; --i) chunk.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

TEST(PngCodec, EveryKindOfPixelsComesBackExactlyAndSmaller) {
  struct Case {
    const char* name;
    Image32 image;
  };
  const Case cases[] = {
      {"two colours (1 bit)", Pattern(37, 11, 2, false, false)},
      {"sixteen colours (4 bits)", Pattern(37, 11, 16, false, false)},
      {"translucent palette", Pattern(37, 11, 8, false, true)},
      {"grey", Pattern(300, 20, 256, true, false)},
      {"grey with alpha", Pattern(300, 20, 256, true, true)},
      {"RGB", Pattern(300, 20, 256, false, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> original = test::ExporterPng(c.image);
    Image32 decoded;
    std::string error;
    ASSERT_TRUE(DecodePng(original, decoded, error)) << error;
    // The first decoding is checked against the source picture, so a later mismatch points at the
    // rewriting.
    ASSERT_EQ(decoded.pixels, c.image.pixels);
    std::vector<uint8_t> smaller;
    ASSERT_TRUE(SmallerPng(original, smaller, error)) << error;
    EXPECT_LT(smaller.size(), original.size());
    Image32 again;
    ASSERT_TRUE(DecodePng(smaller, again, error)) << error;
    EXPECT_EQ(again.width, c.image.width);
    EXPECT_EQ(again.height, c.image.height);
    EXPECT_EQ(again.pixels, c.image.pixels);
  }
}

TEST(PngCodec, RefusesWhatItCannotCarryOrRead) {
  const std::vector<uint8_t> good = test::ExporterPng(Pattern(20, 10, 4, false, false));
  // The why text is a fragment that must occur in the error message.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string_view why;
  };
  std::vector<uint8_t> cut = good;
  // Half the file is gone, so the end of the image data and the closing chunk are missing.
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> badCrc = good;
  // The chunk after IHDR starts at offset 33 with four length bytes, so offset 40 is the last
  // letter of its type, which the checksum covers.
  badCrc[40] ^= 0xFF;  // inside the first IDAT
  const Case cases[] = {
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a'}, "not a PNG image"},
      {"cut in the middle", cut, ""},
      {"a damaged chunk", badCrc, ""},
      {"16-bit samples", test::ExporterPng(Pattern(20, 10, 4, false, false), true), "16-bit"},
      {"a gamma chunk", WithChunk(good, "gAMA", {0, 0, 0xB1, 0x8F}), "gAMA"},
      {"an animation", WithChunk(good, "acTL", {0, 0, 0, 2, 0, 0, 0, 0}), "acTL"},
      // Found by the png fuzz target: a tEXt chunk claiming 1.7 GB, which libpng
      // allocated before finding the data gone.
      {"a chunk that runs past the end",
       {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x03, 0x00, 0x00, 0x00, 0x28, 0x2d, 0x0f,
        0x53, 0x69, 0x43, 0x43, 0x50, 0x74, 0x45, 0x58, 0x74, 0x53, 0x44, 0x41, 0x54, 0x78, 0xda, 0x62,
        0x60, 0x63, 0x80, 0x00, 0x26, 0x20, 0x00, 0x52, 0x30, 0x2e, 0x5c, 0x80, 0x81, 0x48, 0x01, 0x46,
        0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x0a, 0x00,
        0x00, 0x00, 0x0a, 0x08, 0x06, 0x00, 0x00, 0x00, 0x8d, 0x32, 0xcf, 0xbd, 0x00, 0x00, 0x01, 0x09,
        0x90, 0x2b, 0xd1, 0x49, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
       "runs past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image32 image;
    std::string error;
    EXPECT_FALSE(DecodePng(c.bytes, image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    std::vector<uint8_t> out;
    EXPECT_FALSE(SmallerPng(c.bytes, out, error));
    // A refusal must not leave a partly written file in the output.
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace kv
