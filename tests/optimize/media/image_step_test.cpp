/*
 * Runs the image step over small movies built in memory and checks which bitmap tags it replaces,
 * shrinks, repacks or leaves alone. A test adds tags to a Movie, calls Run, which builds the
 * character table and then optimises, and checks the counters, the log and the tags, often after
 * writing the movie and reading it back. Tags are found again by the position in which they were
 * added, so the order of the Add calls matters. Tests of the exact packings turn lossy off and
 * compare pixels through Shown, which reduces the different bitmap tags to one 32-bit form.
 */
#include "optimize/media/image_step.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "analysis/swf_table.h"
#include "core/bitmaps.h"
#include "core/control_tags.h"
#include "core/fill_styles.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/tag_catalogue.h"
#include "core/tags_item.h"
#include "optimize/media/define_bits_conversion.h"
#include "optimize/media/gif_codec.h"
#include "optimize/media/jpeg_codec.h"
#include "optimize/media/jpeg_scans.h"
#include "optimize/media/lossless_codec.h"
#include "optimize/media/png_codec.h"
#include "support/gif_fixtures.h"
#include "support/png_fixtures.h"
#include "support/record_io.h"

namespace kv {
namespace {

// Red rises with x, green with y and blue runs in a diagonal pattern, so a swapped axis or a
// shifted row changes pixels. With alpha, opacity rises from 0 at the left but stays below 255: at
// width 13 the last column has 12 * 255 / 13 = 235.
Image32 Picture(int w, int h, bool withAlpha) {
  Image32 img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(PackPixel(withAlpha ? static_cast<uint8_t>((x * 255) / w) : 255,
                                     static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                                     static_cast<uint8_t>((x * 5 + y * 3) % 256)));
  return img;
}

// A failed encoding is recorded by EXPECT_TRUE, which does not stop the test, so the caller goes
// on with whatever bytes were written.
std::vector<uint8_t> Jpeg(const Image32& img, int quality) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(EncodeJpeg(img, quality, {}, false, out));
  return out;
}

// The level sets how much room a test leaves the step: 0 only stores the bytes, 1 packs quickly
// and loosely, 9 packs as tightly as zlib can.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, int level) {
  // n is the worst-case size going in and the number of bytes written coming out, hence the resize
  // after the call.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), level);
  out.resize(n);
  return out;
}

// A movie assembled from objects, with the step run over its character table.
class Movie {
 public:
  explicit Movie(int version = 10) : movie_(test::MovieOfVersion(version, &sink_)) {}

  CSWF& Get() { return *movie_; }
  CTagsItem& Tags() { return movie_->Tags(); }

  // Appends the tag and returns a reference into the movie's own list, so a test can go on filling
  // it in. Where the step may put another tag in its place, look the tag up again by position
  // after Run instead of using this reference.
  template <class T>
  T& Add(uint16_t code) {
    auto tag = std::make_unique<T>(movie_.get());
    tag->SetTagCode(code);
    // Taken before the move, because tag is empty afterwards.
    T& ref = *tag;
    movie_->Tags().Append(std::move(tag));
    return ref;
  }

  // The bytes go in unchecked, so the tests also use this for PNG, GIF and damaged payloads.
  CDefineBitsJPEG2Tag& AddJpeg2(uint16_t id, const std::vector<uint8_t>& bytes) {
    auto& t = Add<CDefineBitsJPEG2Tag>(kTagDefineBitsJPEG2);
    t.characterId = id;
    t.Jpeg().SetBytes(bytes);
    return t;
  }

  // The JPEG holds the colours alone; the picture's alpha goes in beside it as a plane of one byte
  // per pixel.
  CDefineBitsJPEG3Tag& AddJpeg3(uint16_t id, const Image32& img, int quality) {
    auto& t = Add<CDefineBitsJPEG3Tag>(kTagDefineBitsJPEG3);
    t.characterId = id;
    t.Jpeg().SetBytes(Jpeg(img, quality));
    t.SetAlphaPlane(ExtractAlpha(img));
    return t;
  }

  // A lossless tag whose data is packed at a zlib level.
  template <class T>
  T& AddLossless(uint16_t code, uint16_t id, uint8_t format, const LosslessPixels& pixels, int level,
                 uint8_t tableSize = 255) {
    // tableSize is the number of colour table entries less one. The default of 255 therefore means
    // a full table of 256 entries, and nothing is cut from the encoded data.
    auto& t = Add<T>(code);
    t.characterId = id;
    CBitsLossLessItem& r = t.Bitmap();
    const std::vector<uint8_t> raw = EncodeLossless(format, r.HasAlpha(), pixels);
    const size_t tableBytes = format == 3 ? (r.HasAlpha() ? 4u : 3u) * (255u - tableSize) : 0;
    std::vector<uint8_t> trimmed(raw.begin() + static_cast<std::ptrdiff_t>(tableBytes), raw.end());
    EXPECT_TRUE(r.SetPixels(format, static_cast<uint16_t>(pixels.Width()),
                            static_cast<uint16_t>(pixels.Height()), tableSize, trimmed));
    // Packed as another encoder would have done it.
    const std::vector<uint8_t> packed = Zlib(trimmed, level);
    // From here the tag's own packing gives way to the one made at the requested level. Without
    // this the level would have no effect, and the tests could not decide whether the step has
    // anything to gain.
    r.Data().SetInflatedBytes({});
    r.Data().SetPacked(true);
    r.Data().SetBytes(packed);
    // The size after inflating, not the packed size.
    r.Data().SetExpectedSize(static_cast<int>(trimmed.size()));
    return t;
  }

  // A shape drawing the bitmap through a clipped fill at `scale` twips per pixel.
  CFillBitMapItem& AddFill(uint16_t shapeId, uint16_t bitmapId, float scale) {
    // The returned fill belongs to the shape in the movie, so after Run it shows directly whether
    // the step changed the matrix.
    auto& shape = Add<CDefineShapeTag>(kTagDefineShape);
    shape.characterId = shapeId;
    CFillStyleItem& style = shape.shape.fillStyles.AddStyle();
    style.SetType(kFillClippedBitmap);
    CFillBitMapItem* fill = style.BitmapFill();
    fill->bitmapId = bitmapId;
    fill->matrix.scaleX = scale;
    fill->matrix.scaleY = scale;
    return *fill;
  }

  // The table is built from the tags present at this moment, so add them all before calling this.
  // The step finds the fills, exports and placements of a bitmap through that table.
  ImageStepStats Run(const ImageParams& params) {
    BuildTable(*movie_);
    return OptimizeImages(*movie_, params, 0, [this](std::string_view line) { log.emplace_back(line); });
  }

  // The movie written and read again.
  std::unique_ptr<CSWF> Reread() {
    // Checking the movie read back shows that the changed tags are also written in a form the
    // reader accepts. The result was given this object's sink_, so keep it within the life of this
    // Movie.
    bool ok = false;
    auto back = test::ReadMovieFrom(test::WriteMovie(*movie_), &sink_, true, &ok);
    EXPECT_TRUE(ok);
    return back;
  }

  // Looks for the text anywhere in a line, so a test can name the start of a message without its
  // details.
  bool Logged(std::string_view text) const {
    for (const auto& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Lines from successive runs add up; nothing clears them.
  std::vector<std::string> log;

 private:
  // Declared before movie_, whose constructor call takes its address: members are built in this
  // order and destroyed in reverse, so the sink outlives the movie.
  test::RecordingSink sink_;
  std::unique_ptr<CSWF> movie_;
};

// Takes a plain JPEG stream. Callers pass Decodable() rather than Bytes() where the stored data
// may begin with the erroneous FF D9 FF D8 header.
Image32 DecodedJpeg(std::span<const uint8_t> bytes) {
  Image32 img;
  JpegMetadata meta;
  std::string error;
  EXPECT_TRUE(DecodeJpeg(bytes, img, meta, error)) << error;
  return img;
}

LosslessPixels DirectPixels(const Image32& img) {
  LosslessPixels p;
  p.direct = img;
  return p;
}

// Two colours in runs of three pixels: 0 0 0 1 1 1 and so on, continuing across row ends. Without
// alpha the palette's top byte is 0, which is also what decoding a table without alpha gives, so
// the two can be compared directly.
LosslessPixels FewColours(int w, int h, bool alpha) {
  LosslessPixels p;
  p.paletted = true;
  p.indexed.width = w;
  p.indexed.height = h;
  p.indexed.palette[0] = PackPixel(alpha ? 255 : 0, 200, 10, 10);
  p.indexed.palette[1] = PackPixel(alpha ? 128 : 0, 10, 100, 10);
  for (int i = 0; i < w * h; ++i) p.indexed.indices.push_back(static_cast<uint8_t>((i / 3) % 2));
  return p;
}

// A ratio of 0 switches resizing off. Lossy encoding keeps its default here, under which JPEGs are
// encoded anew at the given quality; tests of exact packing set lossy to false themselves.
ImageParams Params(double ratio, int quality, bool forceJpeg = false) {
  ImageParams p;
  p.ratio = ratio;
  p.jpegQuality = quality;
  p.keepMetadata = true;
  p.forceJpeg = forceJpeg;
  return p;
}

TEST(ImageStep, JpegImagesReencodedAtTheirSizeWhenSmaller) {
  Movie m;
  // Quality 98 leaves plenty to save at quality 50, while the same picture at quality 10 would
  // only grow. The pair covers both outcomes in one run.
  const std::vector<uint8_t> fine = Jpeg(Picture(41, 23, false), 98);
  const std::vector<uint8_t> coarse = Jpeg(Picture(41, 23, false), 10);
  m.AddJpeg2(1, fine);
  m.AddJpeg2(2, coarse);
  m.AddFill(10, 1, 20);
  const ImageStepStats stats = m.Run(Params(0, 50));
  EXPECT_EQ(stats.images, 2);
  // Counts image 1 alone: image 2 was looked at, but its new encoding lost.
  EXPECT_EQ(stats.replaced, 1);
  EXPECT_EQ(stats.resized, 0);

  auto back = m.Reread();
  const auto* one = As<CDefineBitsJPEG2Tag>(back->Tags().Get(0));
  const auto* two = As<CDefineBitsJPEG2Tag>(back->Tags().Get(1));
  ASSERT_TRUE(one && two);
  EXPECT_LT(one->Jpeg().Bytes().size(), fine.size());
  const Image32 img = DecodedJpeg(one->Jpeg().Bytes());
  EXPECT_EQ(img.width, 41);
  EXPECT_EQ(img.height, 23);
  // A new encoding that is not smaller is not kept; the exact packing may still
  // drop what players ignore, keeping every pixel.
  EXPECT_LE(two->Jpeg().Bytes().size(), coarse.size());
  // Equal pixels prove that image 2 did not go through a second lossy encoding, even if its bytes
  // were repacked.
  EXPECT_EQ(DecodedJpeg(two->Jpeg().Decodable()).pixels, DecodedJpeg(coarse).pixels);
  // Without resizing the fills keep their scale.
  EXPECT_FLOAT_EQ(
      As<CDefineShapeTag>(back->Tags().Get(2))->shape.fillStyles.Style(0)->BitmapFill()->matrix.scaleX, 20);
}

TEST(ImageStep, ShrinkTowardsTheDisplayedSizeAndCompensateTheFills) {
  Movie m;
  m.AddJpeg2(1, Jpeg(Picture(100, 60, false), 95));
  CFillBitMapItem& fill = m.AddFill(10, 1, 20);
  // A smaller use of the same bitmap. The largest fill scale decides: 10 alone would give a factor
  // of 10 / 20 = 0.5 and an image of 50 × 30, too coarse for the fill above.
  CFillBitMapItem& second = m.AddFill(11, 1, 10);
  fill.matrix.translateX = 300;
  // r = 18: k = 1/20, so a fill of scale 20 gives 1.0, taken as 0.99, and
  // LimitScale takes two pixels: 98 × 58.
  const ImageStepStats stats = m.Run(Params(18, 80));
  EXPECT_EQ(stats.resized, 1);
  const Image32 img = DecodedJpeg(As<CDefineBitsJPEG2Tag>(m.Tags().Get(0))->Jpeg().Bytes());
  EXPECT_EQ(img.width, 98);
  EXPECT_EQ(img.height, 58);
  // The drawn size must not move: 100 pixels at 20 twips are 2000 twips, and so are 98 pixels at
  // 20 / 0.98 = 20.41. The axes have separate factors because whole pixels round differently: 98 /
  // 100 across but 58 / 60 down.
  EXPECT_FLOAT_EQ(fill.matrix.scaleX, static_cast<float>(20 / 0.98));
  EXPECT_FLOAT_EQ(fill.matrix.scaleY, static_cast<float>(20 / (58.0 / 60)));
  // Each fill of the bitmap is corrected, not just the one that set the scale.
  EXPECT_FLOAT_EQ(second.matrix.scaleX, static_cast<float>(10 / 0.98));
  // The translation places the picture in the shape, which does not depend on the bitmap's pixel
  // size.
  EXPECT_EQ(fill.matrix.translateX, 300);
}

TEST(ImageStep, BitmapsOfUnknownDisplayScaleKeepTheirSize) {
  // Used by no fill; used by a fill and exported to scripts; placed directly;
  // defined twice.
  Movie m;
  const LosslessPixels pixels = DirectPixels(Picture(40, 30, false));
  m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 5, pixels, 1);
  m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 2, 5, pixels, 1);
  m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 3, 5, pixels, 1);
  CFillBitMapItem& exportedFill = m.AddFill(10, 2, 20);
  m.AddFill(11, 3, 20);
  auto& exports = m.Add<CExportAssetsTag>(kTagExportAssets);
  exports.assets.AppendNew(0);
  // The export names bitmap 2, so scripts can show it at its own size although a fill draws it
  // too.
  exports.assets.GetAs<CAssetItem>(0)->id = 2;
  auto& place = m.Add<CPlaceObject2Tag>(kTagPlaceObject2);
  place.hasCharacter = true;
  // Bitmap 3 is placed on the stage directly as well as drawn by a fill.
  place.characterId = 3;
  place.depth = 1;

  // Two definitions of one id share its fills: neither is shrunk.
  m.AddJpeg2(4, Jpeg(Picture(40, 30, false), 95));
  m.AddJpeg2(4, Jpeg(Picture(40, 30, false), 95));
  CFillBitMapItem& shared = m.AddFill(12, 4, 20);

  // A ratio of 50 is stronger than the 38 that halves a bitmap drawn at 20 twips per pixel, so a
  // bitmap that was wrongly resized would show it clearly.
  m.Run(Params(50, 80));
  // Three bitmaps, two shapes, the export and the placement take positions 0 to 6, so the two
  // definitions of id 4 are at 7 and 8.
  for (int i = 7; i < 9; ++i)
    EXPECT_EQ(DecodedJpeg(As<CDefineBitsJPEG2Tag>(m.Tags().Get(i))->Jpeg().Bytes()).width, 40);
  // Had one definition been shrunk and this fill corrected for it, the other definition would be
  // drawn too large through the same fill.
  EXPECT_FLOAT_EQ(shared.matrix.scaleX, 20);
  for (int i = 0; i < 3; ++i) {
    const auto* tag = As<CDefineBitsLossLessTag>(m.Tags().Get(i));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->Bitmap().width, 40) << "bitmap " << i + 1;
    EXPECT_EQ(tag->Bitmap().height, 30) << "bitmap " << i + 1;
  }
  EXPECT_FLOAT_EQ(exportedFill.matrix.scaleX, 20);
  EXPECT_TRUE(m.Logged("Image 1: drawn by no fill, so it keeps its size"));
  EXPECT_TRUE(m.Logged("Image 2: shown at its own size, not only through fills, so it keeps its size"));
  EXPECT_TRUE(m.Logged("Image 4: defined again, so it keeps its size"));
}

TEST(ImageStep, Jpeg3KeepsItsAlphaAtOddSizes) {
  // First at the same size, then with the shrink of two pixels per axis that a fill scale of 20
  // gives at ratio 18.
  for (const double ratio : {0.0, 18.0}) {
    Movie m;
    const Image32 src = Picture(13, 7, true);
    m.AddJpeg3(1, src, 100);
    m.AddFill(10, 1, 20);
    m.Run(Params(ratio, 40));
    auto back = m.Reread();
    const auto* tag = As<CDefineBitsJPEG3Tag>(back->Tags().Get(0));
    ASSERT_NE(tag, nullptr);
    const Image32 img = DecodedJpeg(tag->Jpeg().Decodable());
    std::vector<uint8_t> plane;
    ASSERT_TRUE(tag->AlphaPlane(plane));
    if (ratio == 0) {
      EXPECT_EQ(img.width, 13);
      // Exact equality, although the colours were encoded again at quality 40: the alpha plane is
      // packed without loss.
      EXPECT_EQ(plane, ExtractAlpha(src));
    } else {
      // 13 × 7 → 11 × 5: the alpha follows the picture.
      EXPECT_EQ(img.width, 11);
      EXPECT_EQ(img.height, 5);
      // One byte per pixel, 11 × 5. A plane left at the old size would have 13 × 7 = 91 bytes.
      ASSERT_EQ(plane.size(), 55u);
      // The two ends of the first row. The source ramp runs from 0 to 235 across it, so the shrunk
      // row must still begin nearly transparent and end nearly opaque.
      EXPECT_LT(plane[0], 40);
      EXPECT_GT(plane[10], 200);
    }
  }
}

TEST(ImageStep, LosslessFormatsReencodedToTheSamePixels) {
  struct Case {
    const char* name;
    bool lossless2;
    uint8_t format;
  };
  const Case cases[] = {{"Lossless format 3", false, 3}, {"Lossless format 4", false, 4},
                        {"Lossless format 5", false, 5}, {"Lossless2 format 3", true, 3},
                        {"Lossless2 format 4", true, 4}, {"Lossless2 format 5", true, 5}};
  // Runs the three storage formats under both tags: a colour table, 15-bit and 32-bit pixels,
  // without alpha in the first tag and with it in the second.
  for (const Case& c : cases) {
    Movie m;
    const bool alpha = c.lossless2;
    const LosslessPixels src = c.format == 3 ? FewColours(9, 5, alpha) : DirectPixels(Picture(9, 5, alpha));
    // Packed weakly, so that the new encoding is smaller.
    if (c.lossless2)
      m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 1, c.format, src, 0);
    else
      m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, c.format, src, 0);
    const ImageStepStats stats = m.Run(Params(0, 80));
    EXPECT_EQ(stats.replaced, 1) << c.name;
    EXPECT_LT(stats.bytesAfter, stats.bytesBefore) << c.name;
    auto back = m.Reread();
    // Both lossless tags derive from this class, so one cast serves the two kinds.
    const auto* tag = static_cast<const CBitsLossLessTag*>(back->Tags().Get(0));
    LosslessPixels out;
    std::string error;
    ASSERT_TRUE(DecodeLossless(tag->Bitmap(), out, error)) << c.name << ": " << error;
    // 15-bit colour keeps the top five bits of each channel and no alpha.
    std::vector<uint32_t> expected = src.As32().pixels;
    // For example 0xFF becomes 0xF8 and 0x1D becomes 0x18. The mask also clears the top byte, so
    // the expected alpha is 0.
    if (c.format == 4)
      for (uint32_t& p : expected) p &= 0x00F8F8F8u;
    EXPECT_EQ(out.As32().pixels, expected) << c.name;
  }
}

TEST(ImageStep, LosslessOfTheSameSizeKeepsTheOldEncodingUnlessSmaller) {
  Movie m;
  // Two colours in a table of two entries, packed at level 9: the new encoding,
  // with its table of 256 entries, cannot be smaller.
  auto& tag =
      m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 3, FewColours(16, 16, false), 9, 1);
  // A copy, because a view of the tag's bytes would show whatever the tag holds after the run and
  // the comparison would prove nothing.
  const std::vector<uint8_t> packed(tag.Bitmap().Data().Bytes().begin(), tag.Bitmap().Data().Bytes().end());
  const ImageStepStats stats = m.Run(Params(0, 80));
  EXPECT_EQ(stats.replaced, 0);
  // Still two entries: the record's fields stay together with the old bytes. Fields of the new
  // encoding over old data would make the decoder take pixels for colours.
  EXPECT_EQ(tag.Bitmap().colorTableSize, 1);
  EXPECT_EQ(std::vector<uint8_t>(tag.Bitmap().Data().Bytes().begin(), tag.Bitmap().Data().Bytes().end()),
            packed);
}

TEST(ImageStep, ShrunkLosslessImages) {
  Movie m;
  m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 3, FewColours(30, 20, false), 9);
  m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 2, 5, DirectPixels(Picture(30, 20, true)),
                                         9);
  m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 3, 3, FewColours(30, 20, true), 9);
  CFillBitMapItem& one = m.AddFill(10, 1, 20);
  CFillBitMapItem& three = m.AddFill(11, 3, 20);
  // Image 2 needs this fill to be resized at all: a bitmap drawn by no fill has no known display
  // scale and keeps its size.
  m.AddFill(12, 2, 20);
  // r = 38: k = 1/40, fill scale 20: half the pixels.
  m.Run(Params(38, 80));
  auto back = m.Reread();
  const auto dims = [&](int i) {
    const auto* t = static_cast<const CBitsLossLessTag*>(back->Tags().Get(i));
    return std::pair<int, int>(t->Bitmap().width, t->Bitmap().height);
  };
  EXPECT_EQ(dims(0), std::make_pair(15, 10));
  EXPECT_EQ(dims(1), std::make_pair(15, 10));
  // Colour-mapped with alpha: never resized, its fills unchanged.
  EXPECT_EQ(dims(2), std::make_pair(30, 20));
  // Neither the image nor its fill may change here; correcting the fill alone would draw the
  // picture at twice its size.
  EXPECT_FLOAT_EQ(three.matrix.scaleX, 20);
  // Half the pixels at twice the scale: 15 × 40 twips equals the former 30 × 20.
  EXPECT_FLOAT_EQ(one.matrix.scaleX, 40);
  const auto* first = static_cast<const CBitsLossLessTag*>(back->Tags().Get(0));
  LosslessPixels out;
  std::string error;
  // Decoding checks that the stored data fits the new width and height, which the fields alone
  // would not show.
  ASSERT_TRUE(DecodeLossless(first->Bitmap(), out, error)) << error;
  EXPECT_EQ(first->Bitmap().colorTableSize, 255);
}

TEST(ImageStep, ForceJpegReplacesLosslessTags) {
  Movie m;
  const Image32 withAlpha = Picture(12, 9, true);
  m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 5, DirectPixels(Picture(12, 9, false)), 9);
  m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 2, 5, DirectPixels(withAlpha), 9);
  m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 3, 4, DirectPixels(Picture(12, 9, false)),
                                         9);
  const ImageStepStats stats = m.Run(Params(0, 70, true));
  // The three images take different routes: opaque 32-bit pixels become a JPEG2, pixels with alpha
  // a JPEG3, and format 4 a JPEG2 even out of a Lossless2 tag.
  EXPECT_EQ(stats.toJpeg, 3);
  const CSWFTable& table = *GetTable(m.Get());
  // The table was built before the tags were exchanged, so it must be updated to point at the new
  // ones, or later users would follow pointers to tags no longer in the movie. GetDefinition takes
  // a character id, while Bitmaps().Get takes a position, so the 1 means the first image here and
  // the second image below.
  EXPECT_EQ(table.GetDefinition(1), m.Tags().Get(0));
  EXPECT_EQ(table.Bitmaps().Get(1), m.Tags().Get(1));

  auto back = m.Reread();
  const auto* jpeg2 = As<CDefineBitsJPEG2Tag>(back->Tags().Get(0));
  const auto* jpeg3 = As<CDefineBitsJPEG3Tag>(back->Tags().Get(1));
  ASSERT_TRUE(jpeg2 && jpeg3);
  EXPECT_EQ(jpeg2->characterId, 1);
  EXPECT_EQ(DecodedJpeg(jpeg2->Jpeg().Bytes()).width, 12);
  std::vector<uint8_t> plane;
  ASSERT_TRUE(jpeg3->AlphaPlane(plane));
  // The colours may lose detail in the JPEG, but the transparency has to come through unchanged.
  EXPECT_EQ(plane, ExtractAlpha(withAlpha));
  // Format 4 carries no alpha: a JPEG2.
  EXPECT_NE(As<CDefineBitsJPEG2Tag>(back->Tags().Get(2)), nullptr);
}

TEST(ImageStep, DamagedImagesLeftAsTheyWereAndTheStepGoesOn) {
  Movie m;
  std::vector<uint8_t> cut = Jpeg(Picture(50, 50, false), 90);
  // Half a stream: its headers can be read, but the picture data ends early.
  cut.resize(cut.size() / 2);
  m.AddJpeg2(1, cut);
  auto& garbage = m.AddJpeg3(2, Picture(8, 8, true), 90);
  garbage.Jpeg().SetBytes(std::vector<uint8_t>(64, 0xEE));
  // Alpha that does not inflate to a whole plane.
  auto& shortAlpha = m.AddJpeg3(3, Picture(8, 8, true), 90);
  // Ten bytes where an 8 × 8 picture needs 64.
  shortAlpha.SetAlphaPlane(std::vector<uint8_t>(10, 0));
  // Lossless data shorter than width × height.
  auto& lossless = m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 4, 5,
                                                         DirectPixels(Picture(8, 8, false)), 9);
  // The record now claims 8 × 80 pixels of four bytes, 2560 bytes, over data that inflates to 256.
  lossless.Bitmap().height = 80;
  // Sound and placed last, so replacing it shows that the four failures before it did not end the
  // step.
  m.AddJpeg2(5, Jpeg(Picture(30, 30, false), 98));

  const ImageStepStats stats = m.Run(Params(0, 50));
  EXPECT_EQ(stats.undecodable, 4);
  EXPECT_EQ(stats.replaced, 1);
  for (int id = 1; id <= 4; ++id)
    EXPECT_TRUE(m.Logged("Image " + std::to_string(id) + " left as it is")) << id;
  // Neither bytes nor fields of a failed image may be half updated, so the cut stream keeps its
  // length and the record keeps its claimed height.
  EXPECT_EQ(As<CDefineBitsJPEG2Tag>(m.Tags().Get(0))->Jpeg().Bytes().size(), cut.size());
  EXPECT_EQ(lossless.Bitmap().height, 80);
}

// --- exact packings: the same pixels in fewer bytes, in every option set ---

std::vector<uint8_t> Vec(std::span<const uint8_t> b) {
  // Spans cannot be compared with ==, and a copy also keeps the bytes as they were once the tag
  // changes.
  return {b.begin(), b.end()};
}

// A comment segment right after the start of the image, as editors leave them.
std::vector<uint8_t> WithComment(std::vector<uint8_t> jpeg) {
  constexpr uint8_t kLength = 122;  // the length field counts itself
  // 124 bytes in all: a marker of two, a length of two and 120 bytes of text. Decoders skip the
  // segment, so an exact packing can drop it without touching a pixel.
  std::vector<uint8_t> segment(2 + kLength, 'c');
  segment[0] = 0xFF;
  segment[1] = 0xFE;
  segment[2] = 0;
  segment[3] = kLength;
  // Offset 2 is right after the FF D8 start marker, so the input has to begin with one.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// What a player shows of a bitmap tag: its pixels, with the alpha plane of a
// JPEG3 and without the spare byte of pixels that have no alpha.
Image32 Shown(const CTag& tag) {
  Image32 img;
  // The PNG and GIF checks come before the plain JPEG2 case, because that tag can hold any of the
  // three and the later case accepts the tag without asking what is in it.
  if (const auto* t = As<CDefineBitsJPEG2Tag>(&tag);
      t && t->Jpeg().Inspect().format == EmbeddedImageFormat::kPng) {
    std::string error;
    EXPECT_TRUE(DecodePng(t->Jpeg().Bytes(), img, error)) << error;
    return img;
  }
  if (const auto* t = As<CDefineBitsJPEG2Tag>(&tag);
      t && t->Jpeg().Inspect().format == EmbeddedImageFormat::kGif) {
    std::string error;
    EXPECT_TRUE(DecodeGif(t->Jpeg().Bytes(), img, error)) << error;
    return img;
  }
  if (const auto* t = As<CDefineBitsJPEG2Tag>(&tag)) return DecodedJpeg(t->Jpeg().Decodable());
  if (const auto* t = As<CDefineBitsJPEG3Tag>(&tag)) {
    img = DecodedJpeg(t->Jpeg().Decodable());
    std::vector<uint8_t> plane;
    EXPECT_TRUE(t->AlphaPlane(plane));
    // The alpha comes from its own plane, so damage to either part shows up in the one comparison
    // of pixels.
    InstallAlpha(img, plane);
    return img;
  }
  // Whatever gets this far is taken for a lossless tag without a check, so pass no other kind of
  // tag.
  const auto& record = static_cast<const CBitsLossLessTag&>(tag).Bitmap();
  LosslessPixels pixels;
  std::string error;
  EXPECT_TRUE(DecodeLossless(record, pixels, error)) << error;
  img = pixels.As32();
  // A record without alpha may keep any value in the fourth byte, and it disappears when the
  // pixels move to a colour table. Clearing it stops that from counting as a changed pixel.
  if (!record.HasAlpha())
    for (uint32_t& p : img.pixels) p &= 0x00FFFFFFu;
  return img;
}

// Opaque pictures of 16 colours in no regular order, in 32-bit pixels.
LosslessPixels Opaque32(int w, int h) {
  LosslessPixels p;
  p.direct.width = w;
  p.direct.height = h;
  uint32_t x = 7;
  for (int i = 0; i < w * h; ++i) {
    x = x * 1103515245u + 12345u;
    // The top four bits give 16 colours. The low bits of such a generator repeat in short cycles,
    // which deflate would find, and then the 32-bit form would already be small.
    const uint8_t k = static_cast<uint8_t>(x >> 28);
    p.direct.pixels.push_back(
        PackPixel(255, static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k * 9), 40));
  }
  return p;
}

[[maybe_unused]] LosslessPixels RegularOpaque32(int w, int h) {
  LosslessPixels p;
  p.direct.width = w;
  p.direct.height = h;
  for (int i = 0; i < w * h; ++i)
    p.direct.pixels.push_back(
        PackPixel(255, static_cast<uint8_t>(i % 7 * 30), 40, static_cast<uint8_t>(i / w * 9)));
  return p;
}

struct PackingCase {
  std::string_view name;
  // Adds the case's tag to an empty movie, at position 0, where the test looks for it after the
  // run. The lambdas spell out CTag& as return type, since a deduced type would drop the
  // reference.
  std::function<CTag&(Movie&)> add;
  bool smaller;  // whether the exact packing must find fewer bytes
};

const PackingCase kPackingCases[] = {
    {"lossless 1, format 3",
     [](Movie& m) -> CTag& {
       // The odd width of 33 makes the rows end in padding, which must not be taken for pixels.
       return m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 3, FewColours(33, 17, false),
                                                    1, 1);
     },
     true},
    {"lossless 1, format 4",
     [](Movie& m) -> CTag& {
       return m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 4,
                                                    DirectPixels(Picture(33, 17, false)), 1);
     },
     true},
    {"lossless 1, format 5, to a colour table",
     [](Movie& m) -> CTag& {
       // Already at level 9, so the saving has to come from the form: 40 × 30 pixels take 4800
       // bytes at four each, but 1200 as indexes into a table.
       return m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 5, Opaque32(40, 30), 9);
     },
     true},
    {"lossless 2, format 3",
     [](Movie& m) -> CTag& {
       return m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 1, 3, FewColours(33, 17, true),
                                                     1, 1);
     },
     true},
    {"lossless 2, format 4",
     [](Movie& m) -> CTag& {
       return m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 1, 4,
                                                     DirectPixels(Picture(33, 17, false)), 1);
     },
     true},
    {"lossless 2, format 5, translucent",
     [](Movie& m) -> CTag& {
       // All 33 × 17 = 561 pixels differ in colour, too many for a table of 256, so the gain must
       // come from packing tighter than level 1.
       return m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 1, 5,
                                                     DirectPixels(Picture(33, 17, true)), 1);
     },
     true},
    {"lossless 2, format 5, opaque, to a colour table",
     [](Movie& m) -> CTag& {
       return m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 1, 5, Opaque32(40, 30), 9);
     },
     true},
    {"JPEG2 with a comment",
     [](Movie& m) -> CTag& { return m.AddJpeg2(1, WithComment(Jpeg(Picture(40, 24, false), 90))); }, true},
    {"JPEG2 with the erroneous FF D9 FF D8 header",
     [](Movie& m) -> CTag& {
       // The same picture without the header is the next case, where no saving is required; the
       // four bytes put in front here are what can go.
       std::vector<uint8_t> jpeg = Jpeg(Picture(40, 24, false), 90);
       jpeg.insert(jpeg.begin(), {0xFF, 0xD9, 0xFF, 0xD8});
       return m.AddJpeg2(1, jpeg);
     },
     true},
    {"JPEG2 already packed tightly",
     [](Movie& m) -> CTag& { return m.AddJpeg2(1, Jpeg(Picture(40, 24, false), 90)); }, false},
    {"JPEG3 with alpha",
     [](Movie& m) -> CTag& {
       auto& t = m.AddJpeg3(1, Picture(40, 24, true), 90);
       // The alpha is packed again at level 1, which leaves it room to shrink as well.
       const std::vector<uint8_t> packed = Zlib(ExtractAlpha(Picture(40, 24, true)), 1);
       t.Alpha().SetInflatedBytes({});
       t.Alpha().SetPacked(true);
       t.Alpha().SetBytes(packed);
       return t;
     },
     true},
    {"JPEG2 with a PNG of few colours written as RGBA",
     [](Movie& m) -> CTag& { return m.AddJpeg2(1, test::ExporterPng(FewColours(33, 17, true).As32())); },
     true},
    {"JPEG2 with a GIF with a transparent index",
     [](Movie& m) -> CTag& {
       test::GifPicture gif;
       gif.width = 40;
       gif.height = 24;
       gif.colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
       // One of the four colours is transparent, so the comparison also checks that its pixels
       // stay see-through.
       gif.transparent = 2;
       for (int i = 0; i < 40 * 24; ++i) gif.indices.push_back(static_cast<uint8_t>(i / 7 % 4));
       return m.AddJpeg2(1, test::MakeGif(gif));
     },
     true},
    {"JPEG2 with a PNG of many colours",
     [](Movie& m) -> CTag& { return m.AddJpeg2(1, test::ExporterPng(Picture(40, 24, true))); }, false},
    {"JPEG3 opaque, with a comment",
     [](Movie& m) -> CTag& {
       auto& t = m.AddJpeg3(1, Picture(40, 24, false), 90);
       t.Jpeg().SetBytes(WithComment(Vec(t.Jpeg().Bytes())));
       return t;
     },
     true},
};

TEST(ImageStep, ExactPackingsKeepEveryPixelAndNeverGrow) {
  for (const PackingCase& c : kPackingCases) {
    SCOPED_TRACE(c.name);
    Movie m;
    CTag& tag = c.add(m);
    const Image32 before = Shown(tag);
    // The whole tag as written, header included, so a saving in the payload that is lost again
    // elsewhere in the tag does not count.
    const size_t sizeBefore = test::WriteOf(tag).size();
    ImageParams params = Params(0, 50);
    // With lossy off the quality of 50 must not matter: encoding anew would be smaller but would
    // change the pixels.
    params.lossy = false;
    const ImageStepStats stats = m.Run(params);
    const auto back = m.Reread();
    const CTag& now = *static_cast<const CTag*>(back->Tags().Get(0));
    const Image32 after = Shown(now);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.pixels, before.pixels);
    const size_t sizeAfter = test::WriteOf(const_cast<CTag&>(now)).size();
    // Holds for the cases with nothing to gain too: there the old bytes have to stay.
    EXPECT_LE(sizeAfter, sizeBefore);
    if (c.smaller) {
      EXPECT_LT(sizeAfter, sizeBefore);
      // At least one and not exactly one, since the image and its alpha plane are counted
      // separately.
      EXPECT_GE(stats.packed, 1);
    }
  }
}

struct PngCase {
  std::string_view name;
  int version;
  bool lossless2;
  bool translucent;
  bool exported;
  bool asPng;  // whether the bitmap must become a PNG in a DefineBitsJPEG2
};

// The rows vary the movie's version, the tag, the opacity and the export, which together decide
// whether the exchange could be noticed. The export matters for Lossless2 alone: a script could
// see such a bitmap lose its alpha channel, while Lossless 1 has none to lose.
const PngCase kPngCases[] = {
    {"lossless 1", 10, false, false, false, true},
    {"lossless 1 in a movie older than SWF 8", 7, false, false, false, false},
    {"lossless 1, exported: scripts see an opaque bitmap either way", 8, false, false, true, true},
    {"lossless 2, opaque, not named for scripts", 10, true, false, false, true},
    {"lossless 2, opaque, exported: scripts would see it lose its alpha", 10, true, false, true, false},
    {"lossless 2, translucent", 10, true, true, false, false},
};

TEST(ImageStep, LosslessToPngOnlyWhereNothingCanTell) {
  for (const PngCase& c : kPngCases) {
    SCOPED_TRACE(c.name);
    Movie m(c.version);
    // A smooth picture: PNG's row filters pack it far better than plain deflate.
    const LosslessPixels pixels = DirectPixels(Picture(64, 48, c.translucent));
    CTag& tag = c.lossless2 ? static_cast<CTag&>(m.AddLossless<CDefineBitsLossLess2Tag>(
                                  kTagDefineBitsLossless2, 1, 5, pixels, 9))
                            : m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 1, 5, pixels, 9);
    // Size and pixels are taken before the run, because the step may replace this tag and leave
    // the reference without an object.
    const size_t sizeBefore = test::WriteOf(tag).size();
    Image32 before = Shown(tag);
    if (c.exported) {
      auto& exports = m.Add<CExportAssetsTag>(kTagExportAssets);
      exports.assets.AppendNew(0);
      exports.assets.GetAs<CAssetItem>(0)->id = 1;
    }
    ImageParams params = Params(0, 50);
    params.lossy = false;
    params.losslessToPng = true;
    const ImageStepStats stats = m.Run(params);
    const auto back = m.Reread();
    const CTag& now = *static_cast<const CTag*>(back->Tags().Get(0));
    const auto* jpeg2 = As<CDefineBitsJPEG2Tag>(&now);
    // Checked in both directions: a missing conversion and a forbidden one both fail.
    ASSERT_EQ(jpeg2 != nullptr, c.asPng);
    EXPECT_EQ(stats.asPng, c.asPng ? 1 : 0);
    if (!c.asPng) continue;
    EXPECT_EQ(jpeg2->characterId, 1);
    EXPECT_EQ(jpeg2->Jpeg().Inspect().format, EmbeddedImageFormat::kPng);
    EXPECT_LT(test::WriteOf(const_cast<CTag&>(now)).size(), sizeBefore);
    // The lossless pixels as shown, opaque, against the PNG's.
    for (uint32_t& p : before.pixels) p |= 0xFF000000u;
    const Image32 after = Shown(now);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.pixels, before.pixels);
  }
}

// A DefineBitsJPEG4 body: id, image size, deblocking, image, alpha data.
std::vector<uint8_t> Jpeg4Body(uint16_t id, std::span<const uint8_t> image, std::span<const uint8_t> alpha,
                               uint32_t claimedSize) {
  // Numbers go in with the low byte first: a size of 300 is written 2C 01 00 00. claimedSize is
  // separate from the image, so that a case can state a wrong one.
  std::vector<uint8_t> b = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(claimedSize >> (8 * k)));
  b.insert(b.end(), {0x00, 0x01});  // deblocking 1/256
  b.insert(b.end(), image.begin(), image.end());
  b.insert(b.end(), alpha.begin(), alpha.end());
  return b;
}

TEST(ImageStep, Jpeg4ImageAndAlphaPackedExactly) {
  const Image32 picture = Picture(40, 24, true);
  const std::vector<uint8_t> jpeg = WithComment(Jpeg(picture, 90));
  const std::vector<uint8_t> plane = ExtractAlpha(picture);
  const std::vector<uint8_t> alpha = Zlib(plane, 1);
  struct Case {
    std::string_view name;
    std::vector<uint8_t> body;
    bool packed;
  };
  // The second body claims an image one byte longer than everything that follows the header, and
  // the third ends inside the size field. Both have to be turned down before the image is cut out
  // of the body.
  const Case cases[] = {
      {"JPEG4 with a comment and loosely packed alpha", Jpeg4Body(3, jpeg, alpha, jpeg.size()), true},
      {"JPEG4 whose image size runs past the tag",
       Jpeg4Body(3, jpeg, alpha, static_cast<uint32_t>(jpeg.size() + alpha.size() + 1)), false},
      {"JPEG4 cut inside its header", {0x03, 0x00, 0x10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Movie m;
    // The movie holds this kind of tag as a raw body, so the step has to find the image and the
    // alpha in it by the size field.
    m.Add<CUnKnownTag>(kTagDefineBitsJPEG4).Body().SetBytes(c.body);
    ImageParams params = Params(0, 50);
    params.lossy = false;
    const ImageStepStats stats = m.Run(params);
    const auto back = m.Reread();
    const auto* tag = As<CUnKnownTag>(back->Tags().Get(0));
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(tag->GetTagCode(), kTagDefineBitsJPEG4);
    const std::span<const uint8_t> now = tag->Body().Bytes();
    if (!c.packed) {
      EXPECT_EQ(Vec(now), c.body);
      EXPECT_EQ(stats.packed, 0);
      continue;
    }
    // The image and the alpha count as one packing each.
    EXPECT_EQ(stats.packed, 2);
    EXPECT_LT(now.size(), c.body.size());
    ASSERT_GE(now.size(), 8u);
    // The id, and below it the two deblocking bytes, are carried over as they were; only the size
    // field between them may change.
    EXPECT_EQ(Vec(now.first(2)), Vec(std::span(c.body).first(2)));
    EXPECT_EQ(Vec(now.subspan(6, 2)), Vec(std::span(c.body).subspan(6, 2)));
    // The last byte is widened before its shift, since a value of 0x80 or more shifted by 24 would
    // run into the sign bit of an int.
    const size_t imageSize = now[2] | now[3] << 8 | now[4] << 16 | static_cast<size_t>(now[5]) << 24;
    ASSERT_LE(8 + imageSize, now.size());
    EXPECT_EQ(DecodedJpeg(now.subspan(8, imageSize)).pixels, DecodedJpeg(jpeg).pixels);
    // The alpha has no length of its own: it is whatever follows the image, so a wrong image size
    // would damage both parts.
    const std::span<const uint8_t> packedAlpha = now.subspan(8 + imageSize);
    std::vector<uint8_t> inflated(plane.size());
    // The buffer has room for exactly one plane; if the data held more, uncompress would return
    // Z_BUF_ERROR instead of Z_OK.
    uLongf n = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &n, packedAlpha.data(), static_cast<uLong>(packedAlpha.size())),
              Z_OK);
    EXPECT_EQ(inflated, plane);
  }
}

TEST(ImageStep, ImagesSharingJpegTablesBecomeSelfContainedWithTheSamePixels) {
  Movie m;
  auto& tables = m.Add<CJPEGTablesTag>(kTagJPEGTables);
  // Just a start and an end marker, so these images bring their own tables and decode with or
  // without the join.
  tables.Jpeg().SetBytes(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
  std::vector<std::vector<uint8_t>> images;
  for (uint16_t id = 1; id <= 2; ++id) {
    auto& bits = m.Add<CDefineBitsTag>(kTagDefineBits);
    bits.characterId = id;
    // Widths of 21 and 22, so that images exchanged by mistake would not compare equal.
    std::vector<uint8_t> jpeg = WithComment(Jpeg(Picture(20 + id, 12, false), 80));
    if (id == 2) jpeg.insert(jpeg.begin(), {0xFF, 0xD9, 0xFF, 0xD8});  // the old erroneous header
    bits.Jpeg().SetBytes(jpeg);
    images.push_back(jpeg);
  }
  const size_t before = test::WriteMovie(m.Get()).size();
  ImageParams params = Params(0, 50);
  params.lossy = false;
  m.Run(params);
  ASSERT_EQ(m.Tags().Elements().Count(), 2);  // the tables are gone
  for (int i = 0; i < 2; ++i) {
    const auto* jpeg2 = As<CDefineBitsJPEG2Tag>(m.Tags().Get(i));
    ASSERT_NE(jpeg2, nullptr);
    EXPECT_EQ(jpeg2->characterId, i + 1);
    // The expected pixels come from joining the tables and the original image by hand, so the step
    // is held to the same picture after the join and the repacking.
    const Image32 was = DecodedJpeg(DecodableJpeg(
        JoinJpegTables(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}, images[static_cast<size_t>(i)])));
    EXPECT_EQ(DecodedJpeg(jpeg2->Jpeg().Decodable()).pixels, was.pixels);
  }
  EXPECT_LT(test::WriteMovie(m.Get()).size(), before);
}

TEST(ImageStep, PayloadsAndSharedTablesNotPackedAreLeftByteForByte) {
  Movie m;
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0,
                                    13,   'I', 'H', 'D', 'R',  0,    0,    0,    4,    0, 0,
                                    0,    4,   8,   6,   0,    0,    0,    0xDE, 0xAD, 0};
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B};
  m.AddJpeg2(1, png);
  m.AddJpeg2(2, gif);
  ImageParams params = Params(0, 50);
  params.lossy = false;
  m.Run(params);
  // If a payload cannot be packed, the tag must hold the old bytes in full, not a partly rewritten
  // version.
  EXPECT_EQ(Vec(As<CDefineBitsJPEG2Tag>(m.Tags().Get(0))->Jpeg().Bytes()), png);
  EXPECT_EQ(Vec(As<CDefineBitsJPEG2Tag>(m.Tags().Get(1))->Jpeg().Bytes()), gif);
  EXPECT_TRUE(m.Logged("Image 1: PNG left as it is"));  // its IHDR is cut and fails its check
}

TEST(ImageStep, HostileMediaLeftAsTheyWereWhileTheOthersArePacked) {
  Movie m;
  // The comment could still be dropped from the cut stream to save bytes, but the picture cannot
  // be checked, so the length has to stay.
  std::vector<uint8_t> cut = WithComment(Jpeg(Picture(50, 50, false), 90));
  cut.resize(cut.size() / 2);
  m.AddJpeg2(1, cut);
  // The segment's length field says 16, but the data ends two bytes after it, so a parser has to
  // check the length before it skips ahead.
  m.AddJpeg2(2, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xEE, 0xEE});
  auto& lossless = m.AddLossless<CDefineBitsLossLessTag>(kTagDefineBitsLossless, 3, 5,
                                                         DirectPixels(Picture(8, 8, false)), 1);
  lossless.Bitmap().height = 80;  // more rows than the data holds
  const std::vector<uint8_t> lossBytes = Vec(lossless.Bitmap().Data().Bytes());
  m.AddJpeg2(4, WithComment(Jpeg(Picture(30, 30, false), 90)));
  ImageParams params = Params(0, 50);
  params.lossy = false;
  const ImageStepStats stats = m.Run(params);
  // The one success is image 4, which comes after the three failures.
  EXPECT_EQ(stats.packed, 1);
  EXPECT_TRUE(m.Logged("Image 1: JPEG left as it is"));
  EXPECT_TRUE(m.Logged("Image 2: JPEG left as it is"));
  EXPECT_TRUE(m.Logged("Image 3 left as it is"));
  EXPECT_EQ(As<CDefineBitsJPEG2Tag>(m.Tags().Get(0))->Jpeg().Bytes().size(), cut.size());
  EXPECT_EQ(Vec(lossless.Bitmap().Data().Bytes()), lossBytes);
}

// Noise over smooth colour, as photographs are: progressive scans pay on it.
Image32 Photo(int w, int h) {
  Image32 img = Picture(w, h, false);
  uint32_t seed = 7;
  for (uint32_t& p : img.pixels) {
    seed = seed * 1103515245u + 12345u;
    // Changes the low four bits of each colour channel, by at most 15 levels, and leaves the alpha
    // byte alone. The seed is fixed, so the sizes compared in the test are the same on each run.
    p ^= (seed >> 16) & 0x0F0F0F;
  }
  return img;
}

TEST(ImageStep, ProgressiveJpegFromTheVersionPlayersReadImageFilesOrWhenAsked) {
  struct Case {
    int version;
    bool jpegProgressive;
    bool progressive;
  };
  // Version 7 appears with and without the request, so the flag alone makes the difference there;
  // from kImageFileVersion on no request is needed.
  const Case cases[] = {
      {6, false, false}, {7, false, false}, {7, true, true}, {kImageFileVersion, false, true},
      {10, false, true},
  };
  const std::vector<uint8_t> source = Jpeg(Photo(200, 150), 90);
  const Image32 pixels = DecodedJpeg(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Both settings must end the same way: with lossy on, the new encoding is tried, loses on size
    // and leaves the exact packing in place.
    for (const bool lossy : {false, true}) {
      Movie m(c.version);
      m.AddJpeg2(1, source);
      ImageParams params = Params(0, 95);  // a new encoding at 95 is larger: the exact packing stays
      params.lossy = lossy;
      params.jpegProgressive = c.jpegProgressive;
      m.Run(params);
      const auto& bytes = As<CDefineBitsJPEG2Tag>(m.Tags().Get(0))->Jpeg().Bytes();
      // More than one scan is the sign of a progressive stream here; the other form has one.
      EXPECT_EQ(ScanSizes(bytes).size() > 1, c.progressive);
      // The source has optimised tables already: only the progressive form is smaller.
      EXPECT_EQ(bytes.size() < source.size(), c.progressive);
      EXPECT_EQ(DecodedJpeg(bytes).pixels, pixels.pixels);
    }
  }
}

TEST(ImageStep, UnderAnLzmaContainerCompressibleDataIsLeftToIt) {
  // A noisy picture whose lower half repeats its upper half: further back than
  // deflate's window reaches, within LZMA's.
  const auto noisy = [](int w, int h, uint32_t seed) {
    Image32 img = Picture(w, h, true);
    for (uint32_t& p : img.pixels) {
      seed = seed * 1103515245u + 12345u;
      // Replaces all four bytes, so the alpha is as random as the colours and Picture serves only
      // to give the size.
      p = seed;
    }
    return img;
  };
  Image32 picture = noisy(192, 384, 5);
  // The repeat lies 192 * 192 = 36864 pixels back: 147456 bytes in the 32-bit pixels and 36864 in
  // the alpha plane. Both are beyond deflate's window of 32768 bytes, so an inner deflate cannot
  // use the repeat and would hide it from the container.
  std::copy(picture.pixels.begin(), picture.pixels.begin() + 192 * 192, picture.pixels.begin() + 192 * 192);
  const Image32 noise = noisy(192, 384, 3);  // no repeats: neither packs it
  struct Case {
    Container container;
    const Image32* pixels;
    bool storedPixels;
    bool storedAlpha;
  };
  // Changes one thing at a time: the same picture in a zlib container gains nothing from being
  // stored, since the outer deflate has the same window, and noise gains nothing in either.
  const Case cases[] = {
      {Container::kLzma, &picture, true, true},
      {Container::kZlib, &picture, false, false},
      {Container::kLzma, &noise, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.container));
    Movie m(13);
    // Set before the run, because the step chooses between packing and storing by the container
    // the movie will be written in.
    m.Get().Header().SetContainer(c.container);
    auto& lossless =
        m.AddLossless<CDefineBitsLossLess2Tag>(kTagDefineBitsLossless2, 1, 5, DirectPixels(*c.pixels), 6);
    auto& jpeg3 = m.AddJpeg3(2, *c.pixels, 80);
    const std::vector<uint8_t> plane = ExtractAlpha(*c.pixels);  // packed as another encoder would
    jpeg3.Alpha().SetInflatedBytes({});
    jpeg3.Alpha().SetPacked(true);
    jpeg3.Alpha().SetBytes(Zlib(plane, 6));
    jpeg3.Alpha().SetExpectedSize(static_cast<int>(plane.size()));
    // The inflated pixels are taken before the run, as the reference for what must come back after
    // writing and reading.
    const std::vector<uint8_t> pixels = [&] {
      std::vector<uint8_t> raw;
      EXPECT_TRUE(lossless.Bitmap().Pixels(raw));
      return raw;
    }();
    ImageParams params = Params(0, 50);
    params.lossy = false;
    const ImageStepStats stats = m.Run(params);
    EXPECT_EQ(stats.leftToContainer, int{c.storedPixels} + int{c.storedAlpha});
    // Held as stored zlib blocks: the first block's type bits are 00, and the bytes are all there.
    const auto stored = [](const CZDumpItem& dump, size_t raw) {
      // Two bytes of zlib header come first, so byte 2 opens the first block: bit 0 marks the last
      // block and the mask 6 picks out the two type bits. Stored data is longer than its content
      // because of the headers, and testing that first also ensures that byte 2 exists.
      return dump.Bytes().size() > raw && (dump.Bytes()[2] & 6) == 0;
    };
    if (c.storedPixels) {
      EXPECT_TRUE(stored(lossless.Bitmap().Data(), pixels.size()));
    }
    if (c.storedAlpha) {
      EXPECT_TRUE(stored(jpeg3.Alpha(), plane.size()));
    }
    auto back = m.Reread();
    std::vector<uint8_t> raw;
    ASSERT_TRUE(As<CDefineBitsLossLess2Tag>(back->Tags().Get(0))->Bitmap().Pixels(raw));
    EXPECT_EQ(raw, pixels);
  }
}

TEST(ImageStep, TheMetadataTagGoesUnlessKept) {
  // RemoveMetadata (EXIF in new JPEG encodings) does not decide it.
  for (const bool keep : {true, false})
    for (const bool removeExif : {true, false}) {
      SCOPED_TRACE(std::to_string(keep) + std::to_string(removeExif));
      Movie m;
      auto& attributes = m.Add<CFileAttributesTag>(kTagFileAttributes);
      // Set as in a movie that announces its metadata. The flag has to go together with the tag,
      // or the movie would promise a tag it no longer has.
      attributes.hasMetadata = true;
      m.Add<CMetadataTag>(kTagMetadata);
      ImageParams params = Params(0, 50);
      params.lossy = false;
      params.keepMetadata = !removeExif;
      params.keepMetadataTag = keep;
      m.Run(params);
      // The attributes tag itself stays in both cases.
      EXPECT_EQ(m.Tags().Elements().Count(), keep ? 2 : 1);
      EXPECT_EQ(attributes.hasMetadata, keep);
      EXPECT_EQ(m.Logged("Metadata: 1 tag removed"), !keep);
    }
}

}  // namespace
}  // namespace kv
