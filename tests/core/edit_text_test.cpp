// DefineEditText: fields in both directions, flags derived from the fields,
// signed indent and leading, and bodies cut short.
#include "core/edit_text.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/codec_cases.h"

namespace kv {
namespace {

using test::Bytes;

// Checks the edit text tag by comparing body bytes with fields in both directions. One table pairs
// bodies with checks on the fields read from them. Each body must then come back byte for byte
// from the tag and from its clone, so a new entry has to be in the form the writer gives. Separate
// tests cover input whose flags the writer changes, a tag filled in memory, and bodies that end
// too early.
struct EditCase {
  const char* name;
  Bytes body;
  std::function<void(const CDefineEditTextTag&)> check;
};

const EditCase kEditCases[] = {
    {"no optional field",
     {0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
     [](const CDefineEditTextTag& e) {
       EXPECT_EQ(e.characterId, 2);
       EXPECT_FALSE(e.hasFont);
       // Colour and initial text sit behind pointers that are null when the body lacks the field,
       // so test the pointer before using it.
       EXPECT_EQ(e.GetTextColor(), nullptr);
       EXPECT_EQ(e.GetInitialText(), nullptr);
       EXPECT_TRUE(e.variableName.IsEmpty());
     }},
    {"every field, negative indent and leading",
     {0x03, 0x00, 0x00,
      0xFF,  // has-text, word-wrap, multiline, password, read-only, colour, max length, font
      0x6F,  // auto-size, layout, border, was-static, HTML, outlines
      0x05, 0x00, 0x40, 0x01,  // font 5, height 320
      0x11, 0x22, 0x33, 0x44,  // RGBA
      0x10, 0x00,              // max length 16
      0x02, 0x28, 0x00, 0x50, 0x00,
      0xEC, 0xFF, 0x9C, 0xFF,  // align 2, margins 40 and 80, indent -20, leading -100
      'v',  0x00, 'H',  'i',  0x00},
     [](const CDefineEditTextTag& e) {
       EXPECT_TRUE(e.wordWrap && e.multiline && e.password && e.readOnly && e.hasFont);
       EXPECT_TRUE(e.autoSize && e.hasLayout && e.border && e.wasStatic && e.html && e.useOutlines);
       EXPECT_FALSE(e.noSelect);
       EXPECT_EQ(e.GetFontClass(), nullptr);
       EXPECT_EQ(e.fontId, 5);
       EXPECT_EQ(e.fontHeight, 320);
       ASSERT_NE(e.GetTextColor(), nullptr);
       EXPECT_TRUE(e.GetTextColor()->hasAlpha);
       EXPECT_EQ(e.GetTextColor()->alpha, 0x44);
       EXPECT_EQ(e.maxLength, 16);
       EXPECT_EQ(e.align, 2);
       EXPECT_EQ(e.leftMargin, 40);
       EXPECT_EQ(e.rightMargin, 80);
       // The bytes EC FF make 0xFFEC, which is 65516 unsigned but -20 as a signed 16-bit value.
       EXPECT_EQ(e.indent, -20);
       EXPECT_EQ(e.leading, -100);
       EXPECT_EQ(e.variableName.GetText(), "v");
       ASSERT_NE(e.GetInitialText(), nullptr);
       EXPECT_EQ(e.GetInitialText()->GetText(), "Hi");
     }},
    {"font class instead of a font ID",
     {0x04, 0x00, 0x00, 0x00, 0x80, 'F', 'o', 'n', 't', 0x00, 0xF0, 0x00, 0x00},
     [](const CDefineEditTextTag& e) {
       EXPECT_FALSE(e.hasFont);
       ASSERT_NE(e.GetFontClass(), nullptr);
       EXPECT_EQ(e.GetFontClass()->GetText(), "Font");
       // The height F0 00 (240) is present although hasFont is false, because a font class alone
       // also brings a height.
       EXPECT_EQ(e.fontHeight, 240);
     }},
    {"font ID and font class, one height",
     {0x04, 0x00, 0x00, 0x01, 0x80, 0x09, 0x00, 'F', 0x00, 0xF0, 0x00, 0x00},
     [](const CDefineEditTextTag& e) {
       EXPECT_EQ(e.fontId, 9);
       ASSERT_NE(e.GetFontClass(), nullptr);
       EXPECT_EQ(e.fontHeight, 240);
     }},
};

TEST(EditText, BytesToFieldsAndBack) {
  for (const auto& c : kEditCases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    bool ok = false;
    // Starts at -1 so that only a value set by the helper can pass the check for 0.
    int32_t rest = -1;
    auto edit = test::ReadBody<CDefineEditTextTag>(c.body, &sink, &ok, &rest);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rest, 0);
    EXPECT_TRUE(sink.reports.empty());
    // An ASSERT that fails inside a check leaves only that lambda, so the write comparisons below
    // still run.
    c.check(*edit);
    EXPECT_EQ(test::WriteOf(*edit), c.body);
    // Writing the clone shows any field the copy lost as a difference in bytes.
    EXPECT_EQ(test::WriteOf(*edit->Clone(nullptr, 255)), c.body);
  }
}

TEST(EditText, FlagsFollowTheFieldsWhenWriting) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  };
  // In the first case flag byte 0x01 becomes 0x00, and the two-byte font ID and two-byte height go
  // with it, so 10 bytes shrink to 6.
  const Case cases[] = {
      {"has-font with font ID 0 and no class drops font and height",
       {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00},
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"max length 0 drops has-max-length and the field",
       {0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00},
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"an empty initial text is not written again",
       {0x01, 0x00, 0x00, 0x80, 0x00, 'a', 0x00, 0x00},
       {0x01, 0x00, 0x00, 0x00, 0x00, 'a', 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    auto edit = test::ReadBody<CDefineEditTextTag>(c.in, nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(test::WriteOf(*edit), c.out);
  }
}

TEST(EditText, FieldsSetInMemoryAreWritten) {
  CDefineEditTextTag edit;
  edit.characterId = 8;
  edit.hasFont = true;
  edit.fontId = 3;
  edit.fontHeight = 200;
  edit.SetHasTextColor(true);
  // This has to precede GetInitialText(), which returns null while the tag has no text.
  edit.SetHasText(true);
  edit.GetInitialText()->SetText("x");
  edit.hasLayout = true;
  edit.leading = -2;
  const Bytes body = test::WriteOf(edit);
  auto back = test::ReadBody<CDefineEditTextTag>(body, nullptr);
  EXPECT_EQ(back->fontId, 3);
  EXPECT_EQ(back->fontHeight, 200);
  ASSERT_NE(back->GetTextColor(), nullptr);
  // No colour component was set above, so this shows that a newly added colour starts opaque.
  EXPECT_EQ(back->GetTextColor()->alpha, 255);
  EXPECT_EQ(back->GetInitialText()->GetText(), "x");
  EXPECT_EQ(back->leading, -2);
  EXPECT_EQ(test::WriteOf(*back), body);
}

TEST(EditText, BodiesCutShortFail) {
  const Bytes full = {0x03, 0x00, 0x00, 0xFF, 0x6F, 0x05, 0x00, 0x40, 0x01, 0x11,
                      0x22, 0x33, 0x44, 0x10, 0x00, 0x02, 0x28, 0x00, 0x50, 0x00,
                      0xEC, 0xFF, 0x9C, 0xFF, 'v',  0x00, 'H',  'i',  0x00};
  // Every cut before the strings leaves a field unread (strings cut at their start read as empty).
  const size_t fixedPart = 24;
  // The last cut, n = 23, keeps the low byte 9C of the leading and loses its high byte.
  for (size_t n = 0; n < fixedPart; ++n) {
    SCOPED_TRACE(n);
    // Starts true so that the failure has to be reported by the read itself.
    bool ok = true;
    auto edit = test::ReadBody<CDefineEditTextTag>(Bytes(full.begin(), full.begin() + n), nullptr, &ok);
    EXPECT_FALSE(ok);
    // A tag left half filled by a failed read must still be writable.
    bool written = false;
    test::WriteOf(*edit, nullptr, &written);
    EXPECT_TRUE(written);
  }
}

}  // namespace
}  // namespace kv
