#include "optimize/geometry/knifer_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kEps = 1e-6;
constexpr double kFlatness = 0.25;  // twips: polyline distance to a curve
constexpr int kMaxPieces = 256;

KnifePoint At(std::span<const KnifePoint> points, int i) {
  return points[static_cast<size_t>(i)];
}

KnifePoint CurveAt(KnifePoint p0, KnifePoint c, KnifePoint p2, double t) {
  const double u = 1 - t;
  return {u * u * p0.x + 2 * t * u * c.x + t * t * p2.x, u * u * p0.y + 2 * t * u * c.y + t * t * p2.y};
}

double Cross(KnifePoint o, KnifePoint a, KnifePoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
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
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  roots[0] = q / a;
  roots[1] = c / q;
  return 2;
}

bool StraightsMeet(KnifePoint a, KnifePoint b, KnifePoint p, KnifePoint q) {
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = q.x - p.x, sy = q.y - p.y;
  const double denom = rx * sy - ry * sx;
  if (std::fabs(denom) <= kEps) return false;
  const double t = ((p.x - a.x) * sy - (p.y - a.y) * sx) / denom;
  const double u = ((p.x - a.x) * ry - (p.y - a.y) * rx) / denom;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

double PointToSegment(KnifePoint p, KnifePoint a, KnifePoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance of two straight segments; 0 when they touch or cross.
double SegmentsDistance(KnifePoint a, KnifePoint b, KnifePoint p, KnifePoint q) {
  const double d1 = Cross(a, b, p), d2 = Cross(a, b, q);
  const double d3 = Cross(p, q, a), d4 = Cross(p, q, b);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
  return std::min(
      {PointToSegment(a, p, q), PointToSegment(b, p, q), PointToSegment(p, a, b), PointToSegment(q, a, b)});
}

// Counts one crossing of the ray at curve or line parameter t where the
// segment's x is xc and its vertical direction is dy.
bool CountCrossing(KnifePoint p, double t, double xc, double dy, bool fill0Side, int& count) {
  if (t < -kEps || t > 1 + kEps) return false;
  if (std::fabs(xc - p.x) <= kEps) return true;
  if (xc < p.x) return false;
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

KnifeBox SegmentBox(const KnifeSegment& s, std::span<const KnifePoint> points) {
  const KnifePoint a = At(points, s.start), b = At(points, s.end);
  KnifeBox box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (s.curved) {
    box.minX = std::min(box.minX, s.control.x);
    box.minY = std::min(box.minY, s.control.y);
    box.maxX = std::max(box.maxX, s.control.x);
    box.maxY = std::max(box.maxY, s.control.y);
  }
  return box;
}

bool ChordMeetsSegment(KnifePoint a, KnifePoint b, const KnifeSegment& s,
                       std::span<const KnifePoint> points) {
  const KnifePoint p0 = At(points, s.start), p2 = At(points, s.end);
  if (!s.curved) return StraightsMeet(a, b, p0, p2);
  // The curve put into the chord line's normal: n·(Q(t) − a) = 0.
  const double nx = -(b.y - a.y), ny = b.x - a.x;
  const double len2 = nx * nx + ny * ny;
  if (len2 <= 0) return false;
  const double f0 = nx * (p0.x - a.x) + ny * (p0.y - a.y);
  const double f1 = nx * (s.control.x - a.x) + ny * (s.control.y - a.y);
  const double f2 = nx * (p2.x - a.x) + ny * (p2.y - a.y);
  double roots[2];
  const int n = SolveQuadratic(f0 - 2 * f1 + f2, 2 * (f1 - f0), f0, roots);
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    if (!(t > -kEps && t < 1 + kEps)) continue;
    const KnifePoint q = CurveAt(p0, s.control, p2, t);
    const double u = ((q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y)) / len2;
    if (u > -kEps && u < 1 + kEps) return true;
  }
  return false;
}

bool ChordNearSegment(KnifePoint a, KnifePoint b, const KnifeSegment& s, std::span<const KnifePoint> points,
                      double margin) {
  const KnifePoint p0 = At(points, s.start), p2 = At(points, s.end);
  if (!s.curved) return SegmentsDistance(a, b, p0, p2) <= margin;
  // Chords of n equal parameter steps stay within |p0 − 2c + p2| / (4n²) of the curve.
  const double ddx = p0.x - 2 * s.control.x + p2.x, ddy = p0.y - 2 * s.control.y + p2.y;
  const double bend = std::hypot(ddx, ddy);
  const int pieces =
      std::clamp(static_cast<int>(std::ceil(std::sqrt(bend / (4 * kFlatness)))), 1, kMaxPieces);
  const double slack = bend / (4.0 * pieces * pieces);
  KnifePoint prev = p0;
  for (int i = 1; i <= pieces; ++i) {
    const KnifePoint next = CurveAt(p0, s.control, p2, static_cast<double>(i) / pieces);
    if (SegmentsDistance(a, b, prev, next) <= margin + slack) return true;
    prev = next;
  }
  return false;
}

bool RayCrossings(KnifePoint p, const KnifeSegment& s, std::span<const KnifePoint> points, int& count) {
  const KnifePoint p0 = At(points, s.start), p2 = At(points, s.end);
  const bool fill0Side = s.fill0 != 0;
  if (!s.curved) {
    const double dy = p2.y - p0.y;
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
    if (std::fabs(dy) <= kEps) dy = p2.y - p0.y;
    const double xc = CurveAt(p0, s.control, p2, t).x;
    if (CountCrossing(p, t, xc, dy, fill0Side, count)) return true;
  }
  return false;
}

bool InsideTriangle(KnifePoint p, KnifePoint a, KnifePoint b, KnifePoint c) {
  const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

}  // namespace kv
