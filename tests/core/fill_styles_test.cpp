// Fill styles: every fill kind at the levels that change its form, gradient
// modes at every level, unknown types, and the style array count.
#include "core/fill_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "support/bits.h"
#include "support/corpus.h"

namespace kv {
namespace {

using test::Bits;
using test::Concat;
using test::RecordingSink;
using test::StreamOf;
using test::Paint;
using test::Written;

// Builds fill styles in memory, compares their bytes with expected ones, and reads those bytes
// back into an equal item. The level given to an item decides its form: colours gain an alpha byte
// from level 3, and a style array escapes its count at level 2 but not at level 1. Other tests
// cover unknown fill types, the limit on gradient records and the change of fill object when the
// type changes. The last test sends whole movies through a read, a write and a second read, and
// compares the gradient headers collected from each.
struct FillCase {
  const char* name;
  uint8_t level;
  std::function<void(CFillStyleItem&)> build;
  std::vector<uint8_t> bytes;
};

TEST(FillStyles, EveryKindBothDirectionsAndClone) {
  const FillCase cases[] = {
      {"solid RGB", 1, [](CFillStyleItem& f) { Paint(*f.Solid(), 0xFF, 0, 0); }, {0x00, 0xFF, 0x00, 0x00}},
      {"solid RGBA",
       3,
       [](CFillStyleItem& f) { Paint(*f.Solid(), 0xFF, 0, 0, 0x80); },
       {0x00, 0xFF, 0x00, 0x00, 0x80}},
      {"linear gradient, two RGB records",
       2,
       [](CFillStyleItem& f) {
         // The type is set first because that creates the gradient object which the next lines
         // fill.
         f.SetType(kFillLinearGradient);
         auto& g = f.GradientFill()->Gradient();
         Paint(g.AddRecord(0).color, 0xFF, 0, 0);
         Paint(g.AddRecord(255).color, 0, 0, 0xFF);
       },
       {0x10, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}},
      {"radial gradient with a translated matrix", 3,
       [](CFillStyleItem& f) {
         f.SetType(kFillRadialGradient);
         // A translation of 20 needs five bits and a sign, so the matrix stores width 6 (00110),
         // then 010100 for 20 and 101100 for -20. With the two leading flags that makes 19 bits,
         // padded to three bytes.
         f.FillMatrix()->translateX = 20;
         f.FillMatrix()->translateY = -20;
         Paint(f.GradientFill()->Gradient().AddRecord(128).color, 1, 2, 3, 4);
       },
       Concat({{0x12}, Bits("0 0 00110 010100 101100"), {0x01, 0x80, 0x01, 0x02, 0x03, 0x04}})},
      {"focal gradient with modes and a focal point",
       4,
       [](CFillStyleItem& f) {
         f.SetType(kFillFocalRadialGradient);
         auto* g = f.GradientFill()->FocalGradient();
         // Spread 2 and interpolation 1 share a byte with the record count: 2 << 6 | 1 << 4 | 1 is
         // 0x91.
         g->header = {2, 1};
         // The focal point follows the records as signed 8.8 fixed point: -0.5 * 256 is -128, or
         // 0xFF80, written as 80 FF.
         g->focalPoint = -0.5f;
         Paint(g->AddRecord(0x80).color, 9, 8, 7, 6);
       },
       {0x13, 0x00, 0x91, 0x80, 0x09, 0x08, 0x07, 0x06, 0x80, 0xFF}},
      {"tiled bitmap",
       3,
       [](CFillStyleItem& f) {
         f.SetType(kFillTiledBitmap);
         f.BitmapFill()->bitmapId = 5;
       },
       {0x40, 0x05, 0x00, 0x00}},
      {"clipped bitmap",
       3,
       [](CFillStyleItem& f) {
         f.SetType(kFillClippedBitmap);
         f.BitmapFill()->bitmapId = 5;
       },
       {0x41, 0x05, 0x00, 0x00}},
      {"tiled bitmap, not smoothed",
       3,
       [](CFillStyleItem& f) {
         f.SetType(kFillNoSmoothTiledBitmap);
         f.BitmapFill()->bitmapId = 5;
       },
       {0x42, 0x05, 0x00, 0x00}},
      {"clipped bitmap, not smoothed", 3,
       [](CFillStyleItem& f) {
         f.SetType(kFillNoSmoothClippedBitmap);
         f.BitmapFill()->bitmapId = 0x1234;
         // In 16.16 fixed point 20.0 is 1310720, which takes 21 bits and a sign, hence the width
         // 22 (10110) before the two scale values.
         f.FillMatrix()->scaleX = f.FillMatrix()->scaleY = 20.0f;
       },
       Concat({{0x43, 0x34, 0x12}, Bits("1 10110 0101000000000000000000 0101000000000000000000 0 00000")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new item is already a solid fill, which is why the solid cases paint it without setting a
    // type.
    CFillStyleItem built(nullptr, c.level);
    c.build(built);
    EXPECT_EQ(Written(built), c.bytes);

    RecordingSink sink;
    // The reader needs the same level as the writer, since the bytes do not say whether colours
    // carry alpha.
    CFillStyleItem read(nullptr, c.level);
    CSWFStream s = StreamOf(c.bytes, &sink);
    ASSERT_TRUE(read.Read(s));
    // Ending exactly at the size shows that no byte of the fill was left unread.
    EXPECT_EQ(s.Tell(), s.GetSize());
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(read == built);
    auto copy = CloneAs(read);
    EXPECT_TRUE(*copy == read);
    // Equal content in a different object: the clone must own its fill, or a change to one item
    // would show in the other.
    EXPECT_NE(copy->GetFill(), read.GetFill());
  }
}

// Movies of every shape version carry spread and interpolation modes in the
// gradient header; they are kept and written as read, without a report.
TEST(FillStyles, GradientModesKeptAtEveryLevel) {
  // The pairs reach the value 3 in both two-bit fields, so a reader that clamps or rejects high
  // values fails here.
  const GradientHeader modes[] = {{1, 0}, {2, 1}, {3, 3}, {0, 2}};
  for (const uint8_t level : {1, 2, 3, 4}) {
    for (const auto& m : modes) {
      SCOPED_TRACE(testing::Message() << "level " << int{level} << " spread " << int{m.spreadMode});
      // One record follows an identity matrix. For spread 3 and interpolation 3 the header byte is
      // 0xC0 | 0x30 | 1, or 0xF1. The cast is needed because the shifts give an int, which braces
      // do not narrow.
      std::vector<uint8_t> bytes = {
          0x10, 0x00, static_cast<uint8_t>(m.spreadMode << 6 | m.interpolationMode << 4 | 1), 0x00, 0x11,
          0x22, 0x33};
      // From level 3 the record's colour is RGBA, so it needs a fourth byte.
      if (level >= 3) bytes.push_back(0x44);
      RecordingSink sink;
      CFillStyleItem f(nullptr, level);
      CSWFStream s = StreamOf(bytes, &sink);
      ASSERT_TRUE(f.Read(s));
      EXPECT_EQ(f.GradientFill()->Gradient().header, m);
      EXPECT_TRUE(sink.reports.empty());
      EXPECT_EQ(Written(f), bytes);
    }
  }
}

// Bit 0x10 selects a gradient and wins over 0x40, as 0x50 shows; bit 0x40 alone selects a bitmap.
// The low two bits then pick the kind, so 0x16 becomes 0x12 and 0x47 becomes 0x43. With neither
// bit set, as in 0x01 or 0x80, the fill is solid.
TEST(FillStyles, UnknownTypesAreMappedByTheirBitsAndReported) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0x11, 0x10}, {0x14, 0x10}, {0x16, 0x12}, {0x17, 0x13},
                                               {0x50, 0x10}, {0x44, 0x40}, {0x45, 0x41}, {0x46, 0x42},
                                               {0x47, 0x43}, {0x01, 0x00}, {0x80, 0x00}};
  for (const auto& [type, mapped] : cases) {
    SCOPED_TRACE(int{type});
    EXPECT_EQ(MapFillType(type), mapped);
    RecordingSink sink;
    CFillStyleItem f(nullptr, 3);
    // Enough bytes for the largest fill of any kind.
    CSWFStream s = StreamOf({type, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, &sink);
    // An unknown type is not a read error: the fill is read in the form of the mapped type.
    ASSERT_TRUE(f.Read(s));
    EXPECT_EQ(f.GetType(), mapped);
    EXPECT_EQ(sink.CountOf(kMsgInvalidParameter), 1);
    // The writer gives the mapped type, so the type byte found in the input is not kept.
    EXPECT_EQ(Written(f).front(), mapped);
  }
  for (const uint8_t known : {0x00, 0x10, 0x12, 0x13, 0x40, 0x41, 0x42, 0x43})
    EXPECT_EQ(MapFillType(known), known);
}

TEST(FillStyles, SixteenGradientRecordsCannotBeWritten) {
  CFillStyleItem f(nullptr, 3);
  f.SetType(kFillLinearGradient);
  // The count shares its byte with the two modes and has four bits, so 15 is the most it can hold.
  // The ratios run from 0 to 240 and fit their byte.
  for (int i = 0; i < 16; ++i) f.GradientFill()->Gradient().AddRecord(static_cast<uint8_t>(i * 16));
  RecordingSink sink;
  bool ok = true;
  Written(f, &sink, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(sink.Has(kMsgInvalidParameter));
}

// 255 is the smallest count that meets the escape value. At level 1 the byte FF is the count
// itself; at level 2 it announces a 16-bit count, here FF 00. The last 00 of each expected head is
// the type of the first solid style.
TEST(FillStyles, ArrayCountEscapesAboveLevelOne) {
  for (const uint8_t level : {1, 2}) {
    SCOPED_TRACE(int{level});
    CFillStyleArrayItem a(nullptr, level);
    for (int i = 0; i < 255; ++i) a.AddStyle();
    const auto bytes = Written(a);
    const std::vector<uint8_t> head =
        level == 1 ? std::vector<uint8_t>{0xFF, 0x00} : std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00};
    // Only the head is compared, and the 255 styles make the output longer than the head, as this
    // form of std::equal requires.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    CFillStyleArrayItem back(nullptr, level);
    CSWFStream s = StreamOf(bytes);
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back.Count(), 255);
    // Each solid RGB style takes 4 bytes, so the stream has 1021 bytes at level 1 and 1023 at
    // level 2. A misread count would stop elsewhere.
    EXPECT_EQ(s.Tell(), s.GetSize());
  }
}

// An accessor for a kind the item does not hold returns null, so pointers have to be fetched again
// after a type change.
TEST(FillStyles, ChangingTheTypeReplacesTheFillObject) {
  CFillStyleItem f(nullptr, 3);
  EXPECT_EQ(f.Solid()->alpha, 0xFF);
  // A solid fill has no matrix; gradients and bitmaps do, and theirs starts as the identity.
  EXPECT_EQ(f.FillMatrix(), nullptr);
  f.SetType(kFillClippedBitmap);
  ASSERT_NE(f.BitmapFill(), nullptr);
  EXPECT_TRUE(f.FillMatrix()->IsIdentity());
  EXPECT_EQ(f.Solid(), nullptr);
  f.SetType(kFillFocalRadialGradient);
  ASSERT_NE(f.GradientFill(), nullptr);
  // Both gradient kinds answer GradientFill(), and only this call tells a focal one from the
  // others.
  EXPECT_NE(f.GradientFill()->FocalGradient(), nullptr);
  f.SetType(0x99);  // mapped to the linear gradient
  // 0x99 has bit 0x10 set and low bits 01, so it maps like 0x11.
  EXPECT_EQ(f.GetType(), kFillLinearGradient);
  EXPECT_EQ(f.GradientFill()->FocalGradient(), nullptr);
}

// --- corpus movies with gradient modes ---------------------------------------

void CollectModes(const CSWF& movie, std::vector<GradientHeader>& out) {
  // GradientFill() is null for solid and bitmap fills, which therefore add nothing to the list.
  auto fill = [&](const CFillStyleItem& f) {
    if (const auto* g = f.GradientFill()) out.push_back(g->Gradient().header);
  };
  // Morph fills are a separate type, so they need their own lambda although the body is the same.
  auto morphFill = [&](const CMorphFillStyleItem& f) {
    if (const auto* g = f.GradientFill()) out.push_back(g->Gradient().header);
  };
  // Headers are appended in tag order, and within a shape in the order fills, lines, records. The
  // caller compares two such lists by position.
  for (const CSWFObject* e : movie.Tags().Elements()) {
    if (const auto* m = dynamic_cast<const CDefineMorphShapeTag*>(e)) {
      for (const CSWFObject* st : m->fillStyles.Elements())
        morphFill(*static_cast<const CMorphFillStyleItem*>(st));
    } else if (const auto* t = dynamic_cast<const CShapeTag*>(e)) {
      for (const CSWFObject* st : t->shape.fillStyles.Elements())
        fill(*static_cast<const CFillStyleItem*>(st));
      // As gives null for line styles of another class, so only those that can hold a fill are
      // asked for one.
      for (const CSWFObject* st : t->shape.lineStyles.Elements())
        if (const auto* l2 = As<CLineStyle2Item>(st); l2 != nullptr && l2->HasFill()) fill(*l2->Fill());
      // A style change record can bring new fill styles in the middle of a shape, and their
      // gradients count too.
      for (const CSWFObject* r : t->shape.records.Elements())
        if (const auto* sc = As<CStyleChangeRecordItem>(r); sc != nullptr && sc->HasNewStyles())
          for (const CSWFObject* st : sc->NewFillStyles()->Elements())
            fill(*static_cast<const CFillStyleItem*>(st));
    }
  }
}

TEST(FillStyles, CorpusMoviesKeepTheirGradientModes) {
  const char* files[] = {
      "real/jpexs/as3__as3.swf",
      "real/jpexs/graphics__graphics.swf",
      "real/jpexs/trunk__testdata__as3__TestMovie.swf",
      "real/ruffle/swf-crate__DefineMorphShape2-GradientFlags.swf",
      "real/ruffle/visual__simple_shapes__gradients__gradients.swf",
  };
  const auto root = test::CorpusRoot();
  // The movies are not needed to run the other tests, so an absent folder skips this one without
  // failing it.
  if (root.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  for (const char* f : files) {
    SCOPED_TRACE(f);
    bool ok = false;
    auto movie = ReadMovie(test::ReadFileBytes(root / f), nullptr, &ok);
    ASSERT_TRUE(ok);
    std::vector<GradientHeader> before;
    CollectModes(*movie, before);
    // Without at least one mode other than 0, the comparison below would also pass for a reader
    // that drops modes.
    const bool anyMode = std::any_of(before.begin(), before.end(), [](const GradientHeader& h) {
      return h.spreadMode != 0 || h.interpolationMode != 0;
    });
    EXPECT_TRUE(anyMode);
    CSWFStream out;
    ASSERT_TRUE(movie->Write(out));
    // The second read takes its bytes straight from the output stream.
    auto back = ReadMovie({out.Data(), out.GetSize()}, nullptr, &ok);
    ASSERT_TRUE(ok);
    std::vector<GradientHeader> after;
    CollectModes(*back, after);
    // Vector equality also compares the number of gradients, so a lost or added fill fails here as
    // well.
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace kv
