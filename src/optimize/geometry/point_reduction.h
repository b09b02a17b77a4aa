// Point reduction over a movie: the record lists of the shapes ("Deleting
// unnecessary points") and of the DefineFont/DefineFont2 glyphs ("Deleting
// unnecessary points in fonts"). Each run of edges between two style-change
// records goes through a CReducer and is written back in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "optimize/geometry/reducer.h"

namespace kv {

class CSWF;
class CShapeItem;
class PixelGrid;
struct StepContext;

// The largest edge delta the record widths hold (17 signed bits).
inline constexpr int64_t kEdgeDeltaLimit = 65535;

struct PointReductionStats {
  int64_t lists = 0;      // record lists walked (shapes, or glyphs)
  int64_t unchanged = 0;  // lists left as they were because they could not be rewritten safely
  int64_t edgesBefore = 0;
  int64_t edgesAfter = 0;
  int64_t merges = 0;
  int64_t corners = 0;
  // With a tolerance: rewrites refused for straying too far, and the farthest
  // a kept rewrite strays (outline units, the largest of the lists).
  int64_t refused = 0;
  double moved = 0;
};

// Reduces every run of one record list in place and adds to `stats`. False, with
// the list unchanged, when the rewritten outline would not fit the record widths
// or the coordinates are out of reach; `problem` then says why. Edges on `grid`
// are pinned to their lines.
bool ReduceRecordList(CShapeItem& list, CReducer& reducer, PointReductionStats& stats,
                      std::string* problem = nullptr, const PixelGrid* grid = nullptr);

using ReductionLog = std::function<void(std::string_view)>;

// Every shape of the movie's character table (none without a table). With a
// fidelity budget, the budget at each shape's display size steers the reducer:
// its deviation is held to it, and a merge, corner or straightened curve is
// taken only when it keeps the outline within it; edges on the pixel grid keep
// their place. A shape where nothing could change says so in the log.
PointReductionStats ReduceShapePoints(CSWF& movie, const PointReductionParams& parameters,
                                      const ReductionLog& log = {}, const FidelityParams& fidelity = {});
// Every glyph of the DefineFont and DefineFont2 tags of the character table;
// DefineFont3 glyphs are left as they are. The budget applies per glyph, at
// the tallest text that shows the font.
PointReductionStats ReduceFontPoints(CSWF& movie, const PointReductionParams& parameters,
                                     const ReductionLog& log = {}, const FidelityParams& fidelity = {});

// The two steps of the run, with the parameters derived from the options.
void ReduceShapesStep(StepContext& context);
void ReduceFontsStep(StepContext& context);

}  // namespace kv
