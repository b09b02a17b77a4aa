// Morph rescaling: both states of DefineMorphShape 1-2 scaled by the factors
// of their placements.
#include <algorithm>
#include <memory>

#include "analysis/swf_table.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "optimize/geometry/pixel_grid.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

bool ScaleMatrix(CMatrixItem& m, const ScaleFactors& f) {
  const auto scaled = ScaledFillMatrix(m, f);
  if (!scaled) return false;
  m = *scaled;
  return true;
}

bool ScaleFill(CMorphFillStyleItem& style, const ScaleFactors& f) {
  if (CMorphFillGradientItem* g = style.GradientFill())
    return ScaleMatrix(g->startMatrix, f) && ScaleMatrix(g->endMatrix, f);
  if (CMorphFillBitMapItem* b = style.BitmapFill())
    return ScaleMatrix(b->startMatrix, f) && ScaleMatrix(b->endMatrix, f);
  return true;  // solid
}

bool ScaleWidth(uint16_t& width, const ScaleFactors& f) {
  const auto w = ScaledWidth(width, f);
  if (w) width = *w;
  return w.has_value();
}

bool ScaleStyles(CDefineMorphShapeTag& morph, const ScaleFactors& f) {
  for (int i = 0; i < morph.fillStyles.Count(); ++i)
    if (CMorphFillStyleItem* style = morph.fillStyles.Style(i); style && !ScaleFill(*style, f)) return false;
  for (int i = 0; i < morph.lineStyles.Count(); ++i) {
    CMorphLineStyleItem* line = morph.lineStyles.Style(i);
    if (line == nullptr) continue;
    if (!ScaleWidth(line->startWidth, f) || !ScaleWidth(line->endWidth, f)) return false;
    if (auto* line2 = As<CMorphLineStyle2Item>(line);
        line2 && line2->HasFill() && !ScaleFill(*line2->Fill(), f))
      return false;
  }
  return true;
}

bool ScaleRect(CRectItem& r, const ScaleFactors& f) {
  const auto scaled = ScaledBounds(r, f);
  if (scaled) r = *scaled;
  return scaled.has_value();
}

bool ScaleEdges(CShapeItem& edges, const ScaleFactors& f) {
  auto scaled = ScaledRecords(edges, f);
  if (scaled) edges = std::move(*scaled);
  return scaled.has_value();
}

std::function<void()> PlanMorph(CSWFObject& object, const ScaleFactors& f) {
  auto& tag = static_cast<CDefineMorphShapeTag&>(object);
  // The plan is a rescaled copy of the whole tag, assigned back on commit.
  std::shared_ptr<CDefineMorphShapeTag> plan = CloneAs(tag);
  if (!ScaleStyles(*plan, f) || !ScaleRect(plan->startBounds, f) || !ScaleRect(plan->endBounds, f) ||
      !ScaleEdges(plan->startEdges, f) || !ScaleEdges(plan->endEdges, f))
    return {};
  auto* plan2 = As<CDefineMorphShape2Tag>(plan.get());
  if (plan2 != nullptr && (!ScaleRect(plan2->startEdgeBounds, f) || !ScaleRect(plan2->endEdgeBounds, f)))
    return {};
  return [&tag, plan] {
    tag.startBounds = plan->startBounds;
    tag.endBounds = plan->endBounds;
    tag.fillStyles = plan->fillStyles;
    tag.lineStyles = plan->lineStyles;
    tag.startEdges = std::move(plan->startEdges);
    tag.endEdges = std::move(plan->endEdges);
    if (auto* tag2 = As<CDefineMorphShape2Tag>(&tag)) {
      const auto& from = static_cast<const CDefineMorphShape2Tag&>(*plan);
      tag2->startEdgeBounds = from.startEdgeBounds;
      tag2->endEdgeBounds = from.endEdgeBounds;
    }
  };
}

// Players disagree on strokes that do not scale with the matrix: a morph with
// one keeps its scale.
bool MorphKeepsScale(const CSWFObject& object) {
  const auto& morph = static_cast<const CDefineMorphShapeTag&>(object);
  for (int i = 0; i < morph.lineStyles.Count(); ++i)
    if (const auto* line2 = As<CMorphLineStyle2Item>(morph.lineStyles.Get(i));
        line2 && (line2->noHScale || line2->noVScale))
      return true;
  return false;
}

double MorphSmallestFactor(const CSWFObject& object) {
  const auto& morph = static_cast<const CDefineMorphShapeTag&>(object);
  double least = 0.0;
  for (int i = 0; i < morph.lineStyles.Count(); ++i)
    if (const CMorphLineStyleItem* line = morph.lineStyles.Style(i))
      least = std::max({least, SmallestStrokeFactor(line->startWidth), SmallestStrokeFactor(line->endWidth)});
  return least;
}

// Players draw the frames between the two ends by interpolating every point
// and rounding it to whole units of the morph: on a coarser grid the frames in
// between move even where both ends sit exactly on it. So no morph goes to a
// shared step's grid without the rounding counted.
bool NoExactGrid(const CSWFObject&, std::vector<ShapePoint>&) {
  return false;
}

// Every frame of a tween rounds the morph's points anew, so what rescaling moves
// shows in each of them, not in one drawing: morphs take the tighter share.
bool MorphBudgetIsTight(const CSWFObject&) {
  return true;
}

uint16_t MorphId(const CSWFObject& tag) {
  return static_cast<const CDefineMorphShapeTag&>(tag).characterId;
}

// Both ends of the tween: the frames between them are drawn anew each frame,
// but the ends are drawings of their own.
void MorphPinned(const CSWFObject& tag, const PixelGrid& grid, std::vector<int64_t>& xs,
                 std::vector<int64_t>& ys) {
  const auto& morph = static_cast<const CDefineMorphShapeTag&>(tag);
  grid.Pinned(morph.startEdges, xs, ys);
  grid.Pinned(morph.endEdges, xs, ys);
}

}  // namespace

int RescaleMorphs(CSWFTable& table, double ratio, const StepLog& log, const FidelityParams& fidelity) {
  const RescaleKind kind{kCategoryMorph,   "Morph shape",        &MorphId,
                         &MorphKeepsScale, &MorphSmallestFactor, &MorphBudgetIsTight,
                         &NoExactGrid,     &PlanMorph,           &MorphPinned};
  return RescaleDefinitions(table, table.Morphs(), ratio, kind, log, fidelity);
}

void RescaleMorphsStep(StepContext& context) {
  if (CSWFTable* table = GetTable(context.movie))
    RescaleMorphs(*table, context.params.morphRatio, context.log, context.params.fidelity);
}

}  // namespace kv
