// The measuring rasterizer: fill-style 0/1 sides, holes, shared edges, layers of
// new styles, the two fill rules, curves, strokes and the comparison.
#include "optimize/geometry/shape_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/shapes.h"

namespace kv {
namespace {

// 1 pixel per 20 twips, the view starting at the origin.
RasterView Pixels(int w, int h) {
  RasterView v;
  v.scale = 1.0 / 20;
  v.width = w;
  v.height = h;
  return v;
}

CColorItem* AddSolid(CFillStyleArrayItem& fills, uint8_t red) {
  CColorItem* c = fills.AddStyle().Solid();
  c->red = red;
  return c;
}

// A square of `side` twips at (x, y), drawn clockwise (fill 1 inside) or
// counter-clockwise (fill 0 inside).
void Square(CShapeItem& r, int32_t x, int32_t y, int32_t side, uint32_t fill0, uint32_t fill1,
            bool clockwise) {
  auto& c = r.AddStyleChange();
  c.MoveTo(x, y);
  c.SelectFillStyle0(fill0);
  c.SelectFillStyle1(fill1);
  if (clockwise) {
    r.AddStraightEdge(side, 0);
    r.AddStraightEdge(0, side);
    r.AddStraightEdge(-side, 0);
    r.AddStraightEdge(0, -side);
  } else {
    r.AddStraightEdge(0, side);
    r.AddStraightEdge(side, 0);
    r.AddStraightEdge(0, -side);
    r.AddStraightEdge(-side, 0);
  }
}

int64_t CountPaint(const ShapeRaster& r, const std::string& identityPrefix) {
  int64_t n = 0;
  for (const uint32_t p : r.pixels)
    if (p != 0 && r.paints[p - 1].compare(0, identityPrefix.size(), identityPrefix) == 0) ++n;
  return n;
}

TEST(ShapeRaster, FillsFollowTheSidesOfTheEdges) {
  struct Case {
    const char* name;
    uint32_t fill0, fill1;
    bool clockwise;
  };
  // Clockwise in y-down space puts the inside on the right of every edge: fill style 1.
  const Case cases[] = {{"fill 1 clockwise", 0, 1, true}, {"fill 0 counter-clockwise", 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDefineShapeTag tag;
    AddSolid(tag.shape.fillStyles, 10);
    Square(tag.shape.records, 100, 100, 400, c.fill0, c.fill1, c.clockwise);
    const ShapeRaster r = RasterizeShape(tag, Pixels(40, 40));
    EXPECT_EQ(r.Covered(), 400);  // 20 x 20 pixels
    EXPECT_EQ(r.At(5, 5), 1u);
    EXPECT_EQ(r.At(4, 5), 0u);
    EXPECT_EQ(r.At(24, 24), 1u);
    EXPECT_EQ(r.At(25, 24), 0u);
    ASSERT_EQ(r.paints.size(), 1u);
    EXPECT_EQ(r.paints[0][0], 'F');
  }
}

TEST(ShapeRaster, SharedEdgesHolesLayersAndRules) {
  // Two squares side by side share an edge that carries both fills.
  CDefineShapeTag pair;
  AddSolid(pair.shape.fillStyles, 1);
  AddSolid(pair.shape.fillStyles, 2);
  {
    CShapeItem& r = pair.shape.records;
    auto& c = r.AddStyleChange();
    c.MoveTo(0, 0);
    c.SelectFillStyle1(1);
    r.AddStraightEdge(200, 0);
    auto& shared = r.AddStyleChange();
    shared.SelectFillStyle0(2);  // the right square lies on the other side of the next edge
    r.AddStraightEdge(0, 200);
    auto& back = r.AddStyleChange();
    back.SelectFillStyle0(0);
    r.AddStraightEdge(-200, 0);
    r.AddStraightEdge(0, -200);
    auto& right = r.AddStyleChange();
    right.MoveTo(200, 0);
    right.SelectFillStyle1(2);
    right.SelectFillStyle0(0);
    r.AddStraightEdge(200, 0);
    r.AddStraightEdge(0, 200);
    r.AddStraightEdge(-200, 0);
  }
  const ShapeRaster two = RasterizeShape(pair, Pixels(20, 10));
  EXPECT_EQ(two.Covered(), 200);
  EXPECT_NE(two.At(5, 5), two.At(15, 5));
  EXPECT_NE(two.At(5, 5), 0u);
  EXPECT_NE(two.At(15, 5), 0u);

  // An inner square with the style outside it (fill style 0 of a clockwise square)
  // is a hole under both rules.
  CDefineShapeTag hole;
  AddSolid(hole.shape.fillStyles, 3);
  Square(hole.shape.records, 0, 0, 400, 0, 1, true);
  Square(hole.shape.records, 100, 100, 200, 1, 0, true);
  for (const bool nonZero : {false, true}) {
    const ShapeRaster r = RasterizeShape(hole, Pixels(20, 20), {true, nonZero});
    EXPECT_EQ(r.Covered(), 400 - 100);
    EXPECT_EQ(r.At(10, 10), 0u);
  }

  // Two overlapping squares drawn the same way: even-odd leaves the overlap empty, non-zero fills it.
  CDefineShape4Tag overlap;
  AddSolid(overlap.shape.fillStyles, 4);
  Square(overlap.shape.records, 0, 0, 200, 0, 1, true);
  Square(overlap.shape.records, 100, 100, 200, 0, 1, true);
  EXPECT_EQ(RasterizeShape(overlap, Pixels(20, 20)).Covered(), 100 + 100 - 25 - 25 + 0);
  overlap.usesFillWindingRule = true;
  EXPECT_EQ(RasterizeShape(overlap, Pixels(20, 20)).Covered(), 100 + 100 - 25);

  // A record with new styles starts a layer drawn over the first one.
  CDefineShapeTag layers;
  AddSolid(layers.shape.fillStyles, 5);
  Square(layers.shape.records, 0, 0, 200, 0, 1, true);
  auto& news = layers.shape.records.AddStyleChange();
  news.SetNewStyles(true);
  AddSolid(*news.NewFillStyles(), 6);
  Square(layers.shape.records, 100, 100, 200, 0, 1, true);
  const ShapeRaster lr = RasterizeShape(layers, Pixels(20, 20));
  EXPECT_EQ(lr.Covered(), 175);
  EXPECT_EQ(lr.At(7, 7), lr.At(12, 12));  // the overlap shows the second layer
  EXPECT_NE(lr.At(2, 2), lr.At(12, 12));
  // A selection past the table draws nothing.
  CDefineShapeTag missing;
  AddSolid(missing.shape.fillStyles, 7);
  Square(missing.shape.records, 0, 0, 200, 0, 2, true);
  EXPECT_EQ(RasterizeShape(missing, Pixels(20, 20)).Covered(), 0);
}

TEST(ShapeRaster, CurvesAreFlattenedFinely) {
  // A circle of radius 2000 twips from eight quadratics (control points on the
  // tangent octagon): its area is within a fraction of a percent of the circle's.
  CDefineShapeTag tag;
  AddSolid(tag.shape.fillStyles, 8);
  CShapeItem& r = tag.shape.records;
  const double R = 2000, k = std::tan(std::numbers::pi / 8);
  auto& c = r.AddStyleChange();
  c.MoveTo(static_cast<int32_t>(R), 0);
  c.SelectFillStyle1(1);
  double px = R, py = 0;
  for (int i = 0; i < 8; ++i) {
    const double a0 = i * std::numbers::pi / 4, a1 = (i + 1) * std::numbers::pi / 4;
    const double cx = R * (std::cos(a0) - k * std::sin(a0)), cy = R * (std::sin(a0) + k * std::cos(a0));
    const double ex = R * std::cos(a1), ey = R * std::sin(a1);
    const auto icx = std::lround(cx), icy = std::lround(cy), iex = std::lround(ex), iey = std::lround(ey);
    r.AddCurvedEdge(static_cast<int32_t>(icx - std::lround(px)), static_cast<int32_t>(icy - std::lround(py)),
                    static_cast<int32_t>(iex - icx), static_cast<int32_t>(iey - icy));
    px = ex;
    py = ey;
  }
  const RasterView v = FitView(-R, -R, R, R, 400, 0);
  const ShapeRaster ras = RasterizeShape(tag, v);
  const double circle = std::numbers::pi * 200 * 200;  // in pixels
  EXPECT_NEAR(static_cast<double>(ras.Covered()), circle, circle * 0.01);
}

TEST(ShapeRaster, StrokesAreBandsOfTheirWidthAtLeastOnePixel) {
  CDefineShapeTag tag;
  tag.shape.lineStyles.AddStyle(100);  // 5 pixels
  tag.shape.lineStyles.AddStyle(0);    // hairline: one pixel
  auto& c = tag.shape.records.AddStyleChange();
  c.MoveTo(200, 210);
  c.SelectLineStyle(1);
  tag.shape.records.AddStraightEdge(400, 0);
  auto& h = tag.shape.records.AddStyleChange();
  h.MoveTo(200, 610);
  h.SelectLineStyle(2);
  tag.shape.records.AddStraightEdge(400, 0);
  const ShapeRaster r = RasterizeShape(tag, Pixels(40, 40));
  EXPECT_EQ(CountPaint(r, "L"), r.Covered());
  // The thick band is 5 rows high, the hairline one.
  int64_t rowsThick = 0;
  for (int y = 0; y < 20; ++y) rowsThick += r.At(20, y) != 0 ? 1 : 0;
  EXPECT_EQ(rowsThick, 5);
  int64_t rowsThin = 0;
  for (int y = 20; y < 40; ++y) rowsThin += r.At(20, y) != 0 ? 1 : 0;
  EXPECT_EQ(rowsThin, 1);
  // Strokes can be left out.
  EXPECT_EQ(RasterizeShape(tag, Pixels(40, 40), {false, false}).Covered(), 0);
}

TEST(ShapeRaster, ComparisonCountsChangedPixelsByPaint) {
  CDefineShapeTag a;
  AddSolid(a.shape.fillStyles, 9);
  Square(a.shape.records, 0, 0, 200, 0, 1, true);
  CDefineShapeTag b;
  AddSolid(b.shape.fillStyles, 9);
  Square(b.shape.records, 20, 0, 200, 0, 1, true);  // one pixel to the right
  const RasterView v = Pixels(12, 10);
  const RasterDifference same = CompareRasters(RasterizeShape(a, v), RasterizeShape(a, v));
  EXPECT_EQ(same.changed, 0);
  EXPECT_EQ(same.covered, 100);
  const RasterDifference moved = CompareRasters(RasterizeShape(a, v), RasterizeShape(b, v));
  EXPECT_EQ(moved.changed, 20);
  EXPECT_EQ(moved.covered, 110);
  // Paints are compared by what they are, not by their index.
  CDefineShapeTag c;
  AddSolid(c.shape.fillStyles, 50);
  AddSolid(c.shape.fillStyles, 9);
  Square(c.shape.records, 0, 0, 200, 0, 2, true);
  EXPECT_EQ(CompareRasters(RasterizeShape(a, v), RasterizeShape(c, v)).changed, 0);
  // Another paint over a quarter of it, in a layer of its own.
  auto& layer = c.shape.records.AddStyleChange();
  layer.SetNewStyles(true);
  AddSolid(*layer.NewFillStyles(), 50);
  Square(c.shape.records, 0, 0, 100, 0, 1, true);
  EXPECT_EQ(CompareRasters(RasterizeShape(a, v), RasterizeShape(c, v)).changed, 25);
}

TEST(ShapeRaster, GlyphsAndHugeCoordinates) {
  // A glyph has no styles: any fill selection draws.
  CShapeItem glyph;
  Square(glyph, 0, 0, 1024, 0, 1, true);
  double x0, y0, x1, y1;
  ASSERT_TRUE(OutlineBox(glyph, x0, y0, x1, y1));
  EXPECT_EQ(x1, 1024);
  const ShapeRaster g = RasterizeRecords(glyph, nullptr, nullptr, FitView(x0, y0, x1, y1, 64, 0));
  EXPECT_EQ(g.Covered(), 64 * 64);
  ASSERT_EQ(g.paints.size(), 1u);
  EXPECT_EQ(g.paints[0], "G");
  // Coordinates far outside the view neither crash nor paint.
  CDefineShapeTag far;
  AddSolid(far.shape.fillStyles, 1);
  far.shape.lineStyles.AddStyle(20);
  auto& c = far.shape.records.AddStyleChange();
  c.MoveTo(2000000000, -2000000000);
  c.SelectFillStyle1(1);
  c.SelectLineStyle(1);
  far.shape.records.AddCurvedEdge(65535, 65535, 65535, -65535);
  far.shape.records.AddStraightEdge(-131070, 0);
  EXPECT_EQ(RasterizeShape(far, Pixels(10, 10)).Covered(), 0);
  EXPECT_FALSE(OutlineBox(CShapeItem(), x0, y0, x1, y1));
}

}  // namespace
}  // namespace kv
