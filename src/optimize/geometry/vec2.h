// The plane geometry the geometry steps share: points and vectors, quadratic
// Bézier curves, the distance from a point to a segment, and boxes. Each is
// written once, with the operations in one fixed order, so that every step
// measuring the same outline gets the same bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

struct Vec2 {
  double x = 0;
  double y = 0;
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
constexpr Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
constexpr Vec2 operator*(double k, Vec2 a) {
  return {k * a.x, k * a.y};
}
constexpr double Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
// The z of the cross product: positive when b turns counter-clockwise from a (y up).
constexpr double Cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}
// The same for the turn from o→a to o→b.
constexpr double Cross(Vec2 o, Vec2 a, Vec2 b) {
  return Cross(a - o, b - o);
}
inline double Norm(Vec2 a) {
  return std::hypot(a.x, a.y);
}
constexpr Vec2 Mid(Vec2 a, Vec2 b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}
inline bool Finite(Vec2 a) {
  return std::isfinite(a.x) && std::isfinite(a.y);
}

// The point at t of the quadratic Bézier curve from p0 through control c to p2
// (a straight edge is the curve whose control lies on it).
constexpr Vec2 QuadraticAt(Vec2 p0, Vec2 c, Vec2 p2, double t) {
  const double u = 1 - t;
  return {u * u * p0.x + 2 * t * u * c.x + t * t * p2.x, u * u * p0.y + 2 * t * u * c.y + t * t * p2.y};
}

// How much the curve bends, |p0 − 2c + p2|: a chord of n equal parameter steps
// strays from the curve by at most bend / (4n²).
inline double QuadraticBend(Vec2 p0, Vec2 c, Vec2 p2) {
  return Norm(p0 - 2 * c + p2);
}

// The point at t of the segment a–b.
constexpr Vec2 Lerp(Vec2 a, Vec2 b, double t) {
  return a + t * (b - a);
}

// The parameter in [0, 1] of the point of the segment a–b nearest to p (0 when
// the segment has no length).
constexpr double NearestParameter(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const double l2 = Dot(ab, ab);
  return l2 > 0 ? std::clamp(Dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
}

// p less the point of the segment a–b nearest to it, taken from a, (p − a) − t·(b − a),
// which keeps its precision far from the origin.
constexpr Vec2 SegmentOffset(Vec2 p, Vec2 a, Vec2 b) {
  return (p - a) - NearestParameter(p, a, b) * (b - a);
}
constexpr double SquaredSegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 r = SegmentOffset(p, a, b);
  return Dot(r, r);
}
inline double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  return Norm(SegmentOffset(p, a, b));
}

// An axis-aligned box; empty (inverted) until a point is added.
struct Bounds {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  // The box of the segment a–b.
  static constexpr Bounds Of(Vec2 a, Vec2 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  // The box of a quadratic curve: its control point bounds it.
  static constexpr Bounds Of(Vec2 p0, Vec2 c, Vec2 p2) {
    Bounds box = Of(p0, p2);
    box.Add(c);
    return box;
  }

  constexpr void Add(Vec2 p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  constexpr void Grow(double r) {
    minX -= r;
    minY -= r;
    maxX += r;
    maxY += r;
  }
  // Whether the two boxes meet once each is grown by `grow`.
  constexpr bool Overlaps(const Bounds& o, double grow = 0) const {
    return minX <= o.maxX + grow && o.minX <= maxX + grow && minY <= o.maxY + grow && o.minY <= maxY + grow;
  }
};

}  // namespace kv
