// Shape rescaling: styles, bounds and records of DefineShape 1-4 scaled by the
// factors of their placements.
#include <algorithm>
#include <memory>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/geometry/fidelity_budget.h"
#include "optimize/geometry/pixel_grid.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

// The new matrix goes in only once all its terms fit; a fill without a matrix counts as a success.
bool ScaleFill(CFillStyleItem& style, const ScaleFactors& f) {
  CMatrixItem* m = style.FillMatrix();
  if (m == nullptr) return true;  // solid
  const auto scaled = ScaledFillMatrix(*m, f);
  if (!scaled) return false;
  *m = *scaled;
  return true;
}

// Scales in place and stops at the first style that does not fit, with the earlier ones already
// changed. The caller must therefore work on a copy it can drop, as PlanShape does.
bool ScaleFills(CFillStyleArrayItem& fills, const ScaleFactors& f) {
  for (int i = 0; i < fills.Count(); ++i)
    if (CFillStyleItem* style = fills.Style(i); style != nullptr && !ScaleFill(*style, f)) return false;
  return true;
}

bool ScaleLines(CLineStyleArrayItem& lines, const ScaleFactors& f) {
  for (int i = 0; i < lines.Count(); ++i) {
    CLineStyleItem* line = lines.Style(i);
    if (line == nullptr) continue;
    const auto width = ScaledWidth(line->width, f);
    if (!width) return false;
    line->width = *width;
    // A stroke can itself be filled through a matrix, which has to follow the outline just as a
    // shape's fill does.
    if (auto* line2 = As<CLineStyle2Item>(line); line2 && line2->HasFill() && !ScaleFill(*line2->Fill(), f))
      return false;
  }
  return true;
}

// Null counts as no lines, so a style change's table can be passed without first asking whether
// the record has one.
bool HasNonScalingLine(const CLineStyleArrayItem* lines) {
  if (lines == nullptr) return false;
  for (int i = 0; i < lines->Count(); ++i)
    if (const auto* line2 = As<CLineStyle2Item>(lines->Style(i));
        line2 && (line2->noHScale || line2->noVScale))
      return true;
  return false;
}

// Players disagree on strokes that do not scale with the matrix (Flash keeps
// their width on stage, others scale them): a shape with one keeps its scale,
// so it looks the same to all of them.
bool ShapeKeepsScale(const CSWFObject& object) {
  const auto& tag = static_cast<const CShapeTag&>(object);
  if (HasNonScalingLine(&tag.shape.lineStyles)) return true;
  // Style changes can bring in further line tables partway through the records, so the first table
  // alone does not settle it.
  for (int i = 0; i < tag.shape.records.Count(); ++i)
    if (const auto* change = As<CStyleChangeRecordItem>(tag.shape.records.Get(i));
        change && HasNonScalingLine(change->NewLineStyles()))
      return true;
  return false;
}

// After a false result the shape is partly scaled and must be dropped. ScaledRecords deals with
// the points; the style tables carried by the records are scaled in the loop, and only then do the
// new records replace the old ones.
bool ScaleShape(CShapeWithStyleItem& shape, const ScaleFactors& f) {
  if (!ScaleFills(shape.fillStyles, f) || !ScaleLines(shape.lineStyles, f)) return false;
  auto records = ScaledRecords(shape.records, f);
  if (!records) return false;
  for (int i = 0; i < records->Count(); ++i) {
    auto* change = As<CStyleChangeRecordItem>(records->Get(i));
    if (change == nullptr || !change->HasNewStyles()) continue;
    if (!ScaleFills(*change->NewFillStyles(), f) || !ScaleLines(*change->NewLineStyles(), f)) return false;
  }
  shape.records = std::move(*records);
  return true;
}

// Everything that can fail happens on a copy, so the tag stays untouched until the returned
// function runs. That function moves the shape out of the plan, so it may run only once, and only
// while the tag still exists. The shared pointer keeps the closure copyable, which std::function
// requires.
std::function<void()> PlanShape(CSWFObject& object, const ScaleFactors& f) {
  auto& tag = static_cast<CShapeTag&>(object);
  auto shape = std::make_shared<CShapeWithStyleItem>(tag.shape);
  const auto bounds = ScaledBounds(tag.bounds, f);
  if (!bounds || !ScaleShape(*shape, f)) return {};
  auto* shape4 = As<CDefineShape4Tag>(&tag);
  std::optional<CRectItem> edgeBounds;
  // Stays empty for tags other than DefineShape4; the closure reads it only behind the same shape4
  // test.
  if (shape4 != nullptr && !(edgeBounds = ScaledBounds(shape4->edgeBounds, f))) return {};
  return [&tag, shape4, shape, b = *bounds, edgeBounds] {
    tag.shape = std::move(*shape);
    tag.bounds = b;
    if (shape4 != nullptr) shape4->edgeBounds = *edgeBounds;
  };
}

// Takes the largest of the minimums, since a factor must suit every stroke: widths of 40 and 100
// twips need 0.5 and 0.2 to stay at 20, so the answer is 0.5. Null or empty gives 0.
double LinesFactor(const CLineStyleArrayItem* lines) {
  double least = 0.0;
  for (int i = 0; lines != nullptr && i < lines->Count(); ++i)
    if (const CLineStyleItem* line = lines->Style(i))
      least = std::max(least, SmallestStrokeFactor(line->width));
  return least;
}

double ShapeSmallestFactor(const CSWFObject& object) {
  const auto& tag = static_cast<const CShapeTag&>(object);
  double least = LinesFactor(&tag.shape.lineStyles);
  for (int i = 0; i < tag.shape.records.Count(); ++i)
    if (const auto* change = As<CStyleChangeRecordItem>(tag.shape.records.Get(i)))
      least = std::max(least, LinesFactor(change->NewLineStyles()));
  return least;
}

void FillPoints(const CFillStyleArrayItem* fills, std::vector<ShapePoint>& out) {
  for (int i = 0; fills != nullptr && i < fills->Count(); ++i)
    if (const CFillStyleItem* style = fills->Style(i))
      if (const CMatrixItem* m = style->FillMatrix()) out.push_back({m->translateX, m->translateY});
}

// False for a stroke filled through a matrix, which is not listed.
bool LinePoints(const CLineStyleArrayItem* lines, std::vector<ShapePoint>& out) {
  for (int i = 0; lines != nullptr && i < lines->Count(); ++i)
    if (const CLineStyleItem* line = lines->Style(i)) {
      if (const auto* line2 = As<CLineStyle2Item>(line); line2 && line2->HasFill()) return false;
      // A width belongs to no axis, so it goes in as both x and y and a grid has to suit it on
      // each.
      out.push_back({line->width, line->width});
    }
  return true;
}

bool ShapePoints(const CSWFObject& object, std::vector<ShapePoint>& out) {
  const auto& tag = static_cast<const CShapeTag&>(object);
  // A bitmap is sampled through its fill's own matrix, which rescaling scales
  // with the shape: such a shape goes to no coarser grid without the rounding
  // counted (a clipped bitmap covering a stage came out black in Ruffle).
  if (FillsWithBitmap(tag)) return false;
  FillPoints(&tag.shape.fillStyles, out);
  bool listed = LinePoints(&tag.shape.lineStyles, out);
  tag.shape.records.ForEachStep([&](const ShapeStep& step) {
    if (step.kind == kRecordCurvedEdge) out.push_back(step.control);
    out.push_back(step.to);
    if (const auto* change = As<CStyleChangeRecordItem>(step.record); change && change->HasNewStyles()) {
      FillPoints(change->NewFillStyles(), out);
      // LinePoints stands first so that it runs even when listed is already false; one unlisted
      // table makes the whole result false.
      listed = LinePoints(change->NewLineStyles(), out) && listed;
    }
  });
  return listed;
}

uint16_t ShapeId(const CSWFObject& tag) {
  return static_cast<const CShapeTag&>(tag).characterId;
}

void ShapePinned(const CSWFObject& tag, const PixelGrid& grid, std::vector<int64_t>& xs,
                 std::vector<int64_t>& ys) {
  grid.Pinned(static_cast<const CShapeTag&>(tag).shape.records, xs, ys);
}

}  // namespace

int RescaleShapes(CSWFTable& table, double ratio, const StepLog& log, const FidelityParams& fidelity) {
  // The initialisers follow the field order of RescaleKind. ShapeKeepsScale and FillsWithBitmap
  // share a signature, so swapping them would compile yet exchange the scale veto with the tighter
  // budget.
  const RescaleKind kind{kCategoryShape,   "Shape",      &ShapeId,   &ShapeKeepsScale, &ShapeSmallestFactor,
                         &FillsWithBitmap, &ShapePoints, &PlanShape, &ShapePinned};
  return RescaleDefinitions(table, table.Shapes(), ratio, kind, log, fidelity);
}

void RescaleShapesStep(StepContext& context) {
  if (CSWFTable* table = GetTable(context.movie))
    RescaleShapes(*table, context.params.shapeRatio, context.log, context.params.fidelity);
}

}  // namespace kv
