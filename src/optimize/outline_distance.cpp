#include "optimize/outline_distance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/shape_records.h"

namespace kv {

namespace {

struct Pt {
  double x = 0;
  double y = 0;
};

struct Edge {
  ShapePoint from, control, to;
  bool curved = false;
};

struct Piece {
  Pt a, b;
};

// An edge's identity whatever its direction.
struct EdgeKey {
  int64_t v[6];
  bool operator==(const EdgeKey&) const = default;
};

struct EdgeKeyHash {
  size_t operator()(const EdgeKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (const int64_t x : k.v) h = (h ^ static_cast<uint64_t>(x)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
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

Pt P(ShapePoint p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Chords of the edge that stay within `flatness` of it.
void Flatten(const Edge& e, double flatness, std::vector<Piece>& out) {
  const Pt a = P(e.from), c = P(e.control), b = P(e.to);
  if (!e.curved) {
    out.push_back({a, b});
    return;
  }
  // A quadratic strays from its chord by at most a quarter of the control's distance to the chord's middle.
  const double bulge = std::hypot(c.x - (a.x + b.x) / 2, c.y - (a.y + b.y) / 2) / 2;
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(bulge / std::max(flatness, 1e-9)))), 1, 256);
  Pt last = a;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const Pt p{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
    out.push_back({last, p});
    last = p;
  }
}

double SegmentDistance(Pt p, const Piece& s) {
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

// The pieces of one outline filed by grid cell, for nearest-edge queries within a reach.
class PieceGrid {
 public:
  PieceGrid(const std::vector<Piece>& pieces, double cell) : cell_(cell) {
    // Pieces are cut to the cell size, so each is filed in a few cells only.
    for (const Piece& s : pieces) {
      const double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
      const int n = static_cast<int>(std::clamp(std::ceil(len / cell), 1.0, 1e6));
      Pt last = s.a;
      for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const Pt p{s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)};
        pieces_.push_back({last, p});
        last = p;
      }
    }
    for (size_t i = 0; i < pieces_.size(); ++i) {
      const Piece& s = pieces_[i];
      const int64_t x0 = Cell(std::min(s.a.x, s.b.x)), x1 = Cell(std::max(s.a.x, s.b.x));
      const int64_t y0 = Cell(std::min(s.a.y, s.b.y)), y1 = Cell(std::max(s.a.y, s.b.y));
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) cells_[Key(x, y)].push_back(static_cast<uint32_t>(i));
    }
  }

  // The distance to the nearest piece, or infinity past `reach`.
  double Nearest(Pt p, double reach) const {
    double best = std::numeric_limits<double>::infinity();
    const int64_t x0 = Cell(p.x - reach), x1 = Cell(p.x + reach);
    const int64_t y0 = Cell(p.y - reach), y1 = Cell(p.y + reach);
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) {
        const auto found = cells_.find(Key(x, y));
        if (found == cells_.end()) continue;
        for (const uint32_t i : found->second) best = std::min(best, SegmentDistance(p, pieces_[i]));
      }
    return best <= reach ? best : std::numeric_limits<double>::infinity();
  }

 private:
  int64_t Cell(double v) const { return static_cast<int64_t>(std::floor(v / cell_)); }
  static uint64_t Key(int64_t x, int64_t y) {
    return (static_cast<uint64_t>(x) << 32) ^ (static_cast<uint64_t>(y) & 0xFFFFFFFFull);
  }

  std::vector<Piece> pieces_;
  double cell_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

double Extent(const std::vector<Edge>& edges) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Edge& e : edges)
    for (const ShapePoint q : {e.from, e.control, e.to}) {
      lo = std::min({lo, static_cast<double>(q.x), static_cast<double>(q.y)});
      hi = std::max({hi, static_cast<double>(q.x), static_cast<double>(q.y)});
    }
  return hi > lo ? hi - lo : 0.0;
}

// The largest distance from the changed edges of `from` to the outline `to`.
double Directed(const std::vector<Edge>& from, const std::vector<Edge>& to, double reach) {
  std::unordered_multiset<EdgeKey, EdgeKeyHash> kept;
  for (const Edge& e : to) kept.insert(KeyOf(e));
  std::vector<const Edge*> changed;
  for (const Edge& e : from) {
    const auto found = kept.find(KeyOf(e));
    if (found != kept.end()) {
      kept.erase(found);
    } else {
      changed.push_back(&e);
    }
  }
  if (changed.empty()) return 0.0;
  if (to.empty()) return std::numeric_limits<double>::infinity();
  const double flatness = reach / 64;
  std::vector<Piece> pieces;
  for (const Edge& e : to) Flatten(e, flatness, pieces);
  // Cells no finer than the reach, nor so fine that the outline fills millions of them.
  const double cell = std::max({reach, Extent(to) / 256, 1e-6});
  const PieceGrid grid(pieces, cell);
  // Samples 1/32 of the reach apart miss at most half of that of the distance.
  const double step = std::max(reach / 32, 1e-6);
  double worst = 0.0;
  // A bound on the work: an outline that would need more samples than this
  // counts as moved past the reach, so its step keeps the old form.
  constexpr int64_t kMostSamples = 4'000'000;
  int64_t samples = 0;
  std::vector<Piece> mine;
  for (const Edge* e : changed) {
    mine.clear();
    Flatten(*e, flatness, mine);
    for (const Piece& s : mine) {
      const double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
      const int n = static_cast<int>(std::min(1e6, std::ceil(len / step)));
      samples += n + 1;
      if (samples > kMostSamples) return std::numeric_limits<double>::infinity();
      for (int i = 0; i <= n; ++i) {
        const double t = n == 0 ? 0.0 : static_cast<double>(i) / n;
        const double d = grid.Nearest({s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)}, reach);
        if (!std::isfinite(d)) return d;
        worst = std::max(worst, d);
      }
    }
  }
  return worst;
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
