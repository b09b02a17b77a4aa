// Style clean-up: unselected styles go without reordering the rest, neighbour
// duplicates of line styles merge, and scopes follow the records with new styles.
#include "optimize/geometry/merge_styles.h"

#include <gtest/gtest.h>

#include "core/shapes.h"

namespace kv {
namespace {

// Sets only the width and red of the new style, so two calls with the same pair give equal styles,
// which the merging cases rely on.
CLineStyleItem& Line(CLineStyleArrayItem& a, uint16_t width, uint8_t red) {
  CLineStyleItem& s = a.AddStyle(width);
  s.color.red = red;
  return s;
}

// Solid() is used unchecked, so this relies on a newly added style being a solid fill.
CFillStyleItem& Fill(CFillStyleArrayItem& a, uint8_t red) {
  CFillStyleItem& s = a.AddStyle();
  s.Solid()->red = red;
  return s;
}

TEST(StyleCleanup, UnselectedLineStylesGoAndSelectionsFollow) {
  CShapeWithStyleItem shape(nullptr, 3);
  Line(shape.lineStyles, 20, 1);
  Line(shape.lineStyles, 40, 2);
  Line(shape.lineStyles, 60, 3);
  shape.records.AddStyleChange().SelectLineStyle(2);
  shape.records.AddStraightEdge(10, 0);
  // Selections count from 1, so 2 means the style of width 40 at index 1. The styles of width 20
  // and 60 go, which gives the result 2, and the survivor moves to index 0, selected as 1.
  EXPECT_EQ(CleanShapeStyles(shape), 2);
  ASSERT_EQ(shape.lineStyles.Count(), 1);
  EXPECT_EQ(shape.lineStyles.Style(0)->width, 40);
  EXPECT_EQ(shape.records.GetAs<CStyleChangeRecordItem>(0)->lineStyle, 1u);
}

TEST(StyleCleanup, NeighbourDuplicatesMergeOthersKeepTheirOrder) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reds;  // line styles of width 20 by colour
    std::vector<uint32_t> selections;
    std::vector<uint8_t> redsAfter;
    std::vector<uint32_t> selectionsAfter;
  };
  // In the third case style 2 goes first, which makes the two fives neighbours; they merge, and
  // selections 1 and 3 both become 1. In the last case nothing merges: dropping style 1 just
  // lowers selections 2 and 3 by one.
  const Case cases[] = {
      {"two equal styles", {5, 5}, {1, 2}, {5}, {1, 1}},
      {"equal styles apart: a stroke between may cover one", {5, 6, 5}, {1, 2, 3}, {5, 6, 5}, {1, 2, 3}},
      {"the unselected style between goes first", {5, 6, 5}, {1, 3}, {5}, {1, 1}},
      {"order kept when the first goes", {4, 6, 7}, {2, 3}, {6, 7}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CShapeWithStyleItem shape(nullptr, 3);
    for (uint8_t red : c.reds) Line(shape.lineStyles, 20, red);
    for (uint32_t s : c.selections) {
      shape.records.AddStyleChange().SelectLineStyle(s);
      // Gives each selection an edge of its own to draw before the next one replaces it.
      shape.records.AddStraightEdge(10, 0);
    }
    CleanShapeStyles(shape);
    // Stops the test on a wrong count, since the loop below indexes the array up to the expected
    // size.
    ASSERT_EQ(shape.lineStyles.Count(), static_cast<int>(c.redsAfter.size()));
    for (size_t i = 0; i < c.redsAfter.size(); ++i)
      EXPECT_EQ(shape.lineStyles.Style(static_cast<int>(i))->color.red, c.redsAfter[i]);
    std::vector<uint32_t> selections;
    for (const CSWFObject* e : shape.records.Elements())
      if (const auto* sc = As<CStyleChangeRecordItem>(e)) selections.push_back(sc->lineStyle);
    EXPECT_EQ(selections, c.selectionsAfter);
  }
}

TEST(StyleCleanup, FillsAndScopesOfNewStyles) {
  CShapeWithStyleItem shape(nullptr, 3);
  Fill(shape.fillStyles, 1);
  Fill(shape.fillStyles, 2);
  Fill(shape.fillStyles, 3);
  Line(shape.lineStyles, 20, 9);
  // This reference and the one to the layer record are read again after the clean-up, so the
  // records must be edited in place, not replaced.
  auto& first = shape.records.AddStyleChange();
  first.SelectFillStyle0(3);
  first.SelectFillStyle1(9);  // beyond the array: draws nothing, left alone
  shape.records.AddStraightEdge(10, 0);
  // The record bringing new styles selects from them, as players read it.
  auto& layer = shape.records.AddStyleChange();
  layer.SetNewStyles(true);
  Line(*layer.NewLineStyles(), 20, 7);
  Line(*layer.NewLineStyles(), 40, 8);
  Fill(*layer.NewFillStyles(), 4);
  layer.SelectLineStyle(2);
  layer.SelectFillStyle1(1);
  shape.records.AddStraightEdge(0, 10);

  CleanShapeStyles(shape);
  ASSERT_EQ(shape.fillStyles.Count(), 1);
  EXPECT_EQ(shape.fillStyles.Style(0)->Solid()->red, 3);
  EXPECT_EQ(first.fillStyle0, 1u);
  EXPECT_EQ(first.fillStyle1, 9u);
  // The shape's own line style is not selected before the new styles take over, so its array ends
  // up empty.
  EXPECT_EQ(shape.lineStyles.Count(), 0);
  ASSERT_EQ(layer.NewLineStyles()->Count(), 1);
  EXPECT_EQ(layer.NewLineStyles()->Style(0)->color.red, 8);
  EXPECT_EQ(layer.lineStyle, 1u);
  EXPECT_EQ(layer.NewFillStyles()->Count(), 1);
  EXPECT_EQ(layer.fillStyle1, 1u);
}

}  // namespace
}  // namespace kv
