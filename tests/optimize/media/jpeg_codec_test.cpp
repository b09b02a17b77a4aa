/*
 * Checks JPEG encoding, decoding and transcoding by round trips on generated pictures. EncodeJpeg
 * turns such a picture into bytes, and these go, whole or cut short, to DecodeJpeg or
 * TranscodeJpeg; filler bytes take the same route to test failure. Encoding loses detail, so its
 * result is compared within a tolerance, while transcoding has to keep the decoded pixels exactly.
 * The tests share only the helper functions, so they can run in any order.
 */
#include "optimize/media/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace kv {
namespace {

// A smooth picture with some detail, so quality changes the size.
Image32 Picture(int w, int h) {
  Image32 img;
  img.width = w;
  img.height = h;
  // Pixels are appended row by row, so y must stay the outer loop. The last channel wraps to give
  // sharp edges: x=36, y=1 gives 265, stored as 9.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(PackPixel(255, static_cast<uint8_t>(x * 255 / w),
                                     static_cast<uint8_t>(y * 255 / h),
                                     static_cast<uint8_t>((x * 7 + y * 13) % 256)));
  return img;
}

double MeanError(const Image32& a, const Image32& b) {
  double sum = 0;
  // Shifts 0, 8 and 16 leave the top byte out of the error. The casts to int come before the
  // subtraction because unsigned 3 - 5 would wrap. b needs at least as many pixels as a.
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      sum += std::abs(int((a.pixels[i] >> shift) & 255) - int((b.pixels[i] >> shift) & 255));
  return sum / (a.pixels.size() * 3.0);
}

TEST(JpegCodec, EncodesAndDecodesAtTheSameSizeWithQualityScaling) {
  const Image32 src = Picture(37, 21);  // sizes that are no multiple of the block size
  std::vector<uint8_t> high, low, standard;
  ASSERT_TRUE(EncodeJpeg(src, 95, {}, false, high));
  ASSERT_TRUE(EncodeJpeg(src, 20, {}, false, low));
  // Quality 0 must land between 20 and 95 in size, so it cannot mean the lowest quality.
  ASSERT_TRUE(EncodeJpeg(src, 0, {}, false, standard));
  EXPECT_LT(low.size(), standard.size());
  EXPECT_LT(standard.size(), high.size());

  Image32 back;
  JpegMetadata meta;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(high, back, meta, error)) << error;
  // Blocks of 8 by 8 pad this picture to at least 40 by 24; the padding must not show up in the
  // decoded size.
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 21);
  EXPECT_EQ(AlphaOf(back.pixels[0]), 255);
  EXPECT_LT(MeanError(src, back), 6.0);
}

TEST(JpegCodec, ExifAndDensityKeptOrDropped) {
  JpegMetadata meta;
  meta.exif.push_back({'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42});
  meta.densityUnit = 1;
  meta.xDensity = 300;
  meta.yDensity = 300;
  const Image32 src = Picture(16, 16);
  std::vector<uint8_t> with, without;
  ASSERT_TRUE(EncodeJpeg(src, 80, meta, true, with));
  ASSERT_TRUE(EncodeJpeg(src, 80, meta, false, without));

  Image32 img;
  JpegMetadata read;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(with, img, read, error));
  ASSERT_EQ(read.exif.size(), 1u);
  EXPECT_EQ(read.exif[0], meta.exif[0]);
  EXPECT_EQ(read.densityUnit, 1);
  EXPECT_EQ(read.xDensity, 300);
  // read still holds the EXIF block of the previous decode, so the empty check also requires
  // DecodeJpeg to clear it.
  ASSERT_TRUE(DecodeJpeg(without, img, read, error));
  EXPECT_TRUE(read.exif.empty());
  EXPECT_EQ(read.yDensity, 300);
}

TEST(JpegCodec, DamagedStreamsDoNotDecode) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodeJpeg(Picture(64, 64), 80, {}, false, good));
  // The first half still starts like a valid JPEG, so the failure has to come from the missing
  // rest.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<uint8_t> garbage(200, 0x5A);
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
  for (const auto* bytes : {&cut, &garbage, &headerOnly, &garbage}) {
    Image32 img;
    JpegMetadata meta;
    std::string error;
    EXPECT_FALSE(DecodeJpeg(*bytes, img, meta, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(img.pixels.empty());
  }
  Image32 img;
  JpegMetadata meta;
  std::string error;
  EXPECT_FALSE(DecodeJpeg({}, img, meta, error));
}

// Whether the stream has a frame header of that marker (C0 baseline, C2 progressive).
bool HasMarker(const std::vector<uint8_t>& b, uint8_t marker) {
  // Writing i + 1 < size() keeps an empty vector out of the loop, where size() - 1 would wrap.
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return true;
  return false;
}

TEST(JpegCodec, TranscodingKeepsThePixelsAndDropsWhatPlayersIgnore) {
  JpegMetadata meta;
  meta.exif.push_back({'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42});
  std::vector<uint8_t> source;
  ASSERT_TRUE(EncodeJpeg(Picture(37, 21), 85, meta, true, source));
  Image32 before;
  JpegMetadata read;
  std::string error;
  // The reference is the decoded source, not Picture's output, because the first encoding has
  // already changed the pixels.
  ASSERT_TRUE(DecodeJpeg(source, before, read, error));
  struct Case {
    bool progressive;
    bool keepExif;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    // A failure labelled "01" means not progressive, with EXIF kept.
    SCOPED_TRACE(std::to_string(c.progressive) + std::to_string(c.keepExif));
    std::vector<uint8_t> out;
    ASSERT_TRUE(TranscodeJpeg(source, c.progressive, c.keepExif, out, error)) << error;
    Image32 after;
    ASSERT_TRUE(DecodeJpeg(out, after, read, error));
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(read.exif.size(), c.keepExif ? 1u : 0u);
    EXPECT_FALSE(HasMarker(out, 0xE0));  // no JFIF segment
    EXPECT_EQ(HasMarker(out, 0xC2), c.progressive);
    // Progressive scans cost more than they save on a picture this small.
    if (!c.keepExif && !c.progressive) {
      EXPECT_LT(out.size(), source.size());
    }
  }
}

TEST(JpegCodec, DamagedStreamsAreNotTranscoded) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodeJpeg(Picture(64, 64), 80, {}, false, good));
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const std::vector<uint8_t> garbage(200, 0x5A);
  for (const auto* bytes : {&cut, &garbage}) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(TranscodeJpeg(*bytes, false, false, out, error));
    EXPECT_FALSE(error.empty());
    // out is new in each round, so this shows that a failed transcode leaves no partial stream
    // behind.
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace kv
