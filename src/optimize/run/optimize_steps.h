// The seventeen steps of a file's optimization: one table of names, gates, log
// texts and error codes; the parameters the steps take from the options; and
// the actions, which other parts of the program register as they are written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "optimize/step_context.h"
#include "options/optimize_profile.h"

namespace kv {

enum StepNumber : int {
  kStepLoad = 1,
  kStepRead = 2,
  kStepConvertDefineBits = 3,
  kStepTable = 4,
  kStepReduceShapes = 5,
  kStepInvisible = 6,
  kStepImages = 7,
  kStepSounds = 8,
  kStepVideo = 9,
  kStepRescaleShapes = 10,
  kStepZeroShapes = 11,
  kStepMergeStyles = 12,
  kStepRescaleMorphs = 13,
  kStepReduceFonts = 14,
  kStepRescaleFonts = 15,
  kStepZeroFonts = 16,
  kStepNotUsedTags = 17,
  kStepCount = 17,
};

enum class StepGate : uint8_t {
  kAlways,   // steps 1, 2 and 4
  kOptions,  // every listed Boolean option must be true
  kNever,    // step 17
};

// What happens when a step's action throws.
enum class StepFailure : uint8_t {
  kPassOn,   // the exception leaves the step unchanged
  kRaise,    // replaced by a CKvException with the step's code
  kDropped,  // replaced by the code, which is discarded: the run goes on
};

struct StepDef {
  int number;
  std::string_view name;  // the name in the step's debug lines
  StepGate gate;
  std::array<std::string_view, 2> gateOptions = {};  // unused slots are empty
  std::string_view logText;                          // the run-log line when the step runs
  int32_t failureCode;
  StepFailure failure;
  bool finishedLineAfterDrop;  // whether a dropped failure still sends the finished line
  // Whether the step removes filter records; a movie with filters is then asked
  // about first. No step does: filters are always written back.
  bool dropsFilters = false;
};

// The steps in order, numbers 1..17.
std::span<const StepDef> StepTable();
const StepDef& StepAt(int number);
// Whether the gate lets the step run with these options.
bool StepGateOpen(const StepDef& step, const OptimizeProfile& options);
// Whether a step that runs with these options removes filter records.
bool StepsDropFilters(const OptimizeProfile& options);

// min(a, b) + v × (max(a, b) − min(a, b)) / 100, for v in percent.
double MapPercent(double v, double a, double b);

// FidelityBudget as text: "" for the preset's own budget, else pixels (0 for no
// check). Null for anything else.
std::optional<double> ParseFidelityBudget(std::string_view text);

StepParameters DeriveStepParameters(const OptimizeProfile& options);

// The option set of lossless mode: `base` with every step that moves an edge,
// resamples or encodes lossily switched off, and the changes that keep every
// pixel and sample switched on (containers, exact image packings, Metadata tag
// removal, zero objects, style clean-up, invisible portions).
OptimizeProfile LosslessOptions(const OptimizeProfile& base);

using StepAction = std::function<void(StepContext&)>;

// One action per step. Steps 1, 2 and 17 belong to the pipeline itself and take
// no action; step 4's action builds the character table, after which the
// pipeline sets the container from the options.
class StepActions {
 public:
  // The actions registered in step_actions.cpp.
  static StepActions BuiltIn();

  void Set(int step, StepAction action);
  const StepAction& Get(int step) const;

 private:
  std::array<StepAction, kStepCount + 1> actions_;
};

}  // namespace kv
