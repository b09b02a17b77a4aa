#include "optimize/geometry/point_reduction.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "analysis/swf_table.h"
#include "core/fonts.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/geometry/fidelity_budget.h"
#include "optimize/geometry/pixel_grid.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

// One run of edge records [first, last) and the pen where it starts.
struct Run {
  int first = 0;
  int last = 0;
  ShapePoint pen;
};

// The records that replace one run.
struct Rewrite {
  std::vector<std::unique_ptr<CSWFObject>> records;
  bool keep = false;  // the reducer gave up: the run stays as it is
};

int64_t Nearest(double v) {
  return static_cast<int64_t>(std::floor(v + 0.5));
}

bool DeltaFits(int64_t d) {
  return d >= -kEdgeDeltaLimit && d <= kEdgeDeltaLimit;
}

bool IsShapeTag(int classId) {
  return classId == kClassDefineShapeTag || classId == kClassDefineShape2Tag ||
         classId == kClassDefineShape3Tag || classId == kClassDefineShape4Tag;
}

// Coordinates beyond this are not taken into doubles and back (they are far
// outside anything a movie can hold, and exact only below 2^53).
constexpr int64_t kCoordinateReach = int64_t{1} << 40;

bool Reachable(ShapePoint p) {
  return p.x > -kCoordinateReach && p.x < kCoordinateReach && p.y > -kCoordinateReach &&
         p.y < kCoordinateReach;
}

// Feeds one run to the reducer and turns its chain into records.
bool RewriteRun(const CShapeItem& list, const Run& run, CReducer& reducer, Rewrite& out,
                PointReductionStats& stats, std::string* problem, const PixelGrid* grid) {
  reducer.StartPath(static_cast<double>(run.pen.x), static_cast<double>(run.pen.y));
  const bool pins = grid != nullptr && !grid->Empty();
  ShapePoint pen = run.pen;
  for (int i = run.first; i < run.last; ++i) {
    const CSWFObject* e = list.Get(i);
    if (const auto* s = As<CStraightedEdgeRecordItem>(e)) {
      const ShapePoint to{pen.x + s->dx, pen.y + s->dy};
      if (s->dx != 0 || s->dy != 0)
        reducer.AddLine(s->dx, s->dy, pins ? grid->PinOf(pen, to, to, false) : EdgePin::kFree);
      pen = to;
    } else if (const auto* c = As<CCurvedEdgeRecordItem>(e)) {
      const ShapePoint control{pen.x + c->controlDx, pen.y + c->controlDy};
      const ShapePoint to{control.x + c->anchorDx, control.y + c->anchorDy};
      if (c->controlDx != 0 || c->controlDy != 0 || c->anchorDx != 0 || c->anchorDy != 0)
        reducer.AddCurve(c->controlDx, c->controlDy, c->anchorDx, c->anchorDy,
                         pins ? grid->PinOf(pen, control, to, true) : EdgePin::kFree);
      pen = to;
    }
  }
  if (!reducer.Reduce()) {
    out.keep = true;
    return true;
  }
  stats.merges += reducer.Merges();
  stats.corners += reducer.SharpenedCorners();
  stats.refused += reducer.Refused();
  stats.moved = std::max(stats.moved, reducer.Moved());
  for (int k = 0; k < reducer.ChainLength(); ++k) {
    const CReducer::Segment seg = reducer.ChainSegment(k);
    const int64_t sx = Nearest(seg.start.x), sy = Nearest(seg.start.y);
    const int64_t cx = Nearest(seg.control.x), cy = Nearest(seg.control.y);
    const int64_t ex = Nearest(seg.end.x), ey = Nearest(seg.end.y);
    std::unique_ptr<CSWFObject> record;
    if (seg.straight) {
      const int64_t dx = ex - sx, dy = ey - sy;
      if (dx == 0 && dy == 0) continue;
      if (!DeltaFits(dx) || !DeltaFits(dy)) {
        if (problem != nullptr) *problem = "a straight edge would leave the edge widths";
        return false;
      }
      auto edge = std::make_unique<CStraightedEdgeRecordItem>(list.GetOwner(), list.GetLevel());
      edge->dx = static_cast<int32_t>(dx);
      edge->dy = static_cast<int32_t>(dy);
      record = std::move(edge);
    } else {
      const int64_t d[4] = {cx - sx, cy - sy, ex - cx, ey - cy};
      if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) continue;
      for (const int64_t v : d) {
        if (!DeltaFits(v)) {
          if (problem != nullptr) *problem = "a curved edge would leave the edge widths";
          return false;
        }
      }
      auto edge = std::make_unique<CCurvedEdgeRecordItem>(list.GetOwner(), list.GetLevel());
      edge->controlDx = static_cast<int32_t>(d[0]);
      edge->controlDy = static_cast<int32_t>(d[1]);
      edge->anchorDx = static_cast<int32_t>(d[2]);
      edge->anchorDy = static_cast<int32_t>(d[3]);
      record = std::move(edge);
    }
    out.records.push_back(std::move(record));
  }
  return true;
}

// Edge records of the runs, and the runs themselves, in list order. False when a
// pen position is out of reach.
bool FindRuns(const CShapeItem& list, std::vector<Run>& runs) {
  ShapePoint pen;
  const int n = list.Count();
  int i = 0;
  while (i < n) {
    const CSWFObject* e = list.Get(i);
    const ShapeRecordKind kind = CShapeItem::KindOf(e);
    if (kind == kRecordStyleChange) {
      // A style change (or an empty slot) ends a run; its move sets the pen.
      if (const auto* change = As<CStyleChangeRecordItem>(e); change != nullptr && change->hasMoveTo)
        pen = {change->moveX, change->moveY};
      ++i;
      continue;
    }
    Run run;
    run.first = i;
    run.pen = pen;
    for (; i < n; ++i) {
      const CSWFObject* edge = list.Get(i);
      if (const auto* s = As<CStraightedEdgeRecordItem>(edge)) {
        pen = {pen.x + s->dx, pen.y + s->dy};
      } else if (const auto* c = As<CCurvedEdgeRecordItem>(edge)) {
        pen = {pen.x + c->controlDx + c->anchorDx, pen.y + c->controlDy + c->anchorDy};
      } else {
        break;
      }
      if (!Reachable(pen)) return false;
    }
    run.last = i;
    runs.push_back(run);
  }
  return true;
}

}  // namespace

bool ReduceRecordList(CShapeItem& list, CReducer& reducer, PointReductionStats& stats, std::string* problem,
                      const PixelGrid* grid) {
  ++stats.lists;
  std::vector<Run> runs;
  int64_t edges = 0;
  std::vector<Rewrite> rewrites;
  try {
    if (!FindRuns(list, runs)) {
      if (problem != nullptr) *problem = "coordinates out of reach";
      ++stats.unchanged;
      return false;
    }
    rewrites.resize(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
      edges += runs[r].last - runs[r].first;
      if (!RewriteRun(list, runs[r], reducer, rewrites[r], stats, problem, grid)) {
        ++stats.unchanged;
        stats.edgesBefore += edges;
        stats.edgesAfter += edges;
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory while planning: nothing has been touched yet.
    if (problem != nullptr) *problem = "out of memory";
    ++stats.unchanged;
    return false;
  }
  reducer.Clear();

  // Every run is planned and fits: the list is rebuilt with the new records in
  // place of the runs.
  CObjectList& elements = list.Elements();
  const int n = elements.Count();
  std::vector<std::unique_ptr<CSWFObject>> old(static_cast<size_t>(n));
  for (int i = n; i-- > 0;) old[static_cast<size_t>(i)] = elements.Detach(i);
  int64_t after = 0;
  size_t r = 0;
  for (int i = 0; i < n;) {
    if (r < runs.size() && runs[r].first == i) {
      Rewrite& rw = rewrites[r];
      if (rw.keep) {
        for (; i < runs[r].last; ++i) elements.Append(std::move(old[static_cast<size_t>(i)]));
        after += runs[r].last - runs[r].first;
      } else {
        for (auto& record : rw.records) elements.Append(std::move(record));
        after += static_cast<int64_t>(rw.records.size());
        i = runs[r].last;
      }
      ++r;
      continue;
    }
    elements.Append(std::move(old[static_cast<size_t>(i)]));
    ++i;
  }
  stats.edgesBefore += edges;
  stats.edgesAfter += after;
  return true;
}

namespace {

// One record list through the reducer; a list left as it was gets a log line
// that starts with what `name` says.
void ReduceOrLog(CShapeItem& list, CReducer& reducer, PointReductionStats& stats, const ReductionLog& log,
                 const std::function<std::string()>& name) {
  std::string problem;
  if (!ReduceRecordList(list, reducer, stats, &problem) && log)
    log(name() + " left unchanged by point reduction: " + problem);
}

void Add(PointReductionStats& to, const PointReductionStats& from) {
  to.lists += from.lists;
  to.unchanged += from.unchanged;
  to.edgesBefore += from.edgesBefore;
  to.edgesAfter += from.edgesAfter;
  to.merges += from.merges;
  to.corners += from.corners;
  to.refused += from.refused;
  to.moved = std::max(to.moved, from.moved);
}

// A share below a thousandth of a unit (the writer rounds to whole ones) is
// not worth a fit.
constexpr double kLeastUnits = 1e-3;

// What a reduction within a budget came to.
struct BudgetOutcome {
  bool kept = true;      // the list was rewritten (in its reduced form)
  bool changed = false;  // some merge, corner or straightened curve was taken
  int64_t refused = 0;   // rewrites refused for straying past the budget
  double moved = 0;      // outline units the kept form strays by at most
};

// Reduces `list` in place with the reducer steered by `units` (outline units
// the edges may move): its deviation held to them, and every rewrite checked
// against the list's own edges before it is taken. The list is planned whole
// and rebuilt around its own style records, which the character table points at.
BudgetOutcome ReduceWithin(CShapeItem& list, const PointReductionParams& parameters, double units,
                           const PixelGrid& grid, PointReductionStats& stats, const ReductionLog& log,
                           const std::function<std::string()>& name) {
  BudgetOutcome out;
  // Nothing left to spend: the list stays as it is.
  if (!(units > kLeastUnits)) {
    ++stats.lists;
    ++stats.unchanged;
    out.kept = false;
    return out;
  }
  PointReductionParams steered = parameters;
  steered.deviation = std::min(parameters.deviation, units);
  CReducer reducer(steered);
  reducer.SetDeltaLimit(kEdgeDeltaLimit);
  reducer.SetTolerance(units);
  PointReductionStats local;
  std::string problem;
  out.kept = ReduceRecordList(list, reducer, local, &problem, &grid);
  if (!out.kept && log) log(name() + " left unchanged by point reduction: " + problem);
  Add(stats, local);
  out.changed = out.kept && (local.merges > 0 || local.corners > 0 || local.moved > 0);
  out.refused = local.refused;
  out.moved = out.kept ? local.moved : 0;
  return out;
}

// Point reduction takes at most this share of a character's budget: the rest
// is left for rescaling, which saves more bits for what it moves.
constexpr double kReductionShare = 0.5;

}  // namespace

PointReductionStats ReduceShapePoints(CSWF& movie, const PointReductionParams& parameters,
                                      const ReductionLog& log, const FidelityParams& fidelity) {
  PointReductionStats stats;
  CSWFTable* table = GetTable(movie);
  if (table == nullptr) return stats;
  CReducer reducer(parameters);
  reducer.SetDeltaLimit(kEdgeDeltaLimit);
  for (CSWFObject* e : table->Shapes()) {
    if (e == nullptr || !IsShapeTag(e->GetClassId())) continue;
    auto* tag = static_cast<CShapeTag*>(e);
    auto name = [&] { return "Shape " + std::to_string(tag->characterId); };
    if (!fidelity.Enabled()) {
      ReduceOrLog(tag->shape.records, reducer, stats, log, name);
      continue;
    }
    const int id = tag->characterId;
    const double left = kReductionShare * BudgetLeft(*table, id, fidelity, FillsWithBitmap(*tag));
    const double perPixel = UnitsPerPixel(*table, id);
    const BudgetOutcome outcome =
        ReduceWithin(tag->shape.records, parameters, left * perPixel,
                     PixelGrid::OfCharacter(*table, id, fidelity, left), stats, log, name);
    table->AddMoved(id, outcome.moved / perPixel);
    if (outcome.kept && !outcome.changed && outcome.refused > 0 && log)
      log(name() + " keeps its points: each merge would move an edge by more than its budget of " +
          PixelText(left) + " at its display size");
  }
  return stats;
}

PointReductionStats ReduceFontPoints(CSWF& movie, const PointReductionParams& parameters,
                                     const ReductionLog& log, const FidelityParams& fidelity) {
  PointReductionStats stats;
  CSWFTable* table = GetTable(movie);
  if (table == nullptr) return stats;
  CReducer reducer(parameters);
  reducer.SetDeltaLimit(kEdgeDeltaLimit);
  for (CSWFObject* e : table->Fonts()) {
    // DefineFont3 outlines sit on a grid 20 times finer, for small text.
    if (e == nullptr || e->GetClassId() == kClassDefineFont3Tag) continue;
    CDefineFontTag* font = AsFontTag(e);
    if (font == nullptr) continue;
    const int id = font->fontId;
    // Glyph units are 1/1024 of the text height; a font no text shows counts at a twip a unit.
    const double height = table->Scales().FontHeight(id);
    const double perPixel = height > 0 ? 20.0 * 1024.0 / height : 20.0;
    const double left = kReductionShare * fidelity.textShare * BudgetLeft(*table, id, fidelity, false);
    const PixelGrid grid = PixelGrid::OfFont(*table, id, 1024.0, fidelity, left);
    double moved = 0;
    int kept = 0;
    for (int g = 0; g < font->GlyphCount(); ++g) {
      CShapeItem* glyph = font->Glyph(g);
      if (glyph == nullptr) continue;
      auto name = [&] { return "Glyph " + std::to_string(g) + " of font " + std::to_string(font->fontId); };
      if (!fidelity.Enabled()) {
        ReduceOrLog(*glyph, reducer, stats, log, name);
        continue;
      }
      const BudgetOutcome outcome = ReduceWithin(*glyph, parameters, left * perPixel, grid, stats, log, name);
      moved = std::max(moved, outcome.moved);
      if (outcome.kept && !outcome.changed && outcome.refused > 0) ++kept;
    }
    if (!fidelity.Enabled()) continue;
    table->AddMoved(id, moved / perPixel);
    if (kept > 0 && log)
      log("Font " + std::to_string(id) + ": " + std::to_string(kept) +
          " glyphs keep their points: each merge would move an edge by more than the budget of " +
          PixelText(left) + " at the tallest text that shows it");
  }
  return stats;
}

void ReduceShapesStep(StepContext& context) {
  ReduceShapePoints(context.movie, context.params.shapeReduction, context.log, context.params.fidelity);
}

void ReduceFontsStep(StepContext& context) {
  ReduceFontPoints(context.movie, context.params.fontReduction, context.log, context.params.fidelity);
}

}  // namespace kv
