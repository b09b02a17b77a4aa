/*
 * Checks that a GIF decodes to the pixels its indices and colours call for, and that turning it
 * into a PNG keeps those pixels in fewer bytes. The pictures are built in memory, packed by
 * MakeGif, decoded, and compared with Shown, which works out each pixel straight from the picture.
 * A second test feeds in animations, inset images and damaged data, and expects both functions to
 * refuse them with a reason.
 */
#include "optimize/media/gif_codec.h"

#include <gtest/gtest.h>

#include <string_view>

#include "optimize/media/png_codec.h"
#include "support/gif_fixtures.h"

namespace kv {
namespace {

// Bands of 16 colours: deflate's longer matches beat LZW on them.
test::GifPicture Bands(int w, int h) {
  test::GifPicture p;
  p.width = w;
  p.height = h;
  // The mask keeps colours to 24 bits: the last, 0x102030 × 16 = 0x1020300, becomes 0x020300,
  // which still differs from the other fifteen.
  for (int i = 0; i < 16; ++i) p.colours.push_back(0x102030u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.indices.push_back(static_cast<uint8_t>((x / 5 + y / 3) % 16));
  return p;
}

uint32_t Shown(const test::GifPicture& p, size_t i) {
  const int index = p.indices[i];
  // A transparent pixel is 0 in all four bytes, so the colour stored at that index must not show
  // up in the decoded image.
  if (index == p.transparent) return 0;
  const uint32_t c = p.colours[static_cast<size_t>(index)];
  return PackPixel(255, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
}

TEST(GifCodec, OneImageDecodesToWhatPlayersShowAndPacksAsTheSamePng) {
  struct Case {
    std::string_view name;
    test::GifPicture picture;
  };
  test::GifPicture transparent = Bands(64, 48);
  transparent.transparent = 3;
  // With 47 rows the four interlace passes hold 6, 6, 12 and 23 rows, so a decoder that assumes
  // full groups of 8 would misplace some.
  test::GifPicture interlaced = Bands(64, 47);
  interlaced.interlaced = true;
  const Case cases[] = {
      {"opaque", Bands(64, 48)},
      {"a transparent index", transparent},
      {"interlaced, a height that is no multiple of 8", interlaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> gif = test::MakeGif(c.picture);
    Image32 image;
    std::string error;
    ASSERT_TRUE(DecodeGif(gif, image, error)) << error;
    ASSERT_EQ(image.width, c.picture.width);
    ASSERT_EQ(image.height, c.picture.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) ASSERT_EQ(image.pixels[i], Shown(c.picture, i)) << i;

    std::vector<uint8_t> png;
    ASSERT_TRUE(PngOfGif(gif, png, error)) << error;
    EXPECT_LT(png.size(), gif.size());
    Image32 again;
    ASSERT_TRUE(DecodePng(png, again, error)) << error;
    EXPECT_EQ(again.pixels, image.pixels);
  }
}

TEST(GifCodec, WhatCannotBeShownTheSameIsRefusedWithItsReason) {
  struct Case {
    std::string_view name;
    std::vector<uint8_t> bytes;
    std::string_view error;
  };
  test::GifPicture animated = Bands(16, 8);
  animated.images = 2;
  // The image is 16 wide and starts at column 4 of a screen of 24, so columns on both sides are
  // left uncovered.
  test::GifPicture inset = Bands(16, 8);
  inset.left = 4;
  inset.screenWidth = 24;
  std::vector<uint8_t> cut = test::MakeGif(Bands(64, 48));
  cut.resize(cut.size() / 2);
  const Case cases[] = {
      {"an animation", test::MakeGif(animated), "more than one image"},
      {"an image inside a larger screen", test::MakeGif(inset), "does not cover its screen"},
      {"cut in the middle of its pixels", cut, ""},
      {"not a GIF", {'G', 'I', 'X', '8', '9', 'a', 0, 0}, "not a GIF image"},
      {"nothing but a header", {'G', 'I', 'F', '8', '9', 'a'}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image32 image;
    std::string error;
    EXPECT_FALSE(DecodeGif(c.bytes, image, error));
    EXPECT_FALSE(error.empty());
    // An empty expected text is found in every message. Those cases accept whatever reason is
    // given, and the check above is what demands that there is one.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    std::vector<uint8_t> png;
    EXPECT_FALSE(PngOfGif(c.bytes, png, error));
    // A refusal must leave the output empty, so that no half-made PNG can be taken for a result.
    EXPECT_TRUE(png.empty());
  }
}

}  // namespace
}  // namespace kv
