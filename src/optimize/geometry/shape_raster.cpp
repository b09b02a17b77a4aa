/*
 * Draws shape records into a grid of paint numbers, so that two outlines can be compared pixel by
 * pixel. Walk follows the records and cuts the edges into pixel-space chords tagged with slots,
 * one slot per style used in a layer; Finish then scans the fill chords row by row and stamps the
 * stroke chords. Both passes write through one z test, which settles what covers what. Paints are
 * identified by the bytes of their style, which lets CompareRasters match rasters that number
 * their paints differently.
 */
#include "optimize/geometry/shape_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/shapes.h"
#include "optimize/geometry/vec2.h"

namespace kv {

namespace {

// Curves are cut into chords that stay within this many pixels of the curve.
constexpr double kFlatness = 0.05;
constexpr int kMaxChords = 1024;

// A chord of a fill edge, in pixels, with the slots on its two sides (-1: none).
struct FillChord {
  Vec2 a, b;
  int slot0 = -1;
  int slot1 = -1;
};

struct LineChord {
  Vec2 a, b;
  double radius = 0.5;
  int slot = -1;
};

// One paint of one layer: a fill or line style, drawn in `z` order.
struct Slot {
  uint64_t z = 0;
  uint32_t paint = 0;
};

// Where a fill chord meets the centre line of a pixel row. Its slots are drawing ranks, not
// indexes into slots_ as in FillChord.
struct Crossing {
  double x = 0;
  int slot0 = -1;
  int slot1 = -1;
  int dir = 0;  // +1 for an edge going down (+y), -1 going up
};

// Builds a paint's identity from a kind letter and the style's written bytes, so equal styles
// match across rasters while a fill and a line never do. Styles of one kind that fail to write all
// share one identity.
std::string StyleBytes(char kind, const CSWFItem* style) {
  std::string out(1, kind);
  if (style == nullptr) return out;
  auto copy = style->Clone();
  CSWFStream s;
  if (!copy->Write(s)) return out + "?";
  const uint32_t n = s.Tell() + (s.BitsLeft() != 8 ? 1u : 0u);
  if (s.Data() != nullptr) out.append(reinterpret_cast<const char*>(s.Data()), n);
  return out;
}

class Rasterizer {
 public:
  Rasterizer(const RasterView& view, RasterOptions options) : view_(view), options_(options) {
    raster_.width = std::max(0, view.width);
    raster_.height = std::max(0, view.height);
    const size_t n = static_cast<size_t>(raster_.width) * static_cast<size_t>(raster_.height);
    raster_.pixels.assign(n, 0);
    z_.assign(n, 0);
  }

  void Walk(const CShapeItem& records, const CFillStyleArrayItem* fills, const CLineStyleArrayItem* lines) {
    fills_ = fills;
    lines_ = lines;
    // No fill table marks a glyph: every non-zero fill index then means one and the same paint.
    glyph_ = fills == nullptr;
    records.ForEachStep([&](const ShapeStep& step) {
      switch (step.kind) {
        case kRecordStyleChange:
          Change(As<CStyleChangeRecordItem>(step.record));
          break;
        case kRecordStraightEdge:
          Edge(step.from, step.to, step.to, false);
          break;
        case kRecordCurvedEdge:
          Edge(step.from, step.control, step.to, true);
          break;
      }
    });
  }

  ShapeRaster Finish() {
    FillRows();
    StrokeLines();
    return std::move(raster_);
  }

 private:
  Vec2 ToPixels(ShapePoint p) const {
    return {(static_cast<double>(p.x) - view_.originX) * view_.scale,
            (static_cast<double>(p.y) - view_.originY) * view_.scale};
  }

  // Selections are stored as plain indexes and resolved to slots at each edge, in the tables
  // current then. New tables start a new layer, so their index 1 gets a slot of its own, drawn
  // above the earlier index 1.
  void Change(const CStyleChangeRecordItem* change) {
    if (change == nullptr) return;
    if (change->HasNewStyles()) {
      ++layer_;
      fills_ = change->NewFillStyles();
      lines_ = change->NewLineStyles();
    }
    if (change->hasFillStyle0) fill0_ = change->fillStyle0;
    if (change->hasFillStyle1) fill1_ = change->fillStyle1;
    if (change->hasLineStyle) line_ = change->lineStyle;
  }

  // The slot of a selection in the current layer, -1 for none.
  int FillSlot(uint32_t index) {
    if (index == 0) return -1;
    if (glyph_) return SlotFor(false, 1, [] { return std::string(1, 'G'); });
    if (fills_ == nullptr || index > static_cast<uint32_t>(fills_->Count())) return -1;
    return SlotFor(false, index, [&] { return StyleBytes('F', fills_->Style(static_cast<int>(index) - 1)); });
  }

  int LineSlot(uint32_t index, double& radius) {
    if (index == 0 || lines_ == nullptr || index > static_cast<uint32_t>(lines_->Count())) return -1;
    const CLineStyleItem* style = lines_->Style(static_cast<int>(index) - 1);
    const double width = style != nullptr ? style->width * view_.scale : 0.0;
    radius = std::max(width, 1.0) / 2;  // players draw at least one pixel
    return SlotFor(true, index, [&] { return StyleBytes('L', style); });
  }

  // Identity is a callable so that a style is serialised only on its first use in a layer. Equal
  // styles in different layers get separate slots, each with its own z, but share one paint
  // number.
  template <class Identity>
  int SlotFor(bool line, uint32_t index, Identity identity) {
    const auto key = std::make_tuple(layer_, line, index);
    const auto it = slotOf_.find(key);
    if (it != slotOf_.end()) return it->second;
    std::string id = identity();
    auto [paintIt, added] = paintOf_.try_emplace(std::move(id), static_cast<uint32_t>(raster_.paints.size()));
    if (added) raster_.paints.push_back(paintIt->first);
    Slot slot;
    slot.z = (static_cast<uint64_t>(layer_) << 20) | (line ? (uint64_t{1} << 19) : 0) | (index & 0x7FFFF);
    slot.paint = paintIt->second;
    slots_.push_back(slot);
    const int n = static_cast<int>(slots_.size()) - 1;
    slotOf_.emplace(key, n);
    return n;
  }

  void Edge(ShapePoint from, ShapePoint control, ShapePoint to, bool curved) {
    const int s0 = FillSlot(fill0_);
    const int s1 = FillSlot(fill1_);
    double radius = 0.5;
    const int sl = options_.strokes ? LineSlot(line_, radius) : -1;
    if (s0 < 0 && s1 < 0 && sl < 0) return;
    const Vec2 p0 = ToPixels(from);
    const Vec2 c = ToPixels(control);
    const Vec2 p2 = ToPixels(to);
    int chords = 1;
    if (curved) {
      const double dd = QuadraticBend(p0, c, p2);
      // A quadratic cut into n equal chords strays by bend / (4n²), hence the root: a bend of 20
      // pixels gives sqrt(20 / 0.2) = 10 chords.
      const double n = std::ceil(std::sqrt(dd / (4 * kFlatness)));
      chords = std::isfinite(n) ? static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxChords))) : 1;
    }
    Vec2 prev = p0;
    for (int i = 1; i <= chords; ++i) {
      const Vec2 q = i < chords ? QuadraticAt(p0, c, p2, static_cast<double>(i) / chords) : p2;
      if (s0 >= 0 || s1 >= 0) fillChords_.push_back({prev, q, s0, s1});
      if (sl >= 0) lineChords_.push_back({prev, q, radius, sl});
      prev = q;
    }
  }

  // Keeps the higher z; a tie repaints. Pixels hold the paint number plus one because 0 means
  // uncovered.
  void Paint(size_t at, int slot) {
    const Slot& s = slots_[static_cast<size_t>(slot)];
    if (s.z < z_[at] && raster_.pixels[at] != 0) return;
    z_[at] = s.z;
    raster_.pixels[at] = s.paint + 1;
  }

  // The pixel indexes in [0, limit) whose centres (i + 0.5) lie in [lo, hi).
  static std::pair<int, int> Centres(double lo, double hi, int limit) {
    // With half-open ranges, adjoining spans share no centre: 0.5 to 2.5 yields pixels 0 and 1,
    // and 2.5 onwards starts at 2. Clamping must precede the cast to int, which is undefined for
    // out-of-range values such as the infinite end of a row's last span.
    const double top = static_cast<double>(limit);
    const double first = std::ceil(std::clamp(lo - 0.5, -1.0, top));
    const double last = std::ceil(std::clamp(hi - 0.5, -1.0, top));
    if (std::isnan(first) || std::isnan(last)) return {0, 0};
    return {std::max(0, static_cast<int>(first)), std::min(limit, static_cast<int>(last))};
  }

  void FillRows() {
    const int h = raster_.height;
    if (h == 0 || raster_.width == 0 || fillChords_.empty()) return;
    // Slots in drawing order: the highest rank on top.
    std::vector<int> rank(slots_.size());
    {
      std::vector<int> order(slots_.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
      std::sort(order.begin(), order.end(), [&](int a, int b) { return slots_[a].z < slots_[b].z; });
      for (size_t r = 0; r < order.size(); ++r) rank[static_cast<size_t>(order[r])] = static_cast<int>(r);
      rankSlot_ = std::move(order);
    }
    std::vector<std::vector<Crossing>> rows(static_cast<size_t>(h));
    for (const FillChord& ch : fillChords_) {
      // A level chord bounds no row and would divide by zero below.
      if (ch.a.y == ch.b.y || !std::isfinite(ch.a.y) || !std::isfinite(ch.b.y)) continue;
      const double y0 = std::min(ch.a.y, ch.b.y), y1 = std::max(ch.a.y, ch.b.y);
      const auto [top, bottom] = Centres(y0, y1, h);
      for (int r = top; r < bottom; ++r) {
        const double yc = r + 0.5;
        const double x = ch.a.x + (yc - ch.a.y) * (ch.b.x - ch.a.x) / (ch.b.y - ch.a.y);
        const int s0 = ch.slot0 >= 0 ? rank[static_cast<size_t>(ch.slot0)] : -1;
        const int s1 = ch.slot1 >= 0 ? rank[static_cast<size_t>(ch.slot1)] : -1;
        rows[static_cast<size_t>(r)].push_back({x, s0, s1, ch.b.y > ch.a.y ? 1 : -1});
      }
    }
    std::vector<int> count(slots_.size(), 0);
    std::set<int> on;
    std::vector<int> touched;
    auto change = [&](int slot, int delta) {
      if (slot < 0) return;
      int& c = count[static_cast<size_t>(slot)];
      touched.push_back(slot);
      // Non-zero keeps a signed winding count, even-odd flips between 0 and 1. Where two outlines
      // of the same direction overlap, the first counts to 2 and stays filled, while the second
      // flips back to 0 and leaves a hole.
      c = options_.nonZero ? c + delta : (c ^ 1);
      if (c != 0)
        on.insert(slot);
      else
        on.erase(slot);
    };
    for (int r = 0; r < h; ++r) {
      auto& row = rows[static_cast<size_t>(r)];
      std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
      for (size_t k = 0; k < row.size(); ++k) {
        const Crossing& cr = row[k];
        // The same slot on both sides would cancel out. The span after the crossing still has to
        // be painted, as the previous one ended here.
        if (cr.slot0 != cr.slot1) {
          // Fill style 1 lies to the left of a downward edge in y-down space;
          // fill style 0 edges count reversed.
          change(cr.slot1, -cr.dir);
          change(cr.slot0, cr.dir);
        }
        if (on.empty()) continue;
        // After the last crossing the span runs to the right edge, which matters only when an
        // unclosed outline leaves a slot on.
        const double next = k + 1 < row.size() ? row[k + 1].x : std::numeric_limits<double>::infinity();
        const auto [c0, c1] = Centres(cr.x, next, raster_.width);
        const int top = rankSlot_[static_cast<size_t>(*on.rbegin())];
        const size_t base = static_cast<size_t>(r) * static_cast<size_t>(raster_.width);
        for (int c = c0; c < c1; ++c) Paint(base + static_cast<size_t>(c), top);
      }
      // Resets the slots this row used, so an outline left open cannot leak into the next row.
      for (const int s : touched) count[static_cast<size_t>(s)] = 0;
      touched.clear();
      on.clear();
    }
  }

  void StrokeLines() {
    const int w = raster_.width, h = raster_.height;
    for (const LineChord& ch : lineChords_) {
      const double r = ch.radius;
      // Centres within the chord's box grown by the radius (the far edge included).
      const auto [c0, c1] = Centres(std::min(ch.a.x, ch.b.x) - r, std::max(ch.a.x, ch.b.x) + r + 1e-9, w);
      const auto [r0, r1] = Centres(std::min(ch.a.y, ch.b.y) - r, std::max(ch.a.y, ch.b.y) + r + 1e-9, h);
      for (int y = r0; y < r1; ++y) {
        for (int x = c0; x < c1; ++x) {
          // Measuring to the segment, not to the endless line, gives each chord round ends, which
          // also cover the joints between chords.
          if (SquaredSegmentDistance({x + 0.5, y + 0.5}, ch.a, ch.b) <= r * r)
            Paint(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x), ch.slot);
        }
      }
    }
  }

  RasterView view_;
  RasterOptions options_;
  ShapeRaster raster_;
  std::vector<uint64_t> z_;

  const CFillStyleArrayItem* fills_ = nullptr;
  const CLineStyleArrayItem* lines_ = nullptr;
  bool glyph_ = false;
  uint32_t layer_ = 0;
  uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;

  std::vector<Slot> slots_;
  std::vector<int> rankSlot_;  // slot of each drawing rank
  std::map<std::tuple<uint32_t, bool, uint32_t>, int> slotOf_;
  std::unordered_map<std::string, uint32_t> paintOf_;
  std::vector<FillChord> fillChords_;
  std::vector<LineChord> lineChords_;
};

}  // namespace

int64_t ShapeRaster::Covered() const {
  return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
}

// Fits the longer side to size pixels and adds the margin around it. A box 200 by 100 with size 50
// and margin 2 gets a scale of 0.25, 54 by 29 pixels, and an origin 8 units before its corner. A
// reversed or non-finite box, or a size of 0 or less, returns the default view.
RasterView FitView(double xMin, double yMin, double xMax, double yMax, int size, int margin) {
  RasterView v;
  const double w = xMax - xMin, h = yMax - yMin;
  if (!(w >= 0) || !(h >= 0) || size <= 0 || !std::isfinite(w) || !std::isfinite(h)) return v;
  const double extent = std::max({w, h, 1e-9});
  v.scale = size / extent;
  margin = std::max(0, margin);
  v.width = static_cast<int>(std::ceil(w * v.scale)) + 2 * margin;
  v.height = static_cast<int>(std::ceil(h * v.scale)) + 2 * margin;
  v.originX = xMin - margin / v.scale;
  v.originY = yMin - margin / v.scale;
  return v;
}

ShapeRaster RasterizeRecords(const CShapeItem& records, const CFillStyleArrayItem* fills,
                             const CLineStyleArrayItem* lines, const RasterView& view,
                             RasterOptions options) {
  Rasterizer r(view, options);
  r.Walk(records, fills, lines);
  return r.Finish();
}

ShapeRaster RasterizeShape(const CShapeTag& tag, const RasterView& view, RasterOptions options) {
  // The flag can only switch non-zero filling on; a caller's own setting is never cleared.
  if (const auto* t4 = As<CDefineShape4Tag>(&tag); t4 != nullptr && t4->usesFillWindingRule)
    options.nonZero = true;
  return RasterizeRecords(tag.shape.records, &tag.shape.fillStyles, &tag.shape.lineStyles, view, options);
}

RasterDifference CompareRasters(const ShapeRaster& a, const ShapeRaster& b) {
  RasterDifference d;
  if (a.width != b.width || a.height != b.height) {
    d.covered = d.changed = a.Covered() + b.Covered();
    return d;
  }
  // a's paints in b's numbering (0: absent from b).
  std::unordered_map<std::string, uint32_t> inB;
  for (size_t i = 0; i < b.paints.size(); ++i) inB.emplace(b.paints[i], static_cast<uint32_t>(i) + 1);
  // Starts at the largest value, which no pixel of b equals, so a paint that b lacks counts as
  // changed. With paints X, Y in a and Y, X in b the map becomes 0, 2, 1.
  std::vector<uint32_t> map(a.paints.size() + 1, std::numeric_limits<uint32_t>::max());
  for (size_t i = 0; i < a.paints.size(); ++i) {
    const auto it = inB.find(a.paints[i]);
    if (it != inB.end()) map[i + 1] = it->second;
  }
  map[0] = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const uint32_t pa = a.pixels[i], pb = b.pixels[i];
    if (pa == 0 && pb == 0) continue;
    ++d.covered;
    if (map[pa] != pb) ++d.changed;
  }
  return d;
}

// Returns false when the records hold no edge; the outputs are then those of an empty box and must
// not be used. A curve's control point counts too, so the box may reach past the curve itself.
bool OutlineBox(const CShapeItem& records, double& xMin, double& yMin, double& xMax, double& yMax) {
  bool any = false;
  Bounds box;
  records.ForEachStep([&](const ShapeStep& step) {
    if (step.kind == kRecordStyleChange) return;
    any = true;
    for (const ShapePoint p : {step.from, step.control, step.to})
      box.Add({static_cast<double>(p.x), static_cast<double>(p.y)});
  });
  xMin = box.minX;
  yMin = box.minY;
  xMax = box.maxX;
  yMax = box.maxY;
  return any;
}

}  // namespace kv
