// Morph rescaling: both states, their styles and bounds scaled by the factors
// of the placements, which take the inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/tag_catalogue.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/run/optimize_steps.h"

namespace kv {
namespace {

// A DefineMorphShape2 growing a 40 x 40 square into a 80 x 20 one, with a
// gradient fill and a stroke.
CDefineMorphShape2Tag& AddMorph(CSWF& movie, uint16_t id) {
  CTagsItem& tags = movie.Tags();
  auto& morph = *As<CDefineMorphShape2Tag>(tags.TagAt(tags.AppendNew(kTagDefineMorphShape2)));
  morph.characterId = id;
  morph.startBounds.xMax = 41;
  morph.startBounds.yMax = 41;
  morph.endBounds.xMax = 81;
  morph.endBounds.yMax = 21;
  morph.startEdgeBounds.xMax = 40;
  morph.endEdgeBounds.xMax = 80;
  CMorphFillStyleItem& fill = morph.fillStyles.AddStyle();
  fill.SetType(kFillRadialGradient);
  fill.GradientFill()->startMatrix.scaleX = 0.5f;
  fill.GradientFill()->endMatrix.translateX = 40;
  morph.lineStyles.AddStyle(80, 164);
  auto square = [](CShapeItem& r, int32_t w, int32_t h) {
    CStyleChangeRecordItem& s = r.AddStyleChange();
    s.MoveTo(1, 1);
    s.SelectFillStyle0(1);
    s.SelectLineStyle(1);
    r.AddStraightEdge(w, 0);
    r.AddStraightEdge(0, h);
    r.AddCurvedEdge(-w / 2, 0, -w / 2, 0);
    r.AddStraightEdge(0, -h);
  };
  square(morph.startEdges, 40, 40);
  square(morph.endEdges, 80, 20);
  return morph;
}

TEST(RescaleMorphs, BothStatesScaleAndPlacementsTakeTheInverse) {
  CSWF movie;
  CDefineMorphShape2Tag& morph = AddMorph(movie, 7);
  CTagsItem& tags = movie.Tags();
  auto& place = *As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  place.hasCharacter = true;
  place.characterId = 7;
  place.hasRatio = true;
  place.ratio = 30000;
  CSWFTable& table = BuildTable(movie);
  std::vector<std::string> log;
  ASSERT_EQ(RescaleMorphs(table, 1, [&](std::string_view l) { log.emplace_back(l); }), 1);
  EXPECT_TRUE(log.empty());

  const CMatrixItem& m = *place.Matrix();  // the identity given by the table, divided
  EXPECT_FLOAT_EQ(m.scaleX, 2);
  EXPECT_FLOAT_EQ(m.scaleY, 2);
  EXPECT_EQ(place.ratio, 30000);
  // Points are the rounded halves: (1, 1) -> (1, 1), (41, 1) -> (21, 1), ...
  auto steps = morph.startEdges.Steps();
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].to, (ShapePoint{1, 1}));
  EXPECT_EQ(steps[1].to, (ShapePoint{21, 1}));
  EXPECT_EQ(steps[2].to, (ShapePoint{21, 21}));
  EXPECT_EQ(steps[3].control, (ShapePoint{11, 21}));
  EXPECT_EQ(steps[4].to, (ShapePoint{1, 1}));
  steps = morph.endEdges.Steps();
  EXPECT_EQ(steps[2].to, (ShapePoint{41, 11}));
  // The state pairs stay record for record.
  EXPECT_EQ(morph.startEdges.Count(), morph.endEdges.Count());
  const CMorphFillGradientItem* g = morph.fillStyles.Style(0)->GradientFill();
  EXPECT_FLOAT_EQ(g->startMatrix.scaleX, 0.25f);
  EXPECT_EQ(g->endMatrix.translateX, 20);
  EXPECT_EQ(morph.lineStyles.Style(0)->startWidth, 40);
  EXPECT_EQ(morph.lineStyles.Style(0)->endWidth, 82);
  EXPECT_EQ(morph.startBounds.xMax, 21);
  EXPECT_EQ(morph.endBounds.yMax, 11);
  EXPECT_EQ(morph.startEdgeBounds.xMax, 20);
  EXPECT_EQ(morph.endEdgeBounds.xMax, 40);
}

// Players round each point of an in-between frame to whole units of the
// morph. Both ends on a common step (here 20 twips, a pixel) buy no grid of
// that step: the frames between would jump by a whole unit of it. As every
// frame of the tween shows that rounding, morphs take the tighter share.
TEST(RescaleMorphs, WithinTheTighterShareInBetweenFramesRoundToTheNewGrid) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  auto& morph = *As<CDefineMorphShapeTag>(tags.TagAt(tags.AppendNew(kTagDefineMorphShape)));
  morph.characterId = 3;
  morph.startBounds.xMax = morph.startBounds.yMax = 2000;
  morph.endBounds.xMax = morph.endBounds.yMax = 4000;
  morph.fillStyles.AddStyle();
  auto square = [](CShapeItem& r, int32_t side) {
    CStyleChangeRecordItem& s = r.AddStyleChange();
    s.MoveTo(0, 0);
    s.SelectFillStyle0(1);
    for (const auto& [dx, dy] : {std::pair{side, 0}, {0, side}, {-side, 0}, {0, -side}})
      r.AddStraightEdge(dx, dy);
  };
  square(morph.startEdges, 2000);
  square(morph.endEdges, 4000);
  auto& place = *As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  place.hasCharacter = true;
  place.characterId = 3;
  place.hasRatio = true;
  place.ratio = 1000;
  // Shown at a quarter of its size: a unit of the morph is a quarter twip on stage.
  CMatrixItem& shown = place.CreateMatrix();
  shown.scaleX = shown.scaleY = 0.25f;
  CSWFTable& table = BuildTable(movie);
  FidelityParams fidelity;
  fidelity.pixels = kBasicFidelityBudget;
  std::vector<std::string> log;
  RescaleMorphs(
      table, 20, [&](std::string_view l) { log.emplace_back(l); }, fidelity);
  // One unit of the morph spans the placement's scale in twips on stage; an
  // in-between point rounds by up to half of it on each axis.
  const double scale = place.Matrix() ? place.Matrix()->scaleX : 1.0;
  EXPECT_GT(scale, 0.25) << "the share still leaves room to rescale";
  EXPECT_LE(0.5 * std::sqrt(2.0) * scale / 20.0, kBasicFidelityBudget * fidelity.tightShare + 1e-9)
      << "unit of " << scale << " twips";
}

TEST(RescaleMorphs, AMorphThatWouldNotFitIsLeftAlone) {
  CSWF movie;
  CDefineMorphShape2Tag& morph = AddMorph(movie, 7);
  static_cast<CStraightedEdgeRecordItem*>(morph.endEdges.Get(1))->dx = 60000;
  CTagsItem& tags = movie.Tags();
  auto& place = *As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  place.hasCharacter = true;
  place.characterId = 7;
  place.CreateMatrix().scaleX = 2;  // ratio 0 doubles: the long end edge no longer fits
  const CShapeItem before = morph.startEdges;
  CSWFTable& table = BuildTable(movie);
  std::vector<std::string> log;
  EXPECT_EQ(RescaleMorphs(table, 0, [&](std::string_view l) { log.emplace_back(l); }), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Morph shape 7"), std::string::npos);
  EXPECT_TRUE(morph.startEdges == before);
  EXPECT_FLOAT_EQ(place.Matrix()->scaleX, 2);
}

TEST(RescaleMorphs, AStrokeThatDoesNotScaleKeepsTheMorphAtItsScale) {
  CSWF movie;
  CDefineMorphShape2Tag& morph = AddMorph(movie, 7);
  static_cast<CMorphLineStyle2Item*>(morph.lineStyles.Style(0))->noVScale = true;
  CTagsItem& tags = movie.Tags();
  auto& place = *As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  place.hasCharacter = true;
  place.characterId = 7;
  const CShapeItem before = morph.endEdges;
  CSWFTable& table = BuildTable(movie);
  std::vector<std::string> log;
  EXPECT_EQ(RescaleMorphs(table, 1, [&](std::string_view l) { log.emplace_back(l); }), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Morph shape 7 keeps its scale"), std::string::npos);
  EXPECT_TRUE(morph.endEdges == before);
  EXPECT_EQ(morph.lineStyles.Style(0)->startWidth, 80);
  EXPECT_FLOAT_EQ(place.Matrix()->scaleX, 1);
}

}  // namespace
}  // namespace kv
