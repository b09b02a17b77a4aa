// The shared plane primitives: distances to a segment beside it, beyond its ends
// and of no length; points of a quadratic and its bend; boxes of curves and their
// overlap with a margin.
#include "optimize/geometry/vec2.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Vec2, DistanceToASegment) {
  struct Case {
    const char* name;
    Vec2 p, a, b;
    double distance;
  };
  const Case cases[] = {
      {"beside the middle", {5, 3}, {0, 0}, {10, 0}, 3},
      {"beyond the end", {13, 4}, {0, 0}, {10, 0}, 5},
      {"before the start", {-3, -4}, {0, 0}, {10, 0}, 5},
      {"on the segment", {7, 0}, {0, 0}, {10, 0}, 0},
      {"segment of no length", {3, 4}, {0, 0}, {0, 0}, 5},
      {"slanted", {0, 10}, {0, 0}, {10, 10}, 7.0710678118654755},
      {"far from the origin", {1e9 + 5, 1e9 + 1}, {1e9, 1e9}, {1e9 + 10, 1e9}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SegmentDistance(c.p, c.a, c.b), c.distance, 1e-12);
    EXPECT_NEAR(SquaredSegmentDistance(c.p, c.a, c.b), c.distance * c.distance, 1e-9);
    // The same point measured from the segment taken the other way.
    EXPECT_NEAR(SegmentDistance(c.p, c.b, c.a), c.distance, 1e-12);
  }
  EXPECT_EQ(NearestParameter({20, 1}, {0, 0}, {10, 0}), 1.0);
  EXPECT_EQ(NearestParameter({-20, 1}, {0, 0}, {10, 0}), 0.0);
  EXPECT_EQ(NearestParameter({2.5, 1}, {0, 0}, {10, 0}), 0.25);
}

TEST(Vec2, PointsOfAQuadratic) {
  const Vec2 p0{0, 0}, c{50, 100}, p2{100, 0};
  struct Case {
    double t;
    Vec2 point;
  };
  const Case cases[] = {{0, {0, 0}}, {0.5, {50, 50}}, {1, {100, 0}}, {0.25, {25, 37.5}}};
  for (const Case& k : cases) {
    const Vec2 q = QuadraticAt(p0, c, p2, k.t);
    EXPECT_DOUBLE_EQ(q.x, k.point.x) << k.t;
    EXPECT_DOUBLE_EQ(q.y, k.point.y) << k.t;
  }
  // |p0 - 2c + p2|: the curve's apex lies a quarter of it from the chord, and
  // the chords of n equal steps stray from the curve by bend / (4n²), at their middles.
  EXPECT_DOUBLE_EQ(QuadraticBend(p0, c, p2), 200);
  EXPECT_DOUBLE_EQ(QuadraticBend({0, 0}, {5, 5}, {10, 10}), 0);
  for (const int n : {1, 2, 5}) {
    const Vec2 a = QuadraticAt(p0, c, p2, 0), b = QuadraticAt(p0, c, p2, 1.0 / n);
    EXPECT_NEAR(Norm(QuadraticAt(p0, c, p2, 0.5 / n) - Mid(a, b)), 200.0 / (4 * n * n), 1e-9 * 200) << n;
  }
}

TEST(Vec2, BoxesOfSegmentsAndCurves) {
  const Bounds empty;
  EXPECT_FALSE(empty.Overlaps(Bounds::Of({0, 0}, {1, 1})));

  const Bounds curve = Bounds::Of({0, 0}, {50, 100}, {100, 0});
  EXPECT_EQ(curve.minX, 0);
  EXPECT_EQ(curve.maxX, 100);
  EXPECT_EQ(curve.minY, 0);
  EXPECT_EQ(curve.maxY, 100);  // the control point bounds the curve

  const Bounds right = Bounds::Of({110, 10}, {120, 20});
  EXPECT_FALSE(curve.Overlaps(right));
  EXPECT_FALSE(curve.Overlaps(right, 9.9));
  EXPECT_TRUE(curve.Overlaps(right, 10));
  EXPECT_TRUE(right.Overlaps(curve, 10));

  Bounds grown = right;
  grown.Grow(10);
  EXPECT_TRUE(curve.Overlaps(grown));
  grown.Add({-50, 5});
  EXPECT_EQ(grown.minX, -50);
  EXPECT_EQ(grown.maxY, 30);
}

}  // namespace
}  // namespace kv
