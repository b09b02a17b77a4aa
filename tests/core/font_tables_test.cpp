// Font tables: code and advance buffers with their required sizes, bounds
// lists resized to the glyph count, kerning pairs in both code widths.
#include "core/font_tables.h"

#include <gtest/gtest.h>

#include "support/codec_cases.h"

namespace kv {
namespace {

using test::Bytes;

TEST(FontTables, KerningPairsTakeTheListsCodeWidth) {
  struct Case {
    bool wide;
    Bytes body;
  };
  const Case cases[] = {
      {false, {0x02, 0x00, 0x41, 0x56, 0xF6, 0xFF, 0x54, 0x6F, 0x05, 0x00}},
      {true, {0x02, 0x00, 0x41, 0x00, 0x56, 0x04, 0xF6, 0xFF, 0x54, 0x00, 0x6F, 0x00, 0x05, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wide);
    CKerningRecordsItem pairs;
    // The body carries no width flag, so the width must be set before Read. A narrow pair takes 1
    // + 1 + 2 bytes and a wide one 2 + 2 + 2, which makes the two bodies 10 and 14 bytes long.
    pairs.SetWideCodes(c.wide);
    CSWFStream s = test::BodyStream(c.body);
    ASSERT_TRUE(pairs.Read(s));
    EXPECT_EQ(s.Remaining(), 0);
    ASSERT_EQ(pairs.Count(), 2);
    EXPECT_EQ(pairs.PairAt(0)->code1, 0x41);
    EXPECT_EQ(pairs.PairAt(0)->code2, c.wide ? 0x0456 : 0x56);
    EXPECT_EQ(pairs.PairAt(0)->adjustment, -10);
    EXPECT_EQ(pairs.PairAt(1)->adjustment, 5);
    EXPECT_EQ(test::WriteOf(pairs), c.body);
    EXPECT_EQ(test::WriteOf(*pairs.Clone()), c.body);
  }
}

TEST(FontTables, KerningCountBeyondTheDataFails) {
  test::RecordingSink sink;
  CKerningRecordsItem pairs;
  // The count claims 65,535 pairs while the four bytes after it hold just one narrow pair.
  CSWFStream s = test::BodyStream({0xFF, 0xFF, 0x41, 0x56, 0x00, 0x00});
  s.SetSink(&sink);
  EXPECT_FALSE(pairs.Read(s));
  EXPECT_TRUE((sink.Count(kMsgReadDataMoreThanFile) > 0));
  EXPECT_LE(pairs.Count(), 2);
}

TEST(FontTables, CodeTableEntriesFollowTheWidth) {
  CFontCodeTableItem codes;
  codes.SetWideCodes(true);
  // Setting entry 2 of an empty table grows it to three; the skipped entries are written as zero.
  codes.SetCode(2, 0x263A);
  EXPECT_EQ(codes.EntryCount(), 3);
  EXPECT_EQ(test::WriteOf(codes), (Bytes{0x00, 0x00, 0x00, 0x00, 0x3A, 0x26}));
  codes.ResizeEntries(1);
  EXPECT_EQ(test::WriteOf(codes), (Bytes{0x00, 0x00}));

  CFontCodeTableItem narrow;
  CSWFStream s = test::BodyStream({0x41, 0x42});
  test::RecordingSink sink;
  s.SetSink(&sink);
  // Three entries asked, two there: what was there is kept and the cut reported.
  EXPECT_TRUE(narrow.ReadEntries(s, 3));
  EXPECT_TRUE((sink.Count(kMsgDumpCut) > 0));
  EXPECT_EQ(narrow.EntryCount(), 2);
  // Growing pads with code 0 and leaves the entries already read alone.
  narrow.ResizeEntries(3);
  EXPECT_EQ(test::WriteOf(narrow), (Bytes{0x41, 0x42, 0x00}));
}

TEST(FontTables, AdvancesAreSigned) {
  CFontTableAdvancedItem advances;
  // Advances are 16-bit little-endian: 0x0400 is 1024 and 0xFF38 is 65336 - 65536 = -200.
  CSWFStream s = test::BodyStream({0x00, 0x04, 0x38, 0xFF});
  ASSERT_TRUE(advances.ReadEntries(s, 2));
  EXPECT_EQ(advances.GetAdvance(0), 1024);
  EXPECT_EQ(advances.GetAdvance(1), -200);
  advances.SetAdvance(1, -1);
  EXPECT_EQ(test::WriteOf(advances), (Bytes{0x00, 0x04, 0xFF, 0xFF}));
}

TEST(FontTables, BoundsListIsResizedToTheGlyphCount) {
  CRectTableItem bounds;
  bounds.ResizeRects(3);
  EXPECT_EQ(bounds.Count(), 3);
  bounds.RectAt(1)->xMax = 100;
  // The list is cut from its end, so the rectangle at index 1 keeps its value.
  bounds.ResizeRects(2);
  EXPECT_EQ(bounds.Count(), 2);
  EXPECT_EQ(bounds.RectAt(1)->xMax, 100);
  // The count belongs to the font: the list writes only the rectangles.
  EXPECT_EQ(test::WriteOf(bounds), (Bytes{0x00, 0x40, 0x03, 0x20, 0x00, 0x00}));
}

}  // namespace
}  // namespace kv
