// The step actions: one row per step that code elsewhere performs, joining the
// geometry and media steps to the run without either knowing the other.
#include <memory>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "optimize/geometry/knifer.h"
#include "optimize/geometry/merge_styles.h"
#include "optimize/geometry/point_reduction.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/geometry/zero_fonts.h"
#include "optimize/geometry/zero_shapes.h"
#include "optimize/media/image_step.h"
#include "optimize/media/sound_step.h"
#include "optimize/media/video_step.h"
#include "optimize/run/optimize_steps.h"

namespace kv {

namespace {

void BuildCharacterTable(StepContext& context) {
  context.movie.SetTable(std::make_unique<CSWFTable>(context.movie.Tags()));
}

struct Registration {
  int step;
  void (*action)(StepContext&);
};

constexpr Registration kRegistrations[] = {
    {kStepConvertDefineBits, &MergeJpegTables},  // JPEGTables merged into the DefineBits images
    {kStepTable, &BuildCharacterTable},
    {kStepReduceShapes, &ReduceShapesStep},
    {kStepInvisible, &RemoveInvisiblePortions},
    {kStepImages, &OptimizeImagesAction},
    {kStepSounds, &OptimizeSounds},  // event sounds, then streaming sounds when asked
    {kStepVideo, &OptimizeVideoStep},
    {kStepRescaleShapes, &RescaleShapesStep},
    {kStepZeroShapes, &DeleteZeroObjectsInShapes},
    {kStepMergeStyles, &MergeShapeStyles},
    {kStepRescaleMorphs, &RescaleMorphsStep},
    {kStepReduceFonts, &ReduceFontsStep},
    {kStepRescaleFonts, &RescaleFontsStep},
    {kStepZeroFonts, &DeleteZeroObjectsInFonts},
};

}  // namespace

StepActions StepActions::BuiltIn() {
  StepActions actions;
  for (const auto& r : kRegistrations) actions.Set(r.step, r.action);
  return actions;
}

}  // namespace kv
