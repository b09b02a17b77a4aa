// Shape record lists: bytes <-> records in both directions with widths derived
// from the values, new styles at every level, hostile data, and the geometry API.
#include "core/shape_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/bits.h"

namespace kv {
namespace {

using test::Bits;
using test::Concat;
using test::RecordingSink;
using test::StreamOf;
using test::Written;

// Checks shape record lists by building them through the Add and Select calls, writing them, and
// comparing the bytes with bit strings spelled out by hand. The same bits are then read into a
// fresh list, which must equal the built one, so an error shared by writer and reader still shows
// against the fixture. Further tests feed truncated data or oversized values and look in a
// RecordingSink for the expected report. The geometry tests walk the records as steps with
// absolute positions, move the points and compare the walks before and after.
struct ListCase {
  const char* name;
  std::function<void(CShapeItem&)> build;
  const char* bits;  // the whole list: index widths, records, end record, padding
};

// Each case: written bytes equal the fixture; the fixture reads back into equal
// records; a clone is equal and shares nothing.
const ListCase kListCases[] = {
    {"empty list", [](CShapeItem&) {}, "0000 0000 | 0 00000 00"},
    {"move to (-1, 0) takes one bit per coordinate", [](CShapeItem& l) { l.AddStyleChange().MoveTo(-1, 0); },
     "0000 0000 | 0 00001 00001 1 0 | 0 00000"},
    {"move with 31-bit coordinates",
     [](CShapeItem& l) { l.AddStyleChange().MoveTo(-(1 << 30), (1 << 30) - 1); },
     "0000 0000 | 0 00001 11111 | 1000000000000000000000000000000 | 0111111111111111111111111111111 | 0 "
     "00000"},
    {"general straight edge (10, -3)", [](CShapeItem& l) { l.AddStraightEdge(10, -3); },
     "0000 0000 | 11 0011 1 01010 11101 | 0 00000"},
    {"vertical edge (0, -4)", [](CShapeItem& l) { l.AddStraightEdge(0, -4); },
     "0000 0000 | 11 0001 0 1 100 | 0 00000"},
    {"horizontal edge (7, 0)", [](CShapeItem& l) { l.AddStraightEdge(7, 0); },
     "0000 0000 | 11 0010 0 0 0111 | 0 00000"},
    {"zero-length edge is vertical in two bits", [](CShapeItem& l) { l.AddStraightEdge(0, 0); },
     "0000 0000 | 11 0000 0 1 00 | 0 00000"},
    {"curved edge control (1, 0) anchor (0, -3)", [](CShapeItem& l) { l.AddCurvedEdge(1, 0, 0, -3); },
     "0000 0000 | 10 0001 001 000 000 101 | 0 00000"},
    {"curved edge at the 17-bit limit", [](CShapeItem& l) { l.AddCurvedEdge(65535, -65536, 0, 0); },
     "0000 0000 | 10 1111 01111111111111111 10000000000000000 00000000000000000 00000000000000000 | 0 00000"},
    {"index widths from the largest selections",
     [](CShapeItem& l) {
       // Both fill selections share one width, so the larger index decides: 2 needs two bits, and
       // fill 0 is therefore written as 00. The line index 1 has its own width of one bit.
       auto& r = l.AddStyleChange();
       r.SelectFillStyle0(2);
       r.SelectFillStyle1(0);
       r.SelectLineStyle(1);
     },
     "0010 0001 | 0 01110 10 00 1 | 0 00000"},
    {"fill-style-1 and line style selected with widths of zero",
     [](CShapeItem& l) {
       // Selecting index 0 is different from selecting nothing. The two flags are set in 01100,
       // but with widths of zero no index bits follow, so the flags alone must bring the
       // selections back on reading.
       auto& r = l.AddStyleChange();
       r.SelectFillStyle1(0);
       r.SelectLineStyle(0);
     },
     "0000 0000 | 0 01100 | 0 00000"},
    {"outline: move, fill, two edges",
     [](CShapeItem& l) {
       // Each record picks its own smallest width. The move to 20 takes six signed bits (010100),
       // while the edge of 40 takes seven, stored as 0101 because edge widths are written less
       // two. The curve also takes seven, set by its anchor delta of -40 (1011000).
       auto& r = l.AddStyleChange();
       r.MoveTo(20, 20);
       r.SelectFillStyle1(1);
       l.AddStraightEdge(40, 0);
       l.AddCurvedEdge(0, 20, -40, 0);
     },
     "0001 0000 | 0 00101 00110 010100 010100 1 | 11 0101 0 0 0101000 | 10 0101 0000000 0010100 1011000 "
     "0000000 | "
     "0 00000"},
};

TEST(ShapeRecordList, TableBothDirectionsAndClone) {
  for (const auto& c : kListCases) {
    SCOPED_TRACE(c.name);
    CShapeItem built(nullptr, 3);
    c.build(built);
    EXPECT_EQ(Written(built), Bits(c.bits));

    CShapeItem read(nullptr, 3);
    CSWFStream s = StreamOf(Bits(c.bits));
    ASSERT_TRUE(read.Read(s));
    // The reader must consume the end record and its padding too, leaving nothing for whatever
    // follows the list.
    EXPECT_EQ(s.Tell(), s.GetSize());
    EXPECT_TRUE(read == built);

    auto copy = CloneAs(read);
    EXPECT_TRUE(*copy == read);
    if (read.Count() > 0) {
      // Equal contents would not reveal a shallow copy, so the record pointers themselves are
      // compared.
      EXPECT_NE(copy->Get(0), read.Get(0));
    }
  }
}

TEST(ShapeRecordList, WidthsReadAreNotKept) {
  // Fill width 4 and edge width 8 in the data; the values need 1 and 2 bits.
  const auto wide = Bits("0100 0000 | 0 00100 0001 | 11 0110 0 1 00000001 | 0 00000");
  CShapeItem l(nullptr, 3);
  CSWFStream s = StreamOf(wide);
  ASSERT_TRUE(l.Read(s));
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetAs<CStyleChangeRecordItem>(0)->fillStyle1, 1u);
  // The stored edge width 0110 means 6 + 2 = 8 bits, and 00000001 read as a signed value gives 1.
  EXPECT_EQ(l.GetAs<CStraightedEdgeRecordItem>(1)->dy, 1);
  // Rewriting derives the widths again: fill index 1 fits in one bit, and delta 1 takes two signed
  // bits (01), which is also the smallest edge width, stored as 0000.
  EXPECT_EQ(Written(l), Bits("0001 0000 | 0 00100 1 | 11 0000 0 1 01 | 0 00000"));
}

// New style arrays inside a record, at every shape level: the arrays take the
// record's level (colour form, line style class), the indexes before them use
// the widths in force, and the records after them the new widths.
TEST(ShapeRecordList, NewStylesAtEveryLevel) {
  for (const uint8_t level : {1, 2, 3, 4}) {
    SCOPED_TRACE(static_cast<int>(level));
    // Colours carry an alpha byte from level 3 up, in fills and lines alike.
    const bool alpha = level >= 3;
    std::vector<uint8_t> fill = {0x01, 0x00, 0xFF, 0x00, 0x00};
    if (alpha) fill.push_back(0x80);
    std::vector<uint8_t> line = {0x01, 0x14, 0x00};
    // Level 4 line styles have two flag bytes between the width and the colour, both zero here.
    if (level == 4) line.insert(line.end(), {0x00, 0x00});
    line.insert(line.end(), {0x00, 0x00, 0xFF});
    if (alpha) line.push_back(0xFF);
    // The first bit group is exactly 16 bits long (8 for widths, 6 for flags, 2 for indexes), so
    // the style arrays start on a byte boundary with no padding. After the arrays come fresh
    // widths. The line width there is 1 although no later record selects a line, because the new
    // one-style array counts as well.
    const auto bytes =
        Concat({Bits("0001 0001 | 0 11010 1 1"), fill, line, Bits("0001 0001 | 0 00100 1 | 0 00000")});

    CShapeItem built(nullptr, level);
    auto& r = built.AddStyleChange();
    r.SelectFillStyle0(1);
    r.SelectLineStyle(1);
    r.SetNewStyles(true);
    auto* solid = r.NewFillStyles()->AddStyle().Solid();
    solid->red = 0xFF;
    solid->green = solid->blue = 0;
    solid->alpha = 0x80;
    // Only red and green are cleared; blue and alpha stay at their defaults, which the expected
    // bytes show to be 0xFF.
    auto& ls = r.NewLineStyles()->AddStyle(20);
    ls.color.red = ls.color.green = 0;
    EXPECT_EQ(ls.GetClassId(), level == 4 ? kClassLineStyle2Item : kClassLineStyleItem);
    built.AddStyleChange().SelectFillStyle1(1);
    EXPECT_EQ(Written(built), bytes);

    CShapeItem read(nullptr, level);
    CSWFStream s = StreamOf(bytes);
    ASSERT_TRUE(read.Read(s));
    EXPECT_EQ(s.Tell(), s.GetSize());
    // Levels 1 and 2 store no alpha, so the reader yields an opaque colour. The built list, whose
    // bytes were already compared, is adjusted to match before the equality check.
    if (!alpha) solid->alpha = 0xFF;  // not in the file
    EXPECT_TRUE(read == built);
  }
}

TEST(ShapeRecordList, NewWidthsCoverSelectionsBeyondTheNewArrays) {
  // A record after the new styles selects fill 5 of a one-style array: the new
  // width must still hold it (3 bits), or the index would be cut.
  CShapeItem l(nullptr, 2);
  // The new array alone would need just one bit, enough for index 1. The later selection of 5
  // (binary 101) raises the width to three.
  auto& r = l.AddStyleChange();
  r.SetNewStyles(true);
  r.NewFillStyles()->AddStyle();
  l.AddStyleChange().SelectFillStyle0(5);
  const auto bytes = Written(l);
  CShapeItem back(nullptr, 2);
  CSWFStream s = StreamOf(bytes);
  ASSERT_TRUE(back.Read(s));
  EXPECT_TRUE(back == l);
  EXPECT_EQ(back.GetAs<CStyleChangeRecordItem>(1)->fillStyle0, 5u);
}

// A style change with no flags set would be the six bits 0 00000, the very pattern of the end
// record, and a reader would drop the edge after it. The writer therefore leaves the record out.
TEST(ShapeRecordList, EmptyStyleChangeIsNotWrittenAsAnEarlyEnd) {
  CShapeItem l(nullptr, 3);
  l.AddStyleChange();
  l.AddStraightEdge(7, 0);
  EXPECT_EQ(Written(l), Bits("0000 0000 | 11 0010 0 0 0111 | 0 00000"));
}

TEST(ShapeRecordList, DataEndingBeforeAnyRecordKeepsNoEndRecord) {
  // Glyphs of some fonts are a single byte: the widths and nothing else.
  CShapeItem l(nullptr, 3);
  CSWFStream s = StreamOf(Bits("0001 0000"));
  ASSERT_TRUE(l.Read(s));
  EXPECT_FALSE(l.HasEndRecord());
  // The absence of an end record survives the round trip, but the fill width of 1 does not, since
  // no record selects a fill.
  EXPECT_EQ(Written(l), Bits("0000 0000"));
  l.SetHasEndRecord(true);
  EXPECT_EQ(Written(l), Bits("0000 0000 | 0 00000 00"));
}

struct HostileCase {
  const char* name;
  const char* bits;
  int code;  // a report the read must give
};

TEST(ShapeRecordList, HostileDataFailsWithReports) {
  // Each case promises more bits than it holds. For example, the straight edge without an end
  // record ends after 19 bits; padding to 24 leaves five, one short of the six an end record
  // needs. In the last case the count byte 0xFF announces a two-byte count of 0xFFFF, and a single
  // byte is left for all those styles.
  const HostileCase cases[] = {
      {"edge width beyond the data", "0000 0000 | 11 1111 1 0101", kMsgCantRead},
      {"curve cut in its last value", "0000 0000 | 10 0011 01010 01010 01010", kMsgCantRead},
      {"move width 31 beyond the data", "0000 0000 | 0 00001 11111 1010101010", kMsgCantRead},
      {"index width 15 beyond the data", "1111 0000 | 0 00010 1", kMsgCantRead},
      {"no end record, data ends inside a byte", "0000 0000 | 11 0001 0 1 001", kMsgCantRead},
      {"new styles promising 65535 fill styles",
       "0000 0000 | 0 10000 00 | 11111111 11111111 11111111 00000000", kMsgCantRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    CShapeItem l(nullptr, 2);
    CSWFStream s = StreamOf(Bits(c.bits), &sink);
    // Failure may show in either of two ways: Read returns false, or it returns true while the
    // stream counts a shortfall. Only a successful read with no shortfall breaks the rule.
    EXPECT_FALSE(l.Read(s) && s.Shortfall() == 0);
    EXPECT_TRUE(sink.Has(c.code));
  }
}

TEST(ShapeRecordList, ValuesBeyondTheFieldsFailToWriteWithAReport) {
  // The limits follow from the width fields. Edges hold at most 15 + 2 = 17 signed bits, so -65536
  // to 65535; a move has a five-bit width, so 31 bits; an index has a four-bit width, so 15 bits
  // and at most 32767.
  const std::pair<const char*, std::function<void(CShapeItem&)>> cases[] = {
      {"edge delta of 18 bits", [](CShapeItem& l) { l.AddStraightEdge(65536, 1); }},
      {"curve delta of 18 bits", [](CShapeItem& l) { l.AddCurvedEdge(0, 0, 0, -65537); }},
      {"move to a 32-bit coordinate", [](CShapeItem& l) { l.AddStyleChange().MoveTo(INT32_MIN, 0); }},
      {"fill index of 16 bits", [](CShapeItem& l) { l.AddStyleChange().SelectFillStyle0(40000); }},
      {"line index of 16 bits after new styles",
       [](CShapeItem& l) {
         // The new styles make the writer state a second pair of widths, so the limit is tested
         // there and not just in the list's opening widths.
         l.AddStyleChange().SetNewStyles(true);
         l.AddStyleChange().SelectLineStyle(32768);
       }},
  };
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    RecordingSink sink;
    CShapeItem l(nullptr, 3);
    build(l);
    // Starts as true so that the expectation below passes only if Written really clears it.
    bool ok = true;
    Written(l, &sink, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sink.Has(kMsgInvalidParameter));
  }
}

TEST(ShapeRecordList, RecordsKeepTheirClassAndKindWhenAppendedByKind) {
  CShapeItem l(nullptr, 3);
  EXPECT_EQ(l.AppendNew(kRecordStyleChange), 0);
  EXPECT_EQ(l.AppendNew(kRecordStraightEdge), 1);
  EXPECT_EQ(l.AppendNew(kRecordCurvedEdge), 2);
  // An unknown kind yields -1 instead of an index.
  EXPECT_EQ(l.AppendNew(3), -1);
  EXPECT_EQ(CShapeItem::KindOf(l.Get(1)), kRecordStraightEdge);
  EXPECT_EQ(l.Get(2)->GetClassId(), kClassCurvedEdgeRecordItem);
}

// --- geometry ---------------------------------------------------------------

std::vector<ShapePoint> Points(const CShapeItem& l) {
  // Collects one point per step, plus the control point ahead of a curve's end. A style change
  // without a move also adds a point, the current position, and that lets the mapping test see
  // where an outline starts.
  std::vector<ShapePoint> out;
  l.ForEachStep([&](const ShapeStep& st) {
    if (st.kind == kRecordCurvedEdge) out.push_back(st.control);
    out.push_back(st.to);
  });
  return out;
}

TEST(ShapeGeometry, StepsCarryAbsolutePositions) {
  CShapeItem l(nullptr, 3);
  l.AddStyleChange().MoveTo(100, 50);
  l.AddStraightEdge(10, 0);
  // A curve's deltas are chained: the control is relative to the current point (110, 50), giving
  // (115, 55), and the anchor is relative to the control, giving (110, 60).
  l.AddCurvedEdge(5, 5, -5, 5);
  l.AddStyleChange().SelectLineStyle(1);
  const auto steps = l.Steps();
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].to, (ShapePoint{100, 50}));
  EXPECT_EQ(steps[1].from, (ShapePoint{100, 50}));
  EXPECT_EQ(steps[1].to, (ShapePoint{110, 50}));
  EXPECT_EQ(steps[2].control, (ShapePoint{115, 55}));
  EXPECT_EQ(steps[2].to, (ShapePoint{110, 60}));
  // Without a move the style change is still reported as a step, but the position stays put.
  EXPECT_EQ(steps[3].from, steps[3].to);
}

TEST(ShapeGeometry, MappingMovesEveryPointAndKeepsTheOutlineConnected) {
  struct Case {
    const char* name;
    std::function<void(CShapeItem&)> build;
    // Records that mapping has to add in front of the outline. It is 0 when a style change already
    // leads the list, since that record can take the move itself.
    int insertedRecords;
  };
  const Case cases[] = {
      {"move first",
       [](CShapeItem& l) {
         l.AddStyleChange().MoveTo(-7, 3);
         l.AddStraightEdge(10, 0);
         l.AddCurvedEdge(3, 3, -3, 3);
         l.AddStyleChange().MoveTo(0, 0);
         l.AddStraightEdge(0, -5);
       },
       0},
      {"edges from the origin after a style change",
       [](CShapeItem& l) {
         // The outline starts at the implied origin, which mapping also shifts. The point count
         // must stay the same, so the move goes into this existing record.
         l.AddStyleChange().SelectFillStyle1(1);
         l.AddStraightEdge(10, 0);
       },
       0},
      {"edges from the origin with no record before them", [](CShapeItem& l) { l.AddCurvedEdge(4, 0, 0, 4); },
       1},
  };
  // Scales and offsets each axis differently, so swapped axes or a delta mapped as if it were a
  // position would show. For example, (-7, 3) becomes (99980, -1).
  const auto shift = [](ShapePoint p) { return ShapePoint{p.x * 3 + 100001, p.y * 2 - 7}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CShapeItem l(nullptr, 3);
    c.build(l);
    const auto before = Points(l);
    ASSERT_TRUE(l.MapPoints(shift));
    auto after = Points(l);
    // An inserted move-to adds its own target, the mapped origin.
    if (c.insertedRecords > 0) {
      EXPECT_EQ(after.front(), shift(ShapePoint{}));
      after.erase(after.begin());
    }
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], shift(before[i])) << i;
    // And it survives a write and a read.
    CShapeItem back(nullptr, 3);
    CSWFStream s = StreamOf(Written(l));
    ASSERT_TRUE(back.Read(s));
    EXPECT_TRUE(back == l);
  }
}

// Adding INT32_MAX to an x of 10 exceeds what a move can store. Mapping is all or nothing: it must
// return false with the records still equal to the copy taken beforehand.
TEST(ShapeGeometry, MappingOutOfRangeChangesNothing) {
  CShapeItem l(nullptr, 3);
  l.AddStyleChange().MoveTo(10, 10);
  l.AddStraightEdge(5, 5);
  const CShapeItem before = l;
  EXPECT_FALSE(l.Translate(INT32_MAX, 0));
  EXPECT_TRUE(l == before);
}

}  // namespace
}  // namespace kv
