// Shape tags: the four DefineShape versions at their fixed levels, and real
// corpus shapes whose every point is moved, written and read back.
#include "core/shapes.h"

#include <gtest/gtest.h>

#include "core/class_factory.h"
#include "core/movie.h"
#include "support/bits.h"
#include "support/corpus.h"

namespace kv {
namespace {

using test::Bits;
using test::Concat;
using test::RecordingSink;
using test::StreamOf;
using test::Written;

// A small shape: a red (semi-transparent) fill, a 1-pixel blue line, a triangle.
void BuildTriangle(CShapeTag& t) {
  // The values set here must stay in step with the bytes in TriangleBytes. Red in the fill, and
  // blue and alpha in the line, are left alone because their defaults are already 0xFF.
  t.characterId = 7;
  t.bounds.xMin = -20;
  t.bounds.xMax = 40;
  t.bounds.yMin = 0;
  t.bounds.yMax = 30;
  auto* red = t.shape.fillStyles.AddStyle().Solid();
  red->green = red->blue = 0;
  red->alpha = 0x80;
  auto& line = t.shape.lineStyles.AddStyle(20);
  line.color.red = line.color.green = 0;
  auto& r = t.shape.records.AddStyleChange();
  r.MoveTo(0, 0);
  r.SelectFillStyle1(1);
  r.SelectLineStyle(1);
  // The three deltas add up to zero, so the outline closes: (0, 0), (20, 30), (-20, 30) and back
  // to (0, 0).
  t.shape.records.AddStraightEdge(20, 30);
  t.shape.records.AddStraightEdge(-40, 0);
  t.shape.records.AddStraightEdge(20, -30);
}

// Spells out the expected tag body by level, in file order: id, bounds, the level 4 extras, fills,
// lines, records. Levels 1 and 2 give identical bytes here; level 3 adds alpha to both colours,
// and level 4 also adds the line flags and the extras.
std::vector<uint8_t> TriangleBytes(uint8_t level) {
  const bool alpha = level >= 3;
  std::vector<uint8_t> fill = {0x01, 0x00, 0xFF, 0x00, 0x00};
  if (alpha) fill.push_back(0x80);
  std::vector<uint8_t> line = {0x01, 0x14, 0x00};
  if (level == 4) line.insert(line.end(), {0x00, 0x00});
  line.insert(line.end(), {0x00, 0x00, 0xFF});
  if (alpha) line.push_back(0xFF);
  // bounds: 7 bits each (-20 .. 40)
  const auto bounds = Bits("00111 1101100 0101000 0000000 0011110");
  std::vector<uint8_t> extra;
  // The edge bounds repeat the shape bounds because the test assigns one to the other. The byte
  // after them holds five reserved bits, then winding rule 1, non-scaling 0 and scaling 1.
  if (level == 4) extra = Concat({bounds, Bits("00000 1 0 1")});
  // The move to (0, 0) has a coordinate width of zero, so no coordinate bits follow 00000. The
  // sloping edges need six bits each (30 is 011110, -30 is 100010), while the horizontal one needs
  // seven for -40.
  const auto records = Bits(
      "0001 0001 | 0 01101 00000 1 1 | 11 0100 1 010100 011110 | 11 0101 0 0 1011000 | 11 0100 1 010100 "
      "100010 | 0 "
      "00000");
  return Concat({{0x07, 0x00}, bounds, extra, fill, line, records});
}

TEST(ShapeTags, EveryVersionAtItsFixedLevelBothDirections) {
  struct Case {
    int classId;
    uint8_t level;
  };
  const Case cases[] = {{kClassDefineShapeTag, 1},
                        {kClassDefineShape2Tag, 2},
                        {kClassDefineShape3Tag, 3},
                        {kClassDefineShape4Tag, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The factory's level request is ignored: the tag keeps its own.
    auto made = CreateObject(255, nullptr, c.classId);
    ASSERT_TRUE(made);
    // The cast holds because each class id in the table creates a tag derived from CShapeTag.
    auto* tag = static_cast<CShapeTag*>(made.get());
    EXPECT_EQ(tag->GetLevel(), c.level);
    // Setting a version must not change the level either. If it did, the tag would be written with
    // another level's colour and line forms.
    tag->SetVersion(1);
    EXPECT_EQ(tag->GetLevel(), c.level);
    BuildTriangle(*tag);
    // As gives null for the other three versions, so the fields that exist only in level 4 are set
    // on that tag alone.
    if (auto* t4 = As<CDefineShape4Tag>(tag)) {
      t4->edgeBounds = tag->bounds;
      t4->usesFillWindingRule = true;
      t4->usesScalingStrokes = true;
    }
    const auto bytes = TriangleBytes(c.level);
    EXPECT_EQ(Written(*tag), bytes);

    auto back = CreateObject(255, nullptr, c.classId);
    auto* read = static_cast<CShapeTag*>(back.get());
    CSWFStream s = StreamOf(bytes);
    ASSERT_TRUE(read->Read(s));
    EXPECT_EQ(s.Tell(), s.GetSize());
    // Done after the bytes were compared: the two lowest levels drop the 0x80 alpha, and the tag
    // read back is opaque.
    if (c.level < 3) tag->shape.fillStyles.Style(0)->Solid()->alpha = 0xFF;  // RGB in the file
    EXPECT_TRUE(*read == *tag);
    auto copy = CloneAs(*read);
    EXPECT_TRUE(*copy == *read);
    // The level must travel with the clone, since it decides how the copy is written.
    EXPECT_EQ(copy->GetLevel(), c.level);
  }
}

TEST(ShapeTags, DefineShape4FlagsAndReservedBitsAreKept) {
  // Reserved bits 10101, winding rule 0, non-scaling 1, scaling 0.
  const auto bytes = Concat({{0x01, 0x00},
                             Bits("00000"),
                             Bits("00000"),
                             Bits("10101 0 1 0"),
                             {0x00, 0x00},
                             Bits("0000 0000 | 0 00000")});
  // Nonzero reserved bits are reported, yet the read succeeds and the bits are stored, so writing
  // gives back the same flag byte. A report in the sink therefore does not by itself mean failure.
  RecordingSink sink;
  CDefineShape4Tag t;
  CSWFStream s = StreamOf(bytes, &sink);
  ASSERT_TRUE(t.Read(s));
  EXPECT_EQ(t.reserved, 0b10101u);
  EXPECT_FALSE(t.usesFillWindingRule);
  EXPECT_TRUE(t.usesNonScalingStrokes);
  EXPECT_FALSE(t.usesScalingStrokes);
  EXPECT_TRUE(sink.Has(kMsgInvalidReserved));
  EXPECT_EQ(Written(t), bytes);
}

// A movie of one tag and a ShowFrame.
std::vector<uint8_t> MovieWith(uint16_t code, const std::vector<uint8_t>& body) {
  // Header with an empty frame rectangle, a rate of 12 and one frame. The four zeros after the
  // version hold the place of the file length, which is filled in at the end.
  std::vector<uint8_t> m = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
  // The low six bits set to 63 select the long tag header, with a 32-bit length after it. The
  // 16-bit field goes out low byte first: code 32 gives 0x083F, so 0x3F and then 32 >> 2 = 8. The
  // long form is used even for short bodies, so the writer must keep that form to reproduce the
  // input.
  m.push_back(static_cast<uint8_t>((code << 6) | 0x3F));
  m.push_back(static_cast<uint8_t>(code >> 2));
  const auto n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(n >> (8 * i)));
  m.insert(m.end(), body.begin(), body.end());
  m.insert(m.end(), {0x40, 0x00, 0x00, 0x00});  // ShowFrame, End
  const auto len = static_cast<uint32_t>(m.size());
  // The length covers the whole file, header included, so it can only be filled in once everything
  // has been appended. It occupies bytes 4 to 7, lowest byte first.
  for (int i = 0; i < 4; ++i) m[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(len >> (8 * i));
  return m;
}

// Unreadable shape bodies are reported and carried through with every byte.
TEST(ShapeTags, BrokenBodiesAreReportedAndKeptAsRead) {
  // In the second case 0xF8 starts with the width 11111, or 31 bits per bound, and just three bits
  // remain. The third announces five fill styles and has one byte left for them.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"body of 0xFF bytes", std::vector<uint8_t>(40, 0xFF)},
      {"cut inside the bounds", {0x01, 0x00, 0xF8}},
      {"style count beyond the data", Concat({{0x01, 0x00}, Bits("00000"), {0x05, 0x00}})},
      {"edge width beyond the data",
       Concat({{0x01, 0x00}, Bits("00000"), {0x00, 0x00}, Bits("0000 0000 11 1111 1")})},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    RecordingSink sink;
    const auto input = MovieWith(32, body);
    bool ok = false;
    auto movie = ReadMovie(input, &sink, &ok);
    // A bad shape body does not fail the movie: the tag is kept as an unknown tag with its bytes,
    // and reading goes on.
    ASSERT_TRUE(ok);
    // The two are the broken tag and the ShowFrame; the End tag is not counted.
    ASSERT_EQ(movie->Tags().Count(), 2);
    EXPECT_EQ(movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
    EXPECT_TRUE(sink.Has(kMsgCantRead));
    CSWFStream out;
    ASSERT_TRUE(movie->Write(out));
    EXPECT_EQ(test::BytesOf(out), input);
  }
}

// --- a real shape, every point moved ----------------------------------------

struct CorpusShape {
  std::unique_ptr<CSWF> movie;
  CShapeTag* tag = nullptr;
};

// The first shape of a corpus movie with curves and straight edges.
CorpusShape LoadCorpusShape(const char* relative) {
  CorpusShape out;
  const auto root = test::CorpusRoot();
  // Leaves the movie null, which the tests take as the sign to skip. A movie without a matching
  // shape leaves only the tag null, and that fails the test.
  if (root.empty()) return out;
  const auto bytes = test::ReadFileBytes(root / relative);
  bool ok = false;
  out.movie = ReadMovie(bytes, nullptr, &ok);
  if (!ok) return out;
  for (CSWFObject* e : out.movie->Tags().Elements()) {
    if (e == nullptr) continue;
    // The class id is compared before the cast because the list holds tags of many kinds.
    const int cls = e->GetClassId();
    if (cls != kClassDefineShapeTag && cls != kClassDefineShape2Tag && cls != kClassDefineShape3Tag &&
        cls != kClassDefineShape4Tag)
      continue;
    auto* tag = static_cast<CShapeTag*>(e);
    bool curved = false, straight = false;
    tag->shape.records.ForEachStep([&](const ShapeStep& st) {
      curved = curved || st.kind == kRecordCurvedEdge;
      straight = straight || st.kind == kRecordStraightEdge;
    });
    if (curved && straight) {
      out.tag = tag;
      break;
    }
  }
  return out;
}

// Unlike a plain walk over the steps, this leaves out style changes without a move, whose end
// point merely repeats the current position. What remains are the points that the records define.
std::vector<ShapePoint> AllPoints(const CShapeItem& l) {
  std::vector<ShapePoint> out;
  l.ForEachStep([&](const ShapeStep& st) {
    if (st.kind == kRecordCurvedEdge) out.push_back(st.control);
    if (st.kind != kRecordStyleChange || As<CStyleChangeRecordItem>(st.record)->hasMoveTo)
      out.push_back(st.to);
  });
  return out;
}

TEST(ShapeTags, CorpusShapeMovedByAnOffsetReadsBackMoved) {
  CorpusShape cs = LoadCorpusShape("real/gnash/samples__car_smash.swf");
  if (!cs.movie) GTEST_SKIP() << "corpus folder absent: skipped";
  ASSERT_NE(cs.tag, nullptr);
  CShapeTag& tag = *cs.tag;
  // The reference is the tag as this writer encodes it, not the bytes in the file, whose widths
  // may be larger than needed. Comparing with the file could fail for that reason alone.
  const auto original = Written(tag);
  const auto before = AllPoints(tag.shape.records);
  // Guards against a nearly empty outline, for which the loops below would prove little.
  ASSERT_GT(before.size(), 4u);

  // Far out: move coordinates need more bits, edges keep theirs.
  const struct { int64_t dx, dy; } offsets[] = {{1'000'000, -3'000'000}, {-7, 5}};
  for (const auto& o : offsets) {
    SCOPED_TRACE(o.dx);
    auto moved = CloneAs(tag);
    ASSERT_TRUE(moved->shape.records.Translate(o.dx, o.dy));
    const auto bytes = Written(*moved);
    // The target starts as a full clone, so Read must replace the old records and not append to
    // them; leftovers would upset the point count.
    auto back = CloneAs(tag);
    CSWFStream s = StreamOf(bytes);
    ASSERT_TRUE(back->Read(s));
    const auto after = AllPoints(back->shape.records);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i], (ShapePoint{before[i].x + o.dx, before[i].y + o.dy})) << i;
    }
    // Only the far offset is sure to widen the moves: 1,000,000 alone takes 21 signed bits. The
    // small one may fit the existing widths, so its size is not checked.
    if (o.dx == 1'000'000) {
      EXPECT_GT(bytes.size(), original.size());
    }

    // Moving back shrinks the widths again: the original bytes.
    ASSERT_TRUE(back->shape.records.Translate(-o.dx, -o.dy));
    // Translate touches only the records, not the bounds, so undoing it is enough to restore the
    // whole tag.
    EXPECT_EQ(Written(*back), original);
  }
}

TEST(ShapeTags, CorpusShapeScaledUpAndDownKeepsItsOutline) {
  CorpusShape cs = LoadCorpusShape("real/gnash/samples__car_smash.swf");
  if (!cs.movie) GTEST_SKIP() << "corpus folder absent: skipped";
  ASSERT_NE(cs.tag, nullptr);
  CShapeTag& tag = *cs.tag;
  const auto original = Written(tag);
  const auto before = AllPoints(tag.shape.records);

  // Times 8: every edge needs three more bits; the points are exact multiples.
  auto big = CloneAs(tag);
  // Scaling by 8 shifts each value by three bits. The mapping works on absolute points, controls
  // included, and the deltas are worked out again from the results.
  ASSERT_TRUE(big->shape.records.MapPoints([](ShapePoint p) { return ShapePoint{p.x * 8, p.y * 8}; }));
  const auto bigBytes = Written(*big);
  EXPECT_GT(bigBytes.size(), original.size());
  auto back = CloneAs(tag);
  CSWFStream s = StreamOf(bigBytes);
  ASSERT_TRUE(back->Read(s));
  const auto after = AllPoints(back->shape.records);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i], (ShapePoint{before[i].x * 8, before[i].y * 8}));

  // And divided back: the original widths and bytes.
  ASSERT_TRUE(back->shape.records.MapPoints([](ShapePoint p) { return ShapePoint{p.x / 8, p.y / 8}; }));
  // The points read back are multiples of 8, so the integer division drops nothing. With other
  // values, rounding toward zero could bend the outline and change the bytes.
  EXPECT_EQ(Written(*back), original);
}

}  // namespace
}  // namespace kv
