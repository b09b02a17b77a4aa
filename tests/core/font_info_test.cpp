// Font companions: DefineFontInfo, DefineFontInfo2, DefineFontAlignZones,
// CSMTextSettings, DefineFontName, in both directions, with their reserved
// fields and bodies cut short.
#include "core/font_info.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/codec_cases.h"

namespace kv {
namespace {

using test::Bytes;

// Creates each font companion tag from its class ID, reads a body into it and checks the fields,
// the reports and the bytes written back. Most bodies must return unchanged, from the tag and from
// its clone; an entry gives separate output bytes where the writer differs. Reserved bits are a
// case of their own, since one tag clears them and others keep them, but the read reports them in
// both. A second table holds bodies that end too early, which must fail to read and still leave a
// tag that can be written.
struct CompanionCase {
  const char* name;
  int classId;
  Bytes body;
  std::function<void(const CTag&)> check;
  int reportedCode = 0;  // a report the read gives (0: none)
  Bytes written = {};    // when the writer differs from the input
};

const CompanionCase kCases[] = {
    {"DefineFontInfo with small text and wide codes",
     kClassDefineFontInfoTag,
     {0x01, 0x00, 0x03, 'A', 'r', 'l', 0x2B, 0x41, 0x00, 0x42, 0x00},
     [](const CTag& t) {
       // The cast is unchecked and relies on the class ID in the same entry, so the two must be
       // changed together.
       const auto& info = static_cast<const CDefineFontInfoTag&>(t);
       EXPECT_EQ(info.fontId, 1);
       EXPECT_EQ(info.name.GetText(), "Arl");
       // The flag byte 2B is 0010 1011: small text, ANSI, bold and wide codes.
       EXPECT_TRUE(info.smallText && info.ansi && info.bold && info.wideCodes);
       EXPECT_FALSE(info.shiftJIS || info.italic);
       // No count is stored: the codes fill the rest of the body, so four bytes of wide codes make
       // two entries.
       ASSERT_EQ(info.codeTable.EntryCount(), 2);
       EXPECT_EQ(info.codeTable.GetCode(1), 0x42);
     }},
    {"DefineFontInfo with narrow codes",
     kClassDefineFontInfoTag,
     {0x02, 0x00, 0x00, 0x14, 0x41, 0x42, 0x43},
     [](const CTag& t) {
       const auto& info = static_cast<const CDefineFontInfoTag&>(t);
       EXPECT_TRUE(info.shiftJIS && info.italic);
       EXPECT_FALSE(info.wideCodes);
       // With the wide flag clear each code takes one byte, and the same rule gives three entries
       // from three bytes.
       ASSERT_EQ(info.codeTable.EntryCount(), 3);
       EXPECT_EQ(info.codeTable.GetCode(2), 0x43);
     }},
    {"DefineFontInfo reserved bits are reported and written as 0",
     kClassDefineFontInfoTag,
     {0x01, 0x00, 0x00, 0xE0, 0x41},
     [](const CTag& t) {
       const auto& info = static_cast<const CDefineFontInfoTag&>(t);
       // E0 has the two top bits set, giving 3, and the small text bit 0x20, which is the one that
       // survives in the written bytes.
       EXPECT_EQ(info.reserved, 3u);
       EXPECT_TRUE(info.smallText);
     },
     kMsgInvalidReserved,
     {0x01, 0x00, 0x00, 0x20, 0x41}},
    {"DefineFontInfo2 with small text and a language code",
     kClassDefineFontInfo2Tag,
     {0x01, 0x00, 0x01, 'A', 0x21, 0x01, 0x41, 0x00},
     [](const CTag& t) {
       const auto& info = static_cast<const CDefineFontInfo2Tag&>(t);
       EXPECT_TRUE(info.smallText);
       // The language code is a single byte between the flags and the code table.
       EXPECT_EQ(info.languageCode, 1);
       EXPECT_EQ(info.codeTable.GetCode(0), 0x41);
     }},
    {"DefineFontAlignZones with two records",
     kClassDefineFontAlignZonesTag,
     {0x01, 0x00, 0x40,                                            // font 1, thickness hint 1
      0x02, 0x00, 0x3C, 0x00, 0x38, 0x00, 0x40, 0x00, 0x00, 0x03,  // 1.0, 0.5, 2.0, 0; both masks
      0x01, 0x00, 0xBC, 0x00, 0x00, 0x02},                         // -1.0, 0; Y mask
     [](const CTag& t) {
       const auto& zones = static_cast<const CDefineFontAlignZonesTag&>(t);
       EXPECT_EQ(zones.fontId, 1);
       EXPECT_EQ(zones.csmTableHint, 1);
       // The body has no record count either; records are read until it ends.
       ASSERT_EQ(zones.zones.Count(), 2);
       const auto* first = zones.zones.RecordAt(0);
       ASSERT_EQ(first->Count(), 2);
       // Coordinates and ranges are 16-bit floats: 00 3C is 0x3C00, which is 1.0.
       EXPECT_EQ(first->DataAt(0)->alignmentCoordinate, 1.0f);
       EXPECT_EQ(first->DataAt(0)->range, 0.5f);
       EXPECT_EQ(first->DataAt(1)->alignmentCoordinate, 2.0f);
       EXPECT_TRUE(first->zoneMaskX && first->zoneMaskY);
       const auto* second = zones.zones.RecordAt(1);
       EXPECT_EQ(second->DataAt(0)->alignmentCoordinate, -1.0f);
       EXPECT_TRUE(second->zoneMaskY);
       EXPECT_FALSE(second->zoneMaskX);
     }},
    {"DefineFontAlignZones reserved bits are written back as read",
     kClassDefineFontAlignZonesTag,
     {0x01, 0x00, 0x85, 0x00, 0x0D},
     [](const CTag& t) {
       const auto& zones = static_cast<const CDefineFontAlignZonesTag&>(t);
       EXPECT_EQ(zones.csmTableHint, 2);
       // The byte 85 is 10 000101: the hint in the top two bits and 5 in the six reserved ones.
       EXPECT_EQ(zones.reserved, 5u);
       ASSERT_EQ(zones.zones.Count(), 1);
       // In the mask byte 0D the low two bits are the X and Y masks, and the rest, 0D >> 2, is 3.
       EXPECT_EQ(zones.zones.RecordAt(0)->reserved, 3u);
     },
     kMsgInvalidReserved},
    {"CSMTextSettings",
     kClassCSMTextSettings,
     {0x05, 0x00, 0x50, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00},
     [](const CTag& t) {
       const auto& csm = static_cast<const CCSMTextSettings&>(t);
       EXPECT_EQ(csm.textId, 5);
       EXPECT_EQ(csm.useFlashType, 1);
       // The byte 50 is 01 010 000: flash type 1, grid fit 2 and three reserved bits of 0.
       EXPECT_EQ(csm.gridFit, 2);
       EXPECT_EQ(csm.thickness, 1.0f);
       EXPECT_EQ(csm.sharpness, -2.0f);
     }},
    {"CSMTextSettings reserved fields are written back as read",
     kClassCSMTextSettings,
     {0x05, 0x00, 0x55, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x07},
     [](const CTag& t) {
       const auto& csm = static_cast<const CCSMTextSettings&>(t);
       // 55 differs from 50 only in its low three bits, which hold 5.
       EXPECT_EQ(csm.reserved, 5u);
       EXPECT_EQ(csm.reserved2, 7u);
     },
     kMsgInvalidReserved},
    {"DefineFontName",
     kClassDefineFontNameTag,
     {0x03, 0x00, 'A', 'r', 'i', 'a', 'l', 0x00, '(', 'c', ')', 0x00},
     [](const CTag& t) {
       const auto& name = static_cast<const CDefineFontNameTag&>(t);
       EXPECT_EQ(name.fontId, 3);
       // Both strings end with a zero byte, unlike the font info name, which has a length in
       // front.
       EXPECT_EQ(name.name.GetText(), "Arial");
       EXPECT_EQ(name.legalNotice.GetText(), "(c)");
     }},
};

TEST(FontCompanions, BytesToFieldsAndBack) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    auto obj = CreateObject(255, nullptr, c.classId);
    auto* tag = static_cast<CTag*>(obj.get());
    CSWFStream s = test::BodyStream(c.body);
    // The sink has to be attached before the read, or the reports would not reach it.
    s.SetSink(&sink);
    ASSERT_TRUE(tag->Read(s));
    // This matters most for the tables without a count, which must take everything up to the end.
    EXPECT_EQ(s.Remaining(), 0);
    if (c.reportedCode == 0) {
      EXPECT_TRUE(sink.reports.empty());
    } else {
      // Only the presence of the expected code is checked, so further reports do not fail the
      // case.
      EXPECT_TRUE((sink.Count(c.reportedCode) > 0));
    }
    c.check(*tag);
    // An empty list of written bytes stands for output equal to the input.
    const Bytes& expected = c.written.empty() ? c.body : c.written;
    EXPECT_EQ(test::WriteOf(*tag), expected);
    EXPECT_EQ(test::WriteOf(*tag->Clone(nullptr, 255)), expected);
  }
}

TEST(FontCompanions, BodiesCutShortFailWithMessages) {
  struct Case {
    const char* name;
    int classId;
    Bytes body;
    // Here 0 means that no particular message is required, not that the read must be silent.
    int code;
  };
  // The zone cases differ in where the data ends. The first announces three entries of four bytes
  // but has four bytes in all; the second has its single entry complete and lacks only the mask
  // byte.
  const Case cases[] = {
      {"font info name beyond the data", kClassDefineFontInfoTag, {0x01, 0x00, 0x09, 'A'}, 0},
      {"zone record promising more data than there is",
       kClassDefineFontAlignZonesTag,
       {0x01, 0x00, 0x40, 0x03, 0x00, 0x3C, 0x00, 0x38},
       kMsgReadDataMoreThanFile},
      {"zone record without its mask byte",
       kClassDefineFontAlignZonesTag,
       {0x01, 0x00, 0x40, 0x01, 0x00, 0x3C, 0x00, 0x38},
       kMsgCantRead},
      {"CSM settings without sharpness",
       kClassCSMTextSettings,
       {0x05, 0x00, 0x50, 0x00, 0x00, 0x80, 0x3F},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    auto obj = CreateObject(255, nullptr, c.classId);
    CSWFStream s = test::BodyStream(c.body);
    s.SetSink(&sink);
    EXPECT_FALSE(obj->Read(s));
    if (c.code != 0) {
      EXPECT_TRUE((sink.Count(c.code) > 0));
    }
    // Starts false so that the writer has to report success, even for a tag whose read stopped
    // halfway.
    bool written = false;
    test::WriteOf(*obj, nullptr, &written);
    EXPECT_TRUE(written);
  }
}

}  // namespace
}  // namespace kv
