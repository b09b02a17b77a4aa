// The arithmetic shared by the rescaling steps: a definition's coordinates are
// multiplied by factors below 1 so that they need fewer bits, and every
// placement of it is given the inverse scale so that it shows as before.
// Every change is planned first and applied only when all values still fit
// their fields, so a definition is either rescaled whole or left as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/matrix_item.h"
#include "core/rect_item.h"
#include "core/shape_records.h"
#include "optimize/step_params.h"

namespace kv {

class CObjectList;
class CSWFObject;
class CSWFTable;
class PixelGrid;

struct ScaleFactors {
  double x = 1.0;
  double y = 1.0;
  bool IsIdentity() const { return x == 1.0 && y == 1.0; }
};

// v rounded to the nearest integer, halves away from zero.
int64_t Nearest(double v);
// The product of a coordinate and a factor, taken in single precision, rounded.
int64_t ScaledCoordinate(double factor, int64_t v);

// 1 / (1 + ratio): 0 keeps the size, 1 halves it, 20 gives 1/21.
double BaseFactor(double ratio);

// The largest positive ScaleX and ScaleY among the placements of `id` that are
// PlaceObject, PlaceObject2 or button records (1 when there is none).
ScaleFactors PlacementScale(const CSWFTable& table, int id);

// Whether factors are usable at all: finite, positive, and not so small that
// a placement would need a scale the matrix cannot hold.
bool UsableFactors(const ScaleFactors& f);

// The matrix of a gradient or bitmap fill when its shape is scaled by `f`:
// the fill keeps its place on the rescaled shape. Null when a term would not fit.
std::optional<CMatrixItem> ScaledFillMatrix(const CMatrixItem& m, const ScaleFactors& f);

// A placement's matrix divided by the factors of the definition it shows, the
// translation unchanged. Null when a term would not fit.
std::optional<CMatrixItem> DividedPlacementMatrix(const CMatrixItem& m, const ScaleFactors& f);

// A line width after scaling by the mean factor; a visible line never becomes
// a hairline. Null past 16 bits.
std::optional<uint16_t> ScaledWidth(uint16_t width, const ScaleFactors& f);

// Bounds scaled and rounded outwards, so the rescaled outline stays inside them.
std::optional<CRectItem> ScaledBounds(const CRectItem& r, const ScaleFactors& f);

// The record list with every point P moved to the rounded f × P and every
// delta recomputed from those points, so that rounding errors never add up.
// Null when a move or an edge would not fit its field.
std::optional<CShapeItem> ScaledRecords(const CShapeItem& records, const ScaleFactors& f);

// Players draw a stroke at least one pixel wide in the shape's own units
// before the placement's matrix applies, so a stroke made thinner than 20
// twips would show wider once the placement scales it back: the smallest
// factor that keeps every visible stroke at 20 twips or more (0 without one).
double SmallestStrokeFactor(uint16_t width);

// Whether every placement of `id` (PlaceObject 1-3, button records) can take
// the inverse of `f`.
bool PlacementsAccept(const CSWFTable& table, int id, const ScaleFactors& f);
// Divides the matrix of every placement of `id` by `f`. A button record
// without a matrix has the identity, which is divided too; a PlaceObject2/3
// without one modifies a placement whose matrix was divided already.
void DividePlacements(const CSWFTable& table, int id, const ScaleFactors& f);

// One kind of definition that rescales against its placements.
struct RescaleKind {
  uint8_t category;       // of the character table
  std::string_view noun;  // in log lines
  uint16_t (*idOf)(const CSWFObject& tag);
  // Whether the tag must keep its scale whatever the factors.
  bool (*keepsScale)(const CSWFObject& tag);
  // The smallest factor the tag takes (0 for none).
  double (*smallestFactor)(const CSWFObject& tag);
  // Whether the tag's edges take the tighter share of the budget.
  bool (*tightBudget)(const CSWFObject& tag);
  // Every value rescaling rounds in the tag, as points (outline points, fill
  // translations, stroke widths); false when the tag holds rounded values it
  // does not list, so that no exact grid is looked for.
  bool (*roundedPoints)(const CSWFObject& tag, std::vector<ShapePoint>& out);
  // Plans the tag scaled by the factors; returns what applies the plan, or an
  // empty function when a value would not fit.
  std::function<std::function<void()>(CSWFObject& tag, const ScaleFactors& f)> plan;
  // The coordinates of the tag that must keep their place on `grid` (edges on
  // or near the lines where players sample coverage), along x and along y.
  void (*pinned)(const CSWFObject& tag, const PixelGrid& grid, std::vector<int64_t>& xs,
                 std::vector<int64_t>& ys);
};

// The factors raised, both by one multiplier, so that rounding points to the
// new grid moves none by more than `pixels` on stage, where an outline unit
// shows as 1 / unitsPerPixel pixels: a point moves by at most half a unit of
// the new grid on each axis.
ScaleFactors FactorsWithin(const ScaleFactors& f, double pixels, double unitsPerPixel);
// The most, in pixels on stage, that rounding to the grid of `f` moves a point.
double RoundingPixels(const ScaleFactors& f, double unitsPerPixel);

// The coarsest grid of whole units, 1/n on both axes with 1/n no smaller than
// `wanted` and smaller than `within`, on which rounding `points` moves none by
// more than `pixels` (a drawing whose points share a common step loses nothing
// on a grid of that step). Null when there is none; `moved` gets the largest
// move in pixels.
std::optional<ScaleFactors> ExactGrid(const std::vector<ShapePoint>& points, const ScaleFactors& wanted,
                                      const ScaleFactors& within, double pixels, double unitsPerPixel,
                                      double& moved);

// Rescales every definition of `list` whose ID the dictionary gives to that
// kind: factors = base factor × placement scale, raised to stay within the
// fidelity budget of the ID when there is one (and then to factors on which
// the coordinates of edges on the pixel grid stay whole), the tags of one ID
// (a later definition may repeat an ID) rescaled together, then their
// placements divided. An ID whose tags or placements cannot take the factors is left
// unchanged with a log line. Returns the number of IDs rescaled.
int RescaleDefinitions(CSWFTable& table, const CObjectList& list, double ratio, const RescaleKind& kind,
                       const std::function<void(std::string_view)>& log, const FidelityParams& fidelity = {});

}  // namespace kv
