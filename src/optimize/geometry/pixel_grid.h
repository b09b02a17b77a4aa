// Where a character's edges meet the lines along which players sample
// coverage. Ruffle tessellates outlines and lets the GPU decide coverage at
// fixed sample points: at its default quality four a pixel, in rows (and
// columns) at the odd eighths of a pixel, with a sample on an edge going to
// one side only; a GPU that places vertices on a coarser grid moves those rows
// with it (SwiftShader, which renders Ruffle in headless browsers, rounds
// vertices to 1/16 px, so its rows act at 1/32 px past the odd eighths). A long
// edge parallel to an axis decides a whole row of samples at once: a move that
// carries it across a row flips them all, however small the move. So an edge
// parallel to an axis that lies on a row, or near enough to one that a move
// within the budget could cross it, at a scale the movie shows its character
// at, keeps its place exactly, as do edges on whole pixels and on the sample
// lines of the lower qualities (quarters, centre), and the extremes of curves
// there; the rest may move within the fidelity budget. Near means within the
// budget. A budget looser than that of "Basic" trades rows of samples for
// bytes (with rows 1/4 px apart it would hold nearly every such edge in place,
// and rescaling keeps a place exactly only on factors that divide it), so
// there nothing is pinned.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/display_scales.h"
#include "core/shape_records.h"
#include "optimize/geometry/reducer.h"
#include "optimize/step_params.h"

namespace kv {

class CSWFTable;

class PixelGrid {
 public:
  // No scale: nothing is on the grid.
  PixelGrid() = default;
  // Stage twips per unit along each axis, one entry per scale the character
  // is shown at; `reach`: pixels an edge may yet move.
  PixelGrid(std::vector<AxisScale> scales, double reach) : scales_(std::move(scales)), reach_(reach) {}

  // Whether a run's budget pins edges at all.
  static bool Pins(const FidelityParams& fidelity) {
    return fidelity.Enabled() && fidelity.pixels <= kBasicFidelityBudget;
  }
  // A shape or morph shape at every axis-parallel scale the table knows for it
  // (its own size when no timeline places it); empty when the budget pins nothing.
  static PixelGrid OfCharacter(const CSWFTable& table, int id, const FidelityParams& fidelity, double reach);
  // Glyphs of a font with `emUnits` units to the em square, at every text that
  // draws with it (a twip a unit when none does).
  static PixelGrid OfFont(const CSWFTable& table, int id, double emUnits, const FidelityParams& fidelity,
                          double reach);

  bool Empty() const { return scales_.empty(); }
  // Whether a line x = const (or y = const), in units, must keep its place.
  bool OnX(double x) const { return On(x, true); }
  bool OnY(double y) const { return On(y, false); }

  // How an edge must stay: straight edges along an axis on the grid keep their
  // line, curves whose extreme along an axis lies on the grid keep their form.
  EdgePin PinOf(ShapePoint from, ShapePoint control, ShapePoint to, bool curved) const;

  // The coordinates of a record list that rescaling must keep exact: the line
  // of every pinned straight edge, and all three points of a pinned curve on
  // the axis of its extreme.
  void Pinned(const CShapeItem& records, std::vector<int64_t>& xs, std::vector<int64_t>& ys) const;

 private:
  bool On(double v, bool xAxis) const;

  std::vector<AxisScale> scales_;
  double reach_ = 0;
};

// The factor at least `f` whose products with every value of `pinned` are whole
// numbers (k / g for the values' greatest common divisor g); `f` itself when
// there is nothing pinned, 1 when no such factor below 1 exists.
double FactorKeepingPinned(double f, const std::vector<int64_t>& pinned);

}  // namespace kv
