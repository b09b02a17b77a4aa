#include "optimize/geometry/reducer.h"

#include <algorithm>
#include <cmath>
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
  merges_ = corners_ = 0;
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

void CReducer::AddCurve(double controlDx, double controlDy, double anchorDx, double anchorDy) {
  if (points_.empty()) AddPoint({0, 0});
  const int last = static_cast<int>(points_.size()) - 1;
  const Vec2 from = points_.back();
  const Vec2 control = {from.x + controlDx, from.y + controlDy};
  const int c = AddPoint(control);
  const int a = AddPoint({control.x + anchorDx, control.y + anchorDy});
  chain_.push_back(AddSegment(last, c, a));
  if (chain_.size() >= 2) pairs_.push_back(Evaluate(chain_[chain_.size() - 2], chain_.back()));
}

void CReducer::AddLine(double dx, double dy) {
  const double half = dx * 0.5;
  const double halfY = dy * 0.5;
  AddCurve(half, halfY, dx - half, dy - halfY);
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

double CReducer::FitError(Vec2 c, int first, int last) const {
  // Relative to the first sample: the error does not move with the run.
  const Vec2 s0 = samples_[0];
  const Vec2 end = samples_[kSamples] - s0;
  const Vec2 cc = c - s0;
  double sum = 0;
  Vec2 qPrev = QuadraticAt({0, 0}, cc, end, (first - 1) / 16.0);
  for (int i = first; i <= last; ++i) {
    const Vec2 q = QuadraticAt({0, 0}, cc, end, i / 16.0);
    const Vec2 si = samples_[i] - s0;
    const Vec2 sp = samples_[i - 1] - s0;
    sum += std::fabs(Cross(sp - si, q - si) + Cross(sp - q, qPrev - q));
    qPrev = q;
  }
  return sum;
}

CReducer::Fit CReducer::Simplex(Vec2 guess, double size) const {
  Vec2 v[3] = {{guess.x - size * 0.8660254, guess.y - size / 2},
               {guess.x + size * 0.8660254, guess.y - size / 2},
               {guess.x, guess.y + size}};
  double e[3] = {FitError(v[0]), FitError(v[1]), FitError(v[2])};
  for (int iteration = 0;; ++iteration) {
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return e[a] < e[b]; });
    const int best = order[0], middle = order[1], worst = order[2];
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
    return d;
  };
  auto pairCost = [&](Vec2 c, int d) {
    return std::max(FitError(c, 1, d) / (la + kTiny), FitError(c, d + 1, 16) / (lb + kTiny));
  };

  Evaluation ev;
  if (ratio < parameters_.cutoffRatio) {
    // Comparable lengths: fitted to the pair itself.
    const int d = samplePair();
    const Fit fit = FitControl(aControl, joint, la + lb);
    ev.control = fit.control;
    ev.error = fit.error;
    ev.cost = pairCost(fit.control, d);
    ev.jointCosine = JointCosine(aControl, joint, bControl);
    // A closed loop is never collapsed into one curve.
    ev.blocked = Coincide(samples_[0], samples_[kSamples]);
  } else {
    // One segment dwarfs the other: fitted to the curve through the longer one's
    // control point, as if the shorter one were noise.
    const Vec2 k = lb >= la ? bControl : aControl;
    for (int i = 0; i <= kSamples; ++i) samples_[i] = QuadraticAt(aStart, k, bEnd, i / 16.0);
    const Fit fit = FitControl(joint, joint, la + lb);
    ev.control = fit.control;
    ev.error = fit.error;
    ev.cost = fit.error / (la + lb + kTiny);
    ev.jointCosine = JointCosine(aStart, joint, bEnd);
    ev.blocked = Coincide(aStart, k);
    // That curve passes the joint by as much as the short segment is long, which
    // for a long pair is far more than the deviation (a 10-pixel bar 500 pixels
    // long would fold into a line): the fit also answers for the pair itself.
    const int d = samplePair();
    ev.error = std::max(ev.error, FitError(fit.control));
    ev.cost = std::max(ev.cost, pairCost(fit.control, d));
  }
  // The areas between matching samples do not see a fit that runs on along the
  // pair's own line (past an end, or short of the tip of a thin spike): along a
  // nearly straight pair they hardly change with the control point. The mean
  // distance between the two outlines, the larger way, answers for that on the
  // scale of the areas (twice the area over the length). Only a pair that can
  // still be chosen needs it.
  if (!ev.blocked && ev.cost < parameters_.deviation && ev.jointCosine < cosJoin_) {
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
    // The two keep their lengths and straight flags.
    SegmentData& sa = segments_[static_cast<size_t>(chain_[i])];
    SegmentData& sb = segments_[static_cast<size_t>(chain_[i + 2])];
    sa.end = sb.start = AddPoint(x);
    sa.control = AddPoint(Mid(aStart, x));
    sb.control = AddPoint(Mid(x, bEnd));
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
    spent_ += chosen.error;
    const int start = segments_[static_cast<size_t>(chain_[pos])].start;
    const int end = segments_[static_cast<size_t>(chain_[pos + 1])].end;
    const int merged = AddSegment(start, AddPoint(chosen.control), end);
    chain_[pos] = merged;
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(pos + 1));
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(pos));
    if (pos > 0) pairs_[pos - 1] = Evaluate(chain_[pos - 1], merged);
    if (pos + 1 < chain_.size()) pairs_[pos] = Evaluate(merged, chain_[pos + 1]);
    ++merges_;
  }
}

bool CReducer::Reduce() {
  try {
    merges_ = corners_ = 0;
    spent_ = budget_ = 0;
    SharpenCorners();
    Merge();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace kv
