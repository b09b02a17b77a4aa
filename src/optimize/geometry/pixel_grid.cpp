#include "optimize/geometry/pixel_grid.h"

#include <cmath>
#include <numeric>

#include "analysis/swf_table.h"
#include "core/shape_records.h"

namespace kv {

namespace {

constexpr double kTwipsPerPixel = 20.0;
// Products of whole units and 16.16 scales are exact far below this (in pixels).
constexpr double kExact = 1e-7;

// Lines within a pixel (fractions of it) where an edge decides a row of samples.
struct SampleLine {
  double at;
  double late;  // how far past `at` vertex rounding may still move the line
  bool near;    // also edges a move within the reach could carry across it
};
constexpr SampleLine kSampleLines[] = {
    // Pixel boundaries, and the sample lines of Ruffle's low (centre) and
    // medium (quarters) qualities: edges on them exactly.
    {0.0, 0.0, false},
    {0.25, 0.0, false},
    {0.5, 0.0, false},
    {0.75, 0.0, false},
    // The rows of its default 4x quality, on a GPU with fine vertices or with
    // vertices rounded to 1/16 px.
    {0.125, 1.0 / 32, true},
    {0.375, 1.0 / 32, true},
    {0.625, 1.0 / 32, true},
    {0.875, 1.0 / 32, true},
};

// The extreme along one axis of the quadratic a, c, b strictly inside it, if any.
bool Extreme(double a, double c, double b, double& at) {
  const double d = a - 2 * c + b;
  if (d == 0) return false;
  const double t = (a - c) / d;
  if (!(t > 0 && t < 1)) return false;
  at = a - (a - c) * (a - c) / d;
  return true;
}

}  // namespace

PixelGrid PixelGrid::OfCharacter(const CSWFTable& table, int id, const FidelityParams& fidelity,
                                 double reach) {
  if (!Pins(fidelity)) return PixelGrid();
  const DisplayScales& s = table.Scales();
  if (!s.IsPlaced(id)) return PixelGrid({AxisScale{}}, reach);
  return PixelGrid(s.AxisScales(id), reach);
}

PixelGrid PixelGrid::OfFont(const CSWFTable& table, int id, double emUnits, const FidelityParams& fidelity,
                            double reach) {
  if (!Pins(fidelity)) return PixelGrid();
  const std::vector<AxisScale>& em = table.Scales().EmScales(id);
  if (em.empty()) return table.Scales().FontHeight(id) > 0 ? PixelGrid() : PixelGrid({AxisScale{}}, reach);
  std::vector<AxisScale> units;
  units.reserve(em.size());
  for (const AxisScale& e : em) units.push_back({e.x / emUnits, e.y / emUnits});
  return PixelGrid(std::move(units), reach);
}

bool PixelGrid::On(double v, bool xAxis) const {
  for (const AxisScale& s : scales_) {
    const double pixels = v * (xAxis ? s.x : s.y) / kTwipsPerPixel;
    const double within = pixels - std::floor(pixels);  // [0, 1)
    for (const SampleLine& line : kSampleLines) {
      const double reach = line.near ? reach_ : 0.0;
      // The pixel's own line and the next pixel's, for lines near its ends.
      for (const double at : {line.at, line.at + 1.0, line.at - 1.0})
        if (within >= at - reach - kExact && within <= at + line.late + reach + kExact) return true;
    }
  }
  return false;
}

EdgePin PixelGrid::PinOf(ShapePoint from, ShapePoint control, ShapePoint to, bool curved) const {
  if (scales_.empty()) return EdgePin::kFree;
  const auto x0 = static_cast<double>(from.x), y0 = static_cast<double>(from.y);
  const auto x2 = static_cast<double>(to.x), y2 = static_cast<double>(to.y);
  const bool level = from.y == to.y && (!curved || control.y == from.y);
  const bool upright = from.x == to.x && (!curved || control.x == from.x);
  if (level && !upright) return OnY(y0) ? EdgePin::kHorizontal : EdgePin::kFree;
  if (upright && !level) return OnX(x0) ? EdgePin::kVertical : EdgePin::kFree;
  if (!curved) return EdgePin::kFree;
  double at = 0;
  if (Extreme(y0, static_cast<double>(control.y), y2, at) && OnY(at)) return EdgePin::kFixed;
  if (Extreme(x0, static_cast<double>(control.x), x2, at) && OnX(at)) return EdgePin::kFixed;
  return EdgePin::kFree;
}

void PixelGrid::Pinned(const CShapeItem& records, std::vector<int64_t>& xs, std::vector<int64_t>& ys) const {
  if (scales_.empty()) return;
  records.ForEachStep([&](const ShapeStep& s) {
    const bool curved = s.kind == kRecordCurvedEdge;
    if (!curved && s.kind != kRecordStraightEdge) return;
    const ShapePoint c = curved ? s.control : s.to;
    switch (PinOf(s.from, c, s.to, curved)) {
      case EdgePin::kFree:
        break;
      case EdgePin::kHorizontal:
        ys.push_back(s.from.y);
        break;
      case EdgePin::kVertical:
        xs.push_back(s.from.x);
        break;
      case EdgePin::kFixed: {
        // All three points on the axis of the extreme, which then scales with them.
        double at = 0;
        if (Extreme(static_cast<double>(s.from.y), static_cast<double>(c.y), static_cast<double>(s.to.y),
                    at) &&
            OnY(at))
          for (const ShapePoint p : {s.from, c, s.to}) ys.push_back(p.y);
        if (Extreme(static_cast<double>(s.from.x), static_cast<double>(c.x), static_cast<double>(s.to.x),
                    at) &&
            OnX(at))
          for (const ShapePoint p : {s.from, c, s.to}) xs.push_back(p.x);
        break;
      }
    }
  });
}

double FactorKeepingPinned(double f, const std::vector<int64_t>& pinned) {
  int64_t g = 0;
  for (const int64_t v : pinned) g = std::gcd(g, v < 0 ? -v : v);
  if (g == 0) return f;
  // The smallest k / g at least f (f·g is far below 2^53, and k / g exact enough
  // in single precision that k·v / g rounds to itself).
  const double k = std::ceil(f * static_cast<double>(g) - 1e-9);
  const double out = k / static_cast<double>(g);
  return out < 1.0 ? out : 1.0;
}

}  // namespace kv
