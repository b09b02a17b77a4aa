/*
 * Small pictures built in memory go through scaling, conversion to and from a 256-colour image,
 * and replacement of the alpha channel. Filled supplies the flat base that most tests start from
 * or alter at a few pixels, so the expected result can be written down without a reference
 * picture.
 */
#include "optimize/media/pixel_image.h"

#include <gtest/gtest.h>

#include <set>

namespace kv {
namespace {

Image32 Filled(int w, int h, uint32_t pixel) {
  Image32 img;
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<size_t>(w) * h, pixel);
  return img;
}

TEST(Resample, NewSizeWithEveryChannelScaled) {
  struct Case {
    int w, h, newW, newH;
  };
  // The sizes cover a slight reduction, odd ratios, a single output pixel and a side that stays 1.
  const Case cases[] = {{100, 100, 98, 98}, {7, 3, 3, 2}, {2, 2, 1, 1}, {1, 9, 1, 4}, {33, 17, 17, 9}};
  const uint32_t pixel = PackPixel(0x80, 0x12, 0xC4, 0x3F);
  for (const Case& c : cases) {
    Image32 out;
    ASSERT_TRUE(Resample(Filled(c.w, c.h, pixel), c.newW, c.newH, out)) << c.w << " x " << c.h;
    EXPECT_EQ(out.width, c.newW);
    EXPECT_EQ(out.height, c.newH);
    ASSERT_TRUE(out.Valid());
    // A flat picture stays flat, alpha included.
    for (const uint32_t p : out.pixels) EXPECT_EQ(p, pixel) << c.w << " x " << c.h;
  }
}

TEST(Resample, BilinearMixesNeighbours) {
  // Two dark pixels lie left of two bright ones, so each output pixel draws mainly on one side and
  // their order must survive.
  Image32 img = Filled(4, 1, PackPixel(255, 0, 0, 0));
  img.pixels[2] = img.pixels[3] = PackPixel(255, 200, 200, 200);
  Image32 out;
  ASSERT_TRUE(Resample(img, 2, 1, out));
  EXPECT_LT(RedOf(out.pixels[0]), RedOf(out.pixels[1]));
  Image32 none;
  EXPECT_FALSE(Resample(img, 0, 1, none));
  EXPECT_FALSE(Resample(Image32{}, 2, 2, none));
}

TEST(Palette, FewColoursQuantizeExactlyAndBack) {
  Image32 img = Filled(10, 10, PackPixel(255, 10, 20, 30));
  // In a picture 10 wide, steps of 11 walk down the diagonal, from pixel 0 to pixel 99.
  for (int i = 0; i < 10; ++i) img.pixels[i * 11] = PackPixel(128, 200, 100, 50);
  Image8 indexed;
  ASSERT_TRUE(ToImage8(img, true, indexed));
  EXPECT_EQ(ToImage32(indexed).pixels, img.pixels);

  // Without alpha only the colour is matched; the palette holds alpha 0.
  ASSERT_TRUE(ToImage8(img, false, indexed));
  // The indexed image is reused from the conversion with alpha, so nothing of the old palette may
  // show through.
  const Image32 back = ToImage32(indexed);
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    EXPECT_EQ(back.pixels[i] & 0xFFFFFF, img.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(AlphaOf(back.pixels[i]), 0);
  }
}

TEST(Palette, ManyColoursFitIn256Entries) {
  Image32 img;
  img.width = 64;
  img.height = 64;
  // Red holds the low eight bits of i and green bits 4 to 11, so all 4096 pixels differ in colour
  // and an exact palette is impossible.
  for (int i = 0; i < 64 * 64; ++i)
    img.pixels.push_back(PackPixel(255, i & 255, (i >> 4) & 255, (i * 3) & 255));
  Image8 indexed;
  ASSERT_TRUE(ToImage8(img, false, indexed));
  EXPECT_EQ(indexed.indices.size(), img.pixels.size());
}

TEST(AlphaPlane, ExtractAndInstall) {
  Image32 img = Filled(3, 1, PackPixel(255, 1, 2, 3));
  const std::vector<uint8_t> plane = {0, 128, 255};
  InstallAlpha(img, plane);
  EXPECT_EQ(ExtractAlpha(img), plane);
  // The new alpha replaces the old 255 and leaves the colour bytes alone.
  EXPECT_EQ(img.pixels[1], PackPixel(128, 1, 2, 3));
}

}  // namespace
}  // namespace kv
