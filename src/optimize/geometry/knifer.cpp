/*
 * Cuts from a shape's lower layers the edges that opaque upper layers hide, putting one straight
 * chord in place of each covered run. KnifeShape first turns away shapes where cover cannot be
 * judged, then feeds CKnifer the top layer as occluder and the others from the top down, each
 * joining the occluder once cut. The engine keeps the pen, the fills and the pending run between
 * calls, so state changes, path starts and flushes must follow the order of the records.
 * Replacements are collected on the way and applied to the record list at the end.
 */
#include "optimize/geometry/knifer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "analysis/swf_table.h"
#include "core/bitmaps.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/geometry/fixed_colors.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

// Slack in shape units for the box tests, so that rounding does not discard a segment that just
// touches.
constexpr double kEps = 1e-6;
// Segment tests one shape may spend; past it the rest of the shape is left whole.
constexpr int64_t kShapeBudget = 50'000'000;

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int64_t Round(double v) {
  return static_cast<int64_t>(std::floor(v + 0.5));
}

Vec2 ToKnife(ShapePoint p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine

void CKnifer::Clear() {
  points_.clear();
  segments_.clear();
  occluderSize_ = 0;
  layerStart_ = 0;
  occluderLayers_ = 0;
  fill0_ = fill1_ = 0;
  styleLayer_ = 0;
  stroked_ = false;
  runStart_ = previous_ = PenPoint{};
  runPending_ = false;
  closed_ = false;
  // Practically unlimited until the caller sets a budget of its own, so SetBudget has to come
  // after Clear.
  budget_ = int64_t{1} << 62;
}

// Output stamps each segment with the fills and style layer set at that moment. A pending run must
// be flushed before they change, or its chord would carry the fills of the next edges.
void CKnifer::SetFills(uint32_t fill0, uint32_t fill1) {
  fill0_ = fill0;
  fill1_ = fill1;
}

void CKnifer::SetStyleLayer(int layer) {
  styleLayer_ = layer;
}

void CKnifer::SetStroked(bool stroked) {
  stroked_ = stroked;
}

int CKnifer::AddPoint(Vec2 p) {
  points_.push_back(p);
  return static_cast<int>(points_.size()) - 1;
}

int CKnifer::PointIndex(PenPoint& p) {
  // A negative index marks a pen position that is not stored in `points_` yet.
  if (p.index < 0) p.index = AddPoint(p.at);
  return p.index;
}

// The pending run ends where the pen lifts; without the flush its chord would bridge the gap to
// the new start.
void CKnifer::StartPath(Vec2 at) {
  Flush();
  previous_ = PenPoint{at};
  runStart_ = previous_;
}

void CKnifer::Output(const PenPoint& from, const PenPoint& to, KnifeMark mark) {
  KnifeSegment s;
  PenPoint a = from, b = to;
  s.start = PointIndex(a);
  s.end = PointIndex(b);
  s.fill0 = fill0_;
  s.fill1 = fill1_;
  s.mark = mark;
  s.styleLayer = styleLayer_;
  segments_.push_back(s);
}

void CKnifer::OutputCurve(const PenPoint& from, Vec2 control, const PenPoint& to, KnifeMark mark) {
  Output(from, to, mark);
  segments_.back().curved = true;
  segments_.back().control = control;
}

// Writes the pending run as one chord. A run that came back to its own start writes nothing, so a
// wholly covered closed outline disappears.
void CKnifer::Flush() {
  if (!runPending_) return;
  runPending_ = false;
  if (runStart_.at.x != previous_.at.x || runStart_.at.y != previous_.at.y)
    Output(runStart_, previous_, KnifeMark::kRunChord);
  runStart_ = previous_;
}

// Turns everything written so far into occluder. The tests stop at `occluderSize_`, so a layer
// being fed is not tested against its own edges, and the flush comes first so that the last chord
// is part of the border.
void CKnifer::CloseLayer() {
  Flush();
  for (size_t i = layerStart_; i < segments_.size(); ++i) {
    KnifeSegment& s = segments_[i];
    s.box = SegmentBox(s, points_);
    // Only a fill on exactly one side bounds a covered area. A chord that
    // replaced a covered run still bounds its fill: without it the border of
    // that fill would not be closed.
    s.nonBoundary = (s.fill0 != 0) == (s.fill1 != 0);
    // PointState indexes its counts by style layer, so this must stay one above the highest layer
    // stored.
    occluderLayers_ = std::max(occluderLayers_, s.styleLayer + 1);
  }
  layerStart_ = occluderSize_ = segments_.size();
  closed_ = true;
}

// Segments that change cover when crossed. Only a higher style layer counts: an occluder edge of
// the current style layer is ignored, even when it was drawn later.
bool CKnifer::Relevant(const KnifeSegment& s) const {
  return !s.nonBoundary && s.styleLayer > styleLayer_;
}

// Wider than Relevant: an edge with a fill on both sides does not change the cover count, yet it
// still stops a chord.
bool CKnifer::Barrier(const KnifeSegment& s) const {
  return s.styleLayer > styleLayer_ && (s.fill0 != 0 || s.fill1 != 0);
}

// Charges the whole occluder before scanning it. Once the budget is spent the answer is false,
// which callers read as a crossing, so the edge is kept.
bool CKnifer::ChordClear(Vec2 a, Vec2 b) {
  const Bounds chord = Bounds::Of(a, b);
  budget_ -= static_cast<int64_t>(occluderSize_);
  if (BudgetExhausted()) return false;
  for (size_t i = 0; i < occluderSize_; ++i) {
    const KnifeSegment& s = segments_[i];
    // The cheap box test comes first and is widened by the margin, so that a border merely near
    // the chord still reaches the exact tests.
    if (!Barrier(s) || !chord.Overlaps(s.box, margin_ + kEps)) continue;
    if (ChordMeetsSegment(a, b, s, points_) || ChordNearSegment(a, b, s, points_, margin_)) return false;
  }
  return true;
}

// A chord that joins many short edges can be longer than one edge record can hold, although each
// of the edges fitted.
bool CKnifer::ChordFits(Vec2 a, Vec2 b) const {
  return std::fabs(b.x - a.x) <= kMaxDelta && std::fabs(b.y - a.y) <= kMaxDelta;
}

// Sends a ray towards larger x and counts border crossings for each style layer apart, so that
// overlapping layers do not cancel each other out. One covering layer is enough, and a point on a
// border is reported as such at once.
KnifeState CKnifer::PointState(Vec2 p) {
  counts_.assign(static_cast<size_t>(std::max(occluderLayers_, 0)), 0);
  budget_ -= static_cast<int64_t>(occluderSize_);
  for (size_t i = 0; i < occluderSize_; ++i) {
    const KnifeSegment& s = segments_[i];
    if (!Relevant(s)) continue;
    if (s.box.minY > p.y + kEps || s.box.maxY < p.y - kEps || s.box.maxX < p.x - kEps) continue;
    if (RayCrossings(p, s, points_, counts_[static_cast<size_t>(s.styleLayer)])) return KnifeState::kBoundary;
  }
  for (const int c : counts_)
    if ((c & 2) != 0) return KnifeState::kCovered;
  return KnifeState::kNotCovered;
}

// Reusing the known start state saves a ray for each edge of a long path; only a start with
// neither state has the end point tested.
ChordCover CKnifer::ClassifyChord(Vec2 a, Vec2 b, KnifeState startState) {
  if (!ChordClear(a, b)) return ChordCover::kCrossing;
  // No border crosses the chord, so its end shares the state of its start.
  const KnifeState end = startState == KnifeState::kCovered || startState == KnifeState::kNotCovered
                             ? startState
                             : PointState(b);
  // An end on a border counts as not covered, so a doubtful edge stays.
  return end == KnifeState::kCovered ? ChordCover::kCovered : ChordCover::kNotCovered;
}

// A successful test passes over the occluder five times: three sides, the border pieces inside,
// and the ray. With 200 occluder segments it costs 1000 of the budget.
bool CKnifer::TriangleCovered(Vec2 a, Vec2 b, Vec2 c) {
  if (!ChordClear(a, b) || !ChordClear(b, c) || !ChordClear(c, a)) return false;
  // No border crosses a side, so a border piece is wholly inside or outside.
  budget_ -= static_cast<int64_t>(occluderSize_);
  for (size_t i = 0; i < occluderSize_; ++i) {
    const KnifeSegment& s = segments_[i];
    if (Barrier(s) && InsideTriangle(points_[static_cast<size_t>(s.start)], a, b, c)) return false;
  }
  // With no border across or inside, the whole triangle shares one state, and one corner decides.
  return PointState(a) == KnifeState::kCovered;
}

void CKnifer::AddStraight(Vec2 to) {
  Edge(to, nullptr);
}

void CKnifer::AddCurve(Vec2 control, Vec2 to) {
  Edge(to, &control);
}

// Once a layer is closed, each new edge is kept whole or joins a run. Three covered edges (0,0) to
// (10,0) to (10,10) to (0,10) only move `previous_`; if the triangles between them are covered
// too, the next flush writes a single chord from (0,0) to (0,10).
void CKnifer::Edge(Vec2 to, const Vec2* control) {
  PenPoint next{to};
  auto writeEdge = [&](KnifeMark mark) {
    if (control != nullptr)
      OutputCurve(previous_, *control, next, mark);
    else
      Output(previous_, next, mark);
  };
  if (!closed_) {  // collecting the top layer
    writeEdge(KnifeMark::kOccluder);
    previous_ = runStart_ = next;
    return;
  }
  ChordCover cover = ChordCover::kCrossing;
  // An edge that carries a line is not tested, and neither is any edge after the budget is spent;
  // both stay marked as crossing and are written whole.
  if (!stroked_ && !BudgetExhausted()) {
    if (control != nullptr) {
      // A curve stays inside the triangle of its ends and control point.
      cover = TriangleCovered(previous_.at, *control, to) ? ChordCover::kCovered : ChordCover::kCrossing;
    } else {
      cover = ClassifyChord(previous_.at, to, previous_.state);
    }
  }
  // After a crossing the new point keeps its initial state, as the old one may not hold beyond the
  // border.
  if (cover != ChordCover::kCrossing)
    next.state = cover == ChordCover::kCovered ? KnifeState::kCovered : KnifeState::kNotCovered;
  const bool covered = cover == ChordCover::kCovered;
  // Where the edge is written whole, it says why.
  const KnifeMark whole = cover == ChordCover::kCrossing ? KnifeMark::kCrossing
                          : covered                      ? KnifeMark::kCovered
                                                         : KnifeMark::kNotCovered;
  if (runPending_) {
    if (covered) {
      // The run's chord must stay under the cover, and so must everything
      // between the run and its chord: the fan triangle R, P, N.
      if (!ChordFits(runStart_.at, to) || !TriangleCovered(runStart_.at, previous_.at, to)) {
        // The run is closed at the last point that still worked. The present edge is covered as
        // well and opens the next run from there, so `runPending_` stays set.
        Output(runStart_, previous_, KnifeMark::kRunChord);
        runStart_ = previous_;
      }
      previous_ = next;
      return;
    }
    // The chord goes out before the edge, so the segments stay in pen order; they later become
    // relative edge records, which must join end to end.
    Output(runStart_, previous_, KnifeMark::kRunChord);
    runPending_ = false;
    writeEdge(whole);
    previous_ = runStart_ = next;
    return;
  }
  // The first edge of a run needs no triangle test: its chord is the edge itself or, for a curve,
  // a side of the triangle already found covered.
  if (covered && ChordFits(previous_.at, to)) {
    runPending_ = true;
    runStart_ = previous_;
    previous_ = next;
    return;
  }
  writeEdge(whole);
  previous_ = runStart_ = next;
}

// ---------------------------------------------------------------------------
// Shapes

namespace {

bool ColorOpaque(const CColorItem& c) {
  return !c.hasAlpha || c.alpha == 255;
}

// Anything not known to be opaque counts as see-through: no table, a missing definition, or a
// bitmap class not listed here. The shape is then left alone.
bool BitmapOpaque(uint16_t id, const CSWFTable* table) {
  if (table == nullptr) return false;
  const CSWFObject* def = table->GetDefinition(id);
  if (def == nullptr) return false;
  switch (def->GetClassId()) {
    case kClassDefineBitsTag:
      return true;
    case kClassDefineBitsJPEG2Tag:  // may carry a PNG or GIF with transparency
      return static_cast<const CDefineBitsJPEG2Tag*>(def)->Jpeg().Inspect().format ==
             EmbeddedImageFormat::kJpeg;
    case kClassDefineBitsLossLessTag:
      return true;
    default:
      return false;
  }
}

bool FillOpaque(const CFillStyleItem* f, const CSWFTable* table) {
  if (f == nullptr) return false;
  if (const CColorItem* solid = f->Solid()) return ColorOpaque(*solid);
  if (const CFillGradientItem* g = f->GradientFill()) {
    // One transparent stop is enough to let the layers below show, and a gradient without stops
    // proves nothing, so both give false.
    const CGradientItem& gradient = g->Gradient();
    for (int i = 0; i < gradient.records.Count(); ++i) {
      const CGradRecordItem* r = gradient.Record(i);
      if (r == nullptr || !ColorOpaque(r->color)) return false;
    }
    return gradient.records.Count() > 0;
  }
  if (const CFillBitMapItem* b = f->BitmapFill()) return BitmapOpaque(b->bitmapId, table);
  return false;
}

bool AllOpaque(const CFillStyleArrayItem& fills, const CSWFTable* table) {
  for (int i = 0; i < fills.Count(); ++i)
    if (!FillOpaque(fills.Style(i), table)) return false;
  return true;
}

// Drawing state after a record, with selections past the end of their
// array read as no style, as players do.
struct RecordState {
  uint32_t fill0 = 0;
  uint32_t fill1 = 0;
  bool stroked = false;
  int styleLayer = 0;
};

// One edge of a replacement.
struct EdgeKey {
  bool curved = false;
  int64_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const EdgeKey&) const = default;
};

// The new edges must lead from the same start to the same end as the old ones. Edge records are
// relative, so a different end would shift the edges that follow up to the next move.
struct Replacement {
  int first = 0;  // record indexes of the edges replaced
  int last = 0;
  std::vector<EdgeKey> edges;
};

bool Fits(int64_t v) {
  return v >= -CKnifer::kMaxDelta && v <= CKnifer::kMaxDelta;
}

std::vector<EdgeKey> OriginalEdges(const std::vector<ShapeStep>& steps, int first, int last) {
  std::vector<EdgeKey> out;
  for (int i = first; i <= last; ++i) {
    const ShapeStep& s = steps[static_cast<size_t>(i)];
    if (s.kind == kRecordCurvedEdge)
      out.push_back(
          {true, s.control.x - s.from.x, s.control.y - s.from.y, s.to.x - s.control.x, s.to.y - s.control.y});
    else
      out.push_back({false, s.to.x - s.from.x, s.to.y - s.from.y, 0, 0});
  }
  return out;
}

// The engine's segments as edge records; false when one does not fit.
bool SegmentsToEdges(std::span<const KnifeSegment> segments, std::span<const Vec2> points,
                     std::vector<EdgeKey>& out) {
  for (const KnifeSegment& s : segments) {
    const Vec2 p = points[static_cast<size_t>(s.start)], q = points[static_cast<size_t>(s.end)];
    EdgeKey e;
    if (s.curved) {
      // Absolute positions are rounded before they are subtracted, so rounding errors do not add
      // up along the path: 0.4, 1.4, 2.6 become 0, 1, 3 and the steps 1 and 2.
      e = {true, Round(s.control.x) - Round(p.x), Round(s.control.y) - Round(p.y),
           Round(q.x) - Round(s.control.x), Round(q.y) - Round(s.control.y)};
    } else {
      e = {false, Round(q.x) - Round(p.x), Round(q.y) - Round(p.y), 0, 0};
    }
    if (!Fits(e.a) || !Fits(e.b) || !Fits(e.c) || !Fits(e.d)) return false;
    out.push_back(e);
  }
  return true;
}

// The state after every record; false when a new-styles record leaves a fill
// selection to carry over into the new arrays (players differ there).
bool RecordStates(const CShapeWithStyleItem& shape, const std::vector<ShapeStep>& steps,
                  std::vector<RecordState>& out) {
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  uint32_t fillCount = static_cast<uint32_t>(shape.fillStyles.Count());
  int layer = 0;
  out.resize(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind == kRecordStyleChange) {
      const auto* c = As<CStyleChangeRecordItem>(steps[i].record);
      if (c != nullptr) {
        if (c->HasNewStyles()) {
          // Each new set of styles opens a higher style layer, and fill numbers restart with it;
          // the layer number keeps fill 1 of one array apart from fill 1 of the next.
          ++layer;
          fillCount = c->NewFillStyles() != nullptr ? static_cast<uint32_t>(c->NewFillStyles()->Count()) : 0;
          if ((!c->hasFillStyle0 && fill0 != 0) || (!c->hasFillStyle1 && fill1 != 0)) return false;
        }
        if (c->hasFillStyle0) fill0 = c->fillStyle0;
        if (c->hasFillStyle1) fill1 = c->fillStyle1;
        if (c->hasLineStyle) line = c->lineStyle;
      }
    }
    // The raw selection is kept and only the stored copy is set to 0: with three fills, a selected
    // fill 5 is stored as none but still counts as carried over at the next new styles.
    out[i] = {fill0 <= fillCount ? fill0 : 0, fill1 <= fillCount ? fill1 : 0, line != 0, layer};
  }
  return true;
}

// Every fill of every style layer must be drawn by closed outlines: then the
// even-odd count over the borders is what players paint.
bool OutlinesClosed(const std::vector<ShapeStep>& steps, const std::vector<RecordState>& states) {
  // For each fill and point, arrivals are balanced against departures, with fill0 taken in the
  // opposite direction because it lies on the other side of the edge. A triangle leaves 0 at each
  // corner; a lone edge leaves +1 and -1, so the outline is open.
  std::map<std::tuple<int, uint32_t, int64_t, int64_t>, int> degree;
  for (size_t i = 0; i < steps.size(); ++i) {
    const ShapeStep& s = steps[i];
    if (s.kind == kRecordStyleChange) continue;
    const RecordState& st = states[i];
    if (st.fill1 != 0) {
      ++degree[{st.styleLayer, st.fill1, s.from.x, s.from.y}];
      --degree[{st.styleLayer, st.fill1, s.to.x, s.to.y}];
    }
    if (st.fill0 != 0) {
      ++degree[{st.styleLayer, st.fill0, s.to.x, s.to.y}];
      --degree[{st.styleLayer, st.fill0, s.from.x, s.from.y}];
    }
  }
  return std::all_of(degree.begin(), degree.end(), [](const auto& e) { return e.second == 0; });
}

void Feed(CKnifer& knifer, const ShapeStep& s) {
  if (s.kind == kRecordCurvedEdge)
    knifer.AddCurve(ToKnife(s.control), ToKnife(s.to));
  else
    knifer.AddStraight(ToKnife(s.to));
}

void ApplyState(CKnifer& knifer, const RecordState& st) {
  knifer.SetFills(st.fill0, st.fill1);
  knifer.SetStyleLayer(st.styleLayer);
  knifer.SetStroked(st.stroked);
}

// A drawing layer is recognised by a style change that moves the pen to exactly (0, 0); a move
// elsewhere belongs to the layer already begun.
bool IsLayerStart(const ShapeStep& s) {
  if (s.kind != kRecordStyleChange) return false;
  const auto* c = As<CStyleChangeRecordItem>(s.record);
  return c != nullptr && c->hasMoveTo && c->moveX == 0 && c->moveY == 0;
}

// Needs the plan sorted by `first` and without overlaps, as it is walked once beside the records.
// Replaced records are not put back and are freed with `old`.
void Rebuild(CShapeItem& records, const std::vector<Replacement>& plan) {
  CObjectList& list = records.Elements();
  const int n = list.Count();
  std::vector<std::unique_ptr<CSWFObject>> old(static_cast<size_t>(n));
  // Detaching from the back keeps the indexes of the remaining records valid.
  for (int i = n - 1; i >= 0; --i) old[static_cast<size_t>(i)] = list.Detach(i);
  size_t next = 0;
  for (int i = 0; i < n; ++i) {
    if (next < plan.size() && plan[next].first == i) {
      for (const EdgeKey& e : plan[next].edges) {
        if (e.curved)
          records.AddCurvedEdge(static_cast<int32_t>(e.a), static_cast<int32_t>(e.b),
                                static_cast<int32_t>(e.c), static_cast<int32_t>(e.d));
        else
          records.AddStraightEdge(static_cast<int32_t>(e.a), static_cast<int32_t>(e.b));
      }
      // Jumps to the last replaced record; the loop's increment then moves past it.
      i = plan[next].last;
      ++next;
      continue;
    }
    list.Append(std::move(old[static_cast<size_t>(i)]));
  }
}

}  // namespace

// Each return of false comes before Rebuild, so the tag is then unchanged, and `outcome`, when
// given, tells why. On success the replaced records are gone and the pointers in `steps` may no
// longer be used.
bool KnifeShape(CShapeTag& tag, const CSWFTable* table, CKnifer& knifer, KnifeOutcome* outcome) {
  KnifeOutcome ignored;
  KnifeOutcome& result = outcome != nullptr ? *outcome : ignored;
  auto leave = [&](KnifeOutcome why) {
    result = why;
    return false;
  };
  // PointState counts crossings by even and odd, which does not give the painted area under the
  // winding rule.
  if (const auto* shape4 = As<CDefineShape4Tag>(&tag); shape4 != nullptr && shape4->usesFillWindingRule)
    return leave(KnifeOutcome::kWindingRule);
  CShapeWithStyleItem& shape = tag.shape;
  const std::vector<ShapeStep> steps = shape.records.Steps();
  const int n = static_cast<int>(steps.size());

  std::vector<int> bounds{0};  // layer starts; the first layer begins at record 0
  // Starts at 1 because record 0 is already listed, even when it is itself a layer start.
  for (int i = 1; i < n; ++i)
    if (IsLayerStart(steps[static_cast<size_t>(i)])) bounds.push_back(i);
  if (bounds.size() < 2) return leave(KnifeOutcome::kNoLayers);

  // A single see-through fill anywhere rejects the whole shape, as the cover test does not know
  // which fill lies above an edge.
  if (!AllOpaque(shape.fillStyles, table)) return leave(KnifeOutcome::kNotOpaque);
  for (const ShapeStep& s : steps) {
    const auto* c = s.kind == kRecordStyleChange ? As<CStyleChangeRecordItem>(s.record) : nullptr;
    if (c != nullptr && c->NewFillStyles() != nullptr && !AllOpaque(*c->NewFillStyles(), table))
      return leave(KnifeOutcome::kNotOpaque);
  }
  std::vector<RecordState> states;
  if (!RecordStates(shape, steps, states)) return leave(KnifeOutcome::kStyleCarried);
  if (!OutlinesClosed(steps, states)) return leave(KnifeOutcome::kOpenOutline);

  knifer.Clear();
  knifer.SetBudget(kShapeBudget);
  // Layers are fed out of record order, so the state left in the engine belongs to later records.
  // Each layer first restores what held just before its first record.
  auto stateBefore = [&](int i) { return i > 0 ? states[static_cast<size_t>(i - 1)] : RecordState{}; };
  auto styleChange = [&](int i) {
    const ShapeStep& s = steps[static_cast<size_t>(i)];
    const auto* c = As<CStyleChangeRecordItem>(s.record);
    ApplyState(knifer, states[static_cast<size_t>(i)]);
    if (c != nullptr && c->hasMoveTo) knifer.StartPath(ToKnife(s.to));
  };

  // The top layer as it is.
  const int top = bounds.back();
  ApplyState(knifer, stateBefore(top));
  knifer.StartPath(ToKnife(steps[static_cast<size_t>(top)].from));
  for (int i = top; i < n; ++i) {
    if (steps[static_cast<size_t>(i)].kind == kRecordStyleChange)
      styleChange(i);
    else
      Feed(knifer, steps[static_cast<size_t>(i)]);
  }
  knifer.CloseLayer();

  // The layers below, from the top down; each joins the occluder once cut.
  std::vector<Replacement> plan;
  // Visits all layers but the top one: with starts 0, 12 and 30, the top begins at 30, then come
  // records 12 to 29, then 0 to 11.
  for (size_t k = bounds.size() - 1; k-- > 0;) {
    const int lo = bounds[k], hi = bounds[k + 1];
    ApplyState(knifer, stateBefore(lo));
    knifer.StartPath(ToKnife(steps[static_cast<size_t>(lo)].from));
    int blockFirst = -1;
    size_t cursor = knifer.OutputCount();
    // Runs up to `hi`, the next layer's style change, so that the layer's last block of edges is
    // closed too; the style change itself is not applied here.
    for (int i = lo; i <= hi; ++i) {
      const ShapeStep& s = steps[static_cast<size_t>(i)];
      if (s.kind != kRecordStyleChange) {
        if (blockFirst < 0) {
          blockFirst = i;
          cursor = knifer.OutputCount();
        }
        Feed(knifer, s);
        continue;
      }
      if (blockFirst >= 0) {
        // The run must be written while the block's own fills are set, and before its segments are
        // collected from `cursor` on.
        knifer.Flush();
        std::vector<EdgeKey> edges;
        const auto produced = knifer.Segments().subspan(cursor);
        // A block whose edges do not fit a record, or came out the same as before, is left out of
        // the plan, so its original records stay.
        if (SegmentsToEdges(produced, knifer.Points(), edges) &&
            edges != OriginalEdges(steps, blockFirst, i - 1))
          plan.push_back({blockFirst, i - 1, std::move(edges)});
        blockFirst = -1;
      }
      if (i < hi) styleChange(i);
    }
    knifer.CloseLayer();
  }
  if (plan.empty()) return leave(KnifeOutcome::kNothingCovered);
  // Layers were planned from the top down, but Rebuild walks the records from the front.
  std::sort(plan.begin(), plan.end(),
            [](const Replacement& a, const Replacement& b) { return a.first < b.first; });
  Rebuild(shape.records, plan);
  result = KnifeOutcome::kCut;
  return true;
}

// Null for anything but the four plain shape tags, so other objects in the shape list, such as
// morph shapes, are skipped.
CShapeTag* ShapeTagOf(CSWFObject* object) {
  if (object == nullptr) return nullptr;
  switch (object->GetClassId()) {
    case kClassDefineShapeTag:
    case kClassDefineShape2Tag:
    case kClassDefineShape3Tag:
    case kClassDefineShape4Tag:
      return static_cast<CShapeTag*>(object);
    default:
      return nullptr;
  }
}

// Fixed colours are a condition for the whole movie: if they may change, no shape is cut. One
// engine serves all shapes, as KnifeShape clears it and gives each shape a fresh budget.
void RemoveInvisiblePortions(StepContext& context) {
  const CSWFTable* table = GetTable(context.movie);
  if (table == nullptr || !ShapeColorsFixed(*table)) return;
  CKnifer knifer;
  const CObjectList& shapes = table->Shapes();
  for (int i = 0; i < shapes.Count(); ++i)
    if (CShapeTag* tag = ShapeTagOf(shapes.Get(i))) KnifeShape(*tag, table, knifer);
}

}  // namespace kv
