/*
 * Answers the cover test's questions about one outline segment at a time and keeps no state of its
 * own: segments name their ends by index into the span passed in. For a curve, the chord and ray
 * crossings go through one quadratic solver, whose roots are then held to the range 0 to 1, while
 * the distance test walks a polyline. The ray test adds to a count that the caller carries from
 * segment to segment.
 */
#include "optimize/geometry/knifer_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kEps = 1e-6;
constexpr double kFlatness = 0.25;  // twips: polyline distance to a curve
// A quarter twip takes about as many pieces as the square root of the bend, so this cap holds it
// up to a bend of 65536; past that the polyline gets coarser.
constexpr int kMaxPieces = 256;

Vec2 At(std::span<const Vec2> points, int i) {
  return points[static_cast<size_t>(i)];
}

// Roots of a·t² + b·t + c = 0 by the stable form; a vanishing leading or middle
// coefficient leaves one usable root. Returns the number of roots written.
int SolveQuadratic(double a, double b, double c, double roots[2]) {
  if (std::fabs(a) <= kEps) {
    if (std::fabs(b) <= kEps) return 0;
    roots[0] = -c / b;
    return 1;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  if (std::fabs(b) <= kEps) {
    const double r = std::sqrt(disc) / (2 * a);
    roots[0] = -r;
    roots[1] = r;
    return 2;
  }
  // b and the root added to it share a sign, so nothing cancels and q stays clear of 0. For t² −
  // 3t + 2, disc is 1, q = −0.5·(−3 − 1) = 2, and the roots are 2/1 and 2/2.
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  roots[0] = q / a;
  roots[1] = c / q;
  return 2;
}

bool StraightsMeet(Vec2 a, Vec2 b, Vec2 p, Vec2 q) {
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = q.x - p.x, sy = q.y - p.y;
  const double denom = rx * sy - ry * sx;
  if (std::fabs(denom) <= kEps) return false;
  const double t = ((p.x - a.x) * sy - (p.y - a.y) * sx) / denom;
  const double u = ((p.x - a.x) * ry - (p.y - a.y) * rx) / denom;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// Distance of two straight segments; 0 when they touch or cross.
double SegmentsDistance(Vec2 a, Vec2 b, Vec2 p, Vec2 q) {
  const double d1 = Cross(a, b, p), d2 = Cross(a, b, q);
  const double d3 = Cross(p, q, a), d4 = Cross(p, q, b);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
  // Segments that do not cross are nearest at an end of one of them. A touching end gives its 0
  // here, as the sign test above takes strict crossings only.
  return std::min({SegmentDistance(a, p, q), SegmentDistance(b, p, q), SegmentDistance(p, a, b),
                   SegmentDistance(q, a, b)});
}

// Counts one crossing of the ray at curve or line parameter t where the
// segment's x is xc and its vertical direction is dy.
bool CountCrossing(Vec2 p, double t, double xc, double dy, bool fill0Side, int& count) {
  if (t < -kEps || t > 1 + kEps) return false;
  if (std::fabs(xc - p.x) <= kEps) return true;
  if (xc < p.x) return false;
  // An end is shared with the next segment, so each gives half a crossing: two edges both running
  // to larger y add 1 + 1 = 2, and at a peak +1 and −1 cancel.
  if (std::fabs(t) <= kEps || std::fabs(t - 1) <= kEps) {
    int dir = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    if (fill0Side) dir = -dir;
    count += dir;
  } else {
    count += 2;
  }
  return false;
}

}  // namespace

Bounds SegmentBox(const KnifeSegment& s, std::span<const Vec2> points) {
  const Vec2 a = At(points, s.start), b = At(points, s.end);
  return s.curved ? Bounds::Of(a, s.control, b) : Bounds::Of(a, b);
}

bool ChordMeetsSegment(Vec2 a, Vec2 b, const KnifeSegment& s, std::span<const Vec2> points) {
  const Vec2 p0 = At(points, s.start), p2 = At(points, s.end);
  if (!s.curved) return StraightsMeet(a, b, p0, p2);
  // The curve put into the chord line's normal: n·(Q(t) − a) = 0.
  const double nx = -(b.y - a.y), ny = b.x - a.x;
  const double len2 = nx * nx + ny * ny;
  if (len2 <= 0) return false;
  // Distances of the curve's three points from the chord's line, all scaled by the chord's length,
  // which leaves the roots where they are.
  const double f0 = nx * (p0.x - a.x) + ny * (p0.y - a.y);
  const double f1 = nx * (s.control.x - a.x) + ny * (s.control.y - a.y);
  const double f2 = nx * (p2.x - a.x) + ny * (p2.y - a.y);
  double roots[2];
  const int n = SolveQuadratic(f0 - 2 * f1 + f2, 2 * (f1 - f0), f0, roots);
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    if (!(t > -kEps && t < 1 + kEps)) continue;
    const Vec2 q = QuadraticAt(p0, s.control, p2, t);
    const double u = ((q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y)) / len2;
    if (u > -kEps && u < 1 + kEps) return true;
  }
  return false;
}

bool ChordNearSegment(Vec2 a, Vec2 b, const KnifeSegment& s, std::span<const Vec2> points, double margin) {
  const Vec2 p0 = At(points, s.start), p2 = At(points, s.end);
  if (!s.curved) return SegmentsDistance(a, b, p0, p2) <= margin;
  // Chords of n equal parameter steps stay within |p0 − 2c + p2| / (4n²) of the curve.
  const double bend = QuadraticBend(p0, s.control, p2);
  const int pieces =
      std::clamp(static_cast<int>(std::ceil(std::sqrt(bend / (4 * kFlatness)))), 1, kMaxPieces);
  // Added to the margin, so the polyline's error can only report too near, not too far. A bend of
  // 100 gives 10 pieces and a slack of 100/400 = 0.25.
  const double slack = bend / (4.0 * pieces * pieces);
  Vec2 prev = p0;
  for (int i = 1; i <= pieces; ++i) {
    const Vec2 next = QuadraticAt(p0, s.control, p2, static_cast<double>(i) / pieces);
    if (SegmentsDistance(a, b, prev, next) <= margin + slack) return true;
    prev = next;
  }
  return false;
}

bool RayCrossings(Vec2 p, const KnifeSegment& s, std::span<const Vec2> points, int& count) {
  const Vec2 p0 = At(points, s.start), p2 = At(points, s.end);
  const bool fill0Side = s.fill0 != 0;
  if (!s.curved) {
    const double dy = p2.y - p0.y;
    // A level edge adds nothing to the count: the edges it joins bring their own ±1.
    if (dy == 0) {
      return std::fabs(p.y - p0.y) <= kEps && p.x >= std::min(p0.x, p2.x) - kEps &&
             p.x <= std::max(p0.x, p2.x) + kEps;
    }
    const double t = (p.y - p0.y) / dy;
    return CountCrossing(p, t, p0.x + t * (p2.x - p0.x), dy, fill0Side, count);
  }
  const double a = p0.y - 2 * s.control.y + p2.y;
  const double b = 2 * (s.control.y - p0.y);
  double roots[2];
  const int n = SolveQuadratic(a, b, p0.y - p.y, roots);
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    double dy = 2 * a * t + b;
    // Where the curve is level its slope has no sign, so the end-to-end direction stands in:
    // heights 0, 0 and 10 give slope 0 at t = 0, and dy becomes 10.
    if (std::fabs(dy) <= kEps) dy = p2.y - p0.y;
    const double xc = QuadraticAt(p0, s.control, p2, t).x;
    if (CountCrossing(p, t, xc, dy, fill0Side, count)) return true;
  }
  return false;
}

bool InsideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

}  // namespace kv
