// The rescaling steps: shapes, morph shapes and fonts get coordinates that
// need fewer bits, and what shows them is adjusted so nothing moves on stage.
#pragma once

#include <functional>
#include <string_view>

#include "optimize/step_params.h"

namespace kv {

class CSWFTable;
struct StepContext;

using StepLog = std::function<void(std::string_view)>;

// Each returns the number of character IDs rescaled.
int RescaleShapes(CSWFTable& table, double ratio, const StepLog& log, const FidelityParams& fidelity = {});
int RescaleMorphs(CSWFTable& table, double ratio, const StepLog& log, const FidelityParams& fidelity = {});
// Fonts: glyphs (and the layout of DefineFont2/3) scaled by the font factor,
// the heights of the texts that draw with the font divided by it.
int RescaleFonts(CSWFTable& table, double ratio, const StepLog& log, const FidelityParams& fidelity = {});

// The run's steps: the movie's character table and the ratio of the options.
void RescaleShapesStep(StepContext& context);
void RescaleMorphsStep(StepContext& context);
void RescaleFontsStep(StepContext& context);

}  // namespace kv
