// Point reduction of one run of edges: the run becomes a chain of quadratic
// segments (straight edges are quadratics with the control point halfway), and
// adjacent segments are merged, cheapest first, into one quadratic whose control
// point is fitted to the pair, while the fit stays within the deviation, the
// joint is smooth enough and the run's error budget lasts. Nearly straight
// segments are flagged so that they are written back as straight edges.
//
// With a tolerance, every segment the reducer would write in a new form (a
// merge, a sharpened corner, a curve written straight) is first measured, as
// written (whole units), against the run's own edges it stands for, and taken
// only when no point of either lies farther than the tolerance from the other;
// edges pinned to the pixel grid are only ever joined with edges on their own
// line, so they keep their place exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "optimize/geometry/vec2.h"
#include "optimize/step_params.h"

namespace kv {

// How an edge of the run must stay: free to move within the tolerance, on its
// own horizontal or vertical line (joined only with edges along it), or fixed
// as it is (a curve whose extreme sits on the grid).
enum class EdgePin : uint8_t { kFree, kHorizontal, kVertical, kFixed };

// How the control point of a merged pair is fitted.
enum FittingMethod : uint8_t {
  kFitSimplex = 0,            // Nelder-Mead search on the fit error
  kFitPointLeastSquares = 1,  // least squares on the sample points
  kFitAreaLeastSquares = 2,   // least squares on the areas between the curves
};

class CReducer {
 public:
  // Every segment of the chain of a reduced run: its points, relative to nothing
  // (absolute, in the units of the outline).
  struct Segment {
    Vec2 start;
    Vec2 control;
    Vec2 end;
    double length = 0;
    bool straight = false;
  };

  // deviation: largest mean deviation of one merge and scale of the run's budget;
  // rectifyTolerance: relative, |chord - length| below it makes a segment straight
  // (when it also bulges from its chord by no more than the deviation);
  // joinAngle: degrees; cutoffRatio: the length ratio from which a pair is sampled
  // along the longer segment; variant: the FittingMethod (other values search with
  // the simplex).
  explicit CReducer(const PointReductionParams& parameters);

  const PointReductionParams& Parameters() const { return parameters_; }

  // Forgets the run: points, segments, chain and evaluations.
  void Clear();
  // Clears and starts a run at (x, y).
  void StartPath(double x, double y);
  // Deltas as in the SWF record: the control from the last point, the anchor from the control.
  // Coordinates and deltas must be finite.
  void AddCurve(double controlDx, double controlDy, double anchorDx, double anchorDy,
                EdgePin pin = EdgePin::kFree);
  // A straight edge: a curve with its control point halfway.
  void AddLine(double dx, double dy, EdgePin pin = EdgePin::kFree);

  // Outline units a rewritten segment may stray from the edges it replaces
  // (0: no check, every merge the parameters allow is taken). The start of the
  // run must then be a whole unit, as the writer rounds every point.
  void SetTolerance(double units) { tolerance_ = units; }

  // Merges whose written deltas would leave this range are refused (the record
  // widths hold 17 signed bits). 0: no limit.
  void SetDeltaLimit(int64_t limit) { deltaLimit_ = limit; }

  // Corner sharpening, then greedy merging. False only when memory ran out; the
  // chain is then not to be used.
  bool Reduce();

  int ChainLength() const { return static_cast<int>(chain_.size()); }
  Segment ChainSegment(int position) const;

  // What the last Reduce did (for tests and statistics).
  int Merges() const { return merges_; }
  int SharpenedCorners() const { return corners_; }
  double ErrorSpent() const { return spent_; }
  double ErrorBudget() const { return budget_; }
  // With a tolerance: the farthest any written segment strays from the edges it
  // replaces (an upper bound, in outline units), and the rewrites refused for
  // going farther than the tolerance.
  double Moved() const;
  int Refused() const { return refused_; }

  // A pair evaluation, exposed for tests: the merge of chain positions
  // (position, position + 1).
  struct Evaluation {
    double cost = 0;
    double jointCosine = 0;
    double error = 0;
    Vec2 control;
    bool blocked = false;
  };
  Evaluation EvaluationAt(int position) const { return pairs_.at(static_cast<size_t>(position)); }

 private:
  struct SegmentData {
    int start = 0;
    int control = 0;
    int end = 0;
    double length = 0;
    bool straight = false;
    // The stretch of the run's own edges this segment stands for, as positions
    // along them: edge k runs from k to k + 1.
    double from = 0;
    double to = 0;
    double moved = 0;  // how far it strays from them (0 for the run's own edges)
    EdgePin pin = EdgePin::kFree;
  };
  struct Fit {
    Vec2 control;
    double error = 0;
  };
  // The fit error of the 16 sampled intervals is a sum of |a + g . c| over
  // them: twice the area of each quadrilateral is affine in the control point.
  struct Interval {
    double a = 0;
    double gx = 0;
    double gy = 0;
  };

  int AddPoint(Vec2 p);
  int AddSegment(int start, int control, int end);
  void Measure(SegmentData& s) const;
  Evaluation Evaluate(int left, int right);
  // Fits the control point of the quadratic from samples_[0] to samples_[16].
  Fit FitControl(Vec2 guess, Vec2 fallback, double size) const;
  Fit Simplex(Vec2 guess, double size) const;
  Vec2 PointLeastSquares() const;
  bool AreaLeastSquares(Vec2& out) const;
  // Takes the samples for FitError.
  void PrepareFit();
  // A lower bound on FitError over every control point, from the least
  // squares fit of the same terms.
  double LeastFitError() const;
  // Sum of |twice the area| between the sampled run and the curve through c, per
  // interval range [first, last] (1-based).
  double FitError(Vec2 c, int first = 1, int last = 16) const;
  // Twice the integral of the distance between the sampled run and the curve
  // through c, polyline to polyline, the larger of the two ways.
  double DistanceError(Vec2 c) const;
  bool Writable(Vec2 start, Vec2 control, Vec2 end) const;
  // Whether a pair may become one segment at all under the tolerance and the
  // pins (before any fit): false when the run's edges leave the chord on both
  // sides by more than the tolerance, or a pin forbids it.
  bool MayJoin(const SegmentData& a, const SegmentData& b) const;
  // Whether a segment written as given keeps every pinned edge of its stretch.
  bool KeepsPins(double from, double to, Vec2 start, Vec2 end, bool straight) const;
  // A stretch [t0, t1] of a quadratic.
  struct Piece {
    Vec2 p0, c, p2;
    double t0 = 0;
    double t1 = 1;
  };
  // The run's own edges from position `from` to `to`.
  void OwnPieces(double from, double to, std::vector<Piece>& out) const;
  // A segment as the writer writes it (whole units).
  Piece Written(const SegmentData& s) const;
  // An upper bound on the distance, both ways, between the segment as written
  // and a path of pieces from its start to its end (their Fréchet distance).
  double Stray(Vec2 start, Vec2 control, Vec2 end, bool straight, const std::vector<Piece>& path) const;
  // Sets s.moved within the tolerance, or returns false. A curve the flags
  // would write straight is tried as a curve too. A merge of a and b is first
  // measured against the two as written, with what they strayed already.
  bool Check(SegmentData& s, const SegmentData* a = nullptr, const SegmentData* b = nullptr) const;
  void SharpenCorners();
  void Merge();

  PointReductionParams parameters_;
  FittingMethod method_ = kFitSimplex;
  double cosJoin_ = 0;
  int64_t deltaLimit_ = 0;
  Vec2 origin_;  // points are kept relative to the start of the run

  std::vector<Vec2> points_;
  std::vector<SegmentData> segments_;
  std::vector<int> chain_;
  // The evaluation of each adjacent pair, beside its left chain position: the
  // pair (chain_[i], chain_[i + 1]) is evaluated when it becomes adjacent and
  // kept until one of the two changes.
  std::vector<Evaluation> pairs_;
  Vec2 samples_[17];
  Interval intervals_[17];  // 1-based, as the intervals

  double tolerance_ = 0;
  int own_ = 0;                    // the run's own edges: segments_[0, own_)
  std::vector<int> pinnedBefore_;  // pinned own edges before each index

  int merges_ = 0;
  int corners_ = 0;
  int refused_ = 0;
  double spent_ = 0;
  double budget_ = 0;
};

}  // namespace kv
