#include "optimize/geometry/knifer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/swf_table.h"
#include "core/actions/action_tags.h"
#include "core/place_object.h"
#include "core/shapes.h"
#include "core/swf_stream.h"
#include "core/tag_catalogue.h"
#include "core/tags_item.h"
#include "optimize/geometry/fixed_colors.h"

namespace kv {
namespace {

// ---------------------------------------------------------------------------
// A reference painter: samples a shape on a grid the way players paint it:
// style layer by style layer, inside one by fill index, each fill by the
// even-odd rule over the edges that carry it on either side.

struct PaintEdge {
  double x0, y0, x1, y1;
  uint32_t fill0, fill1;
  int layer;
};

struct Painting {
  std::vector<uint32_t> colors;  // per style layer: fill index → RGBA
  std::vector<std::vector<uint32_t>> layerColors;
  std::vector<PaintEdge> edges;
};

uint32_t Rgba(const CColorItem& c) {
  return (uint32_t{c.red} << 24) | (uint32_t{c.green} << 16) | (uint32_t{c.blue} << 8) | c.alpha;
}

std::vector<uint32_t> Colors(const CFillStyleArrayItem& fills) {
  std::vector<uint32_t> out{0};
  for (int i = 0; i < fills.Count(); ++i)
    out.push_back(fills.Style(i)->Solid() ? Rgba(*fills.Style(i)->Solid()) : 1);
  return out;
}

Painting Prepare(const CShapeTag& tag) {
  Painting p;
  p.layerColors.push_back(Colors(tag.shape.fillStyles));
  uint32_t f0 = 0, f1 = 0;
  int layer = 0;
  tag.shape.records.ForEachStep([&](const ShapeStep& s) {
    if (s.kind == kRecordStyleChange) {
      const auto* c = As<CStyleChangeRecordItem>(s.record);
      if (c->HasNewStyles()) {
        ++layer;
        p.layerColors.push_back(Colors(*c->NewFillStyles()));
      }
      if (c->hasFillStyle0) f0 = c->fillStyle0;
      if (c->hasFillStyle1) f1 = c->fillStyle1;
      return;
    }
    if (s.kind == kRecordStraightEdge) {
      p.edges.push_back({double(s.from.x), double(s.from.y), double(s.to.x), double(s.to.y), f0, f1, layer});
      return;
    }
    constexpr int kPieces = 64;
    double px = double(s.from.x), py = double(s.from.y);
    for (int i = 1; i <= kPieces; ++i) {
      const double t = double(i) / kPieces, u = 1 - t;
      const double x = u * u * s.from.x + 2 * t * u * s.control.x + t * t * s.to.x;
      const double y = u * u * s.from.y + 2 * t * u * s.control.y + t * t * s.to.y;
      p.edges.push_back({px, py, x, y, f0, f1, layer});
      px = x;
      py = y;
    }
  });
  return p;
}

uint32_t ColorAt(const Painting& p, double x, double y) {
  uint32_t color = 0;
  for (size_t layer = 0; layer < p.layerColors.size(); ++layer) {
    for (uint32_t k = 1; k < p.layerColors[layer].size(); ++k) {
      int crossings = 0;
      for (const PaintEdge& e : p.edges) {
        if (e.layer != int(layer) || (e.fill0 == k) == (e.fill1 == k)) continue;
        if ((e.y0 <= y) == (e.y1 <= y)) continue;
        const double xc = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
        if (xc > x) ++crossings;
      }
      if (crossings % 2 == 1) color = p.layerColors[layer][k];
    }
  }
  return color;
}

// Samples the square [0, size)² every `step` twips (off the twip grid, so no
// sample lies on an edge).
std::vector<uint32_t> Paint(const CShapeTag& tag, int size = 10000, int step = 100) {
  const Painting p = Prepare(tag);
  std::vector<uint32_t> out;
  for (int y = 0; y < size; y += step)
    for (int x = 0; x < size; x += step) out.push_back(ColorAt(p, x + 0.37, y + 0.61));
  return out;
}

// ---------------------------------------------------------------------------
// Shape builders

struct Fill {
  uint8_t r, g, b, a;
};

void AddFill(CFillStyleArrayItem& fills, Fill f) {
  CColorItem& c = *fills.AddStyle().Solid();
  c.hasAlpha = true;
  c.red = f.r;
  c.green = f.g;
  c.blue = f.b;
  c.alpha = f.a;
}

struct ShapeBuilder {
  std::unique_ptr<CShapeTag> tag = std::make_unique<CDefineShape3Tag>();
  ShapePoint pen;

  CShapeItem& Records() { return tag->shape.records; }
  CStyleChangeRecordItem& MoveTo(int32_t x, int32_t y, int fill1 = -1, int line = -1) {
    auto& c = Records().AddStyleChange();
    c.MoveTo(x, y);
    if (fill1 >= 0) c.SelectFillStyle1(uint32_t(fill1));
    if (line >= 0) c.SelectLineStyle(uint32_t(line));
    pen = {x, y};
    return c;
  }
  // A layer start: a move to (0, 0), with new styles when given.
  CStyleChangeRecordItem& LayerStart(const std::vector<Fill>& newFills) {
    auto& c = MoveTo(0, 0);
    if (!newFills.empty()) {
      c.SetNewStyles(true);
      for (const Fill& f : newFills) AddFill(*c.NewFillStyles(), f);
      c.SelectFillStyle0(0);
      c.SelectFillStyle1(0);
      c.SelectLineStyle(0);
    }
    return c;
  }
  void LineTo(int32_t x, int32_t y) {
    Records().AddStraightEdge(int32_t(x - pen.x), int32_t(y - pen.y));
    pen = {x, y};
  }
  void CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    Records().AddCurvedEdge(int32_t(cx - pen.x), int32_t(cy - pen.y), int32_t(x - cx), int32_t(y - cy));
    pen = {x, y};
  }
  void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int fill1) {
    MoveTo(x0, y0, fill1);
    LineTo(x1, y0);
    LineTo(x1, y1);
    LineTo(x0, y1);
    LineTo(x0, y0);
  }
  // Eight quadratic arcs, starting at angle 0.
  void Circle(double cx, double cy, double r, int fill1, int line = -1) {
    const double pi = std::acos(-1.0);
    const double cr = r / std::cos(pi / 8);
    MoveTo(int32_t(std::lround(cx + r)), int32_t(std::lround(cy)), fill1, line);
    for (int k = 0; k < 8; ++k) {
      const double mid = (k + 0.5) * pi / 4, end = (k + 1) * pi / 4;
      CurveTo(int32_t(std::lround(cx + cr * std::cos(mid))), int32_t(std::lround(cy + cr * std::sin(mid))),
              int32_t(std::lround(cx + r * std::cos(end))), int32_t(std::lround(cy + r * std::sin(end))));
    }
  }
};

constexpr Fill kBlue{0, 0, 255, 255};
constexpr Fill kRed{255, 0, 0, 255};

int CountKind(const CShapeItem& records, ShapeRecordKind kind) {
  int n = 0;
  for (int i = 0; i < records.Count(); ++i) n += CShapeItem::KindOf(records.Get(i)) == kind;
  return n;
}

// Cuts the shape and checks that it paints the same; returns whether it changed.
bool CutAndCompare(CShapeTag& tag) {
  const std::vector<uint32_t> before = Paint(tag);
  CKnifer knifer;
  const bool changed = KnifeShape(tag, nullptr, knifer);
  const std::vector<uint32_t> after = Paint(tag);
  size_t differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
  EXPECT_EQ(differing, 0u) << "samples painted differently";
  return changed;
}

// ---------------------------------------------------------------------------

TEST(Knifer, SquareOverCircleCutsTheCoveredArcsOnly) {
  ShapeBuilder b;
  AddFill(b.tag->shape.fillStyles, kBlue);
  b.Circle(3000, 3000, 2000, 1);
  b.LayerStart({kRed});
  b.Rect(2000, 2000, 6000, 6000, 1);
  ASSERT_EQ(CountKind(b.Records(), kRecordCurvedEdge), 8);

  EXPECT_TRUE(CutAndCompare(*b.tag));
  // The two arcs inside the square (angles 0° to 90°) became one straight edge;
  // the six arcs that show or cross the square's border stay curves.
  EXPECT_EQ(CountKind(b.Records(), kRecordCurvedEdge), 6);
  EXPECT_EQ(CountKind(b.Records(), kRecordStraightEdge), 4 + 1);
  const auto* chord = As<CStraightedEdgeRecordItem>(b.Records().Get(1));
  ASSERT_NE(chord, nullptr);
  EXPECT_EQ(chord->dx, -2000);
  EXPECT_EQ(chord->dy, 2000);
}

// Cases where nothing may change.
struct KeptCase {
  const char* name;
  std::function<void(ShapeBuilder&)> build;
};

TEST(Knifer, ShapesLeftAsTheyAre) {
  const KeptCase cases[] = {
      {"semi-transparent top fill (alpha 128)",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         b.Circle(3000, 3000, 2000, 1);
         b.LayerStart({{255, 0, 0, 128}});
         b.Rect(2000, 2000, 6000, 6000, 1);
       }},
      {"semi-transparent fill in the shape's own array",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         AddFill(b.tag->shape.fillStyles, {0, 255, 0, 254});
         b.Circle(3000, 3000, 2000, 1);
         b.LayerStart({kRed});
         b.Rect(2000, 2000, 6000, 6000, 1);
       }},
      {"only move to (0, 0) is the first record",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         AddFill(b.tag->shape.fillStyles, kRed);
         b.MoveTo(0, 0);
         b.Circle(3000, 3000, 2000, 1);
         b.Rect(2000, 2000, 6000, 6000, 2);
       }},
      {"cover in the same style layer: fills paint by index, not by record order",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kRed);
         AddFill(b.tag->shape.fillStyles, kBlue);
         b.Circle(3000, 3000, 2000, 2);
         b.LayerStart({});
         b.Rect(2000, 2000, 6000, 6000, 1);
       }},
      {"stroked edges under the cover",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         b.tag->shape.lineStyles.AddStyle(200);
         b.Circle(3000, 3000, 2000, 1, 1);
         b.LayerStart({kRed});
         b.Rect(2000, 2000, 6000, 6000, 1);
       }},
      {"lower edges that cross the square's border",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         b.Rect(1000, 3000, 8000, 5000, 1);
         b.LayerStart({kRed});
         b.Rect(2000, 2000, 6000, 6000, 1);
       }},
      {"open outline: the even-odd count would not be what is painted",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         b.Circle(3000, 3000, 2000, 1);
         b.LayerStart({kRed});
         b.MoveTo(2000, 2000, 1);
         b.LineTo(6000, 2000);
         b.LineTo(6000, 6000);
         b.LineTo(2000, 6000);
       }},
      // The lower triangle's corners and sides lie inside the ring, but the
      // ring's hole lies inside the triangle: cutting it would empty the hole.
      {"hole of the cover inside the run",
       [](ShapeBuilder& b) {
         AddFill(b.tag->shape.fillStyles, kBlue);
         b.MoveTo(2000, 2000, 1);
         b.LineTo(8000, 2000);
         b.LineTo(5000, 8000);
         b.LineTo(2000, 2000);
         b.LayerStart({kRed});
         b.Rect(1000, 1000, 9000, 9000, 1);
         b.Rect(4800, 3800, 5200, 4200, 1);
       }},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeBuilder b;
    c.build(b);
    const CShapeItem before(b.Records());
    EXPECT_FALSE(CutAndCompare(*b.tag));
    EXPECT_TRUE(b.Records() == before);
  }
}

TEST(Knifer, WindingRuleShapesAreLeftAlone) {
  ShapeBuilder b;
  auto shape4 = std::make_unique<CDefineShape4Tag>();
  CDefineShape4Tag& tag = *shape4;
  b.tag = std::move(shape4);
  tag.usesFillWindingRule = true;
  AddFill(b.tag->shape.fillStyles, kBlue);
  b.Circle(3000, 3000, 2000, 1);
  b.LayerStart({kRed});
  b.Rect(2000, 2000, 6000, 6000, 1);
  CKnifer knifer;
  EXPECT_FALSE(KnifeShape(tag, nullptr, knifer));
  tag.usesFillWindingRule = false;
  EXPECT_TRUE(KnifeShape(tag, nullptr, knifer));
}

TEST(Knifer, CoveredClosedOutlineVanishesAndRunsSplitAroundTheBorder) {
  ShapeBuilder b;
  AddFill(b.tag->shape.fillStyles, kBlue);
  b.Circle(3000, 3000, 1000, 1);  // wholly under the cover
  // An L-shaped cover; a path along it must bend at the inner corner.
  b.MoveTo(1500, 7000, 1);
  b.LineTo(1500, 9000);
  b.LineTo(2500, 9000);
  b.LineTo(2500, 7500);
  b.LineTo(2500, 7000);
  b.LineTo(1500, 7000);
  b.LayerStart({kRed});
  b.Rect(1000, 1000, 6000, 6000, 1);
  b.MoveTo(1000, 6000, 1);
  b.LineTo(1000, 9500);
  b.LineTo(3000, 9500);
  b.LineTo(3000, 6000);
  b.LineTo(1000, 6000);
  EXPECT_TRUE(CutAndCompare(*b.tag));
  // The circle is gone: its edges were all covered and the run closed on itself.
  EXPECT_EQ(CountKind(b.Records(), kRecordCurvedEdge), 0);
}

// Two fills of the cover meet at x = 3000 over the circle: the seam between
// them is anti-aliased, so what lies under it is kept.
TEST(Knifer, CutsKeepClearOfSeamsInTheCover) {
  ShapeBuilder b;
  AddFill(b.tag->shape.fillStyles, kBlue);
  b.Circle(3000, 3000, 1000, 1);
  b.LayerStart({kRed, {0, 255, 0, 255}});
  b.Rect(1000, 1000, 3000, 5000, 1);
  b.Rect(3000, 1000, 5000, 5000, 2);
  EXPECT_TRUE(CutAndCompare(*b.tag));
  // The arcs at 90° and 270° meet the seam and stay curves; the others are cut.
  EXPECT_EQ(CountKind(b.Records(), kRecordCurvedEdge), 4);
}

// A covered run whose chord would leave the covered area is split.
TEST(Knifer, RunAroundAnInnerCornerIsSplit) {
  ShapeBuilder b;
  AddFill(b.tag->shape.fillStyles, kBlue);
  // Lower outline running along an L-shaped cover, then back outside it.
  b.MoveTo(1500, 1500, 1);
  b.LineTo(8500, 1500);
  b.LineTo(8500, 2500);
  b.LineTo(2500, 2500);
  b.LineTo(2500, 8500);
  b.LineTo(1500, 8500);
  b.LineTo(1500, 1500);
  b.LayerStart({kRed});
  b.MoveTo(1000, 1000, 1);
  b.LineTo(9000, 1000);
  b.LineTo(9000, 3000);
  b.LineTo(3000, 3000);
  b.LineTo(3000, 9000);
  b.LineTo(1000, 9000);
  b.LineTo(1000, 1000);
  const int before = CountKind(b.Records(), kRecordStraightEdge);
  CutAndCompare(*b.tag);
  // Nothing is gained by cutting here but nothing may be lost either; the
  // run 1500,1500 → 8500,2500 cannot take the chord across the missing corner.
  EXPECT_LE(CountKind(b.Records(), kRecordStraightEdge), before);
}

// Coordinates at the edge of what move records hold: the cut still writes.
TEST(Knifer, HugeCoordinatesStayWritable) {
  constexpr int32_t kFar = (1 << 30) - 100000;
  ShapeBuilder b;
  AddFill(b.tag->shape.fillStyles, kBlue);
  b.MoveTo(kFar + 20000, kFar + 20000, 1);
  b.LineTo(kFar + 60000, kFar + 20000);
  b.LineTo(kFar + 60000, kFar + 60000);
  b.LineTo(kFar + 20000, kFar + 60000);
  b.LineTo(kFar + 20000, kFar + 20000);
  b.LayerStart({kRed});
  b.Rect(kFar, kFar, kFar + 65000, kFar + 65000, 1);
  CKnifer knifer;
  EXPECT_TRUE(KnifeShape(*b.tag, nullptr, knifer));
  EXPECT_EQ(CountKind(b.Records(), kRecordStraightEdge), 4);  // the covered square is gone
  CSWFStream out;
  EXPECT_TRUE(b.tag->Write(out));
}

// Movies whose shapes may be painted with changing alpha are left alone.
TEST(FixedColors, PlacementsScriptsAndButtonsDecide) {
  struct Case {
    const char* name;
    std::function<void(CTagsItem&)> build;
    bool fixed;
  };
  const Case cases[] = {
      {"timeline controls only",
       [](CTagsItem& tags) {
         auto& action = *tags.GetAs<CDoActionTag>(tags.AppendNew(kTagDoAction));
         action.actions.AppendNew(0x07);  // stop
       },
       true},
      {"a script setting a property",
       [](CTagsItem& tags) {
         auto& action = *tags.GetAs<CDoActionTag>(tags.AppendNew(kTagDoAction));
         action.actions.AppendNew(0x23);  // set property
       },
       false},
      {"placement at half alpha",
       [](CTagsItem& tags) {
         auto& place = *tags.GetAs<CPlaceObject2Tag>(tags.AppendNew(kTagPlaceObject2));
         CCXFormItem& cx = place.CreateColorTransform();
         cx.hasAlpha = true;
         cx.multAlpha = 128;
       },
       false},
      {"placement with an opaque colour change",
       [](CTagsItem& tags) {
         auto& place = *tags.GetAs<CPlaceObject2Tag>(tags.AppendNew(kTagPlaceObject2));
         CCXFormItem& cx = place.CreateColorTransform();
         cx.hasAlpha = true;
         cx.multRed = 128;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTagsItem tags;
    c.build(tags);
    const CSWFTable table(tags);
    EXPECT_EQ(ShapeColorsFixed(table), c.fixed);
  }
}

// ---------------------------------------------------------------------------
// Geometry

std::vector<Vec2> SquarePoints() {
  return {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
}

TEST(KniferGeometry, RayCrossingsOfASquare) {
  const std::vector<Vec2> pts = SquarePoints();
  std::vector<KnifeSegment> segs;
  for (int i = 0; i < 4; ++i) {
    KnifeSegment s;
    s.start = i;
    s.end = (i + 1) % 4;
    s.fill1 = 1;
    segs.push_back(s);
  }
  struct Case {
    Vec2 p;
    bool onBorder;
    bool inside;
  };
  const Case cases[] = {
      {{50, 50}, false, true},    {{-10, 50}, false, false},
      {{150, 50}, false, false},  {{50, 0}, true, false},
      {{100, 30}, true, false},   {{-10, 0}, false, false},  // ray along the bottom side
      {{-10, 100}, false, false}, {{50, 100 + 1e-9}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    int count = 0;
    bool on = false;
    for (const KnifeSegment& s : segs) on = on || RayCrossings(c.p, s, pts, count);
    EXPECT_EQ(on, c.onBorder);
    if (!on) {
      EXPECT_EQ((count & 2) != 0, c.inside);
    }
  }
}

TEST(KniferGeometry, RayThroughACurveAndItsEnds) {
  // A curve from (0,0) bulging to x=100 and back to (0,200).
  const std::vector<Vec2> pts = {{0, 0}, {0, 200}};
  KnifeSegment s;
  s.start = 0;
  s.end = 1;
  s.curved = true;
  s.control = {200, 100};
  s.fill1 = 1;
  int count = 0;
  EXPECT_FALSE(RayCrossings({50, 100}, s, pts, count));
  EXPECT_EQ(count, 2);
  count = 0;
  EXPECT_TRUE(RayCrossings({100, 100}, s, pts, count));  // the curve's apex
  count = 0;
  EXPECT_FALSE(RayCrossings({150, 100}, s, pts, count));
  EXPECT_EQ(count, 0);
  count = 0;
  EXPECT_FALSE(RayCrossings({-10, 0}, s, pts, count));  // through its start: half a crossing
  EXPECT_EQ(std::abs(count), 1);
}

TEST(KniferGeometry, ChordsAgainstStraightAndCurvedSegments) {
  const std::vector<Vec2> pts = {{0, 0}, {100, 0}};
  KnifeSegment straight;
  straight.start = 0;
  straight.end = 1;
  KnifeSegment curve = straight;
  curve.curved = true;
  curve.control = {50, 100};  // apex at y = 50
  struct Case {
    Vec2 a, b;
    bool meetsStraight, meetsCurve;
  };
  const Case cases[] = {
      {{50, -10}, {50, 10}, true, false},  {{50, 40}, {50, 60}, false, true},
      {{-10, 30}, {110, 30}, false, true}, {{0, 60}, {100, 60}, false, false},
      {{10, -5}, {90, -5}, false, false},  {{-50, 0}, {-10, 0}, false, false},  // parallel: never meet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChordMeetsSegment(c.a, c.b, straight, pts), c.meetsStraight);
    EXPECT_EQ(ChordMeetsSegment(c.a, c.b, curve, pts), c.meetsCurve);
  }
  EXPECT_TRUE(ChordNearSegment({10, -5}, {90, -5}, straight, pts, 5));
  EXPECT_FALSE(ChordNearSegment({10, -5}, {90, -5}, straight, pts, 4.9));
  EXPECT_TRUE(ChordNearSegment({0, 55}, {100, 55}, curve, pts, 5.5));
  EXPECT_FALSE(ChordNearSegment({0, 60}, {100, 60}, curve, pts, 9));
}

}  // namespace
}  // namespace kv
