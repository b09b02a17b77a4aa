// Line styles: the plain form at RGB and RGBA levels, and the level-4 form with
// caps, joins, miter limit, scaling flags, reserved bits and fill.
#include "core/line_styles.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/class_factory.h"
#include "support/bits.h"

namespace kv {
namespace {

using test::RecordingSink;
using test::StreamOf;
using test::Written;

// A case is checked both ways: build gives the style whose written form is bytes, and reading
// bytes must give an equal style with reservedReports reports about reserved bits.
struct LineCase {
  const char* name;
  uint8_t level;
  std::function<std::unique_ptr<CLineStyleItem>()> build;
  std::vector<uint8_t> bytes;
  int reservedReports;
};

std::unique_ptr<CLineStyleItem> Plain(uint8_t level) {
  auto l = std::make_unique<CLineStyleItem>(nullptr, level);
  l->width = 20;
  // Red keeps its default 0xFF, which gives the FF 00 00 of the expected bytes. Alpha is written
  // from level 3 on.
  l->color.green = l->color.blue = 0;
  l->color.alpha = 0x80;
  return l;
}

std::unique_ptr<CLineStyle2Item> Level4() {
  auto l = std::make_unique<CLineStyle2Item>(nullptr, 4);
  l->width = 20;
  l->color.green = l->color.blue = 0;
  l->color.alpha = 0x80;
  return l;
}

TEST(LineStyles, EveryFormBothDirectionsAndClone) {
  const LineCase cases[] = {
      {"width and RGB", 1, [] { return Plain(1); }, {0x14, 0x00, 0xFF, 0x00, 0x00}, 0},
      {"width and RGBA", 3, [] { return Plain(3); }, {0x14, 0x00, 0xFF, 0x00, 0x00, 0x80}, 0},
      {"level 4, round caps and joins",
       4,
       [] { return Level4(); },
       {0x14, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x80},
       0},
      {"level 4, miter join with its limit, caps and flags",
       4,
       [] {
         auto l = Level4();
         // The flag bytes pack as 0xA5 for square cap 2, miter join 2, no fill, noHScale and
         // pixelHinting, and 0x05 for noClose and end cap 1.
         l->startCap = kCapSquare;
         l->joinStyle = kJoinMiter;
         // The limit is 8.8 fixed point, so 3.0 is 0x0300; the cases with round joins have no such
         // field.
         l->miterLimit = 3.0f;
         l->noHScale = true;
         l->pixelHinting = true;
         l->noClose = true;
         l->endCap = kCapNone;
         return std::unique_ptr<CLineStyleItem>(std::move(l));
       },
       {0x14, 0x00, 0xA5, 0x05, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x80},
       0},
      {"level 4 with a fill instead of the colour",
       4,
       [] {
         auto l = Level4();
         // The fill flag 0x08 makes the fill record take the place of the four colour bytes.
         l->SetHasFill(true);
         l->Fill()->SetType(kFillTiledBitmap);
         l->Fill()->BitmapFill()->bitmapId = 3;
         return std::unique_ptr<CLineStyleItem>(std::move(l));
       },
       {0x14, 0x00, 0x08, 0x00, 0x40, 0x03, 0x00, 0x00},
       0},
      {"level 4 with reserved bits set, kept",
       4,
       [] {
         auto l = Level4();
         // The reserved value fills the top five bits of the second flag byte: 0x1F << 3 = 0xF8.
         l->reserved = 0x1F;
         l->noVScale = true;
         return std::unique_ptr<CLineStyleItem>(std::move(l));
       },
       {0x14, 0x00, 0x02, 0xF8, 0xFF, 0x00, 0x00, 0x80},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = c.build();
    auto bytes = Written(*built);
    EXPECT_EQ(bytes, c.bytes);

    RecordingSink sink;
    auto read = CreateObject(c.level, nullptr, built->GetClassId());
    CSWFStream s = StreamOf(c.bytes, &sink);
    ASSERT_TRUE(read->Read(s));
    EXPECT_EQ(s.Tell(), s.GetSize());
    EXPECT_EQ(sink.CountOf(kMsgInvalidReserved), c.reservedReports);
    auto* back = static_cast<CLineStyleItem*>(read.get());
    if (c.level < 3) back->color.alpha = 0x80;  // not in the file
    // The level-4 class is compared as itself, so that caps, join, flags and fill count too.
    if (const auto* l2 = As<CLineStyle2Item>(back)) {
      EXPECT_TRUE(*l2 == *static_cast<const CLineStyle2Item*>(built.get()));
      auto copy = CloneAs(*l2);
      EXPECT_TRUE(*copy == *l2);
    } else {
      EXPECT_TRUE(*back == *built);
    }
  }
}

TEST(LineStyles, SwitchingTheFillReplacesTheColour) {
  CLineStyle2Item l(nullptr, 4);
  l.color.red = 0;
  l.SetHasFill(true);
  ASSERT_NE(l.Fill(), nullptr);
  EXPECT_EQ(l.Fill()->GetType(), kFillSolid);
  EXPECT_EQ(l.Fill()->Solid()->red, 0xFF);
  // Switching the fill off starts from a default colour again: the red of 0 set at the start does
  // not come back.
  l.SetHasFill(false);
  EXPECT_EQ(l.Fill(), nullptr);
  EXPECT_EQ(l.color.red, 0xFF);
}

TEST(LineStyles, ArrayHoldsTheClassOfItsLevel) {
  for (const uint8_t level : {1, 2, 3, 4}) {
    CLineStyleArrayItem a(nullptr, level);
    const int cls = level == 4 ? kClassLineStyle2Item : kClassLineStyleItem;
    EXPECT_EQ(a.AddStyle(1).GetClassId(), cls);
    const auto bytes = Written(a);
    // The bytes do not name the element class, so the reading array must have the level that wrote
    // them.
    CLineStyleArrayItem back(nullptr, level);
    CSWFStream s = StreamOf(bytes);
    ASSERT_TRUE(back.Read(s));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Get(0)->GetClassId(), cls);
    EXPECT_TRUE(back == a);
  }
}

}  // namespace
}  // namespace kv
