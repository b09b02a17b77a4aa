// Morph shapes: morph fill and line styles, both tags with their end-edges
// offset derived at write, refused fill types and broken offsets.
#include "core/morph_shapes.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/class_factory.h"
#include "core/movie.h"
#include "support/bits.h"

namespace kv {
namespace {

using test::Bits;
using test::Concat;
using test::RecordingSink;
using test::StreamOf;
using test::Paint;
using test::Written;

// A fill and its bytes. build receives a default fill already at the case's level; the test writes
// it, reads the bytes into a second fill of that level and compares the two.
struct MorphFillCase {
  const char* name;
  uint8_t level;
  std::function<void(CMorphFillStyleItem&)> build;
  std::vector<uint8_t> bytes;
};

TEST(MorphStyles, FillKindsBothDirectionsAndClone) {
  const MorphFillCase cases[] = {
      {"solid, start and end colours",
       3,
       [](CMorphFillStyleItem& f) {
         Paint(f.Solid()->start, 1, 2, 3, 4);
         Paint(f.Solid()->end, 5, 6, 7, 8);
       },
       {0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"linear gradient with modes (DefineMorphShape)",
       3,
       [](CMorphFillStyleItem& f) {
         ASSERT_TRUE(f.SetType(kFillLinearGradient));
         auto& g = f.GradientFill()->Gradient();
         // Spread and interpolation go into the top two bit pairs of the header and the record
         // count into the low four bits: 1, 1 and 1 give 0x51. The two zero bytes before it are
         // the identity start and end matrices.
         g.header = {1, 1};
         auto& r = g.AddRecord(0, 255);
         Paint(r.startColor, 1, 2, 3, 4);
         Paint(r.endColor, 5, 6, 7, 8);
       },
       {0x10, 0x00, 0x00, 0x51, 0x00, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8}},
      {"focal gradient with both focal points", 4,
       [](CMorphFillStyleItem& f) {
         ASSERT_TRUE(f.SetType(kFillFocalRadialGradient));
         auto* g = f.GradientFill()->FocalGradient();
         // The focal points follow the records as 8.8 fixed point, low byte first: 0.25 is 0x0040
         // and -1.0 is 0xFF00.
         g->startFocalPoint = 0.25f;
         g->endFocalPoint = -1.0f;
         auto& r = g->AddRecord(16, 32);
         Paint(r.startColor, 1, 2, 3, 4);
         Paint(r.endColor, 5, 6, 7, 8);
         // A translation in the end matrix alone tells it apart from the start matrix, which stays
         // the single byte 0x00.
         f.GradientFill()->endMatrix.translateX = 1;
       },
       Concat({{0x13, 0x00},
               Bits("0 0 00010 01 00"),
               {0x01, 16, 1, 2, 3, 4, 32, 5, 6, 7, 8, 0x40, 0x00, 0x00, 0xFF}})},
      {"clipped bitmap",
       4,
       [](CMorphFillStyleItem& f) {
         ASSERT_TRUE(f.SetType(kFillClippedBitmap));
         f.BitmapFill()->bitmapId = 7;
       },
       {0x41, 0x07, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMorphFillStyleItem built(nullptr, c.level);
    c.build(built);
    EXPECT_EQ(Written(built), c.bytes);
    RecordingSink sink;
    CMorphFillStyleItem read(nullptr, c.level);
    CSWFStream s = StreamOf(c.bytes, &sink);
    ASSERT_TRUE(read.Read(s));
    EXPECT_EQ(s.Tell(), s.GetSize());
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(read == built);
    auto copy = CloneAs(read);
    EXPECT_TRUE(*copy == read);
  }
}

TEST(MorphStyles, GradientModesKeptAtBothLevels) {
  for (const uint8_t level : {3, 4}) {
    // The low four bits are a record count of 1. The high bits vary both modes, from spread 1 with
    // interpolation 0 for 0x41 to 3 and 3 for 0xF1, and each pair must be kept with no report.
    for (const uint8_t header : {0x41, 0x91, 0xF1, 0x21}) {
      const std::vector<uint8_t> bytes = {0x12, 0x00, 0x00, header, 0x00, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8};
      RecordingSink sink;
      CMorphFillStyleItem f(nullptr, level);
      CSWFStream s = StreamOf(bytes, &sink);
      ASSERT_TRUE(f.Read(s));
      EXPECT_EQ(f.GradientFill()->Gradient().header.spreadMode, header >> 6);
      EXPECT_EQ(f.GradientFill()->Gradient().header.interpolationMode, (header >> 4) & 3);
      EXPECT_TRUE(sink.reports.empty());
      EXPECT_EQ(Written(f), bytes);
    }
  }
}

TEST(MorphStyles, TypeOutsideTheTableIsRefusedWithOneReport) {
  RecordingSink sink;
  CMorphFillStyleItem f(nullptr, 3);
  CSWFStream s = StreamOf({0x14, 1, 2, 3, 4, 5, 6, 7, 8}, &sink);
  EXPECT_FALSE(f.Read(s));
  // A refused type leaves the fill solid, as a new fill is, whether it comes from a stream or from
  // SetType.
  EXPECT_EQ(f.GetType(), kFillSolid);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].code, kMsgInvalidParameter);
  EXPECT_EQ(sink.reports[0].data, 0x14);
  EXPECT_FALSE(f.SetType(0x20));
  EXPECT_EQ(f.GetType(), kFillSolid);
}

TEST(MorphStyles, LineStylesOfBothTags) {
  // At level 3 a style is the two widths, then the two RGBA colours: 20 and 40 are 0x14 and 0x28.
  CMorphLineStylesItem plain(nullptr, 3);
  auto& l = plain.AddStyle(20, 40);
  Paint(l.startColor, 1, 2, 3, 4);
  Paint(l.endColor, 5, 6, 7, 8);
  EXPECT_EQ(Written(plain), (std::vector<uint8_t>{0x01, 0x14, 0x00, 0x28, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}));

  CMorphLineStylesItem two(nullptr, 4);
  auto& l2 = static_cast<CMorphLineStyle2Item&>(two.AddStyle(20, 40));
  EXPECT_EQ(l2.GetClassId(), kClassMorphLineStyle2Item);
  // Miter join 2 and the fill flag give the first flag byte 0x28. The limit 1.5 follows the flags
  // as 0x0180, and the solid fill takes the place of both colours.
  l2.joinStyle = kJoinMiter;
  l2.miterLimit = 1.5f;
  l2.SetHasFill(true);
  Paint(l2.Fill()->Solid()->end, 0, 0, 0, 0);
  const std::vector<uint8_t> bytes = {0x01, 0x14, 0x00, 0x28, 0x00, 0x28, 0x00, 0x80, 0x01,
                                      0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Written(two), bytes);
  CMorphLineStylesItem back(nullptr, 4);
  CSWFStream s = StreamOf(bytes);
  ASSERT_TRUE(back.Read(s));
  EXPECT_TRUE(back == two);
}

// --- the tags -----------------------------------------------------------------

void BuildMorph(CDefineMorphShapeTag& t) {
  t.characterId = 1;
  auto& fill = t.fillStyles.AddStyle();
  Paint(fill.Solid()->start, 0xFF, 0, 0, 0xFF);
  Paint(fill.Solid()->end, 0, 0, 0xFF, 0x80);
  auto& r = t.startEdges.AddStyleChange();
  r.MoveTo(10, 10);
  r.SelectFillStyle0(1);
  t.startEdges.AddStraightEdge(20, 0);
  t.endEdges.AddStyleChange().MoveTo(20, 20);
  t.endEdges.AddStraightEdge(40, 0);
}

const std::vector<uint8_t> kStartEdges =
    Bits("0001 0000 | 0 00011 00101 01010 01010 1 | 11 0100 0 0 010100 | 0 00000");
const std::vector<uint8_t> kEndEdges =
    Bits("0000 0000 | 0 00001 00110 010100 010100 | 11 0101 0 0 0101000 | 0 00000");
const std::vector<uint8_t> kStyles = {0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x00};

// Body of a DefineMorphShape: id, two empty bounds, the offset, styles and both edge lists. The
// offset counts from the byte after its own field, so without a gap it is 11 + 7 = 18. Only its
// low 16 bits are filled in.
std::vector<uint8_t> MorphBytes(uint32_t offset, const std::vector<uint8_t>& gap = {}) {
  const std::vector<uint8_t> o = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0};
  return Concat({{0x01, 0x00, 0x00, 0x00}, o, kStyles, kStartEdges, gap, kEndEdges});
}

TEST(MorphTags, DefineMorphShapeBothDirectionsWithTheOffsetDerived) {
  CDefineMorphShapeTag built;
  EXPECT_EQ(built.GetLevel(), 3);
  BuildMorph(built);
  const auto bytes = MorphBytes(static_cast<uint32_t>(kStyles.size() + kStartEdges.size()));
  EXPECT_EQ(Written(built), bytes);

  CDefineMorphShapeTag read;
  CSWFStream s = StreamOf(bytes);
  ASSERT_TRUE(read.Read(s));
  EXPECT_EQ(s.Tell(), s.GetSize());
  EXPECT_TRUE(read == built);
  auto copy = CloneAs(read);
  EXPECT_TRUE(*copy == read);
  EXPECT_EQ(copy->GetLevel(), 3);
}

TEST(MorphTags, EndEdgesAreReadAtTheOffsetAndWrittenWithoutTheGap) {
  // Two bytes the reader must skip lie before the end edges, so the offset is 20. Writing drops
  // them and gives 18 again.
  const auto padded =
      MorphBytes(static_cast<uint32_t>(kStyles.size() + kStartEdges.size() + 2), {0xAA, 0xBB});
  CDefineMorphShapeTag read;
  CSWFStream s = StreamOf(padded);
  ASSERT_TRUE(read.Read(s));
  CDefineMorphShapeTag built;
  BuildMorph(built);
  EXPECT_TRUE(read == built);
  EXPECT_EQ(Written(read), MorphBytes(static_cast<uint32_t>(kStyles.size() + kStartEdges.size())));
}

TEST(MorphTags, DefineMorphShape2FieldsAndReservedBits) {
  CDefineMorphShape2Tag built;
  EXPECT_EQ(built.GetLevel(), 4);
  BuildMorph(built);
  // Gives the last of the four bounds two-bit fields, while the other three stay one zero byte
  // each.
  built.endEdgeBounds.xMax = 1;
  // The six reserved bits share a byte with the two stroke flags: 100001 0 1. They are reported
  // when read but kept.
  built.reserved = 0b100001;
  built.usesScalingStrokes = true;
  auto& line = static_cast<CMorphLineStyle2Item&>(built.lineStyles.AddStyle(20, 20));
  line.noClose = true;
  const std::vector<uint8_t> lines = {0x01, 0x14, 0x00, 0x14, 0x00, 0x00, 0x04, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Drops the last byte of kStyles, the line style count of 0, as lines brings its own count. The
  // offset becomes 10 + 15 + 7 = 32.
  std::vector<uint8_t> styles(kStyles.begin(), kStyles.end() - 1);
  styles.insert(styles.end(), lines.begin(), lines.end());
  const auto offset = static_cast<uint32_t>(styles.size() + kStartEdges.size());
  const auto bytes = Concat({{0x01, 0x00, 0x00, 0x00, 0x00},
                             Bits("00010 00 01 00 00"),
                             Bits("100001 0 1"),
                             {static_cast<uint8_t>(offset), 0, 0, 0},
                             styles,
                             kStartEdges,
                             kEndEdges});
  EXPECT_EQ(Written(built), bytes);

  RecordingSink sink;
  CDefineMorphShape2Tag read;
  CSWFStream s = StreamOf(bytes, &sink);
  ASSERT_TRUE(read.Read(s));
  EXPECT_EQ(s.Tell(), s.GetSize());
  EXPECT_TRUE(sink.Has(kMsgInvalidReserved));
  EXPECT_TRUE(read == built);
}

// A movie of one tag and a ShowFrame.
std::vector<uint8_t> MovieWith(uint16_t code, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> m = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
  // The low six bits at 0x3F announce a 32-bit length, used here even for short bodies. Code 46
  // gives 0xBF 0x0B.
  m.push_back(static_cast<uint8_t>((code << 6) | 0x3F));
  m.push_back(static_cast<uint8_t>(code >> 2));
  const auto n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(n >> (8 * i)));
  m.insert(m.end(), body.begin(), body.end());
  m.insert(m.end(), {0x40, 0x00, 0x00, 0x00});  // ShowFrame, End
  const auto len = static_cast<uint32_t>(m.size());
  // The file length is known only now, so it is patched into bytes 4 to 7.
  for (int i = 0; i < 4; ++i) m[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(len >> (8 * i));
  return m;
}

TEST(MorphTags, BrokenMorphsAreReportedAndKeptAsRead) {
  const auto good = MorphBytes(static_cast<uint32_t>(kStyles.size() + kStartEdges.size()));
  auto refused = good;
  refused[9] = 0x14;  // the fill type
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    int code;
  };
  // The cut at 22 leaves 8 + 11 bytes and the first three of the seven bytes of start edges.
  const Case cases[] = {
      {"offset beyond the tag", MorphBytes(4000), kMsgReadDataMoreThanFile},
      {"fill type outside the table", refused, kMsgInvalidParameter},
      {"cut inside the start edges", std::vector<uint8_t>(good.begin(), good.begin() + 22), kMsgCantRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    const auto input = MovieWith(46, c.body);
    bool ok = false;
    auto movie = ReadMovie(input, &sink, &ok);
    ASSERT_TRUE(ok);
    // The movie still reads: the broken tag becomes an unknown tag that keeps its raw body, so the
    // file is written back byte for byte.
    EXPECT_EQ(movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
    EXPECT_TRUE(sink.Has(c.code));
    EXPECT_TRUE(sink.Has(kMsgCantRead));
    CSWFStream out;
    ASSERT_TRUE(movie->Write(out));
    EXPECT_EQ(test::BytesOf(out), input);
  }
}

}  // namespace
}  // namespace kv
