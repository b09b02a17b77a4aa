// What a step's action gets: the movie, the option set and the parameters derived
// from it, and the file's run log. Apart from the step table, so that the steps
// include nothing of the run that calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "optimize/step_params.h"
#include "options/optimize_profile.h"

namespace kv {

class CSWF;

// Everything the steps take from the option set, derived once per run.
struct StepParameters {
  PointReductionParams shapeReduction;
  PointReductionParams fontReduction;
  ImageParams images;
  SoundParams sounds;
  VideoParams video;
  double shapeRatio = 0;  // RatioInShapes
  double morphRatio = 0;  // RatioInMorphs
  double fontRatio = 0;   // RatioInFonts
  FidelityParams fidelity;
  bool useZlib = true;
  int32_t compressType = 0;      // 0 zlib, 1 LZMA (when the movie's version allows it)
  int32_t zopfliIterations = 0;  // 0: zlib level 9
};

// What a step's action gets: the movie (with its character table after step 4),
// the option set of the run, the derived parameters and the file's run log.
struct StepContext {
  CSWF& movie;
  const OptimizeProfile& options;
  const StepParameters& params;
  std::function<void(std::string_view)> log;
};

}  // namespace kv
