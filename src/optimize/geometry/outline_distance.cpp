#include "optimize/geometry/outline_distance.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <queue>
#include <tuple>
#include <vector>

#include "core/shape_records.h"
#include "optimize/geometry/vec2.h"

namespace kv {

namespace {

struct Edge {
  ShapePoint from, control, to;
  bool curved = false;
};

struct Piece {
  Vec2 a, b;
};

// An edge's identity whatever its direction.
struct EdgeKey {
  int64_t v[6];
  auto operator<=>(const EdgeKey&) const = default;
};

EdgeKey KeyOf(const Edge& e) {
  const ShapePoint c = e.curved ? e.control : ShapePoint{};
  auto a = std::tuple(e.from.x, e.from.y), b = std::tuple(e.to.x, e.to.y);
  if (b < a) std::swap(a, b);
  return {{std::get<0>(a), std::get<1>(a), std::get<0>(b), std::get<1>(b), c.x, c.y}};
}

std::vector<Edge> EdgesOf(const CShapeItem& list) {
  std::vector<Edge> out;
  list.ForEachStep([&](const ShapeStep& s) {
    if (s.kind == kRecordStraightEdge) out.push_back({s.from, s.to, s.to, false});
    if (s.kind == kRecordCurvedEdge) out.push_back({s.from, s.control, s.to, true});
  });
  return out;
}

Vec2 P(ShapePoint p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Chords of the edge that stay within `flatness` of it.
void Flatten(const Edge& e, double flatness, std::vector<Piece>& out) {
  const Vec2 a = P(e.from), c = P(e.control), b = P(e.to);
  if (!e.curved) {
    out.push_back({a, b});
    return;
  }
  // A quadratic strays from its chord by at most a quarter of the control's distance to the chord's middle.
  const double bulge = Norm(c - Mid(a, b)) / 2;
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(bulge / std::max(flatness, 1e-9)))), 1, 256);
  Vec2 last = a;
  for (int i = 1; i <= n; ++i) {
    const Vec2 p = QuadraticAt(a, c, b, static_cast<double>(i) / n);
    out.push_back({last, p});
    last = p;
  }
}

double Length(const Piece& s) {
  return Norm(s.b - s.a);
}

// From the nearest point itself, not by SegmentOffset: the two differ in the last
// bits, which the best-first search below can turn into another verdict at the
// edge of a budget (a few movies came out changed under "Basic"). This form keeps
// the verdicts, and so the outputs, of earlier versions.
double SquaredSegmentDistance(Vec2 p, const Piece& s) {
  const Vec2 r = p - Lerp(s.a, s.b, NearestParameter(p, s.a, s.b));
  return Dot(r, r);
}

// Adds an edge to a box (its control point too, which bounds a curve).
void AddEdge(Bounds& box, const Edge& e) {
  for (const ShapePoint q : {e.from, e.control, e.to}) box.Add(P(q));
}

// The pieces of one outline near a box, filed by cell of a grid over it, for
// nearest-edge queries from points in the box within a reach.
class PieceGrid {
 public:
  PieceGrid(const std::vector<Piece>& pieces, const Bounds& box, double cell)
      : x0_(box.minX),
        y0_(box.minY),
        cell_(cell),
        nx_(Cells(box.maxX - box.minX)),
        ny_(Cells(box.maxY - box.minY)) {
    // Pieces are cut to the cell size, so each is filed in a few cells only.
    for (const Piece& s : pieces) {
      const double len = Length(s);
      const int n = static_cast<int>(std::clamp(std::ceil(len / cell), 1.0, 1e6));
      Vec2 last = s.a;
      for (int i = 1; i <= n; ++i) {
        const Vec2 p = Lerp(s.a, s.b, static_cast<double>(i) / n);
        pieces_.push_back({last, p});
        last = p;
      }
    }
    // Two passes, counting then filing, into one array indexed by cell.
    first_.assign(static_cast<size_t>(nx_) * ny_ + 1, 0);
    const auto each = [&](auto&& f) {
      for (size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& s = pieces_[i];
        const Range r = Around(std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                               std::max(s.a.y, s.b.y));
        for (int y = r.y0; y <= r.y1; ++y)
          for (int x = r.x0; x <= r.x1; ++x) f(static_cast<size_t>(y) * nx_ + x, static_cast<uint32_t>(i));
      }
    };
    each([&](size_t c, uint32_t) { ++first_[c + 1]; });
    for (size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
    filed_.resize(first_.back());
    std::vector<uint32_t> next(first_.begin(), first_.end() - 1);
    each([&](size_t c, uint32_t i) { filed_[next[c]++] = i; });
  }

  // Calls f(piece) for every piece filed in the cells within `reach` of p.
  template <class F>
  void ForEachNear(Vec2 p, double reach, F&& f) const {
    const Range r = Around(p.x - reach, p.x + reach, p.y - reach, p.y + reach);
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) {
        const size_t c = static_cast<size_t>(y) * nx_ + x;
        for (uint32_t k = first_[c]; k < first_[c + 1]; ++k) f(pieces_[filed_[k]]);
      }
  }

  // The distance to the nearest piece, or infinity past `reach`.
  double Nearest(Vec2 p, double reach) const {
    double best2 = std::numeric_limits<double>::infinity();
    ForEachNear(p, reach, [&](const Piece& s) { best2 = std::min(best2, SquaredSegmentDistance(p, s)); });
    const double best = std::sqrt(best2);
    return best <= reach ? best : std::numeric_limits<double>::infinity();
  }

 private:
  struct Range {
    int x0, x1, y0, y1;
  };

  // Cells no more than 4096 a side; the caller keeps them far fewer.
  int Cells(double extent) const {
    return static_cast<int>(std::clamp(std::floor(extent / cell_) + 1, 1.0, 4096.0));
  }
  int Index(double v, double origin, int count) const {
    return static_cast<int>(
        std::clamp(std::floor((v - origin) / cell_), 0.0, static_cast<double>(count - 1)));
  }
  // The cells a box touches, those outside the grid folded onto its border.
  Range Around(double x0, double x1, double y0, double y1) const {
    return {Index(x0, x0_, nx_), Index(x1, x0_, nx_), Index(y0, y0_, ny_), Index(y1, y0_, ny_)};
  }

  std::vector<Piece> pieces_;
  double x0_, y0_, cell_;
  int nx_, ny_;
  std::vector<uint32_t> first_;  // where each cell's pieces start in filed_
  std::vector<uint32_t> filed_;
};

// The largest distance from the changed edges of `from` to the outline `to`.
double Directed(const std::vector<Edge>& from, const std::vector<Edge>& to, double reach) {
  // Edges found in both lists, as many times as they occur in each, are unchanged.
  std::vector<EdgeKey> kept;
  kept.reserve(to.size());
  for (const Edge& e : to) kept.push_back(KeyOf(e));
  std::sort(kept.begin(), kept.end());
  std::vector<bool> used(kept.size(), false);
  std::vector<const Edge*> changed;
  for (const Edge& e : from) {
    const EdgeKey k = KeyOf(e);
    auto it = std::lower_bound(kept.begin(), kept.end(), k);
    while (it != kept.end() && *it == k && used[static_cast<size_t>(it - kept.begin())]) ++it;
    if (it != kept.end() && *it == k) {
      used[static_cast<size_t>(it - kept.begin())] = true;
    } else {
      changed.push_back(&e);
    }
  }
  if (changed.empty()) return 0.0;
  if (to.empty()) return std::numeric_limits<double>::infinity();
  const double flatness = reach / 64;
  std::vector<Piece> pieces;
  // Only the part of `to` within reach of the changed edges can be nearest to them.
  Bounds near;
  for (const Edge* e : changed) AddEdge(near, *e);
  near.Grow(reach);
  for (const Edge& e : to) {
    Bounds box;
    AddEdge(box, e);
    if (box.Overlaps(near)) Flatten(e, flatness, pieces);
  }
  if (pieces.empty()) return std::numeric_limits<double>::infinity();
  // Cells no finer than the reach, nor so fine that the outline fills millions of them.
  const double cell = std::max({reach, std::max(near.maxX - near.minX, near.maxY - near.minY) / 256, 1e-6});
  const PieceGrid grid(pieces, near, cell);
  // A bound on the work: an outline that would need more samples at the finest
  // step than this counts as moved past the reach, so its step keeps the old form.
  const double step = std::max(reach / 16, 1e-6);
  constexpr double kMostSamples = 4'000'000;
  std::vector<Piece> mine;
  double samples = 0;
  for (const Edge* e : changed) Flatten(*e, flatness, mine);
  for (const Piece& s : mine) samples += std::ceil(Length(s) / step) + 1;
  if (samples > kMostSamples) return std::numeric_limits<double>::infinity();

  // Best first. The distance from a point moving along a segment to one piece of
  // `to` is convex, so a stretch whose two ends both lie within g of the same
  // piece stays within g of the outline all along; and no point of a stretch of
  // length l lies farther than (da + db + l) / 2. The stretch with the highest
  // such bound is halved until no bound exceeds the worst distance found by more
  // than half a step. Stretches shorter than a step count with their bound, so
  // the result errs, by at most that, on the large side.
  struct Stretch {
    Vec2 a, b;
    double da, db, bound;
    bool operator<(const Stretch& o) const { return bound < o.bound; }
  };
  const double enough = step / 2;
  double worst = 0.0;
  std::priority_queue<Stretch> open;
  const auto nearest = [&](Vec2 p) { return grid.Nearest(p, reach); };
  const auto add = [&](Vec2 a, Vec2 b, double da, double db) {
    const double l = Norm(b - a);
    double shared2 = std::numeric_limits<double>::infinity();
    grid.ForEachNear(a, reach, [&](const Piece& piece) {
      shared2 =
          std::min(shared2, std::max(SquaredSegmentDistance(a, piece), SquaredSegmentDistance(b, piece)));
    });
    const double bound = std::min(std::sqrt(shared2), (da + db + l) / 2);
    if (bound <= worst + enough) return;
    if (l < step) {
      worst = std::max(worst, bound);
      return;
    }
    open.push({a, b, da, db, bound});
  };
  std::vector<std::pair<double, double>> ends;
  for (const Piece& s : mine) {
    const double da = nearest(s.a), db = nearest(s.b);
    if (!std::isfinite(da) || !std::isfinite(db)) return std::numeric_limits<double>::infinity();
    worst = std::max({worst, da, db});
    ends.emplace_back(da, db);
  }
  for (size_t i = 0; i < mine.size(); ++i) add(mine[i].a, mine[i].b, ends[i].first, ends[i].second);
  while (!open.empty() && open.top().bound > worst + enough) {
    const Stretch st = open.top();
    open.pop();
    const Vec2 m = Mid(st.a, st.b);
    const double dm = nearest(m);
    if (!std::isfinite(dm)) return dm;
    worst = std::max(worst, dm);
    add(st.a, m, st.da, dm);
    add(m, st.b, dm, st.db);
  }
  return worst <= reach ? worst : std::numeric_limits<double>::infinity();
}

}  // namespace

double OutlineDistance(const CShapeItem& a, const CShapeItem& b, double reach) {
  if (!(reach > 0)) reach = 1e-6;
  const std::vector<Edge> ea = EdgesOf(a), eb = EdgesOf(b);
  const double ab = Directed(ea, eb, reach);
  if (!std::isfinite(ab)) return ab;
  return std::max(ab, Directed(eb, ea, reach));
}

}  // namespace kv
