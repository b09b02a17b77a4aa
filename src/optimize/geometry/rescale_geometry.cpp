/*
 * Shrinks or enlarges the coordinates of character definitions and divides the matrices that place
 * them by the same factors, so that each keeps its size on stage. RescaleDefinitions groups
 * definitions by ID, picks one pair of factors per ID and, when a fidelity budget is enabled,
 * raises them until rounding errors stay within it. The helpers before it compute scaled values
 * and return nullopt where a result would leave its field's range. Work runs in two phases:
 * everything is planned and checked first, and definitions and placements change only once all of
 * it fits.
 */
#include "optimize/geometry/rescale_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/buttons.h"
#include "core/object_list.h"
#include "core/place_object.h"
#include "optimize/geometry/fidelity_budget.h"
#include "optimize/geometry/pixel_grid.h"

namespace kv {

namespace {

// FB[n] 16.16 fixed point holds less than 2^15 in its at most 31 bits.
constexpr double kMatrixTermLimit = 32767.0;
// Twips coordinates of matrices and bounds: SB up to 31 bits.
constexpr int64_t kCoordinateLimit = (int64_t{1} << 30) - 1;
// The largest value a signed field of kMaxEdgeBits bits holds: one bit is the sign, so 5 bits
// would give 15.
constexpr int64_t kEdgeLimit = (int64_t{1} << (kMaxEdgeBits - 1)) - 1;
constexpr int64_t kMoveLimit = (int64_t{1} << (kMaxMoveBits - 1)) - 1;

// `limit` is the largest positive value; two's complement reaches one further below zero, hence
// -limit - 1.
bool Fits(int64_t v, int64_t limit) {
  return v >= -limit - 1 && v <= limit;
}

bool TermFits(double v) {
  return std::isfinite(v) && std::fabs(v) < kMatrixTermLimit;
}

// The matrix of a placement that shows its character, or null.
CMatrixItem* PlacementMatrix(CSWFObject* ref) {
  // The result points into the placement itself, so writing through it changes the movie. Callers
  // test for null before they use it.
  if (ref == nullptr) return nullptr;
  switch (ref->GetClassId()) {
    case kClassPlaceObjectTag:
      return &static_cast<CPlaceObjectTag*>(ref)->matrix;
    case kClassPlaceObject2Tag:
    case kClassPlaceObject3Tag:
      return static_cast<CPlaceObject2Tag*>(ref)->Matrix();
    case kClassButtonRecord:
      return &static_cast<CButtonRecord*>(ref)->matrix;
    default:
      return nullptr;
  }
}

}  // namespace

int64_t Nearest(double v) {
  return static_cast<int64_t>(v > 0 ? v + 0.5 : v - 0.5);
}

// The product is taken in single precision, so coordinates beyond 2^24 may lose their low bits
// before rounding. ExactGrid measures its errors through this same function, so it sees the values
// that scaling really yields.
int64_t ScaledCoordinate(double factor, int64_t v) {
  return Nearest(static_cast<float>(factor) * static_cast<float>(v));
}

// A ratio of 0 leaves the scale alone, 1 gives 0.5 and 3 gives 0.25.
double BaseFactor(double ratio) {
  return 1.0 / (1.0 + ratio);
}

// The largest scale per axis, each taken on its own: placements of 2 by 0.5 and 1 by 3 give 2 by
// 3. Only the diagonal terms count, without rotation. Since the maxima start at 0, an axis with no
// positive scale falls back to 1.
ScaleFactors PlacementScale(const CSWFTable& table, int id) {
  double mx = 0.0;
  double my = 0.0;
  for (int k = 0; k < table.GetReferenceCount(id); ++k) {
    CSWFObject* ref = table.GetReference(id, k);
    // PlaceObject3 placements have their matrices divided but do not choose the scale.
    if (ref == nullptr || ref->GetClassId() == kClassPlaceObject3Tag) continue;
    const CMatrixItem* m = PlacementMatrix(ref);
    if (m == nullptr) continue;
    mx = std::max(mx, static_cast<double>(m->scaleX));
    my = std::max(my, static_cast<double>(m->scaleY));
  }
  return {mx > 0.0 ? mx : 1.0, my > 0.0 ? my : 1.0};
}

// The lower bound also keeps zero and negative factors away from the divisions in
// DividedPlacementMatrix and RoundingPixels.
bool UsableFactors(const ScaleFactors& f) {
  constexpr double kSmallest = 1.0 / 4096;
  return std::isfinite(f.x) && std::isfinite(f.y) && f.x >= kSmallest && f.y >= kSmallest &&
         f.x < kMatrixTermLimit && f.y < kMatrixTermLimit;
}

std::optional<CMatrixItem> ScaledFillMatrix(const CMatrixItem& m, const ScaleFactors& f) {
  // The fill maps its own space into the shape's: rows scale with the axis they produce.
  CMatrixItem out = m;
  out.scaleX = static_cast<float>(m.scaleX * f.x);
  out.rotateSkew1 = static_cast<float>(m.rotateSkew1 * f.x);
  out.scaleY = static_cast<float>(m.scaleY * f.y);
  out.rotateSkew0 = static_cast<float>(m.rotateSkew0 * f.y);
  const int64_t tx = ScaledCoordinate(f.x, m.translateX);
  const int64_t ty = ScaledCoordinate(f.y, m.translateY);
  // The translations are still 64-bit here; they must pass this test before they are narrowed to
  // int32_t.
  if (!TermFits(out.scaleX) || !TermFits(out.scaleY) || !TermFits(out.rotateSkew0) ||
      !TermFits(out.rotateSkew1) || !Fits(tx, kCoordinateLimit) || !Fits(ty, kCoordinateLimit))
    return std::nullopt;
  out.translateX = static_cast<int32_t>(tx);
  out.translateY = static_cast<int32_t>(ty);
  return out;
}

// Undoes the factor on stage: with f.x = 0.5 a point at 100 moves to 50, and a scaleX of 1 becomes
// 2, which brings it back to 100. The translation stays as it is, because it is added after the
// shape's points are multiplied.
std::optional<CMatrixItem> DividedPlacementMatrix(const CMatrixItem& m, const ScaleFactors& f) {
  // The placement takes the shape's points to the stage: columns divide by the
  // factor of the axis they read.
  CMatrixItem out = m;
  out.scaleX = static_cast<float>(m.scaleX / f.x);
  out.rotateSkew0 = static_cast<float>(m.rotateSkew0 / f.x);
  out.scaleY = static_cast<float>(m.scaleY / f.y);
  out.rotateSkew1 = static_cast<float>(m.rotateSkew1 / f.y);
  if (!TermFits(out.scaleX) || !TermFits(out.scaleY) || !TermFits(out.rotateSkew0) ||
      !TermFits(out.rotateSkew1))
    return std::nullopt;
  return out;
}

// A stroke has a single width, so it takes the mean of both factors. A visible stroke never rounds
// away: width 3 at 0.1 gives 0.3, which rounds to 0 and is lifted to 1, while a width of 0 stays
// 0.
std::optional<uint16_t> ScaledWidth(uint16_t width, const ScaleFactors& f) {
  int64_t w = Nearest((f.x + f.y) * width * 0.5);
  if (width != 0 && w < 1) w = 1;
  if (w < 0 || w > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(w);
}

// Minima round down and maxima up, so the box still encloses points scaled by ScaledCoordinate,
// which rounds the same float product. At 0.5, the range -3 to 5 becomes -2 to 3. This relies on
// positive factors; a negative one would swap the ends.
std::optional<CRectItem> ScaledBounds(const CRectItem& r, const ScaleFactors& f) {
  auto lower = [](double factor, int32_t v) {
    return static_cast<int64_t>(
        std::floor(static_cast<double>(static_cast<float>(factor) * static_cast<float>(v))));
  };
  auto upper = [](double factor, int32_t v) {
    return static_cast<int64_t>(
        std::ceil(static_cast<double>(static_cast<float>(factor) * static_cast<float>(v))));
  };
  const int64_t xMin = lower(f.x, r.xMin), xMax = upper(f.x, r.xMax);
  const int64_t yMin = lower(f.y, r.yMin), yMax = upper(f.y, r.yMax);
  for (int64_t v : {xMin, xMax, yMin, yMax})
    if (!Fits(v, kCoordinateLimit)) return std::nullopt;
  CRectItem out = r;
  out.xMin = static_cast<int32_t>(xMin);
  out.xMax = static_cast<int32_t>(xMax);
  out.yMin = static_cast<int32_t>(yMin);
  out.yMax = static_cast<int32_t>(yMax);
  return out;
}

// Works on a copy, so a failure leaves the caller's records untouched. The ranges are tested after
// mapping, on the deltas and moves that the records then hold, since a factor above 1 can push
// them past their bit fields.
std::optional<CShapeItem> ScaledRecords(const CShapeItem& records, const ScaleFactors& f) {
  CShapeItem out = records;
  const bool mapped = out.MapPoints([&](ShapePoint p) {
    return ShapePoint{ScaledCoordinate(f.x, p.x), ScaledCoordinate(f.y, p.y)};
  });
  if (!mapped) return std::nullopt;
  for (int i = 0; i < out.Count(); ++i) {
    const CSWFObject* r = out.Get(i);
    if (const auto* e = As<CStraightedEdgeRecordItem>(r)) {
      if (!Fits(e->dx, kEdgeLimit) || !Fits(e->dy, kEdgeLimit)) return std::nullopt;
    } else if (const auto* c = As<CCurvedEdgeRecordItem>(r)) {
      if (!Fits(c->controlDx, kEdgeLimit) || !Fits(c->controlDy, kEdgeLimit) ||
          !Fits(c->anchorDx, kEdgeLimit) || !Fits(c->anchorDy, kEdgeLimit))
        return std::nullopt;
    } else if (const auto* s = As<CStyleChangeRecordItem>(r); s && s->hasMoveTo) {
      if (!Fits(s->moveX, kMoveLimit) || !Fits(s->moveY, kMoveLimit)) return std::nullopt;
    }
  }
  return out;
}

// The factor at which a stroke comes down to 20 units: a width of 80 gives 0.25. Strokes already
// thinner than that give 1, so they are not thinned further, and a width of 0 sets no limit.
double SmallestStrokeFactor(uint16_t width) {
  constexpr double kOnePixel = 20.0;
  if (width == 0) return 0.0;
  return width < kOnePixel ? 1.0 : kOnePixel / width;
}

// A trial run of DividePlacements with nothing written. It must pass first, because
// DividePlacements leaves a matrix that does not fit unchanged, which would show the rescaled
// character at the wrong size.
bool PlacementsAccept(const CSWFTable& table, int id, const ScaleFactors& f) {
  for (int k = 0; k < table.GetReferenceCount(id); ++k)
    if (const CMatrixItem* m = PlacementMatrix(table.GetReference(id, k)))
      if (!DividedPlacementMatrix(*m, f)) return false;
  return true;
}

void DividePlacements(const CSWFTable& table, int id, const ScaleFactors& f) {
  for (int k = 0; k < table.GetReferenceCount(id); ++k)
    if (CMatrixItem* m = PlacementMatrix(table.GetReference(id, k)))
      if (auto divided = DividedPlacementMatrix(*m, f)) *m = *divided;
}

// Rounding moves a point by up to half a new unit, or 0.5 / f old units, on each axis; the
// diagonal is the worst case. Factors of 0.5 at 20 units per pixel give hypot(1, 1) / 20, about
// 0.07 pixels.
double RoundingPixels(const ScaleFactors& f, double unitsPerPixel) {
  return std::hypot(0.5 / f.x, 0.5 / f.y) / unitsPerPixel;
}

ScaleFactors FactorsWithin(const ScaleFactors& f, double pixels, double unitsPerPixel) {
  const double worst = RoundingPixels(f, unitsPerPixel);
  // The negated test also catches NaN, and it keeps a zero budget out of the division below.
  if (!(pixels > 0)) return {std::max(f.x, 1.0), std::max(f.y, 1.0)};
  if (worst <= pixels) return f;
  // The error falls in proportion as both factors grow, so this multiplier lands exactly on the
  // budget and keeps the ratio between the axes. An error of 0.07 against a budget of 0.035
  // doubles both factors, which may take them past 1.
  const double m = worst / pixels;
  return {f.x * m, f.y * m};
}

// Looks for a whole step n such that dividing every point by n and rounding stays within the
// budget, coarsest step first. With a point at (4, 0), wanted factors of 0.2, 20 units per pixel
// and a budget of 0.02, n = 5 maps 4 to 1 and back to 5, an error of 0.05, and fails; n = 4 is
// exact. `moved` is written only on success.
std::optional<ScaleFactors> ExactGrid(const std::vector<ShapePoint>& points, const ScaleFactors& wanted,
                                      const ScaleFactors& within, double pixels, double unitsPerPixel,
                                      double& moved) {
  // Past this the search costs more than the bits it could save.
  constexpr int kLargestStep = 256;
  // Starting from the larger wanted factor keeps 1/n from going below what was wanted on either
  // axis.
  const double coarsest = 1.0 / std::max(wanted.x, wanted.y);
  if (!std::isfinite(coarsest) || coarsest < 2) return std::nullopt;
  const int top = static_cast<int>(std::min<double>(kLargestStep, std::floor(coarsest)));
  for (int n = top; n >= 2; --n) {
    const double f = 1.0 / n;
    if (f >= within.x && f >= within.y) break;  // no coarser than the budget allows anyway
    double worst = 0;
    for (const ShapePoint& p : points) {
      // Scaled and multiplied back by n, the point is in its old units again, so the difference is
      // how far it moved.
      const double ex = static_cast<double>(ScaledCoordinate(f, p.x)) * n - static_cast<double>(p.x);
      const double ey = static_cast<double>(ScaledCoordinate(f, p.y)) * n - static_cast<double>(p.y);
      worst = std::max(worst, std::hypot(ex, ey) / unitsPerPixel);
      if (worst > pixels) break;
    }
    if (worst <= pixels) {
      moved = worst;
      return ScaleFactors{f, f};
    }
  }
  return std::nullopt;
}

int RescaleDefinitions(CSWFTable& table, const CObjectList& list, double ratio, const RescaleKind& kind,
                       const std::function<void(std::string_view)>& log, const FidelityParams& fidelity) {
  const double base = BaseFactor(ratio);
  // Definitions that share an ID also share its placements, so they must all take the same factors
  // or none.
  std::map<uint16_t, std::vector<CSWFObject*>> byId;
  for (int i = 0; i < list.Count(); ++i)
    if (CSWFObject* tag = list.Get(i)) byId[kind.idOf(*tag)].push_back(tag);
  int rescaled = 0;
  for (auto& [id, tags] : byId) {
    // Placements refer to the ID: they can be adjusted only when it still shows this kind.
    if (table.GetCategory(id) != kind.category) continue;
    if (std::any_of(tags.begin(), tags.end(), [&](const CSWFObject* t) { return kind.keepsScale(*t); })) {
      log(std::string(kind.noun) + " " + std::to_string(id) +
          " keeps its scale: it has strokes that do not scale");
      continue;
    }
    const ScaleFactors mine = PlacementScale(table, id);
    // A character shown small needs less precision: with a base of 0.5, a largest placement scale
    // of 0.5 gives 0.25, while a scale of 3 gives 1.5 and enlarges the coordinates.
    ScaleFactors f{base * mine.x, base * mine.y};
    for (const CSWFObject* t : tags) {
      const double least = kind.smallestFactor(*t);
      f = {std::max(f.x, least), std::max(f.y, least)};
    }
    if (f.IsIdentity()) continue;
    double moved = 0;
    if (fidelity.Enabled()) {
      const ScaleFactors wanted = f;
      const bool tight =
          std::any_of(tags.begin(), tags.end(), [&](const CSWFObject* t) { return kind.tightBudget(*t); });
      const double left = BudgetLeft(table, id, fidelity, tight);
      const double perPixel = UnitsPerPixel(table, id);
      const ScaleFactors within = FactorsWithin(f, left, perPixel);
      // An axis the budget would take past 1 keeps its own units.
      f = {std::min(within.x, 1.0), std::min(within.y, 1.0)};
      moved = RoundingPixels(f, perPixel);
      bool exact = false;
      if (within.x != wanted.x || within.y != wanted.y) {
        // The budget cut the factors: a drawing whose points share a step may
        // still go to a grid of that step without moving.
        std::vector<ShapePoint> points;
        bool listed = true;
        // Stops at the first definition that cannot list its points: a grid proved on only some of
        // them says nothing about the rest.
        for (const CSWFObject* t : tags) listed = listed && kind.roundedPoints(*t, points);
        double shift = 0;
        if (listed)
          if (const auto grid = ExactGrid(points, wanted, f, left, perPixel, shift)) {
            f = *grid;
            moved = shift;
            exact = true;
          }
      }
      if (!exact && f.x >= 1.0 && f.y >= 1.0) {
        log(std::string(kind.noun) + " " + std::to_string(id) +
            " keeps its scale: rounding to a coarser grid would move its edges by more than its budget of " +
            PixelText(left) + " at its display size");
        continue;
      }
      if (within.x != wanted.x || within.y != wanted.y)
        log(std::string(kind.noun) + " " + std::to_string(id) + ": factors raised to keep its edges within " +
            PixelText(left) + " at its display size (they move by at most " + PixelText(moved) + ")");
      // Edges on the pixel grid go only to factors on which they stay whole units.
      std::vector<int64_t> xs, ys;
      const PixelGrid grid = PixelGrid::OfCharacter(table, id, fidelity, left);
      for (const CSWFObject* t : tags) kind.pinned(*t, grid, xs, ys);
      ScaleFactors pinned{FactorKeepingPinned(f.x, xs), FactorKeepingPinned(f.y, ys)};
      if (f.x == f.y) {
        // Equal factors stay equal: a stroke takes their mean, which shows its
        // width on stage again only when both axes scale back alike.
        xs.insert(xs.end(), ys.begin(), ys.end());
        pinned.x = pinned.y = FactorKeepingPinned(f.x, xs);
      }
      if (pinned.x != f.x || pinned.y != f.y) {
        if (pinned.x >= 1.0 && pinned.y >= 1.0) {
          log(std::string(kind.noun) + " " + std::to_string(id) +
              " keeps its scale: its edges on the pixel grid would move off it at a coarser scale");
          continue;
        }
        f = pinned;
        if (!exact) moved = RoundingPixels(f, perPixel);
        log(std::string(kind.noun) + " " + std::to_string(id) +
            ": factors raised so that its edges on the pixel grid keep their place");
      }
    }
    // An empty function from `plan` means that the definition cannot take the factors. No commit
    // runs until every definition of the ID has a plan, so a late failure leaves the ID as it was.
    std::vector<std::function<void()>> commits;
    // UsableFactors comes first, so that the placement check never divides by a zero factor.
    bool fits = UsableFactors(f) && PlacementsAccept(table, id, f);
    for (CSWFObject* tag : tags) {
      if (!fits) break;
      commits.push_back(kind.plan(*tag, f));
      fits = static_cast<bool>(commits.back());
    }
    if (!fits) {
      log(std::string(kind.noun) + " " + std::to_string(id) +
          " keeps its scale: its coordinates or placements would not fit at the new scale");
      continue;
    }
    for (auto& commit : commits) commit();
    DividePlacements(table, id, f);
    // `moved` is still 0 here when no budget is enabled.
    table.AddMoved(id, moved);
    ++rescaled;
  }
  return rescaled;
}

}  // namespace kv
