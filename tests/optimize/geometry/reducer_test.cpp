// The reducer on hand-made runs: straight merges, corners, closed runs, the
// one-twip corner, each fitting method recovering a split curve, the two
// sampling cases and the guards against unwritable merges.
#include "optimize/geometry/reducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {
namespace {

// The sets of these tests: a deviation and a joint angle, the rest fixed.
PointReductionParams Params(double deviation, double joinAngle, uint8_t method = kFitSimplex) {
  return {.deviation = deviation,
          .rectifyTolerance = 0.0005,
          .joinAngle = joinAngle,
          .cutoffRatio = 10,
          .variant = method};
}

// A generous set: merges are limited by the joint angle only.
PointReductionParams Loose(double joinAngle = 130, uint8_t method = kFitSimplex) {
  return Params(1000, joinAngle, method);
}

struct Edge {
  bool curved;
  double a, b, c, d;  // straight: dx, dy; curved: control and anchor deltas
};

CReducer Reduced(const PointReductionParams& p, std::initializer_list<Edge> edges, double x = 0,
                 double y = 0) {
  CReducer r(p);
  r.SetDeltaLimit(65535);
  r.StartPath(x, y);
  for (const Edge& e : edges) {
    if (e.curved)
      r.AddCurve(e.a, e.b, e.c, e.d);
    else
      r.AddLine(e.a, e.b);
  }
  EXPECT_TRUE(r.Reduce());
  return r;
}

Edge Line(double dx, double dy) {
  return {false, dx, dy, 0, 0};
}
Edge Curve(double cx, double cy, double ax, double ay) {
  return {true, cx, cy, ax, ay};
}

TEST(Reducer, SegmentsKnowTheirLengthAndWhetherTheyAreStraight) {
  struct Case {
    const char* name;
    Edge edge;
    double length;
    bool straight;
  };
  const Case cases[] = {
      {"straight edge", Line(300, 400), 500, true},
      {"control on the chord", Curve(100, 0, 100, 1), 200.0025, true},
      {"bulging curve", Curve(100, 100, 100, -100), 229.5, false},
      // A curve that comes back to its start is never straight.
      {"loop", Curve(100, 0, -100, 0), 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReducer r = Reduced(Params(1, 130), {c.edge});
    ASSERT_EQ(r.ChainLength(), 1);
    EXPECT_NEAR(r.ChainSegment(0).length, c.length, 0.5);
    EXPECT_EQ(r.ChainSegment(0).straight, c.straight);
  }
}

TEST(Reducer, CollinearStraightEdgesMergeIntoOneStraightEdge) {
  CReducer r(Loose());
  r.StartPath(10, 20);
  r.AddLine(100, 50);
  r.AddLine(100, 50);
  const CReducer::Evaluation e = r.EvaluationAt(0);
  EXPECT_NEAR(e.cost, 0, 1e-9);
  EXPECT_NEAR(e.jointCosine, -1, 1e-9);
  EXPECT_FALSE(e.blocked);
  ASSERT_TRUE(r.Reduce());
  ASSERT_EQ(r.ChainLength(), 1);
  const auto s = r.ChainSegment(0);
  EXPECT_TRUE(s.straight);
  EXPECT_DOUBLE_EQ(s.start.x, 10);
  EXPECT_DOUBLE_EQ(s.start.y, 20);
  EXPECT_DOUBLE_EQ(s.end.x, 210);
  EXPECT_DOUBLE_EQ(s.end.y, 120);
}

TEST(Reducer, RightAngleCornerMergesOnlyWhenTheJoinAngleAllowsIt) {
  struct Case {
    double joinAngle;
    double deviation;
    int chain;
  };
  const Case cases[] = {
      {130, 1e6, 2},  // a joint of 90 degrees is sharper than the limit
      {91, 1e6, 2},
      {1, 1e6, 1},  // any joint qualifies, the error is affordable
      {1, 10, 2},   // any joint qualifies, the error is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joinAngle);
    CReducer r(Params(c.deviation, c.joinAngle));
    r.StartPath(0, 0);
    r.AddLine(400, 0);
    r.AddLine(0, 400);
    EXPECT_NEAR(r.EvaluationAt(0).jointCosine, 0, 1e-9);
    ASSERT_TRUE(r.Reduce());
    EXPECT_EQ(r.ChainLength(), c.chain);
  }
}

TEST(Reducer, ClosedRunsNeverCollapseIntoOneSegment) {
  // A square and a circle of four curves, with every merge allowed.
  const PointReductionParams p = Params(1e9, 1);
  CReducer square = Reduced(p, {Line(400, 0), Line(0, 400), Line(-400, 0), Line(0, -400)});
  EXPECT_GE(square.ChainLength(), 2);
  CReducer circle = Reduced(
      p, {Curve(0, -400, 400, 0), Curve(400, 0, 0, 400), Curve(0, 400, -400, 0), Curve(-400, 0, 0, -400)}, 0,
      400);
  EXPECT_GE(circle.ChainLength(), 2);
  // Two segments that close the loop are never one.
  CReducer two = Reduced(p, {Curve(200, -300, 200, 300), Curve(-200, 300, -200, -300)});
  EXPECT_TRUE(two.EvaluationAt(0).blocked);
  EXPECT_EQ(two.ChainLength(), 2);
}

TEST(Reducer, OneTwipEdgeBetweenLongEdgesBecomesACorner) {
  // A chamfer of one twip: the long edges are extended to meet at (1001, 0).
  CReducer r = Reduced(Params(1, 130), {Line(1000, 0), Line(1, 1), Line(0, 999)});
  EXPECT_EQ(r.SharpenedCorners(), 1);
  ASSERT_EQ(r.ChainLength(), 2);
  const auto a = r.ChainSegment(0), b = r.ChainSegment(1);
  EXPECT_DOUBLE_EQ(a.end.x, 1001);
  EXPECT_DOUBLE_EQ(a.end.y, 0);
  EXPECT_DOUBLE_EQ(b.start.x, 1001);
  EXPECT_DOUBLE_EQ(b.end.y, 1000);
  EXPECT_DOUBLE_EQ(a.control.x, 500.5);
  EXPECT_TRUE(a.straight);
  EXPECT_TRUE(b.straight);
}

TEST(Reducer, CornerIsNotSharpenedWhenTheLinesMeetFarAway) {
  struct Case {
    const char* name;
    std::initializer_list<Edge> edges;
  };
  const Case cases[] = {
      // The middle edge is not short enough against the cutoff ratio.
      {"long middle", {Line(1000, 0), Line(200, 200), Line(0, 1000)}},
      // Parallel long edges never meet.
      {"parallel", {Line(1000, 0), Line(1, 1), Line(1000, 0)}},
      // The lines meet behind the first edge's end.
      {"behind", {Line(1000, 0), Line(1, 1), Line(1000, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReducer r = Reduced(Params(1, 130), c.edges);
    EXPECT_EQ(r.SharpenedCorners(), 0);
  }
}

TEST(Reducer, EveryFittingMethodRecoversASplitCurve) {
  // The halves of the quadratic (0,0) (400,400) (800,0) split at t = 1/2.
  for (const uint8_t method : {kFitSimplex, kFitPointLeastSquares, kFitAreaLeastSquares}) {
    SCOPED_TRACE(static_cast<int>(method));
    CReducer r(Loose(130, method));
    r.StartPath(0, 0);
    r.AddCurve(200, 200, 200, 0);
    r.AddCurve(200, 0, 200, -200);
    const CReducer::Evaluation e = r.EvaluationAt(0);
    EXPECT_NEAR(e.control.x, 400, 0.5);
    EXPECT_NEAR(e.control.y, 400, 0.5);
    EXPECT_LT(e.cost, 0.01);
    ASSERT_TRUE(r.Reduce());
    ASSERT_EQ(r.ChainLength(), 1);
    EXPECT_FALSE(r.ChainSegment(0).straight);
  }
}

TEST(Reducer, AreaLeastSquaresFallsBackToTheJointOnADegenerateSystem) {
  // Collinear samples leave the normal equations without a solution.
  CReducer r(Loose(130, kFitAreaLeastSquares));
  r.StartPath(0, 0);
  r.AddLine(100, 0);
  r.AddLine(100, 0);
  const CReducer::Evaluation e = r.EvaluationAt(0);
  EXPECT_DOUBLE_EQ(e.control.x, 100);
  EXPECT_DOUBLE_EQ(e.control.y, 0);
  EXPECT_NEAR(e.cost, 0, 1e-9);
}

TEST(Reducer, VeryUnequalPairsAreSampledAlongTheLongerSegment) {
  // A long straight edge and a one-twip continuation: the pair follows the long one.
  CReducer r = Reduced(Loose(), {Line(1000, 0), Line(1, 0)});
  ASSERT_EQ(r.ChainLength(), 1);
  EXPECT_TRUE(r.ChainSegment(0).straight);
  EXPECT_DOUBLE_EQ(r.ChainSegment(0).end.x, 1001);

  // The longer segment's control point on its start blocks the pair.
  CReducer blocked(Loose());
  blocked.StartPath(0, 0);
  blocked.AddCurve(0, 0, 1000, 0);
  blocked.AddLine(1, 0);
  EXPECT_TRUE(blocked.EvaluationAt(0).blocked);

  // A side 50 times shorter than its neighbour still counts: the long sides of a
  // 200-twip bar do not fold onto each other, at any joint angle.
  struct Case {
    const char* name;
    double deviation;
    int chain;
  };
  for (const Case c : {Case{"bar kept", 40, 4}, Case{"deviation beyond the bar", 1000, 2}}) {
    SCOPED_TRACE(c.name);
    CReducer bar =
        Reduced(Params(c.deviation, 1), {Line(0, 10000), Line(-200, 0), Line(0, -10000), Line(200, 0)});
    EXPECT_EQ(bar.ChainLength(), c.chain);
  }
}

TEST(Reducer, MergesThatWouldNotFitTheEdgeWidthsAreRefused) {
  CReducer r = Reduced(Loose(), {Line(60000, 0), Line(60000, 0)});
  EXPECT_TRUE(r.EvaluationAt(0).blocked);
  EXPECT_EQ(r.ChainLength(), 2);
  // Far from the origin the same merge of short edges is fine.
  CReducer far = Reduced(Loose(), {Line(100, 0), Line(100, 0)}, 2147483000.0, -2147483000.0);
  EXPECT_EQ(far.ChainLength(), 1);
  EXPECT_DOUBLE_EQ(far.ChainSegment(0).end.x, 2147483200.0);
}

TEST(Reducer, TheErrorBudgetStopsMerging) {
  // A wavy run: each merge costs a little; a small deviation affords none of the pairs,
  // a larger one several.
  std::vector<Edge> wave;
  for (int i = 0; i < 16; ++i) wave.push_back(Curve(50, i % 2 == 0 ? 20 : -20, 50, i % 2 == 0 ? -20 : 20));
  auto reduce = [&](double deviation) {
    CReducer r(Params(deviation, 1));
    r.StartPath(0, 0);
    for (const Edge& e : wave) r.AddCurve(e.a, e.b, e.c, e.d);
    EXPECT_TRUE(r.Reduce());
    EXPECT_LT(r.ErrorSpent(), r.ErrorBudget() + 1e-9);
    return r.ChainLength();
  };
  EXPECT_EQ(reduce(0.5), 16);
  EXPECT_LT(reduce(40), 16);
}

// The parameters of "Basic" for shapes.
PointReductionParams BasicShapes() {
  return {.deviation = 1 + 39 * 0.43,
          .rectifyTolerance = 0.00005 + 0.00095 * 0.43,
          .joinAngle = 1 + 129 * 0.57,
          .cutoffRatio = 10 + 90 * 0.43,
          .variant = kFitSimplex};
}

TEST(Reducer, CurvesAreWrittenStraightOnlyWithinTheDeviation) {
  // The tolerance is relative: a curve bulging by 1 % of its chord passes it at
  // any size, but is straight only while that bulge stays within the deviation
  // (17.8 twips under "Basic").
  struct Case {
    const char* name;
    Edge edge;
    bool straight;
  };
  const Case cases[] = {
      {"short, bulge 10", Curve(500, 20, 500, -20), true},
      {"long, bulge 40", Curve(2000, 80, 2000, -80), false},
      {"very long, bulge 450", Curve(20000, 900, 20000, -900), false},
      {"long, bulge 10", Curve(2000, 20, 2000, -20), true},
      {"bulging clearly", Curve(500, 200, 500, -200), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReducer r = Reduced(BasicShapes(), {c.edge});
    ASSERT_EQ(r.ChainLength(), 1);
    EXPECT_EQ(r.ChainSegment(0).straight, c.straight);
  }
}

// The largest distance from any point of one outline to the other: the chain as
// written (64 points a segment) against the run's edges, and the run's edges
// against the chain.
double Excursion(const CReducer& r, double x, double y, std::initializer_list<Edge> edges,
                 bool written = false) {
  struct Pt {
    double x, y;
  };
  auto bezier = [](Pt a, Pt c, Pt b, double t) {
    const double u = 1 - t;
    return Pt{u * u * a.x + 2 * t * u * c.x + t * t * b.x, u * u * a.y + 2 * t * u * c.y + t * t * b.y};
  };
  auto sample = [&](Pt a, Pt c, Pt b, std::vector<Pt>& out) {
    for (int i = out.empty() ? 0 : 1; i <= 64; ++i) out.push_back(bezier(a, c, b, i / 64.0));
  };
  std::vector<Pt> before, after;
  Pt pen{x, y};
  for (const Edge& e : edges) {
    const Pt c = e.curved ? Pt{pen.x + e.a, pen.y + e.b} : Pt{pen.x + e.a / 2, pen.y + e.b / 2};
    const Pt end = e.curved ? Pt{c.x + e.c, c.y + e.d} : Pt{pen.x + e.a, pen.y + e.b};
    sample(pen, c, end, before);
    pen = end;
  }
  // As the writer writes them: whole units.
  auto round = [&](double v) { return written ? std::floor(v + 0.5) : v; };
  for (int k = 0; k < r.ChainLength(); ++k) {
    const CReducer::Segment s = r.ChainSegment(k);
    const Pt a{round(s.start.x), round(s.start.y)}, b{round(s.end.x), round(s.end.y)};
    sample(a, s.straight ? Pt{(a.x + b.x) / 2, (a.y + b.y) / 2} : Pt{round(s.control.x), round(s.control.y)},
           b, after);
  }
  auto farthest = [](const std::vector<Pt>& from, const std::vector<Pt>& to) {
    double worst = 0;
    for (const Pt p : from) {
      double nearest = 1e300;
      for (size_t i = 1; i < to.size(); ++i) {
        const double dx = to[i].x - to[i - 1].x, dy = to[i].y - to[i - 1].y;
        const double l2 = dx * dx + dy * dy;
        const double t =
            l2 > 0 ? std::clamp(((p.x - to[i - 1].x) * dx + (p.y - to[i - 1].y) * dy) / l2, 0.0, 1.0) : 0;
        nearest = std::min(nearest, std::hypot(p.x - to[i - 1].x - t * dx, p.y - to[i - 1].y - t * dy));
      }
      worst = std::max(worst, nearest);
    }
    return worst;
  };
  return std::max(farthest(before, after), farthest(after, before));
}

TEST(Reducer, NearlyStraightPairsDoNotRunOnAlongTheirLine) {
  // Runs from movies. Along a nearly straight pair the areas between matching
  // samples hardly change with the control point, and a fit that put it far
  // along the line drew a spike past an end (or cut off the tip of a thin
  // spike) while its cost stayed well within the deviation.
  struct Case {
    const char* name;
    double x, y;
    std::initializer_list<Edge> edges;
  };
  const Case cases[] = {
      {"short edge at the end", 781, 538, {Line(-720, -496), Line(-61, -42)}},
      {"short edge at the end, other way", -127, 37, {Line(-816, 233), Line(-77, 22)}},
      {"short edge at the start", 0, 0, {Line(63, 57), Line(494, 451)}},
      {"slight bend", -1256, -3058, {Line(171, 128), Line(1602, 1043)}},
      {"thin spike",
       62,
       -102,
       {Line(-27, 7), Line(-158, 5), Line(-63, -3), Line(5, 0), Line(200, -2), Line(12, -4), Line(29, -5),
        Line(34, -7), Line(-32, 9)}},
  };
  const PointReductionParams basic = BasicShapes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CReducer r = Reduced(basic, c.edges, c.x, c.y);
    EXPECT_LE(Excursion(r, c.x, c.y, c.edges), 2 * basic.deviation);
  }
}

// With a tolerance the reducer takes a merge, a corner or a straightened curve
// only when the segment it writes (in whole units) stays within the tolerance
// of the edges it replaces, both ways; what it reports as moved bounds that.
TEST(Reducer, WithAToleranceEveryRewrittenSegmentStaysWithinIt) {
  struct Case {
    const char* name;
    double x, y;
    std::initializer_list<Edge> edges;
  };
  const Case cases[] = {
      {"wave",
       0,
       0,
       {Curve(50, 20, 50, -20), Curve(50, -20, 50, 20), Curve(50, 21, 50, -19), Curve(50, -20, 50, 20),
        Curve(50, 19, 50, -21), Curve(50, -20, 50, 20)}},
      {"polygon close to an arc",
       3000,
       0,
       {Line(-12, 262), Line(-34, 260), Line(-57, 256), Line(-79, 250), Line(-101, 242), Line(-122, 233),
        Line(-142, 221), Line(-161, 208)}},
      {"nearly straight with a step", 0, 0, {Line(1000, 0), Line(1000, 1), Line(1000, 0), Line(7, 3)}},
      {"the thin spike",
       62,
       -102,
       {Line(-27, 7), Line(-158, 5), Line(-63, -3), Line(5, 0), Line(200, -2), Line(12, -4), Line(29, -5),
        Line(34, -7), Line(-32, 9)}},
      {"the one-twip corner", 0, 0, {Line(1000, 0), Line(1, 1), Line(0, 999)}},
  };
  for (const Case& c : cases) {
    for (const double tolerance : {0.25, 1.0, 4.0}) {
      SCOPED_TRACE(std::string(c.name) + ", tolerance " + std::to_string(tolerance));
      PointReductionParams p = BasicShapes();
      p.deviation = tolerance;
      CReducer r(p);
      r.SetDeltaLimit(65535);
      r.SetTolerance(tolerance);
      r.StartPath(c.x, c.y);
      for (const Edge& e : c.edges) e.curved ? r.AddCurve(e.a, e.b, e.c, e.d) : r.AddLine(e.a, e.b);
      ASSERT_TRUE(r.Reduce());
      const double moved = Excursion(r, c.x, c.y, c.edges, true);
      EXPECT_LE(moved, tolerance + 1e-9);
      // The reported bound is an upper bound (the sampled measure errs by a little).
      EXPECT_LE(moved, r.Moved() + 0.02);
      EXPECT_LE(r.Moved(), tolerance);
    }
  }
  // The same arc at a loose tolerance loses points; at a tight one the merges
  // that the deviation allows but that would stray are refused and counted.
  auto arc = [](double tolerance) {
    PointReductionParams p = BasicShapes();
    CReducer r(p);
    r.SetDeltaLimit(65535);
    r.SetTolerance(tolerance);
    r.StartPath(3000, 0);
    for (const auto& [dx, dy] : {std::pair{-12, 262}, {-34, 260}, {-57, 256}, {-79, 250}, {-101, 242}})
      r.AddLine(dx, dy);
    EXPECT_TRUE(r.Reduce());
    return std::pair{r.ChainLength(), r.Refused()};
  };
  EXPECT_LT(arc(4).first, 5);
  EXPECT_EQ(arc(0.05).first, 5);
  EXPECT_GT(arc(0.05).second, 0);
}

// Edges pinned to the pixel grid join only edges along their own line, and a
// fixed curve keeps its form; free edges next to them still merge.
TEST(Reducer, PinnedEdgesKeepTheirLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<Edge, EdgePin>> edges;
    int chainFree;    // with every pin dropped
    int chainPinned;  // with the pins
  };
  const EdgePin h = EdgePin::kHorizontal, v = EdgePin::kVertical, fixed = EdgePin::kFixed,
                free = EdgePin::kFree;
  const Case cases[] = {
      {"two halves of a line on the grid", {{Line(500, 0), h}, {Line(500, 0), h}}, 1, 1},
      {"a line on the grid and a slight slope", {{Line(1000, 0), h}, {Line(1000, 3), free}}, 1, 2},
      {"an upright line on the grid and a slight slope", {{Line(0, 1000), v}, {Line(3, 1000), free}}, 1, 2},
      {"a curve whose extreme is on the grid, split in two",
       {{Curve(200, 200, 200, 0), fixed}, {Curve(200, 0, 200, -200), fixed}},
       1,
       2},
      {"free halves of a curve beside a line on the grid",
       {{Line(0, -500), v}, {Curve(200, 200, 200, 0), free}, {Curve(200, 0, 200, -200), free}},
       2,
       2},
  };
  for (const Case& c : cases) {
    for (const bool pinned : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pinned ? ", pinned" : ", free"));
      PointReductionParams p = Params(20, 1);
      CReducer r(p);
      r.SetDeltaLimit(65535);
      r.SetTolerance(20);
      r.StartPath(0, 0);
      for (const auto& [e, pin] : c.edges) {
        const EdgePin use = pinned ? pin : EdgePin::kFree;
        e.curved ? r.AddCurve(e.a, e.b, e.c, e.d, use) : r.AddLine(e.a, e.b, use);
      }
      ASSERT_TRUE(r.Reduce());
      EXPECT_EQ(r.ChainLength(), pinned ? c.chainPinned : c.chainFree);
    }
  }
  // A nearly straight curve on the grid is not written straight.
  for (const bool pinned : {false, true}) {
    CReducer r(Params(20, 1));
    r.SetTolerance(20);
    r.StartPath(0, 0);
    r.AddCurve(500, 2, 500, -2, pinned ? fixed : free);
    ASSERT_TRUE(r.Reduce());
    EXPECT_EQ(r.ChainSegment(0).straight, !pinned);
  }
}

}  // namespace
}  // namespace kv
