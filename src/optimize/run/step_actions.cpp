// The registered step actions: one row per step that code elsewhere performs.
// A step is plugged in by writing its function in its own file and putting it
// in its row here; the pipeline's control flow does not change. A row without a
// function is a step not written yet: its gate is read and it logs, and the
// movie is left as it is.
#include <memory>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "optimize/media/image_step.h"
#include "optimize/geometry/knifer.h"
#include "optimize/geometry/merge_styles.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/geometry/point_reduction.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/media/sound_step.h"
#include "optimize/media/video_step.h"
#include "optimize/geometry/zero_fonts.h"
#include "optimize/geometry/zero_shapes.h"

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
    {kStepConvertDefineBits, &MergeJpegTables},     // merge JPEGTables into DefineBits images
    {kStepTable, &BuildCharacterTable},             // build the character table and attach it to the movie
    {kStepReduceShapes, &ReduceShapesStep},         // point reduction in shapes
    {kStepInvisible, &RemoveInvisiblePortions},     // invisible-portion removal
    {kStepImages, &OptimizeImagesAction},           // image optimization
    {kStepSounds, &OptimizeSounds},                 // event sounds, then streaming sounds when asked
    {kStepVideo, &OptimizeVideoStep},               // video optimization
    {kStepRescaleShapes, &RescaleShapesStep},       // shape rescaling
    {kStepZeroShapes, &DeleteZeroObjectsInShapes},  // zero objects in shapes
    {kStepMergeStyles, &MergeShapeStyles},          // style merging
    {kStepRescaleMorphs, &RescaleMorphsStep},       // morph rescaling
    {kStepReduceFonts, &ReduceFontsStep},           // point reduction in fonts
    {kStepRescaleFonts, &RescaleFontsStep},         // font rescaling
    {kStepZeroFonts, &DeleteZeroObjectsInFonts},    // zero objects in fonts
};

}  // namespace

StepActions StepActions::BuiltIn() {
  StepActions actions;
  for (const auto& r : kRegistrations)
    if (r.action != nullptr) actions.Set(r.step, r.action);
  return actions;
}

}  // namespace kv
