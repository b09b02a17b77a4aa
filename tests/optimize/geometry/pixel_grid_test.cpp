// Edges on the pixel grid: the lines where Ruffle samples coverage (with and
// without 1/16 px vertices), whole pixels, and the reach of a budget; the
// pins of straight edges and curve extremes; factors on which pinned
// coordinates stay whole; and, through the steps of "Basic", horizontal and
// upright edges, curve extremes, glyph stems and the ends of morphs that keep
// their place on stage exactly while edges off the grid move within the budget.
#include "optimize/geometry/pixel_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/class_factory.h"
#include "core/fonts.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/tag_catalogue.h"
#include "core/texts.h"
#include "optimize/geometry/outline_distance.h"
#include "optimize/geometry/point_reduction.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/run/optimize_steps.h"
#include "options/builtin_presets.h"

namespace kv {
namespace {

TEST(PixelGrid, LinesWhereRowsOfSamplesFlip) {
  struct Case {
    const char* name;
    double scale;  // stage twips a unit
    double reach;  // pixels
    double v;      // units
    bool on;
  };
  const Case cases[] = {
      {"a whole pixel", 1, 0, 2000, true},
      {"a quarter pixel (two samples a pixel)", 1, 0, 2005, true},
      {"a row of samples, vertices rounded to 1/16 px", 1, 0, 2003, true},
      {"a twip past a pixel", 1, 0, 2001, false},
      {"0.2 px: past the rounded row", 1, 0, 2004, false},
      {"0.2 px, within a budget of 0.05 px of the rounded row", 1, 0.05, 2004, true},
      {"a twip past a pixel, out of reach of the rows", 1, 0.05, 2001, false},
      {"a row of samples itself at half size", 0.5, 0, 4005, true},
      {"0.1 px at twice the size: short of the row", 2, 0, 1001, false},
      {"0.1 px at twice the size, within 0.05 px of it", 2, 0.05, 1001, true},
      {"a negative coordinate on a whole pixel", 1, 0, -400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelGrid grid({AxisScale{c.scale, c.scale}}, c.reach);
    EXPECT_EQ(grid.OnY(c.v), c.on);
    EXPECT_EQ(grid.OnX(c.v), c.on);
  }
  // Each axis at its own scale; a character shown at two scales is on the grid at either.
  const PixelGrid stretched({AxisScale{2, 1}}, 0);
  EXPECT_TRUE(stretched.OnX(1000));
  EXPECT_FALSE(stretched.OnY(1001));
  const PixelGrid two({AxisScale{1, 1}, AxisScale{0.5, 0.5}}, 0);
  EXPECT_TRUE(two.OnY(4005));
  EXPECT_FALSE(PixelGrid().OnY(2000));
}

TEST(PixelGrid, StraightEdgesKeepTheirLineAndCurveExtremesTheirForm) {
  struct Case {
    const char* name;
    ShapePoint from, control, to;
    bool curved;
    EdgePin pin;
  };
  const Case cases[] = {
      {"horizontal on a whole pixel", {0, 2000}, {}, {500, 2000}, false, EdgePin::kHorizontal},
      {"horizontal off the grid", {0, 2001}, {}, {500, 2001}, false, EdgePin::kFree},
      {"upright on a row", {2003, 0}, {}, {2003, 500}, false, EdgePin::kVertical},
      {"slanted through grid points", {0, 2000}, {}, {2000, 4000}, false, EdgePin::kFree},
      {"curve with its lowest point on a pixel", {0, 1960}, {500, 2040}, {1000, 1960}, true, EdgePin::kFixed},
      {"curve with its lowest point off the grid",
       {0, 1961},
       {500, 2041},
       {1000, 1961},
       true,
       EdgePin::kFree},
      {"curve along a horizontal line", {0, 2000}, {300, 2000}, {1000, 2000}, true, EdgePin::kHorizontal},
      {"curve whose extreme is an end", {0, 2000}, {0, 2100}, {1000, 2100}, true, EdgePin::kFree},
  };
  const PixelGrid grid({AxisScale{}}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid.PinOf(c.from, c.curved ? c.control : c.to, c.to, c.curved), c.pin);
  }
}

TEST(PixelGrid, FactorsKeepPinnedCoordinatesWhole) {
  struct Case {
    double f;
    std::vector<int64_t> pinned;
    double expected;
  };
  const Case cases[] = {
      {0.7, {}, 0.7},                 // nothing pinned
      {0.7, {2000, 1200}, 0.7},       // 0.7 x 400 = 280: already whole
      {0.711, {2000, 1200}, 0.7125},  // 285 / 400
      {0.71, {2003}, 1423.0 / 2003},
      {0.71, {2003, 2000}, 1.0},  // coprime: no factor below 1
      {0.5, {0, -40}, 0.5},
  };
  for (const Case& c : cases) {
    const double k = FactorKeepingPinned(c.f, c.pinned);
    EXPECT_DOUBLE_EQ(k, c.expected);
    EXPECT_GE(k, c.f);
    for (const int64_t v : c.pinned) EXPECT_NEAR(k * static_cast<double>(v), std::round(k * v), 1e-9);
  }
}

// ---------------------------------------------------------------------------
// Through the steps

// A panel in the character's units. Its probe edge runs along the bottom (or,
// turned, the right side) at `at`, followed by an edge that strays from the
// probe's line by one unit, which point reduction may join with it; the probe
// is straight, or a parabola whose lowest point lies at `at`.
void AddPanel(CShapeItem& r, int32_t at, bool upright, bool curve) {
  const auto p = [&](int32_t u, int32_t v) { return upright ? ShapePoint{v, u} : ShapePoint{u, v}; };
  std::vector<ShapePoint> points = {p(4001, 1961), p(8001, 1961)};
  CStyleChangeRecordItem& start = r.AddStyleChange();
  start.MoveTo(static_cast<int32_t>(points[0].x), static_cast<int32_t>(points[0].y));
  start.SelectFillStyle1(1);
  auto line = [&](ShapePoint to) {
    const ShapePoint from = points.back();
    r.AddStraightEdge(static_cast<int32_t>(to.x - from.x), static_cast<int32_t>(to.y - from.y));
    points.push_back(to);
  };
  line(points[1]);
  constexpr int32_t kSag = 40;
  const int32_t ends = curve ? at - kSag : at;
  line(p(8001, ends));
  if (curve) {
    const ShapePoint from = points.back(), c = p(7001, at + kSag), to = p(6001, ends);
    r.AddCurvedEdge(static_cast<int32_t>(c.x - from.x), static_cast<int32_t>(c.y - from.y),
                    static_cast<int32_t>(to.x - c.x), static_cast<int32_t>(to.y - c.y));
    points.push_back(to);
  } else {
    line(p(6001, at));
  }
  line(p(4001, ends + 1));
  line(points[0]);
}

// A glyph whose left stem, upright at x = at, is followed by an edge that
// strays from its line by one unit.
void AddStemGlyph(CShapeItem& g, int32_t at) {
  CStyleChangeRecordItem& start = g.AddStyleChange();
  start.MoveTo(at, 0);
  start.SelectFillStyle1(1);
  g.AddStraightEdge(0, -800);
  g.AddStraightEdge(1, -800);
  g.AddStraightEdge(300, -1);  // the top, a unit off its line at the middle
  g.AddStraightEdge(300, 1);
  g.AddStraightEdge(0, 1600);
  g.AddStraightEdge(-601, 0);
}

CPlaceObject2Tag& Place(CTagsItem& tags, uint16_t id, float scale) {
  auto* place = As<CPlaceObject2Tag>(tags.TagAt(tags.AppendNew(kTagPlaceObject2)));
  place->hasCharacter = true;
  place->characterId = id;
  place->depth = id;
  CMatrixItem& m = place->CreateMatrix();
  m.scaleX = m.scaleY = scale;
  return *place;
}

// The places along one axis, in stage pixels, of a list's straight edges
// parallel to the other axis and of its curves' extremes.
std::vector<double> Lines(const CShapeItem& list, bool upright, double pixelsPerUnit) {
  std::vector<double> out;
  list.ForEachStep([&](const ShapeStep& s) {
    const auto along = [&](ShapePoint q) { return static_cast<double>(upright ? q.x : q.y); };
    const auto across = [&](ShapePoint q) { return static_cast<double>(upright ? q.y : q.x); };
    if (s.kind == kRecordStraightEdge && along(s.from) == along(s.to) && across(s.from) != across(s.to))
      out.push_back(along(s.from) * pixelsPerUnit);
    if (s.kind == kRecordCurvedEdge) {
      const double a = along(s.from), c = along(s.control), b = along(s.to), d = a - 2 * c + b;
      if (d != 0 && (a - c) / d > 0 && (a - c) / d < 1)
        out.push_back((a - (a - c) * (a - c) / d) * pixelsPerUnit);
    }
  });
  return out;
}

// The outline as the stage shows it, in hundredths of a twip.
CShapeItem OnStage(const CShapeItem& records, double twipsPerUnitX, double twipsPerUnitY) {
  CShapeItem out = records;
  out.MapPoints([&](ShapePoint p) {
    return ShapePoint{std::llround(static_cast<double>(p.x) * twipsPerUnitX * 100),
                      std::llround(static_cast<double>(p.y) * twipsPerUnitY * 100)};
  });
  return out;
}

// Pixels between two outlines on stage.
double StageDistance(const CShapeItem& before, double bx, double by, const CShapeItem& after, double ax,
                     double ay) {
  return OutlineDistance(OnStage(before, bx, by), OnStage(after, ax, ay), 100 * 20) / (100 * 20);
}

double Nearest(const std::vector<double>& lines, double at) {
  double best = std::numeric_limits<double>::infinity();
  for (const double l : lines) best = std::min(best, std::fabs(l - at));
  return best;
}

enum class Kind { kShape, kGlyph, kMorphStart, kMorphEnd };

struct Probe {
  const char* name;
  Kind kind;
  bool upright;  // the probe's place is along x
  bool curve;
  int32_t at;  // units
  bool onGrid;
};

// What the steps of "Basic" did to the probe: its place on stage before and
// after, in pixels, and whether anything in the character changed at all.
struct Outcome {
  double before = 0;
  double moved = 0;    // from the probe to the nearest such line after the steps
  double outline = 0;  // the farthest any point of the outline moved on stage
  bool changed = false;
};

Outcome RunProbe(const Probe& c) {
  const StepParameters params = DeriveStepParameters(MakeBuiltInPresets()[0]);  // "Basic"
  const auto log = [](std::string_view) {};
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  Outcome out;
  if (c.kind == Kind::kGlyph) {
    // Text 64 twips high: a glyph unit is 1/320 px, a whole pixel 320 units.
    CDefineFontTag* font = AsFontTag(tags.TagAt(tags.AppendNew(kTagDefineFont2)));
    font->fontId = 1;
    font->glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
    AddStemGlyph(*font->Glyph(0), c.at);
    auto* text = As<CDefineTextTag>(tags.TagAt(tags.AppendNew(kTagDefineText)));
    text->characterId = 2;
    auto style = std::make_unique<CTextRecordType1Item>(text->GetOwner(), text->GetLevel());
    style->hasFont = true;
    style->fontId = 1;
    style->textHeight = 64;
    text->records.Append(std::move(style));
    Place(tags, 2, 1);
    BuildTable(movie);
    const CShapeItem before = *font->Glyph(0);
    ReduceFontPoints(movie, params.fontReduction, log, params.fidelity);
    RescaleFonts(*GetTable(movie), params.fontRatio, log, params.fidelity);
    const double perUnit = 64.0 / 1024 / 20 * font->fontFactor;
    out.before = c.at * 64.0 / 1024 / 20;
    out.moved = Nearest(Lines(*font->Glyph(0), true, perUnit), out.before);
    out.outline =
        StageDistance(before, 64.0 / 1024, 64.0 / 1024, *font->Glyph(0), perUnit * 20, perUnit * 20);
    out.changed = !(*font->Glyph(0) == before);
    return out;
  }
  // Shown at its own size: a unit is a twip, 1/20 px.
  constexpr float kScale = 1.0f;
  if (c.kind == Kind::kShape) {
    auto* shape = As<CDefineShapeTag>(tags.TagAt(tags.AppendNew(kTagDefineShape)));
    shape->characterId = 1;
    shape->bounds.xMax = shape->bounds.yMax = 9000;
    shape->shape.fillStyles.AddStyle();
    AddPanel(shape->shape.records, c.at, c.upright, c.curve);
    CPlaceObject2Tag& place = Place(tags, 1, kScale);
    CSWFTable& table = BuildTable(movie);
    const CShapeItem before = shape->shape.records;
    ReduceShapePoints(movie, params.shapeReduction, log, params.fidelity);
    RescaleShapes(table, params.shapeRatio, log, params.fidelity);
    const CMatrixItem& m = *place.Matrix();
    out.before = c.at * kScale / 20;
    out.moved =
        Nearest(Lines(shape->shape.records, c.upright, (c.upright ? m.scaleX : m.scaleY) / 20.0), out.before);
    out.outline = StageDistance(before, kScale, kScale, shape->shape.records, m.scaleX, m.scaleY);
    out.changed = !(shape->shape.records == before);
    return out;
  }
  // A morph whose probe is at `at` in one end and 39.95 px off (off the grid) in the other,
  // shown at half size: morphs take half the budget, which at their own size
  // leaves no coarser grid (a unit is 1/40 px).
  constexpr float kMorphScale = 0.5f;
  auto* morph = As<CDefineMorphShapeTag>(tags.TagAt(tags.AppendNew(kTagDefineMorphShape)));
  morph->characterId = 1;
  morph->startBounds.xMax = morph->startBounds.yMax = morph->endBounds.xMax = morph->endBounds.yMax = 9000;
  morph->fillStyles.AddStyle();
  const bool start = c.kind == Kind::kMorphStart;
  AddPanel(morph->startEdges, start ? c.at : c.at - 1598, c.upright, c.curve);
  AddPanel(morph->endEdges, start ? c.at - 1598 : c.at, c.upright, c.curve);
  CPlaceObject2Tag& place = Place(tags, 1, kMorphScale);
  CSWFTable& table = BuildTable(movie);
  const CShapeItem before = start ? morph->startEdges : morph->endEdges;
  RescaleMorphs(table, params.morphRatio, log, params.fidelity);
  const CShapeItem& after = start ? morph->startEdges : morph->endEdges;
  const CMatrixItem& m = *place.Matrix();
  out.before = c.at * kMorphScale / 20;
  out.moved = Nearest(Lines(after, c.upright, (c.upright ? m.scaleX : m.scaleY) / 20.0), out.before);
  out.outline = StageDistance(before, kMorphScale, kMorphScale, after, m.scaleX, m.scaleY);
  out.changed = !(after == before);
  return out;
}

// Every probe goes through point reduction and rescaling (fonts keep their
// scale under "Basic", morphs are only rescaled). On the grid it keeps its
// place on stage (to a thousandth of a pixel: the placement's matrix is
// rounded to 16.16); off it, it may move with the rest of the outline, which
// moves by no more than the budget allows.
TEST(GridEdges, KeepTheirPlaceUnderRescalingAndReduction) {
  // Panels are in twips: 4000 is a whole pixel (200 px), 4003 a row of
  // samples as 1/16 px vertices place it (200.15 px), 4001 0.05 px past the
  // pixel, out of reach of the rows. A corner at odd twips on both axes keeps
  // the panels off any coarser grid that the budget would allow.
  const Probe probes[] = {
      {"horizontal edge on a whole pixel", Kind::kShape, false, false, 4000, true},
      {"horizontal edge on a row of samples", Kind::kShape, false, false, 4003, true},
      {"horizontal edge off the grid", Kind::kShape, false, false, 4001, false},
      {"upright edge on a row of samples", Kind::kShape, true, false, 9603, true},
      {"upright edge off the grid", Kind::kShape, true, false, 9601, false},
      {"curve with its lowest point on a whole pixel", Kind::kShape, false, true, 4000, true},
      {"curve with its lowest point off the grid", Kind::kShape, false, true, 4001, false},
      {"glyph stem on a whole pixel", Kind::kGlyph, true, false, 320, true},
      {"glyph stem on a row of samples", Kind::kGlyph, true, false, 368, true},
      {"glyph stem off the grid", Kind::kGlyph, true, false, 321, false},
      // Morphs at half size: 8006 is the row at 200.15 px, 8002 200.05 px.
      {"start of a morph on a row of samples", Kind::kMorphStart, false, false, 8006, true},
      {"end of a morph on a whole pixel", Kind::kMorphEnd, false, false, 8000, true},
      {"end of a morph off the grid", Kind::kMorphEnd, false, false, 8002, false},
  };
  for (const Probe& c : probes) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunProbe(c);
    EXPECT_TRUE(o.changed) << "the steps left the character as it was";
    // Outlines on stage are measured through hundredths of a twip.
    EXPECT_LE(o.outline, kBasicFidelityBudget + 1e-3);
    if (c.onGrid) {
      EXPECT_LE(o.moved, 1e-3) << "at " << o.before << " px";
    }
  }
}

}  // namespace
}  // namespace kv
