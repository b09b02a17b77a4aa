#include "optimize/media/define_bits_conversion.h"

#include <gtest/gtest.h>

#include "core/bitmaps.h"
#include "core/control_tags.h"
#include "core/tag_catalogue.h"
#include "optimize/media/jpeg_codec.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;

TEST(JoinJpegTables, OneStreamFromTablesAndImage) {
  struct Case {
    const char* tables;
    const char* image;
    const char* joined;
  };
  const Case cases[] = {
      // The tables' end marker and the image's start marker go at the seam.
      {"ffd8 aa ffd9", "ffd8 bb ffd9", "ffd8 aa bb ffd9"},
      // An end-and-start pair in front of the image goes too.
      {"ffd8 aa ffd9", "ffd9 ffd8 ffd8 bb ffd9", "ffd8 aa bb ffd9"},
      // Empty tables: the image alone.
      {"", "ffd8 bb ffd9", "ffd8 bb ffd9"},
      // Without the markers nothing is cut.
      {"ffd8 aa", "ffd8 bb ffd9", "ffd8 aa ffd8 bb ffd9"},
      {"ffd8 aa ffd9", "bb ffd9", "ffd8 aa ffd9 bb ffd9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinJpegTables(Hex(c.tables), Hex(c.image)), Hex(c.joined)) << c.tables << " + " << c.image;
}

// Splits a complete JPEG into shared tables (quantisation and Huffman segments)
// and the image that needs them, as old movies store them.
void SplitTables(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& tables,
                 std::vector<uint8_t>& image) {
  tables = {0xFF, 0xD8};
  image = {0xFF, 0xD8};
  size_t p = 2;
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF && jpeg[p + 1] != 0xDA) {
    const size_t length = size_t{jpeg[p + 2]} << 8 | jpeg[p + 3];
    auto& to = (jpeg[p + 1] == 0xDB || jpeg[p + 1] == 0xC4) ? tables : image;
    to.insert(to.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p),
              jpeg.begin() + static_cast<std::ptrdiff_t>(p + 2 + length));
    p += 2 + length;
  }
  image.insert(image.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end());
  tables.push_back(0xFF);
  tables.push_back(0xD9);
}

Image32 Grey(int w, int h) {
  Image32 img;
  img.width = w;
  img.height = h;
  for (int i = 0; i < w * h; ++i) img.pixels.push_back(PackPixel(255, i % 200, i % 100, 50));
  return img;
}

TEST(ConvertDefineBits, ImagesBecomeSelfContainedAndTheTablesGo) {
  std::vector<uint8_t> jpeg, tables, image;
  ASSERT_TRUE(EncodeJpeg(Grey(24, 10), 80, {}, false, jpeg));
  SplitTables(jpeg, tables, image);
  Image32 decoded;
  JpegMetadata meta;
  std::string error;
  ASSERT_FALSE(DecodeJpeg(image, decoded, meta, error));  // the image alone lacks its tables

  test::RecordingSink sink;
  auto movie = test::MovieOfVersion(6, &sink);
  CTagsItem& tags = movie->Tags();
  auto add = [&](std::unique_ptr<CTag> tag, uint16_t code) {
    tag->SetTagCode(code);
    tags.Append(std::move(tag));
  };
  auto bits = [&](uint16_t id) {
    auto t = std::make_unique<CDefineBitsTag>(movie.get());
    t->characterId = id;
    t->Jpeg().SetBytes(image);
    return t;
  };
  auto jt = std::make_unique<CJPEGTablesTag>(movie.get());
  jt->Jpeg().SetBytes(tables);
  add(std::make_unique<CSetBackGroundColorTag>(movie.get()), kTagSetBackgroundColor);
  add(std::move(jt), kTagJPEGTables);
  add(bits(3), kTagDefineBits);
  add(bits(4), kTagDefineBits);

  ASSERT_TRUE(ConvertDefineBitsToDefineBitsJpeg2(*movie));
  ASSERT_EQ(tags.Count(), 3);
  for (int i = 1; i < 3; ++i) {
    const auto* jpeg2 = As<CDefineBitsJPEG2Tag>(tags.Get(i));
    ASSERT_NE(jpeg2, nullptr);
    EXPECT_EQ(jpeg2->GetTagCode(), kTagDefineBitsJPEG2);
    EXPECT_EQ(jpeg2->characterId, i + 2);
    EXPECT_EQ(jpeg2->Jpeg().Bytes().size(), tables.size() + image.size() - 4);
    ASSERT_TRUE(DecodeJpeg(jpeg2->Jpeg().Decodable(), decoded, meta, error)) << error;
    EXPECT_EQ(decoded.width, 24);
    EXPECT_EQ(decoded.height, 10);
  }
  // Written and read back, the movie holds the two self-contained images.
  auto back = test::ReadMovieFrom(test::WriteMovie(*movie), &sink);
  EXPECT_NE(As<CDefineBitsJPEG2Tag>(back->Tags().Get(2)), nullptr);

  // A second run finds no tables.
  EXPECT_FALSE(ConvertDefineBitsToDefineBitsJpeg2(*movie));
  EXPECT_EQ(tags.Count(), 3);
}

TEST(ConvertDefineBits, TablesWithoutImagesAreRemoved) {
  auto movie = test::MovieOfVersion(6, nullptr);
  auto jt = std::make_unique<CJPEGTablesTag>(movie.get());
  jt->SetTagCode(kTagJPEGTables);
  movie->Tags().Append(std::move(jt));
  EXPECT_TRUE(ConvertDefineBitsToDefineBitsJpeg2(*movie));
  EXPECT_EQ(movie->Tags().Count(), 0);
}

}  // namespace
}  // namespace kv
