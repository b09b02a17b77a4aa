// Shape rescaling: coordinates scaled by the base factor times the placement
// scale, every placement given the inverse, and shapes whose values would not
// fit left alone. Fixtures are movies built in memory with a character table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/buttons.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/swf_stream.h"
#include "core/tag_catalogue.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "support/corpus.h"
#include "support/rescale_run.h"

namespace kv {
namespace {

// Appends a tag of the given code and hands back a reference to it. T has to be the class the
// catalogue creates for that code, and a mismatch reports the code. Tests hold several of these
// references while appending more tags, so they rely on earlier tags staying where they are.
template <class T>
T& AddTag(CTagsItem& tags, uint16_t code) {
  T* tag = As<T>(tags.TagAt(tags.AppendNew(code)));
  EXPECT_NE(tag, nullptr) << code;
  return *tag;
}

// A 100 x 60 rectangle at (10, 20), filled by style 1 and outlined by a hairline.
CDefineShapeTag& AddRectangle(CTagsItem& tags, uint16_t id) {
  auto& shape = AddTag<CDefineShapeTag>(tags, kTagDefineShape);
  shape.characterId = id;
  // The bounds lie 10 units outside the outline on the left, right and top and bottom alike, as
  // the outline runs from (10, 20) to (110, 80).
  shape.bounds.xMin = 0;
  shape.bounds.yMin = 10;
  shape.bounds.xMax = 120;
  shape.bounds.yMax = 90;
  shape.shape.fillStyles.AddStyle();
  // Width 0 sets no lower limit on the factor, so tests using this rectangle see the plain ratio
  // unless they widen the stroke.
  shape.shape.lineStyles.AddStyle(0);  // a hairline
  CShapeItem& r = shape.shape.records;
  CStyleChangeRecordItem& start = r.AddStyleChange();
  start.MoveTo(10, 20);
  // Style selections count from 1, so this picks the style at index 0 of the table; 0 would select
  // none.
  start.SelectFillStyle1(1);
  start.SelectLineStyle(1);
  // The four deltas add up to zero, which brings the pen back to (10, 20).
  r.AddStraightEdge(100, 0);
  r.AddStraightEdge(0, 60);
  r.AddStraightEdge(-100, 0);
  r.AddStraightEdge(0, -60);
  return shape;
}

CPlaceObject2Tag& Place2(CTagsItem& tags, uint16_t code, uint16_t id, uint16_t depth, float scaleX,
                         float scaleY) {
  // PlaceObject3 extends PlaceObject2.
  auto& p =
      code == kTagPlaceObject3 ? AddTag<CPlaceObject3Tag>(tags, code) : AddTag<CPlaceObject2Tag>(tags, code);
  p.hasCharacter = true;
  p.characterId = id;
  p.depth = depth;
  CMatrixItem& m = p.CreateMatrix();
  m.scaleX = scaleX;
  m.scaleY = scaleY;
  // A translation other than 0 lets tests see that dividing the matrix by the factors leaves the
  // position alone.
  m.translateX = 500;
  return p;
}

using Outcome = test::RescaleRun;

Outcome Rescale(CSWF& movie, double ratio) {
  return test::RunRescale(movie, &RescaleShapes, ratio);
}

// The absolute points of an outline, in order.
std::vector<ShapePoint> Points(const CShapeItem& records) {
  // A curve gives its control point and then its end. A style change counts only if it moves the
  // pen, so a record that merely selects styles adds no point.
  std::vector<ShapePoint> out;
  records.ForEachStep([&](const ShapeStep& s) {
    if (s.kind == kRecordCurvedEdge) out.push_back(s.control);
    if (s.kind != kRecordStyleChange || s.from != s.to) out.push_back(s.to);
  });
  return out;
}

// The base factor is 1 / (1 + ratio), multiplied on each axis by the largest placement scale that
// may choose. Ratio 1 at scale 0.5 gives 0.5 * 0.5 = 0.25. Negative scales and PlaceObject3 have
// no say, so those cases fall back to a scale of 1, yet their matrices are still divided.
TEST(RescaleShapes, FactorsComeFromTheRatioAndTheLargestPlacementScale) {
  struct Case {
    const char* name;
    double ratio;
    uint16_t placeCode;
    float scaleX, scaleY;
    double fx, fy;  // expected factors
  };
  const Case cases[] = {
      {"ratio 0, placed at scale 2: coordinates doubled", 0, kTagPlaceObject2, 2, 2, 2, 2},
      {"ratio 1 halves", 1, kTagPlaceObject2, 1, 1, 0.5, 0.5},
      {"ratio 1 at scale 0.5 quarters", 1, kTagPlaceObject2, 0.5f, 0.5f, 0.25, 0.25},
      {"each axis on its own", 0, kTagPlaceObject2, 0.5f, 0.25f, 0.5, 0.25},
      {"a mirrored axis does not choose", 1, kTagPlaceObject2, -2, 1, 0.5, 0.5},
      {"PlaceObject3 does not choose its scale", 1, kTagPlaceObject3, 4, 4, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CShapeTag& shape = AddRectangle(movie.Tags(), 1);
    CPlaceObject2Tag& place = Place2(movie.Tags(), c.placeCode, 1, 1, c.scaleX, c.scaleY);
    const Outcome run = Rescale(movie, c.ratio);
    EXPECT_EQ(run.rescaled, 1);
    EXPECT_TRUE(run.log.empty());
    // Every point is the rounded product; the pen never drifts.
    std::vector<ShapePoint> expected;
    for (const ShapePoint p : std::vector<ShapePoint>{{10, 20}, {110, 20}, {110, 80}, {10, 80}, {10, 20}})
      expected.push_back({ScaledCoordinate(c.fx, p.x), ScaledCoordinate(c.fy, p.y)});
    // With a factor of 0.25, x = 10 becomes 2.5 and rounds to 3, while x = 110 becomes 27.5 and
    // rounds to 28.
    EXPECT_EQ(Points(shape.shape.records), expected);
    // The placement shows the shape at its former size; it does not move.
    const CMatrixItem& m = *place.Matrix();
    // The mirrored case keeps its sign: -2 / 0.5 = -4. The PlaceObject3 case ends at 4 / 0.5 = 8.
    EXPECT_FLOAT_EQ(m.scaleX, static_cast<float>(c.scaleX / c.fx));
    EXPECT_FLOAT_EQ(m.scaleY, static_cast<float>(c.scaleY / c.fy));
    EXPECT_EQ(m.translateX, 500);
    EXPECT_EQ(shape.shape.lineStyles.Style(0)->width, 0);
  }
}

// Edges are stored as deltas, but rounding each delta by itself would add up errors. Here every x
// delta of 3 would become 2, putting the control point at -2 + 2 + 2 + 2 = 4 and the end at 6.
// Rounding the absolute points 3 and 4.5 gives 3 and 5, and the deltas follow from those.
TEST(RescaleShapes, RoundingFollowsTheAbsolutePoints) {
  CSWF movie;
  auto& shape = AddTag<CDefineShapeTag>(movie.Tags(), kTagDefineShape);
  shape.characterId = 3;
  CShapeItem& r = shape.shape.records;
  r.AddStyleChange().MoveTo(-3, 1);
  r.AddStraightEdge(3, 0);
  r.AddStraightEdge(3, 0);
  r.AddCurvedEdge(3, 3, 3, -3);
  Place2(movie.Tags(), kTagPlaceObject2, 3, 1, 1, 1);
  Rescale(movie, 1);
  // Halves go away from zero: -1.5 -> -2, 1.5 -> 2, 4.5 -> 5, 7.5 -> 8.
  const std::vector<ShapePoint> expected{{-2, 1}, {0, 1}, {2, 1}, {3, 2}, {5, 1}};
  EXPECT_EQ(Points(r), expected);
}

TEST(RescaleShapes, StylesBoundsAndEdgeBounds) {
  CSWF movie;
  auto& shape = AddTag<CDefineShape4Tag>(movie.Tags(), kTagDefineShape4);
  shape.characterId = 2;
  shape.bounds.xMin = -21;
  shape.bounds.xMax = 21;
  shape.bounds.yMin = -3;
  shape.bounds.yMax = 3;
  shape.edgeBounds.xMax = 40;
  CFillStyleItem& bitmap = shape.shape.fillStyles.AddStyle();
  bitmap.SetType(kFillClippedBitmap);
  CMatrixItem& fm = bitmap.BitmapFill()->matrix;
  fm.scaleX = 20;
  fm.scaleY = 20;
  fm.rotateSkew0 = 2;
  fm.rotateSkew1 = 4;
  fm.translateX = 101;
  fm.translateY = -40;
  shape.shape.lineStyles.AddStyle(0);  // a hairline
  shape.shape.lineStyles.AddStyle(41);
  shape.shape.lineStyles.AddStyle(40);
  CShapeItem& r = shape.shape.records;
  r.AddStyleChange().SelectFillStyle0(1);
  r.AddStraightEdge(40, 0);
  CStyleChangeRecordItem& change = r.AddStyleChange();
  // The flag comes first because the calls below use the record's own style tables. Selections
  // after it refer to those tables, so style 1 is now the gradient and no longer the bitmap.
  change.SetNewStyles(true);
  CFillStyleItem& gradient = change.NewFillStyles()->AddStyle();
  gradient.SetType(kFillLinearGradient);
  gradient.GradientFill()->matrix.scaleX = 0.5f;
  change.NewLineStyles()->AddStyle(60);
  change.SelectFillStyle0(1);
  r.AddStraightEdge(0, 40);
  Place2(movie.Tags(), kTagPlaceObject2, 2, 1, 1, 2);  // factors 1/2 and 1

  ASSERT_EQ(Rescale(movie, 1).rescaled, 1);
  // The shape's parts were replaced by their rescaled copies.
  const CMatrixItem& fm2 = shape.shape.fillStyles.Style(0)->BitmapFill()->matrix;
  const CLineStyleArrayItem& lines = shape.shape.lineStyles;
  // Record 0 selects the bitmap fill, record 1 is the first edge and record 2 holds the new
  // styles.
  const auto* change2 = As<CStyleChangeRecordItem>(shape.shape.records.Get(2));
  ASSERT_NE(change2, nullptr);
  // The fill keeps its place on the shape: its rows scale with the axis they produce.
  EXPECT_FLOAT_EQ(fm2.scaleX, 10);
  // Output x is built from scaleX, rotateSkew1 and translateX, so these are halved: 20 to 10, 4 to
  // 2, and 101 to 50.5, rounded to 51. Output y is built from scaleY, rotateSkew0 and translateY,
  // whose factor is 1.
  EXPECT_FLOAT_EQ(fm2.rotateSkew1, 2);
  EXPECT_FLOAT_EQ(fm2.scaleY, 20);
  EXPECT_FLOAT_EQ(fm2.rotateSkew0, 2);
  EXPECT_EQ(fm2.translateX, 51);
  EXPECT_EQ(fm2.translateY, -40);
  EXPECT_FLOAT_EQ(change2->NewFillStyles()->Style(0)->GradientFill()->matrix.scaleX, 0.25f);
  // Widths by the mean factor 3/4.
  EXPECT_EQ(lines.Style(0)->width, 0);
  // 41 * 0.75 = 30.75, rounded to 31.
  EXPECT_EQ(lines.Style(1)->width, 31);
  EXPECT_EQ(lines.Style(2)->width, 30);
  EXPECT_EQ(change2->NewLineStyles()->Style(0)->width, 45);
  // Bounds are rounded outwards.
  EXPECT_EQ(shape.bounds.xMin, -11);
  EXPECT_EQ(shape.bounds.xMax, 11);
  EXPECT_EQ(shape.bounds.yMin, -3);
  EXPECT_EQ(shape.bounds.yMax, 3);
  EXPECT_EQ(shape.edgeBounds.xMax, 20);
}

// The tags that can show a character are mixed here: the three placement kinds, a placement
// without a matrix, a modification and a button record. One left out would show the shape at a
// quarter of its size.
TEST(RescaleShapes, EveryPlacementTakesTheInverse) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  AddRectangle(tags, 1);
  auto& place1 = AddTag<CPlaceObjectTag>(tags, kTagPlaceObject);
  place1.characterId = 1;
  place1.matrix.rotateSkew0 = 0.5f;
  place1.matrix.rotateSkew1 = -0.25f;
  place1.matrix.translateY = 33;
  CPlaceObject2Tag& noMatrix = Place2(tags, kTagPlaceObject2, 1, 2, 1, 1);
  noMatrix.RemoveMatrix();  // the table gives it the identity
  CPlaceObject2Tag& place3 = Place2(tags, kTagPlaceObject3, 1, 3, 0.5f, 0.5f);
  auto& move = AddTag<CPlaceObject2Tag>(tags, kTagPlaceObject2);  // a modification without matrix
  move.move = true;
  // Depth 3 is that of the PlaceObject3 above, so this modifies that instance.
  move.depth = 3;
  auto& button = AddTag<CDefineButton2Tag>(tags, kTagDefineButton2);
  button.buttonId = 9;
  auto* record = button.records.GetAs<CButtonRecord>(button.records.AppendNew(0));
  record->stateUp = true;
  record->characterId = 1;

  ASSERT_EQ(Rescale(movie, 3).rescaled, 1);  // factor 1/4
  EXPECT_FLOAT_EQ(place1.matrix.scaleX, 4);
  EXPECT_FLOAT_EQ(place1.matrix.scaleY, 4);
  // All four linear terms are multiplied by 4, skews included; only the translation stays.
  EXPECT_FLOAT_EQ(place1.matrix.rotateSkew0, 2);
  EXPECT_FLOAT_EQ(place1.matrix.rotateSkew1, -1);
  EXPECT_EQ(place1.matrix.translateY, 33);
  ASSERT_NE(noMatrix.Matrix(), nullptr);
  EXPECT_FLOAT_EQ(noMatrix.Matrix()->scaleX, 4);
  EXPECT_FLOAT_EQ(place3.Matrix()->scaleY, 2);
  // A modification without a matrix keeps the one already in force at its depth, which has been
  // corrected, so it needs none of its own.
  EXPECT_EQ(move.Matrix(), nullptr);
  EXPECT_FLOAT_EQ(record->matrix.scaleX, 4);
  EXPECT_FLOAT_EQ(record->matrix.scaleY, 4);
}

// Rescaling is all or nothing: if a single value of the shape or of one of its placements cannot
// be stored, the outline and the placements stay as they were and one message names the shape.
TEST(RescaleShapes, ValuesThatWouldNotFitLeaveTheShapeAlone) {
  struct Case {
    const char* name;
    int32_t moveX;
    float placeScale;
    float mirroredScale;  // of a second placement; 0: none
    double ratio;
  };
  // In the second case the factor is 4 and 2^29 * 4 = 2^31, one more than a signed 32-bit value
  // holds, while the edges of at most 400 would fit. In the third the factor is 0.01 / 101, about
  // 0.0001, under which every point of the rectangle would round to 0. The last exceeds the 16.16
  // fixed-point scales of a SWF matrix, which end near 32768.
  const Case cases[] = {
      // Ratio 0 at scale 1000: an edge of 100 becomes 100000, past 17 bits.
      {"edge past its bits", 0, 1000, 0, 0},
      {"move past its bits", 1 << 29, 4, 0, 0},
      {"a scale near 0", 0, 0.01f, 0, 100},
      // The mirrored placement would need a scale of -60000.
      {"placement scale past the matrix", 0, 0.5f, -30000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CShapeTag& shape = AddRectangle(movie.Tags(), 4);
    static_cast<CStyleChangeRecordItem*>(shape.shape.records.Get(0))->moveX = c.moveX;
    CPlaceObject2Tag& place = Place2(movie.Tags(), kTagPlaceObject2, 4, 1, c.placeScale, c.placeScale);
    // Being negative, this scale does not choose the x factor, which stays 0.5, but the placement
    // must still take the inverse.
    if (c.mirroredScale != 0) Place2(movie.Tags(), kTagPlaceObject2, 4, 2, c.mirroredScale, 1);
    const CShapeItem before = shape.shape.records;
    const Outcome run = Rescale(movie, c.ratio);
    EXPECT_EQ(run.rescaled, 0);
    ASSERT_EQ(run.log.size(), 1u);
    EXPECT_NE(run.log[0].find("Shape 4"), std::string::npos);
    EXPECT_TRUE(shape.shape.records == before);
    EXPECT_FLOAT_EQ(place.Matrix()->scaleX, c.placeScale);
  }
}

// A width made smaller is restored only by the larger placement scale. A stroke that ignores that
// scale on one axis would stay thin, so a single such stroke, in the top styles or in a style
// change, holds back the whole shape.
TEST(RescaleShapes, StrokesThatDoNotScaleKeepTheShapeAtItsScale) {
  for (const bool inNewStyles : {false, true}) {
    for (const bool horizontal : {false, true}) {
      SCOPED_TRACE(std::string(inNewStyles ? "new styles, " : "top styles, ") + (horizontal ? "H" : "V"));
      CSWF movie;
      auto& shape = AddTag<CDefineShape4Tag>(movie.Tags(), kTagDefineShape4);
      shape.characterId = 8;
      shape.shape.records.AddStraightEdge(40, 0);
      CLineStyleArrayItem* lines = &shape.shape.lineStyles;
      if (inNewStyles) {
        CStyleChangeRecordItem& change = shape.shape.records.AddStyleChange();
        change.SetNewStyles(true);
        lines = change.NewLineStyles();
      }
      // The cast relies on DefineShape4, whose line style arrays hold the extended line styles
      // with these flags.
      auto& line = static_cast<CLineStyle2Item&>(lines->AddStyle(20));
      (horizontal ? line.noHScale : line.noVScale) = true;
      CPlaceObject2Tag& place = Place2(movie.Tags(), kTagPlaceObject2, 8, 1, 1, 1);
      const Outcome run = Rescale(movie, 1);
      EXPECT_EQ(run.rescaled, 0);
      ASSERT_EQ(run.log.size(), 1u);
      EXPECT_NE(run.log[0].find("Shape 8 keeps its scale"), std::string::npos);
      EXPECT_EQ(As<CStraightedEdgeRecordItem>(shape.shape.records.Get(0))->dx, 40);
      EXPECT_FLOAT_EQ(place.Matrix()->scaleX, 1);
    }
  }
}

// Players draw strokes at least a pixel wide before the placement scales
// them: the factor stops where the thinnest visible stroke keeps 20 twips.
TEST(RescaleShapes, TheFactorStopsWhereTheThinnestStrokeKeepsAPixel) {
  struct Case {
    uint16_t width;
    double ratio;
    double factor;  // 0: left alone
  };
  // The lower limit is 20 / width. For width 80 it is 0.25: ratio 1 asks for 0.5 and gets it,
  // ratio 20 asks for 1/21 and is stopped at 0.25. Width 20 leaves no room to shrink and width 10
  // is already below a pixel, so both stay. A hairline has no limit and takes the full 1/21.
  const Case cases[] = {{80, 1, 0.5}, {80, 20, 0.25}, {20, 1, 0}, {10, 1, 0}, {0, 20, 1.0 / 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CSWF movie;
    CShapeTag& shape = AddRectangle(movie.Tags(), 1);
    shape.shape.lineStyles.Style(0)->width = c.width;
    CPlaceObject2Tag& place = Place2(movie.Tags(), kTagPlaceObject2, 1, 1, 1, 1);
    EXPECT_EQ(Rescale(movie, c.ratio).rescaled, c.factor == 0 ? 0 : 1);
    EXPECT_FLOAT_EQ(place.Matrix()->scaleX, c.factor == 0 ? 1.0f : static_cast<float>(1 / c.factor));
  }
}

TEST(RescaleShapes, OnlyIdsThatStillShowAShape) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  CShapeTag& replaced = AddRectangle(tags, 5);
  // The later definition takes over ID 5, so its placement shows the sprite and the rectangle must
  // not be touched.
  AddTag<CDefineSpriteTag>(tags, kTagDefineSprite).spriteId = 5;  // a later definition of 5
  CShapeTag& twiceA = AddRectangle(tags, 6);
  CShapeTag& twiceB = AddRectangle(tags, 6);
  Place2(tags, kTagPlaceObject2, 5, 1, 1, 1);
  Place2(tags, kTagPlaceObject2, 6, 2, 1, 1);
  const CShapeItem before = replaced.shape.records;
  // The count is per ID, not per definition: two shape tags change here, yet the result is 1.
  ASSERT_EQ(Rescale(movie, 1).rescaled, 1);
  EXPECT_TRUE(replaced.shape.records == before);
  // Both definitions of one ID take the same factors.
  EXPECT_TRUE(twiceA.shape.records == twiceB.shape.records);
  // All three rectangles start with equal records, so the copy taken from ID 5 also serves as the
  // unscaled state of ID 6.
  EXPECT_FALSE(twiceA.shape.records == before);
}

// After rescaling shapes and morphs at the "Best" ratio every corpus movie
// still writes, reads back with all its shapes and morphs modelled, and writes
// the same bytes again.
TEST(RescaleShapes, CorpusMoviesStillWriteAndReadBack) {
  const auto files = test::CorpusFiles("real");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    CLowCoreMessages sink;
    auto movie = ReadMovie(test::ReadFileBytes(path), &sink);
    CSWFTable& table = BuildTable(*movie);
    // Shapes and morphs are rescaled one after the other on the same table, and messages about
    // those left alone are dropped, since skipping some is no failure here.
    RescaleShapes(table, 100, [](std::string_view) {});
    RescaleMorphs(table, 100, [](std::string_view) {});
    CSWFStream out;
    ASSERT_TRUE(movie->Write(out));
    auto again = ReadMovie({out.Data(), out.GetSize()}, &sink);
    const CSWFTable& table2 = BuildTable(*again);
    // A shape or morph whose rescaled values no longer parsed would be missing from the second
    // table.
    EXPECT_EQ(table2.Shapes().Count(), table.Shapes().Count());
    EXPECT_EQ(table2.Morphs().Count(), table.Morphs().Count());
    CSWFStream out2;
    ASSERT_TRUE(again->Write(out2));
    // Equal bytes show that reading lost nothing the writer puts out, such as a value cut to too
    // few bits.
    EXPECT_TRUE(out.View() == out2.View());
  }
}

}  // namespace
}  // namespace kv
