/*
 * Checks a JPEG codec by round trips: synthetic pictures are encoded, decoded or transcoded, and
 * the results are compared by pixels, sizes and the markers in the raw bytes. The pictures are
 * computed from coordinates and a fixed seed, so no image files are needed. Small helpers walk and
 * edit the stream independently of the codec, and libjpeg is called directly to give a progressive
 * stream as a yardstick. Damaged input has to give false, an error text and no partial output. The
 * tests share no state.
 */
#include "optimize/media/jpeg_codec.h"

#include <gtest/gtest.h>
// jpeglib.h needs the standard types first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "optimize/media/jpeg_scans.h"

namespace kv {
namespace {

// A smooth picture with some detail, so quality changes the size.
Image32 Picture(int w, int h) {
  Image32 img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(PackPixel(255, static_cast<uint8_t>(x * 255 / w),
                                     static_cast<uint8_t>(y * 255 / h),
                                     static_cast<uint8_t>((x * 7 + y * 13) % 256)));
  return img;
}

// Averages the absolute difference over the three low bytes of each pixel; the loop stops before
// shift 24, so alpha doesn't count. If one channel is off by 3 everywhere, the result is 1.0. b
// needs at least as many pixels as a, and a must not be empty or the division is 0/0.
double MeanError(const Image32& a, const Image32& b) {
  double sum = 0;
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
  // Quality 0 has to land between 20 and 95 in size, so the encoder must not take it as the lowest
  // quality.
  ASSERT_TRUE(EncodeJpeg(src, 0, {}, false, standard));
  EXPECT_LT(low.size(), standard.size());
  EXPECT_LT(standard.size(), high.size());

  Image32 back;
  JpegMetadata meta;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(high, back, meta, error)) << error;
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
  // The flag governs EXIF alone: the density is still expected from this stream.
  ASSERT_TRUE(EncodeJpeg(src, 80, meta, false, without));

  Image32 img;
  JpegMetadata read;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(with, img, read, error));
  ASSERT_EQ(read.exif.size(), 1u);
  EXPECT_EQ(read.exif[0], meta.exif[0]);
  EXPECT_EQ(read.densityUnit, 1);
  EXPECT_EQ(read.xDensity, 300);
  // read still holds the EXIF of the first stream here, so the check below passes only if decoding
  // clears old metadata.
  ASSERT_TRUE(DecodeJpeg(without, img, read, error));
  EXPECT_TRUE(read.exif.empty());
  EXPECT_EQ(read.yDensity, 300);
}

TEST(JpegCodec, DamagedStreamsDoNotDecode) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodeJpeg(Picture(64, 64), 80, {}, false, good));
  // When scan data ends early, libjpeg by itself only warns and fills in the rest, so the decoder
  // must turn that into a failure for this case to hold.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<uint8_t> garbage(200, 0x5A);
  // Twenty bytes are the start marker (2) and the JFIF segment (2 + 16), so the stream ends
  // cleanly between segments, before any frame.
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
  // Searches bytes without walking segments. Scan data can't give a false hit, because an FF there
  // is followed by 00 or a restart marker, but a segment payload holding the same pair would.
  // Writing i + 1 < size rather than i < size - 1 keeps an empty vector from wrapping.
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return true;
  return false;
}

// The markers of the segments before the first scan, in order.
std::vector<uint8_t> SegmentsBeforeScan(const std::vector<uint8_t>& b) {
  std::vector<uint8_t> markers;
  // Starts behind the two-byte start marker and stops at DA, at a byte other than FF, or when
  // fewer than four bytes are left.
  for (size_t i = 2; i + 3 < b.size() && b[i] == 0xFF && b[i + 1] != 0xDA;) {
    markers.push_back(b[i + 1]);
    // The big-endian length counts its own two bytes but not the marker's. A JFIF segment of
    // length 16 at offset 2 leads to 2 + 2 + 16 = 20.
    i += 2 + (size_t{b[i + 2]} << 8 | b[i + 3]);
  }
  return markers;
}

// The stream with segments put in after its first one (the encoder's JFIF APP0).
std::vector<uint8_t> WithSegments(const std::vector<uint8_t>& jpeg,
                                  const std::vector<std::pair<uint8_t, std::string>>& segments) {
  // Offset just past the first segment: with length 16 it is 20. The stream must hold at least six
  // bytes and begin with a segment that has a length.
  const size_t at = 4 + (size_t{jpeg[4]} << 8 | jpeg[5]);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  for (const auto& [marker, payload] : segments) {
    // The stored length includes itself, so "Ducky" gives 7, written 00 07. Two bytes limit a
    // payload to 65533.
    const size_t n = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), payload.begin(), payload.end());
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return out;
}

TEST(JpegCodec, TranscodingKeepsThePixelsAndTheSegmentsDecodersRead) {
  std::vector<uint8_t> encoded;
  ASSERT_TRUE(EncodeJpeg(Picture(37, 21), 85, {}, false, encoded));
  using namespace std::string_literals;
  // Adobe's APP14 with transform 1 (YCbCr), as the picture is.
  const std::string adobe = "Adobe\0\x64\0\0\0\0\x01"s;
  struct Case {
    uint8_t marker;
    std::string payload;
    bool kept;
  };
  // The s suffix keeps the embedded zeros; a plain literal would end at the first one. Two entries
  // share 0xEE with different outcomes, so the marker alone can't decide what is kept.
  const Case cases[] = {
      {0xE1, "Exif\0\0MM\0\x2A"s, false},                            // EXIF
      {0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"s, false},  // XMP
      {0xE2, "ICC_PROFILE\0\x01\x01"s, false},
      {0xED, "Photoshop 3.0\0"s, false},  // APP13
      {0xEE, adobe, true},                // APP14
      {0xEE, "Ducky"s, false},            // APP14 of another writer
      {0xEF, "app15"s, false},
      {0xFE, "a comment"s, false},
  };
  std::vector<std::pair<uint8_t, std::string>> segments;
  std::vector<uint8_t> expected = {0xE0};  // the JFIF segment
  for (const Case& c : cases) {
    segments.emplace_back(c.marker, c.payload);
    if (c.kept) expected.push_back(c.marker);
  }
  const std::vector<uint8_t> source = WithSegments(encoded, segments);
  Image32 before;
  JpegMetadata read;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(source, before, read, error)) << error;
  // Shows that the source really carries EXIF, and that the XMP segment under the same marker
  // isn't counted as such. Without this, the empty check after transcoding would prove nothing.
  ASSERT_EQ(read.exif.size(), 1u);
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    std::vector<uint8_t> out;
    ASSERT_TRUE(TranscodeJpeg(source, progressive, out, error)) << error;
    Image32 after;
    ASSERT_TRUE(DecodeJpeg(out, after, read, error));
    // Exact equality, with no tolerance as for encoding: transcoding must not quantize the picture
    // anew.
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_TRUE(read.exif.empty());
    std::vector<uint8_t> markers;
    // Leaves only APP0 to APP15 and comments, since tables and frame headers differ between
    // sequential and progressive output.
    for (const uint8_t m : SegmentsBeforeScan(out))
      if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) markers.push_back(m);
    EXPECT_EQ(markers, expected);
    // The kept segments stand as they were, byte for byte.
    EXPECT_NE(std::search(out.begin(), out.end(), adobe.begin(), adobe.end()), out.end());
    if (!progressive) {
      EXPECT_LT(out.size(), source.size());
    }
  }
}

// libjpeg's simple progression of the stream, as jpegtran -progressive writes it.
std::vector<uint8_t> SimpleProgression(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct src{};
  jpeg_compress_struct dst{};
  jpeg_error_mgr errors{};
  // The standard error manager exits the process on a fatal error, so pass only streams known to
  // be valid.
  src.err = jpeg_std_error(&errors);
  dst.err = &errors;
  jpeg_create_decompress(&src);
  jpeg_create_compress(&dst);
  jpeg_mem_src(&src, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&src, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
  // This call also resets the target to defaults, so the settings below must come after it.
  jpeg_copy_critical_parameters(&src, &dst);
  dst.optimize_coding = TRUE;
  // Without the JFIF segment the yardstick is 18 bytes shorter, which makes the size comparison
  // stricter.
  dst.write_JFIF_header = FALSE;
  jpeg_simple_progression(&dst);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&dst, &buffer, &size);
  jpeg_write_coefficients(&dst, coefficients);
  jpeg_finish_compress(&dst);
  // The coefficient arrays belong to src, so it may be finished only once dst has written them.
  jpeg_finish_decompress(&src);
  jpeg_destroy_compress(&dst);
  jpeg_destroy_decompress(&src);
  // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller; pointer and size
  // are final only after jpeg_finish_compress.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A photograph-like picture: smooth areas with noise, where progressive scans pay.
Image32 Photo(int w, int h, uint32_t seed) {
  Image32 img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps, so a seed gives the same noise on each run. The upper bits are
      // used because the low bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) % 24);
      // One noise value of 0 to 23 is shared by the three channels of a pixel. Values run from 10
      // (60 - 50) to 233 (120 + 90 + 23), so the clamp doesn't flatten anything at these
      // amplitudes.
      const auto c = [&](double v) { return static_cast<uint8_t>(std::clamp(v + noise, 0.0, 255.0)); };
      img.pixels.push_back(PackPixel(255, c(120 + 90 * std::sin(x / 17.0)), c(100 + 80 * std::cos(y / 23.0)),
                                     c(60 + 50 * std::sin((x + y) / 31.0))));
    }
  return img;
}

TEST(JpegCodec, ProgressiveOnlyWhereItIsSmallerAndNeverAboveSimpleProgression) {
  struct Case {
    Image32 picture;
    int quality;
    bool progressiveWins;
  };
  const Case cases[] = {
      {Photo(320, 240, 1), 90, true},
      {Photo(150, 110, 2), 75, true},
      {Picture(16, 16), 85, false},  // a few blocks: the tables of many scans cost more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture.width);
    std::vector<uint8_t> source;
    ASSERT_TRUE(EncodeJpeg(c.picture, c.quality, {}, false, source));
    std::vector<uint8_t> sequential, smallest;
    std::string error;
    ASSERT_TRUE(TranscodeJpeg(source, false, sequential, error)) << error;
    ASSERT_TRUE(TranscodeJpeg(source, true, smallest, error)) << error;
    EXPECT_TRUE(HasMarker(sequential, 0xC0));
    // Asking for progressive is only a permission: for the 16x16 picture the output must hold no
    // progressive frame.
    EXPECT_EQ(HasMarker(smallest, 0xC2), c.progressiveWins);
    EXPECT_LE(smallest.size(), sequential.size());
    if (c.progressiveWins) {
      EXPECT_LT(smallest.size(), sequential.size());
      EXPECT_LE(smallest.size(), SimpleProgression(source).size());
    }
    Image32 before, after;
    JpegMetadata meta;
    ASSERT_TRUE(DecodeJpeg(source, before, meta, error));
    ASSERT_TRUE(DecodeJpeg(smallest, after, meta, error));
    EXPECT_EQ(after.pixels, before.pixels);
  }
}

TEST(JpegCodec, ScanSizesAddUpToTheScansOfTheStream) {
  std::vector<uint8_t> source;
  ASSERT_TRUE(EncodeJpeg(Photo(64, 48, 3), 80, {}, false, source));
  const std::vector<uint8_t> progressive = SimpleProgression(source);
  const std::vector<size_t> sizes = ScanSizes(progressive);
  // Two scans for DC, four for the AC of Y and two for each chroma component: 2 + 4 + 2 + 2 = 10.
  EXPECT_EQ(sizes.size(), 10u);  // the simple progression of YCbCr
  size_t sum = 0;
  for (const size_t n : sizes) sum += n;
  // Headers before the first scan keep the sum below the file size, while the lower bound catches
  // scans that are missed or cut short.
  EXPECT_LT(sum, progressive.size());
  EXPECT_GT(sum, progressive.size() * 3 / 4);
  EXPECT_EQ(ScanSizes(source).size(), 1u);
  const std::vector<uint8_t> cut(progressive.begin(), progressive.end() - 2);  // no end of image
  // An incomplete stream gives no sizes at all, not those of the scans found so far.
  EXPECT_TRUE(ScanSizes(cut).empty());
  EXPECT_TRUE(ScanSizes(std::vector<uint8_t>(40, 0x5A)).empty());
}

TEST(JpegCodec, DamagedStreamsAreNotTranscoded) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodeJpeg(Picture(64, 64), 80, {}, false, good));
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const std::vector<uint8_t> garbage(200, 0x5A);
  for (const auto* bytes : {&cut, &garbage}) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(TranscodeJpeg(*bytes, false, out, error));
    EXPECT_FALSE(error.empty());
    // A failed transcode must not leave half a stream in out, even if the error comes after
    // writing began.
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace kv
