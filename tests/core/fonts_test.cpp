// Embedded fonts: DefineFont, DefineFont2 and DefineFont3 in both directions,
// with offsets, code tables and layouts recomputed at write, fonts without
// glyphs kept the way they were read, and hostile offset tables.
#include "core/fonts.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/codec_cases.h"

namespace kv {
namespace {

using test::Bytes;
using test::Concat;

// A glyph: move to (1, 1), fill style 1, one horizontal edge of 10, end.
const Bytes kGlyphA = {0x10, 0x14, 0x4B, 0xCC, 0x50, 0x00};
// Blank glyphs: with one fill bit (kept as read, it selects nothing) and with none.
const Bytes kGlyphBlankFillBit = {0x10, 0x00};
const Bytes kGlyphBlank = {0x00, 0x00};
// kGlyphA with a line bit and move fields wider than needed.
const Bytes kGlyphWide = {0x11, 0x15, 0x40, 0x08, 0x03, 0xCC, 0x50, 0x00};

// Font 1 named "A".
const Bytes kFont2Head = {0x01, 0x00};
const Bytes kNameA = {0x00, 0x01, 'A'};  // language code, name

// One body and what reading it must give. BytesToFieldsAndBack reads body, runs check on the font,
// then writes it and expects written, or body again when written is empty. With reportedCode at 0
// the read must give no report at all.
struct FontCase {
  const char* name;
  int classId;
  Bytes body;
  std::function<void(const CDefineFontTag&)> check;
  Bytes written = {};    // when the writer differs from the input
  int reportedCode = 0;  // a report the read gives (0: none)
};

// The cast is unchecked, so only the checks of DefineFont2 and DefineFont3 cases may call this.
const CDefineFont2Tag& AsFont2(const CDefineFontTag& t) {
  return static_cast<const CDefineFont2Tag&>(t);
}

// Offsets count from the first byte of the offset table. In DefineFont the first one is therefore
// also the table's size and gives the glyph count: 4 bytes / 2 = 2 glyphs, the second starting at
// 4 + 6 = 10. DefineFont2 and DefineFont3 state the count and add one more offset, which leads to
// the code table.
const FontCase kCases[] = {
    {"DefineFont with two glyphs; the blank one keeps its fill bit", kClassDefineFontTag,
     Concat({{0x01, 0x00, 0x04, 0x00, 0x0A, 0x00}, kGlyphA, kGlyphBlankFillBit}),
     [](const CDefineFontTag& f) {
       EXPECT_EQ(f.fontId, 1);
       ASSERT_EQ(f.GlyphCount(), 2);
       // The two records are the style change and the edge; the end record is not counted.
       ASSERT_EQ(f.Glyph(0)->Count(), 2);
       EXPECT_EQ(CShapeItem::KindOf(f.Glyph(0)->Get(1)), kRecordStraightEdge);
       EXPECT_EQ(f.Glyph(1)->Count(), 0);
     }},
    {"DefineFont glyph widths are recomputed: unused style bits go, offsets follow", kClassDefineFontTag,
     Concat({{0x01, 0x00, 0x04, 0x00, 0x0C, 0x00}, kGlyphWide, kGlyphA}),
     [](const CDefineFontTag& f) {
       // The first glyph shrinks from 8 bytes to 6 when written, so the second offset moves from
       // 0x0C to 0x0A.
       ASSERT_EQ(f.GlyphCount(), 2);
       EXPECT_EQ(f.Glyph(0)->Count(), 2);
     },
     Concat({{0x01, 0x00, 0x04, 0x00, 0x0A, 0x00}, kGlyphA, kGlyphA})},
    {"DefineFont2 whose glyph data comes in reverse order keeps that order", kClassDefineFont2Tag,
     Concat({kFont2Head,
             {0x00},
             kNameA,
             {0x02, 0x00, 0x08, 0x00, 0x06, 0x00, 0x0E, 0x00},
             kGlyphBlank,
             kGlyphA,
             {'a', 'b'}}),
     [](const CDefineFontTag& f) {
       // The table takes 6 bytes, then come the blank glyph at 6 and the outline at 8. Glyph 0
       // points to 8 and glyph 1 to 6, and the writer has to repeat this order to give the same
       // body.
       ASSERT_EQ(f.GlyphCount(), 2);
       EXPECT_EQ(f.Glyph(0)->Count(), 2);
       EXPECT_EQ(f.Glyph(1)->Count(), 0);
     }},
    {"DefineFont without glyphs and without an offset table",
     kClassDefineFontTag,
     {0x07, 0x00},
     [](const CDefineFontTag& f) {
       EXPECT_EQ(f.fontId, 7);
       EXPECT_EQ(f.GlyphCount(), 0);
     }},
    {"DefineFont without glyphs, with an empty offset table",
     kClassDefineFontTag,
     {0x07, 0x00, 0x00, 0x00},
     [](const CDefineFontTag& f) { EXPECT_EQ(f.GlyphCount(), 0); }},
    {"DefineFont2 with narrow offsets and codes, no layout", kClassDefineFont2Tag,
     Concat({kFont2Head,
             {0x00},
             kNameA,
             {0x02, 0x00, 0x06, 0x00, 0x0C, 0x00, 0x0E, 0x00},
             kGlyphA,
             kGlyphBlankFillBit,
             {'a', 'b'}}),
     [](const CDefineFontTag& t) {
       const auto& f = AsFont2(t);
       EXPECT_EQ(f.name.GetText(), "A");
       EXPECT_FALSE(f.hasLayout || f.IsWideCodes());
       ASSERT_EQ(f.GlyphCount(), 2);
       EXPECT_EQ(f.codeTable.GetCode(1), 'b');
     }},
    {"DefineFont2 with layout, wide codes, bounds and a kerning pair", kClassDefineFont2Tag,
     Concat({kFont2Head,
             {0x87},
             kNameA,
             {0x02, 0x00, 0x06, 0x00, 0x0C, 0x00, 0x0E, 0x00},
             kGlyphA,
             kGlyphBlank,
             {0x61, 0x00, 0x3A, 0x26},                            // codes
             {0x20, 0x03, 0xC8, 0x00, 0xF6, 0xFF},                // ascent 800, descent 200, leading -10
             {0x00, 0x04, 0x00, 0x02},                            // advances
             {0x28, 0x14, 0x05, 0x00, 0x00},                      // bounds (0, 10, 0, 10) and empty
             {0x01, 0x00, 0x61, 0x00, 0x3A, 0x26, 0xFE, 0xFF}}),  // kerning
     [](const CDefineFontTag& t) {
       const auto& f = AsFont2(t);
       // Flags 0x87 are has-layout 0x80, wide codes 0x04, italic 0x02 and bold 0x01.
       EXPECT_TRUE(f.hasLayout && f.IsWideCodes() && f.italic && f.bold);
       EXPECT_EQ(f.codeTable.GetCode(1), 0x263A);
       EXPECT_EQ(f.ascent, 800);
       EXPECT_EQ(f.descent, 200);
       EXPECT_EQ(f.leading, -10);
       EXPECT_EQ(f.advances.GetAdvance(0), 1024);
       ASSERT_EQ(f.bounds.Count(), 2);
       // The bounds are two records: a 5-bit width of 5 and four 5-bit fields make 25 bits, padded
       // to four bytes, and the empty rectangle takes the fifth byte.
       EXPECT_EQ(f.bounds.RectAt(0)->xMax, 10);
       ASSERT_EQ(f.kerning.Count(), 1);
       EXPECT_EQ(f.kerning.PairAt(0)->code2, 0x263A);
       EXPECT_EQ(f.kerning.PairAt(0)->adjustment, -2);
     }},
    {"DefineFont3 read with wide offsets and small data is written with 16-bit offsets", kClassDefineFont3Tag,
     Concat({kFont2Head,
             {0x08},
             kNameA,
             {0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00},
             kGlyphA,
             {'a'}}),
     [](const CDefineFontTag& f) { EXPECT_EQ(f.GlyphCount(), 1); },
     Concat({kFont2Head, {0x00}, kNameA, {0x01, 0x00, 0x04, 0x00, 0x0A, 0x00}, kGlyphA, {'a'}})},
    {"DefineFont2 with layout but no bounds or kerning keeps that form",
     kClassDefineFont2Tag,
     Concat({kFont2Head,
             {0x80},
             kNameA,
             {0x01, 0x00, 0x04, 0x00, 0x0A, 0x00},
             kGlyphA,
             {'a'},
             {0x20, 0x03, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x04}}),
     [](const CDefineFontTag& t) {
       // The body ends after the single advance, so the absent tables show only in the data
       // running out. The read succeeds with a report, and the written body must not gain a bounds
       // list.
       EXPECT_EQ(AsFont2(t).bounds.Count(), 0);
       EXPECT_EQ(AsFont2(t).kerning.Count(), 0);
     },
     {},
     kMsgFontBoundsAbsent},
    {"DefineFont2 without glyphs and without the code-table offset", kClassDefineFont2Tag,
     Concat({kFont2Head, {0x04}, kNameA, {0x00, 0x00}}),
     [](const CDefineFontTag& f) { EXPECT_EQ(f.GlyphCount(), 0); }},
    {"DefineFont2 without glyphs, with the code-table offset", kClassDefineFont2Tag,
     Concat({kFont2Head, {0x04}, kNameA, {0x00, 0x00, 0x02, 0x00}}),
     [](const CDefineFontTag& f) { EXPECT_EQ(f.GlyphCount(), 0); }},
    {"DefineFont3 without glyphs or offset, layout and an empty kerning table", kClassDefineFont3Tag,
     Concat({kFont2Head, {0x80}, kNameA, {0x00, 0x00}, {0x20, 0x03, 0xC8, 0x00, 0x0A, 0x00, 0x00, 0x00}}),
     [](const CDefineFontTag& t) {
       // The eight bytes after the glyph count are three metrics and a kerning count of 0. They
       // start with 800, not with 2, which would be the offset of a code table right after a
       // single 16-bit entry.
       EXPECT_EQ(AsFont2(t).ascent, 800);
       EXPECT_EQ(AsFont2(t).leading, 10);
     }},
    {"DefineFont3 without glyphs, with offset, layout and an empty kerning table", kClassDefineFont3Tag,
     Concat({kFont2Head,
             {0x80},
             kNameA,
             {0x00, 0x00, 0x02, 0x00},
             {0x20, 0x03, 0xC8, 0x00, 0x0A, 0x00, 0x00, 0x00}}),
     [](const CDefineFontTag& t) {
       EXPECT_EQ(AsFont2(t).ascent, 800);
       EXPECT_EQ(AsFont2(t).descent, 200);
     }},
    {"DefineFont3 without glyphs, offset and layout data with has-layout clear: kept", kClassDefineFont3Tag,
     Concat({kFont2Head,
             {0x04},
             kNameA,
             {0x00, 0x00, 0x02, 0x00},
             {0x20, 0x03, 0xC8, 0x00, 0x0A, 0x00, 0x00, 0x00}}),
     [](const CDefineFontTag& t) { EXPECT_FALSE(AsFont2(t).hasLayout); }},
};

TEST(Fonts, BytesToFieldsAndBack) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    auto obj = CreateObject(255, nullptr, c.classId);
    auto* font = AsFontTag(obj.get());
    ASSERT_NE(font, nullptr);
    CSWFStream s = test::BodyStream(c.body);
    s.SetSink(&sink);
    ASSERT_TRUE(font->Read(s));
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(s.Shortfall(), 0);
    if (c.reportedCode == 0) {
      EXPECT_TRUE(sink.reports.empty());
    } else {
      EXPECT_TRUE(sink.Has(c.reportedCode));
    }
    c.check(*font);
    const Bytes& expected = c.written.empty() ? c.body : c.written;
    EXPECT_EQ(test::HexOf(test::WriteOf(*font)), test::HexOf(expected));
    // A clone has to carry the choices remembered from the read as well, such as an absent offset
    // table or absent bounds, or its bytes would differ.
    EXPECT_EQ(test::WriteOf(*font->Clone(nullptr, 255)), expected);
  }
}

// A DefineFont2 of one glyph made of `edges` horizontal edges.
std::unique_ptr<CDefineFont2Tag> FontWithEdges(int edges) {
  auto font = std::make_unique<CDefineFont2Tag>();
  font->glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
  CShapeItem* glyph = font->Glyph(0);
  glyph->AddStyleChange().SelectFillStyle1(1);
  // Turning back each time keeps the outline between 0 and 10. Both 10 and -10 fit 5 signed bits,
  // so each edge takes 2 + 4 + 2 + 5 = 13 bits.
  for (int i = 0; i < edges; ++i) glyph->AddStraightEdge(i % 2 == 0 ? 10 : -10, 0);
  return font;
}

TEST(Fonts, OffsetWidthFollowsTheGlyphData) {
  struct Case {
    int edges;  // 13 bits each
    bool wide;
  };
  // A 16-bit offset reaches 65,535, which lies between the two sizes: 36,000 * 13 / 8 = 58,500 and
  // 44,000 * 13 / 8 = 71,500.
  const Case cases[] = {{36000, false}, {44000, true}};  // about 58,500 and 71,500 bytes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edges);
    auto font = FontWithEdges(c.edges);
    font->codeTable.SetCode(0, 'x');
    const Bytes body = test::WriteOf(*font);
    EXPECT_EQ(font->WroteWideOffsets(), c.wide);
    // Byte 2 holds the flags, after the two-byte font id; 0x08 marks 32-bit offsets.
    EXPECT_EQ((body[2] & 0x08) != 0, c.wide);
    test::RecordingSink sink;
    bool ok = false;
    auto back = test::ReadBody<CDefineFont2Tag>(body, &sink, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back->GlyphCount(), 1);
    EXPECT_EQ(back->Glyph(0)->Count(), c.edges + 1);  // the style change and the edges
    EXPECT_EQ(back->codeTable.GetCode(0), 'x');
  }
}

TEST(Fonts, TablesAreResizedToTheGlyphCount) {
  auto font = FontWithEdges(1);
  font->glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
  font->glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
  // The tables are left shorter than the three glyphs: two codes, one advance and no bounds.
  // Writing fills them up, since the body stores no counts of their own for them.
  font->codeTable.SetBytes(Bytes{'a', 'b'});
  font->hasLayout = true;
  font->advances.SetBytes(Bytes{0x10, 0x00});
  bool ok = false;
  auto back = test::ReadBody<CDefineFont2Tag>(test::WriteOf(*font), nullptr, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->codeTable.EntryCount(), 3);
  EXPECT_EQ(back->codeTable.GetCode(1), 'b');
  EXPECT_EQ(back->advances.EntryCount(), 3);
  EXPECT_EQ(back->advances.GetAdvance(0), 16);
  // Unlike a font read without bounds, this one is written with a rectangle for each glyph.
  EXPECT_EQ(back->bounds.Count(), 3);
}

TEST(Fonts, LanguageCodeOfAnOldMovieIsHintedAndKept) {
  test::RecordingSink sink;
  auto movie = test::MovieOfVersion(5, &sink);
  auto obj = CreateObject(255, movie.get(), kClassDefineFont2Tag);
  const Bytes body = Concat({kFont2Head, {0x00, 0x02, 0x01, 'A', 0x00, 0x00}});
  CSWFStream s = test::BodyStream(body);
  s.SetSink(&sink);
  ASSERT_TRUE(obj->Read(s));
  const auto* hint = sink.Find(kMsgInvalidParameter);
  ASSERT_NE(hint, nullptr);
  // The language code draws a hint only: Read still succeeds and the code is written back
  // unchanged.
  EXPECT_EQ(hint->severity, kSeverityHint);
  EXPECT_EQ(test::WriteOf(*obj), body);
}

// Without glyphs the code-table offset may be missing, so it has to be recognised from the bytes
// left after the count. If present it is 2, the size of its own single entry. Length alone cannot
// decide: eight bytes are either offset and metrics, or metrics and an empty kerning table, and 14
// bytes are either 6 + 2 + 6 with a wide pair or 2 + 6 + 2 + 4 with a narrow one.
TEST(Fonts, ZeroGlyphFontsKeepTheirCodeOffsetChoice) {
  struct Case {
    const char* name;
    Bytes rest;  // after the glyph count
    bool hasLayout;
    bool wideCodes;
    bool offset;
  };
  const Case cases[] = {
      {"nothing", {}, false, false, false},
      {"offset only", {0x02, 0x00}, false, false, true},
      {"metrics only", {1, 0, 2, 0, 3, 0}, true, false, false},
      {"offset and metrics", {2, 0, 1, 0, 2, 0, 3, 0}, true, false, true},
      {"metrics and empty kerning, all zero", {0, 0, 0, 0, 0, 0, 0, 0}, true, false, false},
      {"offset, metrics, empty kerning", {2, 0, 1, 0, 2, 0, 3, 0, 0, 0}, true, false, true},
      {"metrics and a wide kerning pair", {1, 0, 2, 0, 3, 0, 1, 0, 'a', 0, 'b', 0, 5, 0}, true, true, false},
      {"offset, metrics and a narrow kerning pair",
       {2, 0, 1, 0, 2, 0, 3, 0, 1, 0, 'a', 'b', 5, 0},
       true,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasEmptyCodeOffset(c.rest, 2, c.hasLayout, c.wideCodes), c.offset);
  }
}

TEST(Fonts, HostileBodiesFailWithMessages) {
  struct Case {
    const char* name;
    int classId;
    Bytes body;
    int code;
  };
  // Each body has a count or an offset that its data cannot cover, such as a glyph offset of 0xFF
  // in a body of 8 bytes, or 65,535 kerning pairs with no byte after the count.
  const Case cases[] = {
      {"DefineFont glyph offset past the tag",
       kClassDefineFontTag,
       {0x01, 0x00, 0x04, 0x00, 0xFF, 0x00, 0x00, 0x00},
       kMsgReadDataMoreThanFile},
      {"DefineFont offset table longer than the tag",
       kClassDefineFontTag,
       {0x01, 0x00, 0xF0, 0x00, 0x02, 0x00},
       kMsgReadDataMoreThanFile},
      {"DefineFont2 glyph count beyond the offsets", kClassDefineFont2Tag,
       Concat({kFont2Head, {0x00}, kNameA, {0xFF, 0xFF, 0x04, 0x00}}), kMsgReadDataMoreThanFile},
      {"DefineFont2 code table past the tag", kClassDefineFont2Tag,
       Concat({kFont2Head, {0x00}, kNameA, {0x01, 0x00, 0x04, 0x00, 0xFF, 0x7F}, kGlyphA}),
       kMsgReadDataMoreThanFile},
      {"DefineFont3 wide glyph offset past the tag", kClassDefineFont3Tag,
       Concat({kFont2Head, {0x08}, kNameA, {0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x08, 0x00, 0x00, 0x00}}),
       kMsgReadDataMoreThanFile},
      {"DefineFont2 kerning count beyond the data", kClassDefineFont2Tag,
       Concat({kFont2Head,
               {0x80},
               kNameA,
               {0x01, 0x00, 0x04, 0x00, 0x0A, 0x00},
               kGlyphA,
               {'a'},
               {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xFF}}),
       kMsgReadDataMoreThanFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    auto obj = CreateObject(255, nullptr, c.classId);
    CSWFStream s = test::BodyStream(c.body);
    s.SetSink(&sink);
    EXPECT_FALSE(obj->Read(s));
    EXPECT_TRUE(sink.Has(c.code));
    bool written = false;
    test::WriteOf(*obj, nullptr, &written);
    // The font must stay writable after a failed read; what it writes is not compared.
    EXPECT_TRUE(written);
  }
}

TEST(Fonts, ManyGlyphsSharingOneLargeOutlineAreRefused) {
  // 2,000 glyphs all pointing at one outline of 3,000 edges.
  constexpr int kGlyphs = 2000;
  auto font = FontWithEdges(3000);
  const Bytes one = test::WriteOf(*font);
  // Rebuild the offset table so that every glyph points at the same data.
  const size_t head = 2 + 1 + 1 + 1 + 2;  // id, flags, language, empty name, count
  // The table has 2,000 glyph entries and the code-table entry, 4 bytes each, so the outline
  // starts at 2,001 * 4 = 8,004.
  const uint32_t glyphStart = (kGlyphs + 1) * 4;
  const size_t glyphBytes = one.size() - head - 4 - 1;  // narrow offsets of one glyph and one code
  Bytes body(one.begin(), one.begin() + static_cast<long>(head));
  // The 32-bit entries need the wide-offset flag, and bytes 5 and 6 are the glyph count: 2,000 is
  // 0x07D0, low byte first.
  body[2] |= 0x08;
  body[5] = kGlyphs & 0xFF;
  body[6] = kGlyphs >> 8;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (int i = 0; i < kGlyphs; ++i) put32(glyphStart);
  put32(static_cast<uint32_t>(glyphStart + glyphBytes));
  // Copies the outline alone, leaving out the two 16-bit offsets before it and the code after it.
  body.insert(body.end(), one.begin() + static_cast<long>(head + 4), one.end() - 1);
  body.insert(body.end(), kGlyphs, 'x');
  test::RecordingSink sink;
  // Starts true so that the check below cannot pass unless the read clears it.
  bool ok = true;
  test::ReadBody<CDefineFont2Tag>(body, &sink, &ok);
  // Each offset lies inside the body of about 15 KB, but reading them all would build 2,000 *
  // 3,001, about six million records. The refusal must therefore come from the total, not from one
  // offset.
  EXPECT_FALSE(ok);
  EXPECT_TRUE(sink.Has(kMsgReadDataMoreThanFile));
}

}  // namespace
}  // namespace kv
