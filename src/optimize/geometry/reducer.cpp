#include "optimize/geometry/reducer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace kv {

namespace {

constexpr double kTiny = 1e-8;
constexpr int kSamples = 16;  // intervals of a sampled pair

bool Coincide(Vec2 a, Vec2 b) {
  return std::fabs(a.x - b.x) < kTiny && std::fabs(a.y - b.y) < kTiny;
}

// Cosine of the angle between a - j and b - j (0 when one of them has no length).
double JointCosine(Vec2 a, Vec2 j, Vec2 b) {
  const Vec2 u = a - j;
  const Vec2 v = b - j;
  return Dot(u, v) / (Norm(u) * Norm(v) + kTiny);
}

// Integral of the distance from the polyline `from` to the polyline `to`,
// taken at the middle of each piece of `from`.
template <size_t N>
double DistanceIntegral(const Vec2 (&from)[N], const Vec2 (&to)[N]) {
  double sum = 0;
  for (size_t i = 1; i < N; ++i) {
    const Vec2 m = Mid(from[i - 1], from[i]);
    double nearest = SquaredSegmentDistance(m, to[0], to[1]);
    for (size_t k = 2; k < N; ++k) nearest = std::min(nearest, SquaredSegmentDistance(m, to[k - 1], to[k]));
    const Vec2 piece = from[i] - from[i - 1];
    sum += std::sqrt(nearest * Dot(piece, piece));
  }
  return sum;
}

// Nearest integer as the writer takes it; only for values already known to be small.
double Nearest(double v) {
  return std::floor(v + 0.5);
}

}  // namespace

CReducer::CReducer(const PointReductionParams& parameters)
    : parameters_(parameters),
      method_(parameters.variant == kFitPointLeastSquares || parameters.variant == kFitAreaLeastSquares
                  ? static_cast<FittingMethod>(parameters.variant)
                  : kFitSimplex),
      cosJoin_(std::cos(parameters.joinAngle * std::numbers::pi / 180.0)) {}

void CReducer::Clear() {
  points_.clear();
  segments_.clear();
  chain_.clear();
  pairs_.clear();
  pinnedBefore_.clear();
  own_ = 0;
  merges_ = corners_ = refused_ = 0;
  spent_ = budget_ = 0;
}

void CReducer::StartPath(double x, double y) {
  Clear();
  origin_ = {x, y};
  AddPoint({0, 0});
}

int CReducer::AddPoint(Vec2 p) {
  points_.push_back(p);
  return static_cast<int>(points_.size()) - 1;
}

int CReducer::AddSegment(int start, int control, int end) {
  SegmentData s;
  s.start = start;
  s.control = control;
  s.end = end;
  Measure(s);
  segments_.push_back(s);
  return static_cast<int>(segments_.size()) - 1;
}

void CReducer::Measure(SegmentData& s) const {
  const Vec2 p0 = points_[static_cast<size_t>(s.start)];
  const Vec2 c = points_[static_cast<size_t>(s.control)];
  const Vec2 p2 = points_[static_cast<size_t>(s.end)];
  double length = 0;
  Vec2 prev = p0;
  for (int i = 1; i <= 8; ++i) {
    const Vec2 q = QuadraticAt(p0, c, p2, i / 8.0);
    length += Norm(q - prev);
    prev = q;
  }
  const double chord = Norm(p2 - p0);
  s.length = length;
  // The tolerance is relative, so on its own it would let a long curve lose a
  // bulge of many pixels (1.3 % of the chord under "Basic"): written straight,
  // a curve must also stay within the deviation of its chord. Its widest
  // distance from the chord is half its control point's.
  const double bulge = chord > 0 ? std::fabs(Cross(c - p0, p2 - p0)) / (2 * chord) : Norm(c - p0) / 2;
  s.straight = 2 * std::fabs(chord - length) / (chord + length + kTiny) < parameters_.rectifyTolerance &&
               bulge <= parameters_.deviation;
}

void CReducer::AddCurve(double controlDx, double controlDy, double anchorDx, double anchorDy, EdgePin pin) {
  if (points_.empty()) AddPoint({0, 0});
  const int last = static_cast<int>(points_.size()) - 1;
  const Vec2 from = points_.back();
  const Vec2 control = {from.x + controlDx, from.y + controlDy};
  const int c = AddPoint(control);
  const int a = AddPoint({control.x + anchorDx, control.y + anchorDy});
  const int added = AddSegment(last, c, a);
  SegmentData& s = segments_[static_cast<size_t>(added)];
  s.from = added;
  s.to = added + 1;
  s.pin = pin;
  // The pins are counted as the edges come, so that pairs can be judged before Reduce.
  if (pinnedBefore_.empty()) pinnedBefore_.push_back(0);
  pinnedBefore_.push_back(pinnedBefore_.back() + (pin != EdgePin::kFree ? 1 : 0));
  own_ = added + 1;
  chain_.push_back(added);
  if (chain_.size() >= 2) pairs_.push_back(Evaluate(chain_[chain_.size() - 2], chain_.back()));
}

void CReducer::AddLine(double dx, double dy, EdgePin pin) {
  const double half = dx * 0.5;
  const double halfY = dy * 0.5;
  AddCurve(half, halfY, dx - half, dy - halfY, pin);
}

CReducer::Segment CReducer::ChainSegment(int position) const {
  const SegmentData& s = segments_.at(static_cast<size_t>(chain_.at(static_cast<size_t>(position))));
  Segment out;
  out.start = points_[static_cast<size_t>(s.start)] + origin_;
  out.control = points_[static_cast<size_t>(s.control)] + origin_;
  out.end = points_[static_cast<size_t>(s.end)] + origin_;
  out.length = s.length;
  out.straight = s.straight;
  return out;
}

// ---------------------------------------------------------------------------

void CReducer::PrepareFit() {
  // Relative to the first sample: the error does not move with the run. With
  // Q(t) = t² E + w(t) C, w(t) = 2t(1 - t), twice the area of the quadrilateral
  // S[i-1] S[i] Q(i) Q(i-1), (S[i-1] - S[i]) x (Q(i) - S[i]) + (S[i-1] - Q(i)) x (Q(i-1) - Q(i)),
  // comes to a + v x C (the C x C and E x E terms vanish).
  const Vec2 s0 = samples_[0];
  const Vec2 end = samples_[kSamples] - s0;
  for (int i = 1; i <= kSamples; ++i) {
    const double t = i / 16.0, tp = (i - 1) / 16.0;
    const double w = 2 * t * (1 - t), wp = 2 * tp * (1 - tp);
    const Vec2 b = (t * t) * end, bp = (tp * tp) * end;
    const Vec2 si = samples_[i] - s0;
    const Vec2 sp = samples_[i - 1] - s0;
    const Vec2 v = (wp * sp - w * si) + (w * bp - wp * b);
    intervals_[i] = {Cross(sp, bp) - Cross(si, b) - Cross(sp, si), -v.y, v.x};
  }
}

double CReducer::LeastFitError() const {
  double xx = 0, xy = 0, yy = 0, ax = 0, ay = 0;
  for (int i = 1; i <= kSamples; ++i) {
    const Interval& k = intervals_[i];
    xx += k.gx * k.gx;
    xy += k.gx * k.gy;
    yy += k.gy * k.gy;
    ax += k.a * k.gx;
    ay += k.a * k.gy;
  }
  const double det = xx * yy - xy * xy;
  // A degenerate system (collinear samples) bounds nothing.
  if (!(det > 1e-9 * xx * yy) || !std::isfinite(det)) return 0;
  // The residuals r at the least squares point are orthogonal to the g's, so
  // l = r / max |r| is a dual point of the least sum of |a + g . c|: for every
  // c that sum is at least l . (a + g . c) = l . a = |r|² / max |r|.
  const double cx = (xy * ay - yy * ax) / det, cy = (xy * ax - xx * ay) / det;
  double squares = 0, largest = 0;
  for (int i = 1; i <= kSamples; ++i) {
    const Interval& k = intervals_[i];
    const double r = k.a + k.gx * cx + k.gy * cy;
    squares += r * r;
    largest = std::max(largest, std::fabs(r));
  }
  const double bound = largest > 0 ? squares / largest : 0;
  return std::isfinite(bound) ? bound * (1 - 1e-6) : 0;
}

double CReducer::FitError(Vec2 c, int first, int last) const {
  const Vec2 cc = c - samples_[0];
  double sum = 0;
  for (int i = first; i <= last; ++i) {
    const Interval& k = intervals_[i];
    sum += std::fabs(k.a + k.gx * cc.x + k.gy * cc.y);
  }
  return sum;
}

CReducer::Fit CReducer::Simplex(Vec2 guess, double size) const {
  Vec2 v[3] = {{guess.x - size * 0.8660254, guess.y - size / 2},
               {guess.x + size * 0.8660254, guess.y - size / 2},
               {guess.x, guess.y + size}};
  double e[3] = {FitError(v[0]), FitError(v[1]), FitError(v[2])};
  for (int iteration = 0;; ++iteration) {
    int best = 0, middle = 1, worst = 2;
    if (e[middle] < e[best]) std::swap(best, middle);
    if (e[worst] < e[middle]) std::swap(middle, worst);
    if (e[middle] < e[best]) std::swap(best, middle);
    if (!((e[worst] - e[best]) / (e[worst] + e[best] + kTiny) >= 1e-5) || iteration > 100) break;
    const Vec2 m = Mid(v[best], v[middle]);
    auto at = [&](double x) { return (1 - x) * m + x * v[worst]; };
    Vec2 test = at(-1);
    double error = FitError(test);
    if (error < e[best]) {
      test = at(-2);
      error = FitError(test);
    } else if (error > e[middle]) {
      test = at(0.5);
      error = FitError(test);
      if (error > e[worst]) {
        v[middle] = m;
        e[middle] = FitError(m);
        test = Mid(v[worst], v[best]);
        error = FitError(test);
      }
    }
    v[worst] = test;
    e[worst] = error;
  }
  const int best = static_cast<int>(std::min_element(e, e + 3) - e);
  return {v[best], e[best]};
}

Vec2 CReducer::PointLeastSquares() const {
  const Vec2 s0 = samples_[0];
  const Vec2 s16 = samples_[kSamples];
  Vec2 num;
  double den = 0;
  for (int i = 1; i <= kSamples; ++i) {
    const double t = i / 16.0;
    const double w = 2 * t * (1 - t);
    const Vec2 r = samples_[i] - ((1 - t) * (1 - t)) * s0 - (t * t) * s16;
    num = num + w * r;
    den += w * w;
  }
  return (1 / den) * num;
}

bool CReducer::AreaLeastSquares(Vec2& out) const {
  // Each interval's term (Q(u) - S[i-1]) x (Q(a) - S[i]) is k + g . C; minimise the
  // sum of their squares. Relative to the first sample for precision.
  const Vec2 s0 = samples_[0];
  const Vec2 end = samples_[kSamples] - s0;
  auto base = [&](double t) { return (t * t) * end; };  // Q(t) without the control term
  double sxx = 0, sxy = 0, syy = 0, bx = 0, by = 0;
  for (int i = 1; i <= kSamples; ++i) {
    const double a = (i - 1) / 16.0;
    const double u = i / 16.0;
    const double ba = 2 * a * (1 - a);
    const double bu = 2 * u * (1 - u);
    const Vec2 u0 = base(u) - (samples_[i - 1] - s0);
    const Vec2 a0 = base(a) - (samples_[i] - s0);
    const double k = Cross(u0, a0);
    const double gx = -ba * u0.y + bu * a0.y;
    const double gy = ba * u0.x - bu * a0.x;
    sxx += gx * gx;
    sxy += gx * gy;
    syy += gy * gy;
    bx -= k * gx;
    by -= k * gy;
  }
  const double det = sxx * syy - sxy * sxy;
  if (!(std::fabs(det) > 1e-6)) return false;
  out = Vec2{(bx * syy - by * sxy) / det, (sxx * by - sxy * bx) / det} + s0;
  return true;
}

CReducer::Fit CReducer::FitControl(Vec2 guess, Vec2 fallback, double size) const {
  Fit fit;
  switch (method_) {
    case kFitPointLeastSquares:
      fit.control = PointLeastSquares();
      fit.error = FitError(fit.control);
      break;
    case kFitAreaLeastSquares:
      if (!AreaLeastSquares(fit.control)) fit.control = fallback;
      fit.error = FitError(fit.control);
      break;
    default: {
      fit = Simplex(guess, size);
      // Where the error has no single minimum (collinear samples: every control
      // point on the line costs nothing) the search ends anywhere along the
      // valley, often beyond the ends, which overshoots. The guess wins ties.
      const double atGuess = FitError(guess);
      if (atGuess <= fit.error + 1e-9 * size) fit = {guess, atGuess};
      break;
    }
  }
  if (!Finite(fit.control) || !std::isfinite(fit.error)) {
    fit.control = fallback;
    fit.error = FitError(fallback);
  }
  return fit;
}

double CReducer::DistanceError(Vec2 c) const {
  Vec2 q[kSamples + 1];
  for (int i = 0; i <= kSamples; ++i) q[i] = QuadraticAt(samples_[0], c, samples_[kSamples], i / 16.0);
  return 2 * std::max(DistanceIntegral(samples_, q), DistanceIntegral(q, samples_));
}

bool CReducer::Writable(Vec2 start, Vec2 control, Vec2 end) const {
  if (deltaLimit_ <= 0) return true;
  const double limit = static_cast<double>(deltaLimit_);
  // Far beyond the limit the rounding below would lose its meaning.
  for (const Vec2 p : {start, control, end})
    if (!(std::fabs(p.x) < 1e15 && std::fabs(p.y) < 1e15)) return false;
  const double sx = Nearest(start.x), sy = Nearest(start.y);
  const double cx = Nearest(control.x), cy = Nearest(control.y);
  const double ex = Nearest(end.x), ey = Nearest(end.y);
  for (const double d : {cx - sx, cy - sy, ex - cx, ey - cy, ex - sx, ey - sy})
    if (std::fabs(d) > limit) return false;
  return true;
}

CReducer::Evaluation CReducer::Evaluate(int left, int right) {
  const SegmentData& a = segments_[static_cast<size_t>(left)];
  const SegmentData& b = segments_[static_cast<size_t>(right)];
  const Vec2 aStart = points_[static_cast<size_t>(a.start)];
  const Vec2 aControl = points_[static_cast<size_t>(a.control)];
  const Vec2 joint = points_[static_cast<size_t>(a.end)];
  const Vec2 bControl = points_[static_cast<size_t>(b.control)];
  const Vec2 bEnd = points_[static_cast<size_t>(b.end)];
  const double la = a.length;
  const double lb = b.length;
  const double ratio = std::max(la, lb) / (std::min(la, lb) + kTiny);
  const bool comparable = ratio < parameters_.cutoffRatio;

  Evaluation ev;
  // A joint sharper than the join angle is never merged, whatever the fit:
  // it is not fitted either.
  ev.jointCosine = comparable ? JointCosine(aControl, joint, bControl) : JointCosine(aStart, joint, bEnd);
  ev.cost = ev.error = std::numeric_limits<double>::infinity();
  ev.control = joint;
  if (!(ev.jointCosine < cosJoin_)) return ev;
  if (tolerance_ > 0 && !MayJoin(a, b)) {
    ev.blocked = true;
    return ev;
  }

  // The 16 intervals of the pair itself, shared in proportion to the lengths;
  // returns the number of intervals on A.
  auto samplePair = [&]() {
    const double share = std::floor(kSamples * la / (la + lb + kTiny) + 0.5);
    const int d = static_cast<int>(std::clamp(std::isfinite(share) ? share : 8.0, 1.0, 15.0));
    samples_[0] = aStart;
    for (int i = 1; i < d; ++i)
      samples_[i] = QuadraticAt(aStart, aControl, joint, static_cast<double>(i) / d);
    samples_[d] = joint;
    for (int i = d + 1; i < kSamples; ++i)
      samples_[i] = QuadraticAt(joint, bControl, bEnd, static_cast<double>(i - d) / (kSamples - d));
    samples_[kSamples] = bEnd;
    PrepareFit();
    return d;
  };
  auto pairCost = [&](Vec2 c, int d) {
    return std::max(FitError(c, 1, d) / (la + kTiny), FitError(c, d + 1, 16) / (lb + kTiny));
  };

  // The cost is at least the pair's whole fit error over its length: a pair
  // that no control point can bring within the deviation is not fitted.
  int d = samplePair();
  if (LeastFitError() > parameters_.deviation * (la + lb + 2 * kTiny) * (1 + 1e-9)) return ev;

  if (comparable) {
    // Comparable lengths: fitted to the pair itself.
    const Fit fit = FitControl(aControl, joint, la + lb);
    ev.control = fit.control;
    ev.error = fit.error;
    ev.cost = pairCost(fit.control, d);
    // A closed loop is never collapsed into one curve.
    ev.blocked = Coincide(samples_[0], samples_[kSamples]);
  } else {
    // One segment dwarfs the other: fitted to the curve through the longer one's
    // control point, as if the shorter one were noise.
    const Vec2 k = lb >= la ? bControl : aControl;
    for (int i = 0; i <= kSamples; ++i) samples_[i] = QuadraticAt(aStart, k, bEnd, i / 16.0);
    PrepareFit();
    const Fit fit = FitControl(joint, joint, la + lb);
    ev.control = fit.control;
    ev.error = fit.error;
    ev.cost = fit.error / (la + lb + kTiny);
    ev.blocked = Coincide(aStart, k);
    // That curve passes the joint by as much as the short segment is long, which
    // for a long pair is far more than the deviation (a 10-pixel bar 500 pixels
    // long would fold into a line): the fit also answers for the pair itself.
    d = samplePair();
    ev.error = std::max(ev.error, FitError(fit.control));
    ev.cost = std::max(ev.cost, pairCost(fit.control, d));
  }
  // The areas between matching samples do not see a fit that runs on along the
  // pair's own line (past an end, or short of the tip of a thin spike): along a
  // nearly straight pair they hardly change with the control point. The mean
  // distance between the two outlines, the larger way, answers for that on the
  // scale of the areas (twice the area over the length). Only a pair that can
  // still be chosen needs it.
  if (!ev.blocked && ev.cost < parameters_.deviation) {
    const double distance = DistanceError(ev.control);
    ev.error = std::max(ev.error, distance);
    ev.cost = std::max(ev.cost, distance / (la + lb + kTiny));
  }
  if (!std::isfinite(ev.cost) || !std::isfinite(ev.error) || !std::isfinite(ev.jointCosine) ||
      !Writable(aStart + origin_, ev.control + origin_, bEnd + origin_))
    ev.blocked = true;
  return ev;
}

// ---------------------------------------------------------------------------
// The check against the run's own edges.

bool CReducer::MayJoin(const SegmentData& a, const SegmentData& b) const {
  const Vec2 start = points_[static_cast<size_t>(a.start)];
  const Vec2 end = points_[static_cast<size_t>(b.end)];
  // A pinned edge stays on its line only if the one segment is a line along it.
  if (!KeepsPins(a.from, b.to, start, end, true)) return false;
  // One quadratic keeps to one side of its chord: a pair that leaves the chord
  // on both sides by more than the tolerance (with what the two have strayed
  // already) cannot become one.
  const Vec2 chord = end - start;
  const double length = Norm(chord);
  if (!(length > kTiny)) return true;
  const double reach = tolerance_ + std::max(a.moved, b.moved);
  double above = 0, below = 0;
  for (const SegmentData* s : {&a, &b}) {
    const Vec2 p0 = points_[static_cast<size_t>(s->start)];
    const Vec2 c = points_[static_cast<size_t>(s->control)];
    const Vec2 p2 = points_[static_cast<size_t>(s->end)];
    for (int i = 1; i <= 4; ++i) {
      const double side = Cross(chord, QuadraticAt(p0, c, p2, i / 4.0) - start) / length;
      above = std::max(above, side);
      below = std::min(below, side);
    }
  }
  return !(above > reach && below < -reach);
}

bool CReducer::KeepsPins(double from, double to, Vec2 start, Vec2 end, bool straight) const {
  const int first = std::clamp(static_cast<int>(std::floor(from)), 0, own_);
  const int last = std::clamp(static_cast<int>(std::ceil(to)), first, own_);
  if (pinnedBefore_.size() <= static_cast<size_t>(last) ||
      pinnedBefore_[static_cast<size_t>(last)] == pinnedBefore_[static_cast<size_t>(first)])
    return true;
  const Vec2 s = {Nearest(start.x), Nearest(start.y)};
  const Vec2 e = {Nearest(end.x), Nearest(end.y)};
  for (int k = first; k < last; ++k) {
    const SegmentData& own = segments_[static_cast<size_t>(k)];
    const Vec2 p = points_[static_cast<size_t>(own.start)];
    switch (own.pin) {
      case EdgePin::kFree:
        break;
      case EdgePin::kHorizontal:
        if (!straight || s.y != p.y || e.y != p.y) return false;
        break;
      case EdgePin::kVertical:
        if (!straight || s.x != p.x || e.x != p.x) return false;
        break;
      case EdgePin::kFixed:
        // Only the edge itself, as it was.
        if (straight || from != k || to != k + 1) return false;
        break;
    }
  }
  return true;
}

void CReducer::OwnPieces(double from, double to, std::vector<Piece>& out) const {
  out.clear();
  const int first = std::clamp(static_cast<int>(std::floor(from)), 0, own_ - 1);
  const int last = std::clamp(static_cast<int>(std::ceil(to)) - 1, first, own_ - 1);
  for (int k = first; k <= last; ++k) {
    const SegmentData& own = segments_[static_cast<size_t>(k)];
    const double t0 = std::max(from - k, 0.0), t1 = std::min(to - k, 1.0);
    if (!(t1 > t0)) continue;
    out.push_back({points_[static_cast<size_t>(own.start)], points_[static_cast<size_t>(own.control)],
                   points_[static_cast<size_t>(own.end)], t0, t1});
  }
}

CReducer::Piece CReducer::Written(const SegmentData& s) const {
  const Vec2 a = points_[static_cast<size_t>(s.start)], c = points_[static_cast<size_t>(s.control)];
  const Vec2 b = points_[static_cast<size_t>(s.end)];
  const Vec2 p0 = {Nearest(a.x), Nearest(a.y)}, p2 = {Nearest(b.x), Nearest(b.y)};
  return {p0, s.straight ? Mid(p0, p2) : Vec2{Nearest(c.x), Nearest(c.y)}, p2, 0, 1};
}

double CReducer::Stray(Vec2 start, Vec2 control, Vec2 end, bool straight,
                       const std::vector<Piece>& path) const {
  if (path.empty()) return std::numeric_limits<double>::infinity();
  // As the writer rounds it.
  const Vec2 p0 = {Nearest(start.x), Nearest(start.y)};
  const Vec2 p2 = {Nearest(end.x), Nearest(end.y)};
  const Vec2 c = straight ? Mid(p0, p2) : Vec2{Nearest(control.x), Nearest(control.y)};
  const Vec2 da = c - p0, dd = p0 - 2 * c + p2;  // W(t) = p0 + 2t da + t² dd
  const double bend = Norm(dd);
  // The path is walked as chords that stray from it by at most `flat`; each
  // chord end is matched to the nearest point of the segment not before the
  // last one matched. Matched chords keep within the larger of their ends'
  // distances, and the segment strays from its own chords between matched
  // points by bend · step² / 4: their sum bounds the Fréchet distance.
  const double flat = tolerance_ / 16;
  // Steps of the segment short enough for that, shared along the path by length.
  const double wanted = bend > 0 ? std::ceil(std::sqrt(bend / (4 * flat))) : 1;
  double total = 0;
  for (const Piece& q : path)
    total += Norm(QuadraticAt(q.p0, q.c, q.p2, q.t1) - QuadraticAt(q.p0, q.c, q.p2, q.t0));
  constexpr int kMostSteps = 1024;
  double bound = std::numeric_limits<double>::infinity();
  for (int density = 1; density <= 8; density *= 2) {
    double worst = 0, chords = 0, steps = 0;
    double tau = 0, lastStep = 0;
    bool firstPoint = true;
    for (size_t k = 0; k < path.size(); ++k) {
      const Piece& q = path[k];
      const double span = q.t1 - q.t0;
      const double ownBend = QuadraticBend(q.p0, q.c, q.p2) * span * span;
      const double length = Norm(QuadraticAt(q.p0, q.c, q.p2, q.t1) - QuadraticAt(q.p0, q.c, q.p2, q.t0));
      const double byLength = total > 0 ? wanted * length / total : 1;
      const double need = std::max({1.0, std::ceil(std::sqrt(ownBend / (4 * flat))), std::ceil(byLength)});
      const int n = static_cast<int>(std::min(need * density, static_cast<double>(kMostSteps)));
      chords = std::max(chords, ownBend / (4.0 * n * n));
      for (int j = firstPoint ? 0 : 1; j <= n; ++j) {
        const Vec2 o = QuadraticAt(q.p0, q.c, q.p2, q.t0 + span * j / n);
        double t;
        if (firstPoint) {
          t = 0;
          firstPoint = false;
        } else if (k + 1 == path.size() && j == n) {
          t = 1;
        } else if (straight) {
          t = NearestParameter(o, p0, p2);
        } else {
          // Newton on (W(t) - o) . W'(t) = 0, from one step on beyond the last match.
          t = std::clamp(tau + lastStep, tau, 1.0);
          for (int it = 0; it < 6; ++it) {
            const Vec2 w = p0 + (2 * t) * da + (t * t) * dd - o;
            const Vec2 d1 = da + t * dd;
            const double f = Dot(w, d1);
            const double g = 2 * Dot(d1, d1) + Dot(w, dd);
            if (!(std::fabs(g) > kTiny)) break;
            const double next = std::clamp(t - f / g, 0.0, 1.0);
            const bool settled = std::fabs(next - t) < 1e-9;
            t = next;
            if (settled) break;
          }
        }
        t = std::max(t, tau);
        const double step = t - tau;
        lastStep = step;
        steps = std::max(steps, bend * step * step / 4);
        tau = t;
        const Vec2 r = QuadraticAt(p0, c, p2, t) - o;
        worst = std::max(worst, Dot(r, r));
      }
    }
    bound = std::min(bound, std::sqrt(worst) + chords + steps);
    if (steps <= flat) break;
  }
  return bound;
}

bool CReducer::Check(SegmentData& s, const SegmentData* a, const SegmentData* b) const {
  const Vec2 start = points_[static_cast<size_t>(s.start)];
  const Vec2 control = points_[static_cast<size_t>(s.control)];
  const Vec2 end = points_[static_cast<size_t>(s.end)];
  const bool flagged = s.straight;
  std::vector<Piece> path;
  for (const bool straight : {flagged, false}) {
    if (!KeepsPins(s.from, s.to, start, end, straight)) continue;
    // Against the two it joins, as written, with how far they strayed already:
    // one or two pieces instead of the whole stretch of the run.
    if (a != nullptr && b != nullptr) {
      path = {Written(*a), Written(*b)};
      const double d = Stray(start, control, end, straight, path) + std::max(a->moved, b->moved);
      if (d <= tolerance_) {
        s.straight = straight;
        s.moved = d;
        return true;
      }
    }
    OwnPieces(s.from, s.to, path);
    const double d = Stray(start, control, end, straight, path);
    if (d <= tolerance_) {
      s.straight = straight;
      s.moved = d;
      return true;
    }
    if (!flagged) break;
  }
  return false;
}

double CReducer::Moved() const {
  double worst = 0;
  for (const int i : chain_) worst = std::max(worst, segments_[static_cast<size_t>(i)].moved);
  return worst;
}

// ---------------------------------------------------------------------------

void CReducer::SharpenCorners() {
  for (size_t i = 0; i + 2 < chain_.size(); ++i) {
    const SegmentData& a = segments_[static_cast<size_t>(chain_[i])];
    const SegmentData& m = segments_[static_cast<size_t>(chain_[i + 1])];
    const SegmentData& b = segments_[static_cast<size_t>(chain_[i + 2])];
    if (!a.straight || !b.straight) continue;
    if (a.length / (m.length + kTiny) < parameters_.cutoffRatio ||
        b.length / (m.length + kTiny) < parameters_.cutoffRatio)
      continue;
    const Vec2 aStart = points_[static_cast<size_t>(a.start)];
    const Vec2 aEnd = points_[static_cast<size_t>(a.end)];
    const Vec2 bStart = points_[static_cast<size_t>(b.start)];
    const Vec2 bEnd = points_[static_cast<size_t>(b.end)];
    const Vec2 da = aEnd - aStart;
    const Vec2 db = bEnd - bStart;
    const double lenA = Norm(da), lenB = Norm(db);
    if (!(lenA > 0) || !(lenB > 0)) continue;
    if (!(std::fabs(Cross((1 / lenA) * da, (1 / lenB) * db)) >= kTiny)) continue;
    // The lines meet at aStart + t da.
    const double t = Cross(bStart - aStart, db) / Cross(da, db);
    if (!(t >= 1)) continue;
    const Vec2 x = aStart + t * da;
    if (!Finite(x) || !(Norm(aEnd - x) + Norm(x - bStart) <= 2 * Norm(aEnd - bStart))) continue;
    if (!Writable(aStart + origin_, Mid(aStart, x) + origin_, x + origin_) ||
        !Writable(x + origin_, Mid(x, bEnd) + origin_, bEnd + origin_))
      continue;
    // The two keep their lengths and straight flags; the short edge between
    // them is shared out at its middle.
    SegmentData na = a, nb = b;
    const int corner = AddPoint(x);
    na.end = nb.start = corner;
    na.control = AddPoint(Mid(aStart, x));
    nb.control = AddPoint(Mid(x, bEnd));
    na.to = nb.from = (m.from + m.to) / 2;
    if (tolerance_ > 0 && (!Check(na) || !Check(nb))) {
      points_.resize(points_.size() - 3);
      ++refused_;
      continue;
    }
    segments_[static_cast<size_t>(chain_[i])] = na;
    segments_[static_cast<size_t>(chain_[i + 2])] = nb;
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(i + 1));
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i + 1));
    pairs_[i] = Evaluate(chain_[i], chain_[i + 1]);
    ++corners_;
  }
}

void CReducer::Merge() {
  double total = 0;
  for (const int s : chain_) total += segments_[static_cast<size_t>(s)].length;
  budget_ = 2 * parameters_.deviation * total;
  for (;;) {
    if (chain_.size() < 2) return;
    int best = -1;
    for (size_t i = 0; i < pairs_.size(); ++i) {
      const Evaluation& e = pairs_[i];
      if (e.blocked || !(e.cost < parameters_.deviation) || !(e.jointCosine < cosJoin_)) continue;
      if (best < 0 || e.cost < pairs_[static_cast<size_t>(best)].cost) best = static_cast<int>(i);
    }
    if (best < 0) return;
    const auto pos = static_cast<size_t>(best);
    const Evaluation chosen = pairs_[pos];
    if (!(spent_ + chosen.error < budget_)) return;
    const SegmentData& a = segments_[static_cast<size_t>(chain_[pos])];
    const SegmentData& b = segments_[static_cast<size_t>(chain_[pos + 1])];
    SegmentData merged;
    merged.start = a.start;
    merged.end = b.end;
    merged.from = a.from;
    merged.to = b.to;
    merged.control = AddPoint(chosen.control);
    Measure(merged);
    if (tolerance_ > 0 && !Check(merged, &a, &b)) {
      // Too far from the edges it would stand for: the pair stays apart.
      points_.pop_back();
      pairs_[pos].blocked = true;
      ++refused_;
      continue;
    }
    spent_ += chosen.error;
    segments_.push_back(merged);
    const int index = static_cast<int>(segments_.size()) - 1;
    chain_[pos] = index;
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(pos + 1));
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(pos));
    if (pos > 0) pairs_[pos - 1] = Evaluate(chain_[pos - 1], index);
    if (pos + 1 < chain_.size()) pairs_[pos] = Evaluate(index, chain_[pos + 1]);
    ++merges_;
  }
}

bool CReducer::Reduce() {
  try {
    merges_ = corners_ = refused_ = 0;
    spent_ = budget_ = 0;
    if (tolerance_ > 0) {
      // A curve of the run written straight is a new form too (a straight
      // edge, whose control is its middle, is not).
      for (int k = 0; k < own_; ++k) {
        SegmentData& s = segments_[static_cast<size_t>(k)];
        const Vec2 mid = Mid(points_[static_cast<size_t>(s.start)], points_[static_cast<size_t>(s.end)]);
        const Vec2 c = points_[static_cast<size_t>(s.control)];
        if (s.straight && !(c.x == mid.x && c.y == mid.y) && !Check(s)) s.straight = false;
      }
    }
    SharpenCorners();
    Merge();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace kv
