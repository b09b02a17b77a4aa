// Display scales: the largest stretch at which the movie shows a character,
// through nested sprites and buttons, following depths across frames; masks
// marked through their holders; fonts at their tallest text on stage; and every
// scale along the axes at which a character, or a font's em square, is shown.
#include "analysis/display_scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/buttons.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/tag_catalogue.h"
#include "core/texts.h"

namespace kv {
namespace {

CPlaceObject2Tag& Place(CTagsItem& tags, uint16_t id, uint16_t depth, float sx, float sy) {
  auto* p = As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  p->hasCharacter = id != 0;
  p->move = id == 0;
  p->characterId = id;
  p->depth = depth;
  CMatrixItem& m = p->CreateMatrix();
  m.scaleX = sx;
  m.scaleY = sy;
  return *p;
}

CTagsItem& AddSprite(CTagsItem& tags, uint16_t id) {
  auto* sprite = As<CDefineSpriteTag>(tags.TagAt(tags.AppendNew(kTagDefineSprite)));
  sprite->spriteId = id;
  return sprite->Tags();
}

TEST(DisplayScales, MultiplyThroughSpritesAndFollowDepths) {
  CSWF movie;
  CTagsItem& root = movie.Tags();
  // Sprite 10 holds shape 1 at 3 and, as a mask, shape 2; shape 3 is moved
  // to a larger scale in a later frame by a PlaceObject2 without a character.
  CTagsItem& sprite = AddSprite(root, 10);
  Place(sprite, 1, 1, 3, 1);
  Place(sprite, 2, 2, 1, 1).hasClipDepth = true;
  Place(root, 10, 1, 2, 2);
  Place(root, 3, 2, 1, 1);
  root.AppendNew(kTagShowFrame);
  Place(root, 0, 2, 0.5f, 4);
  // A mirrored placement stretches as much as an upright one.
  Place(root, 4, 3, -5, 1);

  const DisplayScales s = ComputeDisplayScales(root);
  EXPECT_DOUBLE_EQ(s.Of(10), 2.0);
  EXPECT_DOUBLE_EQ(s.Of(1), 6.0);
  EXPECT_DOUBLE_EQ(s.Of(2), 2.0);
  EXPECT_DOUBLE_EQ(s.Of(3), 4.0);
  EXPECT_DOUBLE_EQ(s.Of(4), 5.0);
  EXPECT_TRUE(s.IsMask(2));
  EXPECT_FALSE(s.IsMask(1));
  // Nothing places 99: scripts may show it at any size, so it counts at its own.
  EXPECT_FALSE(s.IsPlaced(99));
  EXPECT_DOUBLE_EQ(s.Of(99), 1.0);
}

TEST(DisplayScales, HostileNestingStaysFinite) {
  CSWF movie;
  CTagsItem& root = movie.Tags();
  // Two sprites that place each other at scale 100.
  Place(AddSprite(root, 1), 2, 1, 100, 100);
  Place(AddSprite(root, 2), 1, 1, 100, 100);
  Place(root, 1, 1, 1, 1);
  const DisplayScales s = ComputeDisplayScales(root);
  EXPECT_TRUE(std::isfinite(s.Of(1)));
  EXPECT_TRUE(std::isfinite(s.Of(2)));
  EXPECT_GE(s.Of(2), 100.0);
}

TEST(DisplayScales, FontsAtTheirTallestTextOnStage) {
  CSWF movie;
  CTagsItem& root = movie.Tags();
  auto* text = As<CDefineTextTag>(root.TagAt(root.AppendNew(kTagDefineText)));
  text->characterId = 5;
  text->matrix.scaleX = text->matrix.scaleY = 2;
  auto style = std::make_unique<CTextRecordType1Item>(text->GetOwner(), text->GetLevel());
  style->hasFont = true;
  style->fontId = 7;
  style->textHeight = 240;
  text->records.Append(std::move(style));
  Place(root, 5, 1, 1.5f, 1.5f);
  const DisplayScales s = ComputeDisplayScales(root);
  EXPECT_DOUBLE_EQ(s.FontHeight(7), 240 * 2 * 1.5);
  EXPECT_EQ(s.FontHeight(8), 0.0);
  // The em square along each axis: the height through the text's matrix and placement.
  ASSERT_EQ(s.EmScales(7).size(), 1u);
  EXPECT_DOUBLE_EQ(s.EmScales(7)[0].x, 240 * 2 * 1.5);
  EXPECT_TRUE(s.EmScales(8).empty());
}

// Every scale along the axes through every chain of placements, each once; a
// chain that rotates or skews gives none (an edge along an axis leaves it on stage).
TEST(DisplayScales, AxisScalesOfEveryChainThatKeepsTheAxes) {
  CSWF movie;
  CTagsItem& root = movie.Tags();
  CTagsItem& sprite = AddSprite(root, 10);
  Place(sprite, 1, 1, 3, 1);
  Place(root, 10, 1, 2, 2);
  Place(root, 10, 2, 0.5f, -0.5f);  // mirrored: the same scale along the axes
  Place(root, 1, 3, 2, 2);          // directly too, once more at (2, 2)
  Place(root, 2, 4, 1, 1).Matrix()->rotateSkew0 = 0.5f;
  const DisplayScales s = ComputeDisplayScales(root);
  const std::vector<AxisScale>& one = s.AxisScales(1);
  ASSERT_EQ(one.size(), 3u);
  auto has = [&](double x, double y) {
    return std::any_of(one.begin(), one.end(), [&](const AxisScale& a) { return a.x == x && a.y == y; });
  };
  EXPECT_TRUE(has(6, 2));
  EXPECT_TRUE(has(1.5, 0.5));
  EXPECT_TRUE(has(2, 2));
  EXPECT_TRUE(s.AxisScales(2).empty());
  EXPECT_TRUE(s.IsPlaced(2));
  EXPECT_TRUE(s.AxisScales(99).empty());
}

}  // namespace
}  // namespace kv
