// The fidelity budget of the geometry steps: point reduction and rescaling of
// a shape together move no point of its outline by more than the budget, in
// pixels on stage at the size the movie shows it; a shape that cannot change
// within it keeps its form and the log says so; bitmap-filled shapes and masks
// take the tighter share; a budget of 0 leaves the steps as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/bitmaps.h"
#include "core/class_factory.h"
#include "core/fonts.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/tag_catalogue.h"
#include "optimize/geometry/outline_distance.h"
#include "optimize/geometry/point_reduction.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/run/optimize_steps.h"
#include "options/builtin_presets.h"

namespace kv {
namespace {

// A polygon of 72 sides close to a circle of radius 3000 twips: point
// reduction turns runs of its sides into curves, rescaling rounds its corners.
CDefineShapeTag& AddRound(CTagsItem& tags, bool bitmap) {
  auto* shape = As<CDefineShapeTag>(tags.TagAt(tags.AppendNew(kTagDefineShape)));
  shape->characterId = 1;
  shape->bounds.xMin = shape->bounds.yMin = -3100;
  shape->bounds.xMax = shape->bounds.yMax = 3100;
  CFillStyleItem& fill = shape->shape.fillStyles.AddStyle();
  if (bitmap) fill.SetType(kFillClippedBitmap);
  CShapeItem& r = shape->shape.records;
  CStyleChangeRecordItem& start = r.AddStyleChange();
  start.MoveTo(3000, 0);
  start.SelectFillStyle1(1);
  ShapePoint pen{3000, 0};
  for (int i = 1; i <= 72; ++i) {
    const double a = 2 * std::numbers::pi * i / 72;
    const ShapePoint p{std::lround(3000 * std::cos(a)), std::lround(3000 * std::sin(a))};
    r.AddStraightEdge(static_cast<int32_t>(p.x - pen.x), static_cast<int32_t>(p.y - pen.y));
    pen = p;
  }
  return *shape;
}

CPlaceObject2Tag& Place(CTagsItem& tags, float scale, bool mask) {
  auto* place = As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  place->hasCharacter = true;
  place->characterId = 1;
  place->depth = 1;
  if (mask) {
    place->hasClipDepth = true;
    place->clipDepth = 2;
  }
  CMatrixItem& m = place->CreateMatrix();
  m.scaleX = m.scaleY = scale;
  return *place;
}

// The outline as the stage shows it, in hundredths of a twip.
CShapeItem OnStage(const CShapeItem& records, double scale) {
  CShapeItem out = records;
  out.MapPoints([&](ShapePoint p) {
    return ShapePoint{std::llround(static_cast<double>(p.x) * scale * 100),
                      std::llround(static_cast<double>(p.y) * scale * 100)};
  });
  return out;
}

struct StepsRun {
  CShapeItem before;
  CShapeItem after;
  double scaleBefore = 1;
  double scaleAfter = 1;
  std::vector<std::string> log;
};

StepsRun Optimize(float scale, bool bitmap, bool mask, const FidelityParams& fidelity) {
  CSWF movie;
  CDefineShapeTag& shape = AddRound(movie.Tags(), bitmap);
  CPlaceObject2Tag& place = Place(movie.Tags(), scale, mask);
  StepsRun run;
  run.before = shape.shape.records;
  run.scaleBefore = scale;
  CSWFTable& table = BuildTable(movie);
  const StepParameters params = DeriveStepParameters(MakeBuiltInPresets()[0]);  // "Basic"
  const auto log = [&](std::string_view line) { run.log.emplace_back(line); };
  ReduceShapePoints(movie, params.shapeReduction, log, fidelity);
  RescaleShapes(table, params.shapeRatio, log, fidelity);
  run.after = shape.shape.records;
  run.scaleAfter = place.Matrix()->scaleX;
  return run;
}

// Pixels between the stage outlines before and after.
double MovedPixels(const StepsRun& run) {
  const double d =
      OutlineDistance(OnStage(run.before, run.scaleBefore), OnStage(run.after, run.scaleAfter), 100 * 20 * 2);
  return d / (100 * 20);
}

TEST(FidelityBudget, ShapesChangeOnlyWithinTheirBudgetOnStage) {
  struct Case {
    const char* name;
    float scale;
    bool bitmap;
    bool mask;
    double budget;   // pixels
    double allowed;  // pixels the outline may move on stage
    bool changes;    // whether the outline may change at all
  };
  const Case cases[] = {
      {"one pixel at its own size: it changes within it", 1, false, false, 1.0, 1.0, true},
      {"shown ten times larger: still within one pixel on stage", 10, false, false, 1.0, 1.0, true},
      {"shown at a tenth: within one pixel too", 0.1f, false, false, 1.0, 1.0, true},
      {"a bitmap fill takes half the budget", 1, true, false, 1.0, 0.5, true},
      {"a mask takes half the budget", 1, false, true, 1.0, 0.5, true},
      {"a budget too small for any change: it keeps its form", 1, false, false, 0.001, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FidelityParams fidelity;
    fidelity.pixels = c.budget;
    const StepsRun run = Optimize(c.scale, c.bitmap, c.mask, fidelity);
    const double moved = MovedPixels(run);
    // The stage outline is measured through rounded hundredths of a twip.
    EXPECT_LE(moved, c.allowed + 0.002);
    if (c.changes) {
      EXPECT_FALSE(run.after == run.before) << "the budget left room for a change";
    } else {
      EXPECT_TRUE(run.after == run.before);
      EXPECT_EQ(run.scaleAfter, run.scaleBefore);
      ASSERT_FALSE(run.log.empty());
      EXPECT_NE(run.log.front().find("Shape 1 keeps its"), std::string::npos) << run.log.front();
    }
  }
}

// Glyphs take a fifth of the budget: on a page of text a move too small to see
// on one letter flips anti-aliasing samples along every edge. The font shows no
// text, so a glyph unit counts as a twip; its glyph is a band whose top edge
// zigzags by one unit, which reduction straightens by moving it one unit.
TEST(FidelityBudget, GlyphsChangeOnlyWithinTheTextShare) {
  struct Case {
    const char* name;
    double budget;      // pixels
    bool straightened;  // the zigzag gone: an edge moved by a unit
  };
  const Case cases[] = {
      {"0.2 px: 0.02 px for letters, less than a unit", 0.2, false},
      {"4 px: 0.4 px for letters, room to straighten", 4.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CDefineFontTag* font = AsFontTag(movie.Tags().TagAt(movie.Tags().AppendNew(kTagDefineFont2)));
    ASSERT_NE(font, nullptr);
    font->fontId = 4;
    font->glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
    CShapeItem& glyph = *font->Glyph(0);
    CStyleChangeRecordItem& start = glyph.AddStyleChange();
    start.MoveTo(0, 0);
    start.SelectFillStyle1(1);
    for (int i = 1; i <= 40; ++i) glyph.AddStraightEdge(50, (i % 2) * 2 - 1);
    glyph.AddStraightEdge(0, 500);
    glyph.AddStraightEdge(-2000, 0);
    glyph.AddStraightEdge(0, -500);
    const CShapeItem before = glyph;
    BuildTable(movie);
    FidelityParams fidelity;
    fidelity.pixels = c.budget;
    const StepParameters params = DeriveStepParameters(MakeBuiltInPresets()[0]);  // "Basic"
    ReduceFontPoints(movie, params.fontReduction, {}, fidelity);
    const double allowedUnits = c.budget * 0.5 * fidelity.textShare * 20;
    const double moved = OutlineDistance(before, glyph, 2 * 20);
    EXPECT_LE(moved, allowedUnits + 1e-9);
    EXPECT_EQ(moved >= 1.0, c.straightened) << moved;
  }
}

// The character table points at the bitmap fills inside a shape's style
// records; whether point reduction keeps its form or not, those stay the
// objects the table knows (the image step reads them; a copy put back in their
// place left the table pointing at freed memory).
TEST(FidelityBudget, StyleRecordsStayTheObjectsTheTableKnows) {
  // Pixels: the shape keeps its form; its second, finer reduction is kept; its first is.
  for (const double budget : {0.1, 0.4, 1.0}) {
    SCOPED_TRACE(budget);
    CSWF movie;
    As<CDefineBitsLossLessTag>(movie.Tags().TagAt(movie.Tags().AppendNew(kTagDefineBitsLossless)))
        ->characterId = 5;
    CDefineShapeTag& shape = AddRound(movie.Tags(), false);
    // A second subpath with a bitmap fill of its own, set by the record that starts it.
    CShapeItem& r = shape.shape.records;
    CStyleChangeRecordItem& change = r.AddStyleChange();
    change.MoveTo(-1000, -1000);
    change.SetNewStyles(true);
    CFillStyleItem& style = change.NewFillStyles()->AddStyle();
    style.SetType(kFillClippedBitmap);
    style.BitmapFill()->bitmapId = 5;
    change.SelectFillStyle1(1);
    for (int i = 1; i <= 40; ++i) r.AddStraightEdge(50, (i % 2) * 2 - 1);
    r.AddStraightEdge(-2000, 40);
    Place(movie.Tags(), 1, false);
    CSWFTable& table = BuildTable(movie);
    ASSERT_EQ(table.GetReferenceCount(5), 1);

    FidelityParams fidelity;
    fidelity.pixels = budget;
    const StepParameters params = DeriveStepParameters(MakeBuiltInPresets()[0]);  // "Basic"
    ReduceShapePoints(movie, params.shapeReduction, {}, fidelity);

    const CFillBitMapItem* now = nullptr;
    for (int i = 0; i < r.Count(); ++i)
      if (const auto* c = As<CStyleChangeRecordItem>(r.Get(i)); c != nullptr && c->HasNewStyles())
        now = c->NewFillStyles()->GetAs<CFillStyleItem>(0)->BitmapFill();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(table.GetReference(5, 0), now);
  }
}

// Without a budget the steps do what they did before it existed: a check that
// is off must not change a byte, so "FidelityBudget 0" reproduces old output.
TEST(FidelityBudget, ZeroTurnsTheCheckOff) {
  const StepsRun off = Optimize(1, false, false, FidelityParams{});
  FidelityParams zero;
  zero.pixels = 0;
  const StepsRun again = Optimize(1, false, false, zero);
  EXPECT_TRUE(off.after == again.after);
  EXPECT_EQ(off.scaleAfter, again.scaleAfter);
  // And without it the circle moves by more than the Basic budget: the check has work to do.
  EXPECT_GT(MovedPixels(off), kBasicFidelityBudget);
}

TEST(FidelityBudget, TheOptionParsesPixelsBlankOrNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"", -1.0},
      {"0", 0.0},
      {"0.05", 0.05},
      {"2", 2.0},
      {"-1", std::nullopt},
      {"abc", std::nullopt},
      {"0.1px", std::nullopt},
      {"1e9", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFidelityBudget(c.text), c.value) << '"' << c.text << '"';
  // A blank budget follows the preset: "Basic" the tightest, "Best" looser.
  const auto presets = MakeBuiltInPresets();
  const double basic = DeriveStepParameters(presets[0]).fidelity.pixels;
  const double best = DeriveStepParameters(presets[1]).fidelity.pixels;
  EXPECT_EQ(basic, kBasicFidelityBudget);
  EXPECT_GT(best, basic);
  OptimizeProfile off = presets[0];
  off.SetOption("FidelityBudget", OptionValue::Text("0"), true);
  EXPECT_FALSE(DeriveStepParameters(off).fidelity.Enabled());
}

// A square whose corners all sit on whole pixels (multiples of 20 twips).
void AddSnappedSquare(CShapeItem& r) {
  CStyleChangeRecordItem& start = r.AddStyleChange();
  start.MoveTo(200, 400);
  start.SelectFillStyle1(1);
  for (const auto& [dx, dy] : {std::pair{2000, 0}, {0, 1980}, {-2000, 0}, {0, -1980}})
    r.AddStraightEdge(dx, dy);
}

// A drawing whose points all sit on a 20-twip grid (pixel-snapped art) goes to
// that grid under the tightest budget: it loses nothing there, so it is
// rescaled as far as the ratio wants and no point moves.
TEST(FidelityBudget, PointsOnACommonStepRescaleWithoutMoving) {
  CSWF movie;
  auto* shape = As<CDefineShapeTag>(movie.Tags().TagAt(movie.Tags().AppendNew(kTagDefineShape)));
  shape->characterId = 1;
  shape->bounds.xMax = shape->bounds.yMax = 2400;
  shape->shape.fillStyles.AddStyle();
  CShapeItem& r = shape->shape.records;
  AddSnappedSquare(r);
  CPlaceObject2Tag& place = Place(movie.Tags(), 1, false);
  const CShapeItem before = r;
  CSWFTable& table = BuildTable(movie);
  FidelityParams fidelity;
  fidelity.pixels = kBasicFidelityBudget;
  std::vector<std::string> log;
  ASSERT_EQ(RescaleShapes(
                table, 20, [&](std::string_view l) { log.emplace_back(l); }, fidelity),
            1);
  EXPECT_FLOAT_EQ(place.Matrix()->scaleX, 20.0f);
  EXPECT_EQ(MovedPixels({before, shape->shape.records, 1, place.Matrix()->scaleX, {}}), 0.0);
  EXPECT_EQ(table.Moved(1), 0.0);
}

// A bitmap fill is sampled through its own matrix, which rescaling scales with
// the shape: a clipped bitmap covering a stage came out black in Ruffle. Points
// on a common step buy no grid of that step for such a shape.
TEST(FidelityBudget, BitmapFilledShapesTakeNoSharedStepGrid) {
  CSWF movie;
  auto* shape = As<CDefineShapeTag>(movie.Tags().TagAt(movie.Tags().AppendNew(kTagDefineShape)));
  shape->characterId = 1;
  shape->bounds.xMax = shape->bounds.yMax = 2400;
  CFillStyleItem& fill = shape->shape.fillStyles.AddStyle();
  fill.SetType(kFillClippedBitmap);
  fill.BitmapFill()->bitmapId = 9;
  fill.BitmapFill()->matrix.scaleX = fill.BitmapFill()->matrix.scaleY = 20.0f;
  CShapeItem& r = shape->shape.records;
  AddSnappedSquare(r);
  CPlaceObject2Tag& place = Place(movie.Tags(), 1, false);
  CSWFTable& table = BuildTable(movie);
  FidelityParams fidelity;
  fidelity.pixels = kBasicFidelityBudget;
  RescaleShapes(
      table, 20, [](std::string_view) {}, fidelity);
  // A unit of the shape spans the placement's scale in twips on stage.
  const double scale = place.Matrix() != nullptr ? place.Matrix()->scaleX : 1.0;
  EXPECT_LE(0.5 * std::sqrt(2.0) * scale / 20.0, kBasicFidelityBudget + 1e-9)
      << "unit of " << scale << " twips";
}

TEST(OutlineDistance, MeasuresTheFarthestPointBothWays) {
  CShapeItem square;
  CStyleChangeRecordItem& start = square.AddStyleChange();
  start.MoveTo(0, 0);
  start.SelectFillStyle1(1);
  for (const auto& [dx, dy] : {std::pair{1000, 0}, {0, 1000}, {-1000, 0}, {0, -1000}})
    square.AddStraightEdge(dx, dy);
  EXPECT_EQ(OutlineDistance(square, square, 1), 0.0);
  // One corner pulled out by 30 along x: the farthest point is the corner itself.
  CShapeItem pulled = square;
  pulled.MapPoints([](ShapePoint p) { return p.x == 1000 && p.y == 1000 ? ShapePoint{1030, 1000} : p; });
  EXPECT_NEAR(OutlineDistance(square, pulled, 100), 30.0, 100.0 / 64);
  // Past the reach of the search the answer is infinity.
  EXPECT_TRUE(std::isinf(OutlineDistance(square, pulled, 10)));
  // The same edges drawn the other way round are the same outline.
  CShapeItem reversed;
  CStyleChangeRecordItem& r = reversed.AddStyleChange();
  r.MoveTo(0, 0);
  r.SelectFillStyle1(1);
  for (const auto& [dx, dy] : {std::pair{0, 1000}, {1000, 0}, {0, -1000}, {-1000, 0}})
    reversed.AddStraightEdge(dx, dy);
  EXPECT_EQ(OutlineDistance(square, reversed, 1), 0.0);
}

// The farthest point can lie inside an edge: a curve bulging 100 units from its
// chord. The measure may err a little on the large side, never on the small.
TEST(OutlineDistance, FindsTheFarthestPointInsideAnEdge) {
  const auto open = [](bool curved) {
    CShapeItem list;
    CStyleChangeRecordItem& start = list.AddStyleChange();
    start.MoveTo(0, 0);
    start.SelectLineStyle(1);
    if (curved) {
      list.AddCurvedEdge(500, 200, 500, -200);
    } else {
      list.AddStraightEdge(1000, 0);
    }
    return list;
  };
  const CShapeItem curve = open(true), chord = open(false);
  for (const double reach : {120.0, 400.0, 1000.0}) {
    SCOPED_TRACE(reach);
    const double d = OutlineDistance(curve, chord, reach);
    EXPECT_GE(d, 100.0 - reach / 64);
    EXPECT_LE(d, 100.0 + reach / 16);
    EXPECT_EQ(d, OutlineDistance(chord, curve, reach));
  }
  EXPECT_TRUE(std::isinf(OutlineDistance(curve, chord, 90)));
}

}  // namespace
}  // namespace kv
