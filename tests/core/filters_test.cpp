// Filter lists: every kind both ways, the filters-found notice on every read and
// write, and ids or counts that the data cannot back.
#include "core/filters.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/numbers.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

// Reads one-filter lists from hex text, checks the fields of each filter kind, and expects the
// list and its clone to write the same bytes again. The sink is shared by the read and the writes
// of a case, so its count of filter notices grows with each step. The remaining tests cover
// choosing a kind by ID, IDs and counts that make a read fail, and filters whose arrays do not fit
// their other fields, which must refuse to write.
struct FilterCase {
  const char* name;
  const char* bytes;  // one filter: ID, then its body
  int classId;
  std::function<void(const CFilterItem&)> check;
};

const FilterCase kFilters[] = {
    {"drop shadow", "00 11 22 33 44 00 00 04 00 00 80 04 00 10 c9 00 00 00 00 05 00 00 01 a3",
     kClassDropShadowFilter,
     [](const CFilterItem& f) {
       // FilterAs doubles as a check of the kind, with null meaning that the item holds another
       // filter.
       auto* d = f.FilterAs<CDropShadowFilter>();
       ASSERT_NE(d, nullptr);
       EXPECT_EQ(d->color.alpha, 0x44);
       // The bytes 00 80 04 00 are 0x00048000 in 16.16 fixed point, and 0x48000 / 65536 is 4.5.
       EXPECT_EQ(d->blurY, 4.5);
       EXPECT_EQ(d->angle, 51472 / 65536.0);
       EXPECT_EQ(d->strength, 1.0f);
       EXPECT_TRUE(d->innerShadow && !d->knockout && d->compositeSource);
       // The last byte A3 is 101 00011 in bits: three flags, then five bits for the passes.
       EXPECT_EQ(d->passes, 3);
     }},
    {"blur", "01 00 00 02 00 00 00 03 00 08", kClassBlurFilter,
     [](const CFilterItem& f) {
       auto* b = f.FilterAs<CBlurFilter>();
       ASSERT_NE(b, nullptr);
       EXPECT_EQ(b->blurX, 2.0);
       // A blur keeps its passes in the upper five bits, so 08 means 1.
       EXPECT_EQ(b->passes, 1);
     }},
    {"glow", "02 ff ff 00 80 00 00 06 00 00 00 06 00 80 02 62", kClassGlowFilter,
     [](const CFilterItem& f) {
       auto* g = f.FilterAs<CGlowFilter>();
       ASSERT_NE(g, nullptr);
       // Strength is 8.8 fixed point: 80 02 is 0x0280, and 640 / 256 is 2.5.
       EXPECT_EQ(g->strength, 2.5f);
       EXPECT_TRUE(!g->innerGlow && g->knockout && g->compositeSource);
       EXPECT_EQ(g->passes, 2);
     }},
    {"bevel", "03 00 00 00 ff ff ff ff ff 00 00 05 00 00 00 05 00 10 c9 00 00 00 00 05 00 00 01 b1",
     kClassBevelFilter,
     [](const CFilterItem& f) {
       auto* b = f.FilterAs<CBevelFilter>();
       ASSERT_NE(b, nullptr);
       // The first colour in the bytes has red 00 and the second FF, so this proves that the
       // highlight is the second one.
       EXPECT_EQ(b->highlightColor.red, 0xff);
       EXPECT_TRUE(b->innerShadow && !b->knockout && b->compositeSource && b->onTop);
       // The on-top flag takes one more bit here, which leaves four for the passes: B1 is 1011
       // 0001.
       EXPECT_EQ(b->passes, 1);
     }},
    {"gradient glow",
     "04 02 ff 00 00 ff 00 00 ff 80 00 ff 00 00 04 00 00 00 04 00 00 00 00 00 01 00 e8 03 00 01 91",
     kClassGradientGlowFilter,
     [](const CFilterItem& f) {
       auto* g = f.FilterAs<CGradientGlowFilter>();
       ASSERT_NE(g, nullptr);
       ASSERT_EQ(g->colors.Count(), 2);
       EXPECT_EQ(g->colors.GetAs<CColorItem>(1)->alpha, 0x80);
       // All colours come before all ratios, and the single count byte 02 covers both arrays.
       EXPECT_EQ(g->ratios.GetAs<CUInt8>(1)->GetValue(), 0xff);
       // A FIXED value whose last fraction bit a float would lose.
       EXPECT_EQ(g->distance, 1000.0 + 1 / 65536.0);
     }},
    {"convolution", "05 03 01 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00 02",
     kClassConvolutionFilter,
     [](const CFilterItem& f) {
       auto* c = f.FilterAs<CConvolutionFilter>();
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(c->matrixX, 3);
       // The number of values is not stored; it is the product of the matrix sides, 3 * 1.
       ASSERT_EQ(c->values.Count(), 3);
       EXPECT_EQ(c->values.GetAs<CFloat>(1)->GetValue(), 1.0f);
       EXPECT_TRUE(c->clamp && !c->preserveAlpha);
     }},
    {"colour matrix",
     "06 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
     "   00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00"
     "   00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00"
     "   00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00",
     kClassColorMatrixFilter,
     [](const CFilterItem& f) {
       auto* c = f.FilterAs<CColorMatrixFilter>();
       ASSERT_NE(c, nullptr);
       ASSERT_EQ(c->values.Count(), 20);
       // The 20 values form four rows of five, with 1.0 at 0, 6, 12 and 18.
       EXPECT_EQ(c->values.GetAs<CFloat>(18)->GetValue(), 1.0f);
     }},
    {"gradient bevel", "07 01 ff ff ff ff 80 00 00 04 00 00 00 04 00 00 00 00 00 00 00 00 00 00 01 00",
     kClassGradientBevelFilter,
     [](const CFilterItem& f) {
       auto* g = f.FilterAs<CGradientBevelFilter>();
       ASSERT_NE(g, nullptr);
       EXPECT_EQ(g->ratios.GetAs<CUInt8>(0)->GetValue(), 0x80);
     }},
};

TEST(Filters, EveryKindBothWaysWithItsNotices) {
  for (const FilterCase& c : kFilters) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    // The leading 01 is the filter count of the list.
    const auto bytes = test::Concat({Hex("01"), Hex(c.bytes)});
    CFilterListItem list;
    ASSERT_TRUE(test::ReadFrom(list, bytes, &sink));
    ASSERT_EQ(list.Count(), 1);
    auto* item = list.GetAs<CFilterItem>(0);
    ASSERT_NE(item->GetFilter(), nullptr);
    EXPECT_EQ(item->GetFilter()->GetClassId(), c.classId);
    EXPECT_EQ(item->GetFilter()->GetLevel(), kFilterLevel);
    c.check(*item);
    EXPECT_EQ(sink.filterNotices, 1);
    EXPECT_EQ(HexOf(test::WriteOf(list, &sink)), HexOf(bytes));
    // The same sink has now seen one read and one write.
    EXPECT_EQ(sink.filterNotices, 2);
    EXPECT_TRUE(sink.GetFiltersFound());
    // The clone must write the same bytes, which shows that the filter inside the item is copied
    // too.
    EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(list), &sink)), HexOf(bytes));
    EXPECT_TRUE(sink.reports.empty());
  }
}

TEST(Filters, SettingAnIdMakesTheFilterOfThatKind) {
  CFilterItem item;
  // An item without a filter answers -1, since 0 is a valid ID.
  EXPECT_EQ(item.GetFilterId(), -1);
  for (uint8_t id = 0; id <= 7; ++id) {
    ASSERT_TRUE(item.SetFilterId(id));
    EXPECT_EQ(item.GetFilterId(), id);
    EXPECT_EQ(item.GetFilter()->GetClassId(), FilterClassForId(id));
  }
  // IDs end at 7, and a refused one is told by the return value.
  EXPECT_FALSE(item.SetFilterId(8));
  // New colours are opaque white.
  item.SetFilterId(0);
  EXPECT_EQ(item.FilterAs<CDropShadowFilter>()->color.red, 255);
  EXPECT_EQ(item.FilterAs<CDropShadowFilter>()->color.alpha, 255);
  EXPECT_TRUE(item.FilterAs<CDropShadowFilter>()->color.hasAlpha);
}

TEST(Filters, UnknownIdIsReportedAndFailsTheList) {
  test::RecordingSink sink;
  CFilterListItem list;
  EXPECT_FALSE(test::ReadFrom(list, Hex("01 08 00 00"), &sink));
  const auto* r = sink.Find(kMsgInvalidParameter);
  ASSERT_NE(r, nullptr);
  // The report carries the offending ID as its data.
  EXPECT_EQ(r->data, 8);
  EXPECT_EQ(r->severity, kSeverityInternalError);
  // The failure is also reported as a read error, once.
  EXPECT_EQ(sink.Count(kMsgCantRead), 1);
}

TEST(Filters, CountsLargerThanTheDataFail) {
  // In order: 255 filters announced with one there, 255 gradient colours with one there, a 255 by
  // 255 matrix, a colour matrix with one of its 20 values, and a drop shadow cut inside its
  // colour.
  for (const char* bytes : {"ff 01 00 00 02 00 00 00 03 00 08", "01 04 ff ff 00 00 ff",
                            "01 05 ff ff 00 00 80 3f", "01 06 00 00 80 3f", "01 00 11 22"}) {
    SCOPED_TRACE(bytes);
    test::RecordingSink sink;
    CFilterListItem list;
    EXPECT_FALSE(test::ReadFrom(list, Hex(bytes), &sink));
    EXPECT_FALSE(sink.reports.empty());
  }
}

TEST(Filters, InconsistentListsRefuseToWrite) {
  test::RecordingSink sink;
  CGradientGlowFilter g;
  // One colour and no ratio: the two arrays share one count, so they must have the same length.
  g.colors.Append(std::make_unique<CColorItem>(nullptr, kFilterLevel));
  bool ok = true;
  test::WriteOf(g, &sink, &ok);
  EXPECT_FALSE(ok);
  CConvolutionFilter c;
  // A 2 by 2 matrix needs four values, and none is added.
  c.matrixX = 2;
  c.matrixY = 2;
  test::WriteOf(c, &sink, &ok);
  EXPECT_FALSE(ok);
  // A new colour matrix has no values, while its form requires 20.
  CColorMatrixFilter m;
  test::WriteOf(m, &sink, &ok);
  EXPECT_FALSE(ok);
  // One report for each of the three refused filters.
  EXPECT_EQ(sink.Count(kMsgInvalidParameter), 3);
}

TEST(Filters, BlendModeNames) {
  EXPECT_EQ(BlendModeName(kBlendNormal), "normal");
  EXPECT_EQ(BlendModeName(kBlendHardLight), "hardlight");
  EXPECT_EQ(BlendModeName(15), "");
}

}  // namespace
}  // namespace kv
