// Invisible-portion removal: inside one shape, the layers drawn later cover the
// layers drawn earlier; each run of edges of an earlier layer that lies wholly
// under opaque fills drawn after it becomes one straight edge.
//
// A layer starts at a move to (0, 0). What is drawn later follows the order
// in which players draw: a shape's fills are painted style layer by style
// layer (each new-styles record opens one), and inside a style layer by fill
// index, not by record order. So an edge is only cut under fills of a later
// style layer, and a covered area is measured per style layer with the
// even-odd rule the fills are painted with.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "optimize/geometry/knifer_geometry.h"

namespace kv {

class CShapeTag;
class CSWFObject;
class CSWFTable;
struct StepContext;

// Point states of the cover test.
enum class KnifeState : uint8_t { kUnknown, kCovered, kBoundary, kNotCovered };

// The cover test of a chord: it crosses the occluder's border, or lies wholly
// under it or wholly outside it.
enum class ChordCover : uint8_t { kCrossing, kCovered, kNotCovered };

class CKnifer {
 public:
  // `margin`: how far (twips) a cut must stay inside the covering fills, so
  // that anti-aliased borders, which let a little of what is under them show,
  // keep their colour.
  explicit CKnifer(double margin = kDefaultMargin) : margin_(margin) {}

  static constexpr double kDefaultMargin = 20;  // one pixel at the movie's own scale
  static constexpr int32_t kMaxDelta = 65535;   // what an edge record holds

  void Clear();

  // Drawing state for the edges that follow.
  void SetFills(uint32_t fill0, uint32_t fill1);
  void SetStyleLayer(int layer);
  // A stroked edge is never cut: its stroke reaches outside the edge.
  void SetStroked(bool stroked);

  // The pen. While no occluder is closed, edges are collected as they are;
  // afterwards they are classified and covered runs are cut.
  void StartPath(Vec2 at);
  void AddStraight(Vec2 to);
  void AddCurve(Vec2 control, Vec2 to);
  // Writes out a pending covered run as one straight edge.
  void Flush();
  // The segments written since the last close become part of the occluder.
  void CloseLayer();

  size_t OutputCount() const { return segments_.size(); }
  std::span<const KnifeSegment> Segments() const { return segments_; }
  std::span<const Vec2> Points() const { return points_; }

  // The chord against the occluder. `startState` is the state of a when known.
  ChordCover ClassifyChord(Vec2 a, Vec2 b, KnifeState startState = KnifeState::kUnknown);
  // The even-odd point test, per style layer above the current one.
  KnifeState PointState(Vec2 p);
  // Whether the whole triangle lies under the occluder (every side clear of
  // its border, no border inside, and a corner covered).
  bool TriangleCovered(Vec2 a, Vec2 b, Vec2 c);

  // Segment tests left before the engine stops cutting (hostile shapes).
  void SetBudget(int64_t tests) { budget_ = tests; }
  bool BudgetExhausted() const { return budget_ <= 0; }

 private:
  struct PenPoint {
    Vec2 at;
    int index = -1;
    KnifeState state = KnifeState::kUnknown;
  };

  int AddPoint(Vec2 p);
  int PointIndex(PenPoint& p);
  void Output(const PenPoint& from, const PenPoint& to, KnifeMark mark);
  void OutputCurve(const PenPoint& from, Vec2 control, const PenPoint& to, KnifeMark mark);
  // Borders of the covered area, counted by the point test.
  bool Relevant(const KnifeSegment& s) const;
  // Every filled edge of the cover, seams between two of its fills included:
  // anti-aliased seams let a little of what is under them show, so cuts keep
  // clear of them as of the border.
  bool Barrier(const KnifeSegment& s) const;
  bool ChordClear(Vec2 a, Vec2 b);
  bool ChordFits(Vec2 a, Vec2 b) const;
  void Edge(Vec2 to, const Vec2* control);

  double margin_;
  std::vector<Vec2> points_;
  std::vector<KnifeSegment> segments_;
  size_t occluderSize_ = 0;
  size_t layerStart_ = 0;
  int occluderLayers_ = 0;  // highest style layer in the occluder, plus one
  uint32_t fill0_ = 0;
  uint32_t fill1_ = 0;
  int styleLayer_ = 0;
  bool stroked_ = false;
  PenPoint runStart_;
  PenPoint previous_;
  bool runPending_ = false;
  bool closed_ = false;  // the top layer is in: edges are cut from now on
  int64_t budget_ = int64_t{1} << 62;
  std::vector<int> counts_;  // per style layer, reused by the point test
};

// What became of a shape.
enum class KnifeOutcome : uint8_t {
  kCut,             // covered runs were replaced
  kNothingCovered,  // processed, nothing to cut
  kNoLayers,        // no layer start above the first record
  kNotOpaque,       // a fill lets what is under it show
  kWindingRule,     // non-zero fills: the even-odd count does not describe them
  kStyleCarried,    // a new-styles record leaves a fill selection to carry over
  kOpenOutline,     // a fill is not drawn by closed outlines
};

// Cuts the covered runs of one shape; true when it changed.
bool KnifeShape(CShapeTag& tag, const CSWFTable* table, CKnifer& knifer, KnifeOutcome* outcome = nullptr);

// The object as a shape tag (DefineShape 1-4), or null.
CShapeTag* ShapeTagOf(CSWFObject* object);

// The run step: every shape of the character table.
void RemoveInvisiblePortions(StepContext& context);

}  // namespace kv
