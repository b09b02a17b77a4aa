// DefineText and DefineText2: bytes to records and back, recomputed glyph and
// advance widths, long glyph parts, and hostile bodies.
#include "core/texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/codec_cases.h"

namespace kv {
namespace {

using test::Bytes;

// Character ID 1, empty bounds and identity matrix: the head every fixture shares.
Bytes Head(uint8_t glyphBits, uint8_t advanceBits) {
  // Two bytes of ID, then one zero byte each for the bounds and the matrix, as both end on a byte
  // boundary. That puts the width bytes at offsets 4 and 5, where later tests look for them.
  return {0x01, 0x00, 0x00, 0x00, glyphBits, advanceBits};
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The result is dereferenced unchecked, so a test must know that a style part stands at index i;
// asserting the record count first guards the index.
const CTextRecordType1Item& StyleAt(const CTextTag& t, int i) {
  return *As<CTextRecordType1Item>(t.records.Get(i));
}
const CTextRecordType0Item& GlyphsAt(const CTextTag& t, int i) {
  return *As<CTextRecordType0Item>(t.records.Get(i));
}

struct TextCase {
  const char* name;
  int classId;
  Bytes body;
  // Runs on the object just read, before it is written back.
  std::function<void(const CTextTag&)> check;
};

// Glyph part of two entries in 2/7 bits: glyph 1 advance 50, glyph 3 advance -10.
const Bytes kTwoGlyphs = {0x02, 0x59, 0x7D, 0x80};
// Style part without a font (X offset 256), then one glyph: index 2, advance 0.
const Bytes kNoFontRecord = {0x81, 0x00, 0x01, 0x01, 0x80, 0x00};

// A style part starts with type bit 0x80 and flags 0x08 font, 0x04 colour, 0x02 Y offset, 0x01 X
// offset, so 0x8F has all four. The text height comes last, after the offsets, although it depends
// on the font flag. A zero byte in place of a style part ends the list.
const TextCase kTextCases[] = {
    {"no records", kClassDefineTextTag, Cat(Head(0, 0), {0x00}),
     [](const CTextTag& t) {
       EXPECT_EQ(t.characterId, 1);
       EXPECT_EQ(t.records.Count(), 0);
     }},
    {"record with font, RGB colour and offsets, then one without font", kClassDefineTextTag,
     Cat(Cat(Cat(Head(2, 7), {0x8F, 0x02, 0x00, 0xFF, 0x00, 0x00, 0x0A, 0x00, 0xEC, 0xFF, 0xF0, 0x00}),
             kTwoGlyphs),
         Cat(kNoFontRecord, {0x00})),
     [](const CTextTag& t) {
       // A style part and its glyph part are separate records, so two pairs make four: styles at 0
       // and 2, glyphs at 1 and 3.
       ASSERT_EQ(t.records.Count(), 4);
       const auto& style = StyleAt(t, 0);
       EXPECT_TRUE(style.hasFont);
       EXPECT_EQ(style.fontId, 2);
       EXPECT_EQ(style.textHeight, 240);
       ASSERT_NE(style.GetColor(), nullptr);
       EXPECT_FALSE(style.GetColor()->hasAlpha);
       EXPECT_EQ(style.GetColor()->red, 0xFF);
       EXPECT_EQ(style.xOffset, 10);
       EXPECT_EQ(style.yOffset, -20);
       const auto& glyphs = GlyphsAt(t, 1);
       ASSERT_EQ(glyphs.Count(), 2);
       EXPECT_EQ(glyphs.EntryAt(0)->glyphIndex, 1u);
       EXPECT_EQ(glyphs.EntryAt(0)->advance, 50);
       EXPECT_EQ(glyphs.EntryAt(1)->glyphIndex, 3u);
       EXPECT_EQ(glyphs.EntryAt(1)->advance, -10);
       const auto& plain = StyleAt(t, 2);
       EXPECT_FALSE(plain.hasFont);
       EXPECT_EQ(plain.GetColor(), nullptr);
       EXPECT_TRUE(plain.hasXOffset);
       EXPECT_EQ(plain.xOffset, 256);
       EXPECT_EQ(GlyphsAt(t, 3).EntryAt(0)->glyphIndex, 2u);
     }},
    {"DefineText2 colour carries alpha", kClassDefineText2Tag,
     Cat(Cat(Head(2, 7), {0x8C, 0x02, 0x00, 0x10, 0x20, 0x30, 0x80, 0xF0, 0x00}), Cat(kTwoGlyphs, {0x00})),
     [](const CTextTag& t) {
       const auto& style = StyleAt(t, 0);
       ASSERT_NE(style.GetColor(), nullptr);
       EXPECT_TRUE(style.GetColor()->hasAlpha);
       EXPECT_EQ(style.GetColor()->alpha, 0x80);
       EXPECT_FALSE(style.hasXOffset);
     }},
    {"empty glyph part and a style part that changes nothing", kClassDefineTextTag,
     Cat(Head(0, 0), {0x88, 0x05, 0x00, 0x40, 0x01, 0x00, 0x80, 0x00, 0x00}),
     [](const CTextTag& t) {
       ASSERT_EQ(t.records.Count(), 4);
       EXPECT_EQ(GlyphsAt(t, 1).Count(), 0);
       EXPECT_TRUE(StyleAt(t, 2).typeBit);
       // The type bit alone keeps this part from counting as empty. On the wire it is the byte
       // 0x80, which has to differ from the zero that ends the list.
       EXPECT_FALSE(StyleAt(t, 2).IsEmpty());
     }},
};

// Rows must read without messages and use up the body to the last byte, so the equal bytes
// afterwards come from parsed records. The clone is written too, to show that records and colours
// are copied along.
TEST(Texts, BytesToRecordsAndBack) {
  for (const auto& c : kTextCases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    bool ok = false;
    auto obj = CreateObject(255, nullptr, c.classId);
    auto* text = static_cast<CTextTag*>(obj.get());
    CSWFStream s = test::BodyStream(c.body);
    s.SetSink(&sink);
    ASSERT_TRUE(text->Read(s));
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_TRUE(sink.reports.empty());
    c.check(*text);
    EXPECT_EQ(test::WriteOf(*text, &sink, &ok), c.body);
    EXPECT_TRUE(ok);
    auto copy = text->Clone(nullptr, 255);
    EXPECT_EQ(test::WriteOf(*copy), c.body);
  }
}

// The level stays the tag's own, 2 or 3, whatever version is set.
TEST(Texts, LevelIsFixedByTheTag) {
  CDefineTextTag text;
  text.SetVersion(3);
  EXPECT_EQ(text.GetLevel(), 2);
  CDefineText2Tag text2;
  text2.SetVersion(255);
  EXPECT_EQ(text2.GetLevel(), 3);
}

// A text built in memory: one style part with a font, one glyph part.
std::unique_ptr<CDefineTextTag> TextWith(const std::vector<std::pair<uint32_t, int32_t>>& entries) {
  // Parts are created at the tag's level and appended, and Append returns the index used to fetch
  // them again. The style part goes first because the glyph part takes its font from it.
  auto text = std::make_unique<CDefineTextTag>();
  auto& style = *static_cast<CTextRecordType1Item*>(text->records.Get(
      text->records.Append(CreateObject(text->GetLevel(), nullptr, kClassTextRecordType1Item))));
  style.hasFont = true;
  style.fontId = 7;
  style.textHeight = 400;
  auto& part = *static_cast<CTextRecordType0Item*>(text->records.Get(
      text->records.Append(CreateObject(text->GetLevel(), nullptr, kClassTextRecordType0Item))));
  for (const auto& [glyph, advance] : entries) {
    auto* entry = static_cast<CGlyphEntryItem*>(part.Get(part.AppendNew(0)));
    entry->glyphIndex = glyph;
    entry->advance = advance;
  }
  return text;
}

TEST(Texts, WidthsAreRecomputedFromTheEntries) {
  struct Case {
    std::vector<std::pair<uint32_t, int32_t>> entries;
    unsigned glyphBits;
    unsigned advanceBits;
  };
  // Glyph indices are unsigned and advances signed, and the widest entry decides for the whole
  // tag. 200 needs 8 bits; 500 needs 9 plus a sign bit; 1 as an advance needs 2, and -3 fits in 3.
  // If the entries are all zero the width is 0 and they take no bits.
  const Case cases[] = {
      {{{200, -300}, {5, 500}, {0, 0}}, 8, 10},
      {{{0, 0}, {0, 0}}, 0, 0},
      {{{1, 1}}, 1, 2},
      {{{65535, -3}}, 16, 3},
      {{{3, -32767}}, 2, 16},
  };
  for (const auto& c : cases) {
    auto text = TextWith(c.entries);
    EXPECT_EQ(text->records.GlyphBitsNeeded(), c.glyphBits);
    EXPECT_EQ(text->records.AdvanceBitsNeeded(), c.advanceBits);
    const Bytes body = test::WriteOf(*text);
    // Stops here on a short body, as the next lines index into it.
    ASSERT_GE(body.size(), 6u);
    EXPECT_EQ(body[4], c.glyphBits);
    EXPECT_EQ(body[5], c.advanceBits);
    // Read back: the same entries.
    auto back = test::ReadBody<CDefineTextTag>(body, nullptr);
    ASSERT_EQ(back->records.Count(), 2);
    const auto& part = GlyphsAt(*back, 1);
    ASSERT_EQ(part.Count(), static_cast<int>(c.entries.size()));
    for (int i = 0; i < part.Count(); ++i) {
      EXPECT_EQ(part.EntryAt(i)->glyphIndex, c.entries[i].first);
      EXPECT_EQ(part.EntryAt(i)->advance, c.entries[i].second);
    }
  }
}

TEST(Texts, WideWidthsAsReadAreWrittenMinimal) {
  // Glyph and advance fields of 31 bits each: glyph 5, advance -7.
  Bytes body = Cat(Head(31, 31), {0x88, 0x01, 0x00, 0xF0, 0x00, 0x01});
  // 31 bits of 5, then 31 bits of -7, then 2 bits of padding.
  const uint64_t bits = (uint64_t{5} << 33) | ((uint64_t{0x7FFFFFFF} & static_cast<uint32_t>(-7)) << 2);
  // Appends the 64 packed bits with the highest byte first, matching the order in which bit fields
  // are read.
  for (int i = 7; i >= 0; --i) body.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  body.push_back(0x00);
  test::RecordingSink sink;
  bool ok = false;
  auto text = test::ReadBody<CDefineTextTag>(body, &sink, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(sink.reports.empty());
  // The width found in the file is remembered apart from the width needed, and the writer uses the
  // latter.
  EXPECT_EQ(text->records.GlyphBitsRead(), 31u);
  const auto& part = GlyphsAt(*text, 1);
  ASSERT_EQ(part.Count(), 1);
  EXPECT_EQ(part.EntryAt(0)->glyphIndex, 5u);
  EXPECT_EQ(part.EntryAt(0)->advance, -7);
  const Bytes written = test::WriteOf(*text);
  EXPECT_EQ(written[4], 3);  // 5 needs 3 bits
  EXPECT_EQ(written[5], 4);  // -7 needs 4 bits
  EXPECT_LT(written.size(), body.size());
}

// The glyph count is one byte, so a part can hold at most 255 entries. The writer splits 600 into
// 255, 255 and 90, and the reader sees them as separate parts.
TEST(Texts, GlyphPartsLongerThanACountByteAreSplit) {
  std::vector<std::pair<uint32_t, int32_t>> entries;
  // The advances are all different, so a lost, repeated or swapped entry at a split would show.
  for (int i = 0; i < 600; ++i) entries.emplace_back(i % 7, 100 + i);
  auto text = TextWith(entries);
  test::TracingSink sink;
  bool ok = false;
  const Bytes body = test::WriteOf(*text, &sink, &ok);
  ASSERT_TRUE(ok);
  // Two splits in one part give a single trace, not one per split.
  ASSERT_EQ(sink.traces.size(), 1u);
  EXPECT_EQ(sink.traces[0], "tTextRecordType0Item is more 250");

  auto back = test::ReadBody<CDefineTextTag>(body, nullptr);
  // style, 255 glyphs, continuation style, 255 glyphs, continuation style, 90 glyphs
  ASSERT_EQ(back->records.Count(), 6);
  EXPECT_TRUE(StyleAt(*back, 0).hasFont);
  for (const int i : {2, 4}) {
    const auto& continuation = StyleAt(*back, i);
    // A continuation style is only the type bit, so the font and colour set by the first style
    // stay in force.
    EXPECT_TRUE(continuation.typeBit);
    EXPECT_FALSE(continuation.hasFont || continuation.hasXOffset || continuation.hasYOffset);
    EXPECT_EQ(continuation.GetColor(), nullptr);
  }
  // Joined in order, the three pieces must equal the original list.
  std::vector<std::pair<uint32_t, int32_t>> got;
  for (const int i : {1, 3, 5})
    for (int j = 0; j < GlyphsAt(*back, i).Count(); ++j)
      got.emplace_back(GlyphsAt(*back, i).EntryAt(j)->glyphIndex, GlyphsAt(*back, i).EntryAt(j)->advance);
  EXPECT_EQ(got, entries);
  EXPECT_EQ(GlyphsAt(*back, 5).Count(), 90);
}

TEST(Texts, ListsOutOfStepAreWrittenWellFormed) {
  auto text = TextWith({{1, 10}});
  // A second style part straight after the first glyph part, another right after it,
  // and a style part emptied by an edit between glyph parts.
  text->records.AppendNew(0);
  text->records.AppendNew(0);
  // The two appended styles have indices 2 and 3; this empties the later one.
  static_cast<CTextRecordType1Item*>(text->records.Get(3))->Clear();
  const Bytes body = test::WriteOf(*text);
  auto back = test::ReadBody<CDefineTextTag>(body, nullptr);
  // style, glyphs, style, (empty glyphs), style written as a record, (empty glyphs)
  ASSERT_EQ(back->records.Count(), 6);
  // The writer puts a zero glyph count between two styles. Without it the reader would take the
  // flag byte of the second style for a count.
  EXPECT_EQ(GlyphsAt(*back, 3).Count(), 0);
  EXPECT_TRUE(StyleAt(*back, 4).typeBit);
  EXPECT_EQ(GlyphsAt(*back, 5).Count(), 0);
}

TEST(Texts, HostileBodiesEndInMessages) {
  struct Case {
    const char* name;
    Bytes body;
    bool readOk;
    int code;
  };
  // A field width above 32 makes the whole read fail, while damage inside the record list is
  // reported and the records before it are kept. In the third row nine entries of 16 bits would
  // need 18 bytes, but two are there.
  const Case cases[] = {
      {"glyph bits of 33", Cat(Head(33, 2), {0x00}), false, kMsgInvalidParameter},
      {"advance bits of 200", Cat(Head(1, 200), {0x00}), false, kMsgInvalidParameter},
      {"glyph count beyond the data", Cat(Head(8, 8), {0x80, 0x09, 0x01, 0x02}), true,
       kMsgReadDataMoreThanFile},
      {"records without an end", Cat(Head(0, 0), {0x80, 0x00}), true, kMsgCantRead},
      {"cut inside a style part", Cat(Head(0, 0), {0x88, 0x01}), true, kMsgReadDataMoreThanFile},
      {"cut inside the matrix", {0x01, 0x00, 0x00, 0xFF}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    // Starts as the opposite of the expected result, so the check fails if the reader does not set
    // it.
    bool ok = !c.readOk;
    auto text = test::ReadBody<CDefineTextTag>(c.body, &sink, &ok);
    EXPECT_EQ(ok, c.readOk);
    // Zero means that no particular message is required for the row.
    if (c.code != 0) {
      EXPECT_TRUE((sink.Count(c.code) > 0));
    }
    // Whatever was read is written as a well-formed record list that reads back whole.
    const Bytes written = test::WriteOf(*text);
    test::RecordingSink again;
    bool backOk = false;
    // Starts at -1 so that the zero checked below has to come from the reader.
    int32_t rest = -1;
    test::ReadBody<CDefineTextTag>(written, &again, &backOk, &rest);
    EXPECT_TRUE(backOk);
    EXPECT_EQ(rest, 0);
    EXPECT_TRUE(again.reports.empty());
  }
}

}  // namespace
}  // namespace kv
