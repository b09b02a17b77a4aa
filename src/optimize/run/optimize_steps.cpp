/*
 * Holds the fixed table of a run's steps and turns an option set into what those steps need.
 * StepGateOpen tests a step's gate against the options, and DeriveStepParameters translates the
 * same options, many of them percentages, into the values the step actions work with.
 * LosslessOptions rewrites an option set beforehand, so both follow lossless mode with no branch
 * of their own. StepActions is a plain lookup from step number to callable.
 */
#include "optimize/run/optimize_steps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/kv_exception.h"

namespace kv {

namespace {

using enum StepGate;
using enum StepFailure;
using namespace ExceptionHelper;

// Rows must stand in step order, because StepAt takes the row at number − 1 without comparing the
// number field. Of the two kDropped rows, UseReduceInShapes and ZBuffer, only ZBuffer still sends
// its finished line after a failure. The three zero-object rows also name ZeroEnabled, so
// switching it off closes them all at once.
constexpr StepDef kSteps[] = {
    {.number = kStepLoad,
     .name = "Loading file",
     .gate = kAlways,
     .logText = "Started optimizing file",  // followed by the file's path
     .failureCode = kErrLoadInput,
     .failure = kPassOn,
     .finishedLineAfterDrop = true},
    {.number = kStepRead,
     .name = "Read SWF stream",
     .gate = kAlways,
     .logText = "Reading SWF stream",
     .failureCode = kErrReadMovie,
     .failure = kPassOn,
     .finishedLineAfterDrop = true},
    {.number = kStepConvertDefineBits,
     .name = "ConvertDefineBitsToDefineBitsJpeg2",
     .gate = kOptions,
     .gateOptions = {"Pictures"},
     .logText = "Preparing to compress",
     .failureCode = kErrConvertDefineBits,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepTable,
     .name = "Creation SWF Object Table",
     .gate = kAlways,
     .logText = "Creating SWF objects table",
     .failureCode = 0,
     .failure = kPassOn,
     .finishedLineAfterDrop = true},
    {.number = kStepReduceShapes,
     .name = "UseReduceInShapes",
     .gate = kOptions,
     .gateOptions = {"UseReduceInShapes"},
     .logText = "Deleting unnecessary points",
     .failureCode = kErrReduceShapes,
     .failure = kDropped,
     .finishedLineAfterDrop = false},
    {.number = kStepInvisible,
     .name = "ZBuffer",
     .gate = kOptions,
     .gateOptions = {"ZBuffer"},
     .logText = "Deleting invisible portions of shapes",
     .failureCode = kErrInvisiblePortions,
     .failure = kDropped,
     .finishedLineAfterDrop = true},
    // Runs in every option set: without Pictures it only packs images exactly.
    {.number = kStepImages,
     .name = "Pictures",
     .gate = kAlways,
     .logText = "Compressing images",
     .failureCode = kErrImages,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepSounds,
     .name = "Sounds",
     .gate = kOptions,
     .gateOptions = {"Sounds"},
     .logText = "Compressing sounds",
     .failureCode = kErrSounds,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepVideo,
     .name = "Videos",
     .gate = kOptions,
     .gateOptions = {"Videos"},
     .logText = "Compressing video",
     .failureCode = kErrVideo,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepRescaleShapes,
     .name = "Shapes",
     .gate = kOptions,
     .gateOptions = {"Shapes"},
     .logText = "Compressing shapes",
     .failureCode = kErrRescaleShapes,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepZeroShapes,
     .name = "Zero",
     .gate = kOptions,
     .gateOptions = {"Zero", "ZeroEnabled"},
     .logText = "Deleting zero-objects",
     .failureCode = kErrZeroShapes,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepMergeStyles,
     .name = "ShapesStyles",
     .gate = kOptions,
     .gateOptions = {"ShapesStyles", "ZeroEnabled"},
     .logText = "Deleting zero-objects in shapes",
     .failureCode = kErrMergeStyles,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepRescaleMorphs,
     .name = "Morphs",
     .gate = kOptions,
     .gateOptions = {"Morphs"},
     .logText = "Compressing morphs",
     .failureCode = kErrRescaleMorphs,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepReduceFonts,
     .name = "UseReduceInFonts",
     .gate = kOptions,
     .gateOptions = {"UseReduceInFonts"},
     .logText = "Deleting unnecessary points in fonts",
     .failureCode = kErrReduceFonts,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepRescaleFonts,
     .name = "Fonts",
     .gate = kOptions,
     .gateOptions = {"Fonts"},
     .logText = "Compressing fonts",
     .failureCode = kErrRescaleFonts,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepZeroFonts,
     .name = "ZeroInFont",
     .gate = kOptions,
     .gateOptions = {"ZeroInFont", "ZeroEnabled"},
     .logText = "Deleting zero-objects in fonts",
     .failureCode = kErrZeroFonts,
     .failure = kRaise,
     .finishedLineAfterDrop = true},
    {.number = kStepNotUsedTags,
     .name = "NotUsedTags",
     .gate = kNever,
     .logText = "",
     .failureCode = 0,
     .failure = kPassOn,
     .finishedLineAfterDrop = true},
};
// A missing or extra row stops the build here; rows in the wrong order do not.
static_assert(std::size(kSteps) == kStepCount);

bool Flag(const OptimizeProfile& o, std::string_view key) {
  return o.GetOption(key).AsBool();
}
double Number(const OptimizeProfile& o, std::string_view key) {
  return static_cast<double>(o.GetOption(key).AsInt());
}
int32_t Integer(const OptimizeProfile& o, std::string_view key) {
  return o.GetOption(key).AsInt();
}

}  // namespace

std::span<const StepDef> StepTable() {
  return kSteps;
}

// Numbers out of range are clamped rather than refused: 0 gives step 1 and 99 gives step 17, so
// the index stays inside the table.
const StepDef& StepAt(int number) {
  return kSteps[std::clamp(number, 1, static_cast<int>(kStepCount)) - 1];
}

bool StepsDropFilters(const OptimizeProfile& options) {
  return std::any_of(std::begin(kSteps), std::end(kSteps),
                     [&](const StepDef& step) { return step.dropsFilters && StepGateOpen(step, options); });
}

bool StepGateOpen(const StepDef& step, const OptimizeProfile& options) {
  switch (step.gate) {
    case kAlways:
      return true;
    case kNever:
      return false;
    case kOptions:
      // An empty slot counts as satisfied, so a row with one option depends on that option alone;
      // with two, as in Zero and ZeroEnabled, both must be true.
      return std::all_of(step.gateOptions.begin(), step.gateOptions.end(),
                         [&](std::string_view key) { return key.empty() || Flag(options, key); });
  }
  return false;
}

// The order of a and b makes no difference, so a falling scale needs 100 − v from the caller. 25
// between 1 and 40 gives 1 + 25 × 39 / 100 = 10.75. v is not clamped.
double MapPercent(double v, double a, double b) {
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  return lo + v * (hi - lo) / 100.0;
}

std::optional<double> ParseFidelityBudget(std::string_view text) {
  // −1 marks a blank text, which is valid but sets no budget; it has to differ from 0, a real
  // setting.
  if (text.empty()) return -1.0;
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one number, so "0.5px" is refused for what is left over. The isfinite
  // test is needed for "nan", which from_chars accepts and which would pass both range
  // comparisons.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 100)
    return std::nullopt;
  return v;
}

namespace {

// Budgets that go with the rescaling ratios when the option leaves it blank:
// about a twip on stage for the presets chosen to look the same, more for
// those that trade looks for bytes.
struct BudgetRow {
  double largestRatio;
  double pixels;
};
// Searched from the top for the first row that covers the ratio, so largestRatio must keep rising.
constexpr BudgetRow kDefaultBudgets[] = {
    {20, kBasicFidelityBudget},  // "Basic", "Medium", "Sprite"
    {50, 0.15},                  // "Good"
    {1e9, 0.35},                 // "Best"
};

double FidelityBudgetOf(const OptimizeProfile& o) {
  const OptionValue& value = o.GetOption("FidelityBudget");
  // A value of another kind is read as blank; blank and unreadable text both fall through to the
  // ratio table.
  const auto parsed = ParseFidelityBudget(value.Kind() == OptionKind::kText ? value.AsText() : "");
  if (parsed && *parsed >= 0) return *parsed;
  // The largest of the three ratios decides, whether or not its step is switched on. Ratios 10, 35
  // and 20 give 35, which passes the first row and takes 0.15 pixels from the second.
  const double ratio =
      std::max({Number(o, "RatioInShapes"), Number(o, "RatioInMorphs"), Number(o, "RatioInFonts")});
  for (const BudgetRow& row : kDefaultBudgets)
    if (ratio <= row.largestRatio) return row.pixels;
  return kDefaultBudgets[std::size(kDefaultBudgets) - 1].pixels;
}

}  // namespace

StepParameters DeriveStepParameters(const OptimizeProfile& o) {
  StepParameters p;
  p.fidelity.pixels = FidelityBudgetOf(o);
  p.shapeReduction.deviation = MapPercent(Number(o, "ReduceDeviationInShapes"), 1, 40);
  p.shapeReduction.rectifyTolerance = MapPercent(Number(o, "ReduceRectifyToleranceInShapes"), 0.00005, 0.001);
  // Taken from 100 so that a higher option value gives a smaller angle: 0 gives 130, 30 gives 91.3
  // and 100 gives 1.
  p.shapeReduction.joinAngle = MapPercent(100 - Number(o, "ReduceJoinAngleInShapes"), 1, 130);
  p.shapeReduction.cutoffRatio = MapPercent(Number(o, "ReduceCutoffRatioInShapes"), 10, 100);
  p.shapeReduction.variant = Integer(o, "ReduceTypeInShapes");

  // Fonts use the same formulas over other ranges: the deviation ends at 20 instead of 40, and the
  // join angle starts at 100 instead of 1.
  p.fontReduction.deviation = MapPercent(Number(o, "ReduceDeviationInFonts"), 1, 20);
  p.fontReduction.rectifyTolerance = MapPercent(Number(o, "ReduceRectifyToleranceInFonts"), 0.00005, 0.005);
  p.fontReduction.joinAngle = MapPercent(100 - Number(o, "ReduceJoinAngleInFonts"), 100, 130);
  p.fontReduction.cutoffRatio = MapPercent(Number(o, "ReduceCutoffRatioInFonts"), 5, 40);
  p.fontReduction.variant = Integer(o, "ReduceTypeInFonts");

  p.images.lossy = Flag(o, "Pictures");
  p.images.jpegProgressive = Flag(o, "JpegProgressive");
  p.images.losslessToPng = Flag(o, "LosslessToPng");
  p.images.ratio = Number(o, "RatioInPictures");
  p.images.jpegQuality = Integer(o, "JPEGQuality");
  p.images.keepMetadata = !Flag(o, "RemoveMetadata");
  p.images.keepMetadataTag = Flag(o, "KeepMetadataTag");
  p.images.forceJpeg = Flag(o, "ForceJpeg");

  p.sounds.channels = Flag(o, "SoundsMono") ? 1 : 2;
  // The option counts thousands of bits per channel, so channels has to be set first: 64 gives
  // 128000 for two channels and 64000 for mono. Widening before the multiplication avoids a 32-bit
  // overflow.
  p.sounds.bitRate = int64_t{Integer(o, "SoundsBitrate")} * 1000 * p.sounds.channels;
  p.sounds.frequencyCode = Integer(o, "SoundsFrequency");
  switch (p.sounds.frequencyCode) {
    case 0:
      p.sounds.sampleRate = 5500;
      break;
    case 1:
      p.sounds.sampleRate = 11025;
      break;
    case 2:
      p.sounds.sampleRate = 22050;
      break;
    default:
      p.sounds.sampleRate = 44100;
      break;
  }
  p.sounds.streaming = Flag(o, "SoundsStreaming");

  p.video.bitRate = int64_t{Integer(o, "VideosBitrate")} * 1000;
  int32_t r = Integer(o, "VideosRatio");
  // The ratio is the percentage taken off the full scale, so 40 gives 0.6. 100 is lowered to 99
  // and gives 0.01, since a scale of 0 would leave no picture.
  if (r >= 100) r -= 1;
  p.video.scale = (100.0 - r) / 100.0;

  p.shapeRatio = Number(o, "RatioInShapes");
  p.morphRatio = Number(o, "RatioInMorphs");
  p.fontRatio = Number(o, "RatioInFonts");
  p.useZlib = Flag(o, "UseZLib");
  p.compressType = Integer(o, "CompressType");
  p.zopfliIterations = Integer(o, "ZopfliIterations");
  return p;
}

namespace {

struct ModeSetting {
  std::string_view key;
  bool on;
};

// Options not listed keep their value from the base set, so a new lossy step needs its gate option
// added here as false. Pictures off does not skip the image step, whose gate is always open; it
// clears images.lossy.
constexpr ModeSetting kLosslessMode[] = {
    // Steps that move edges, resample or encode lossily.
    {"UseReduceInShapes", false},
    {"Pictures", false},
    {"ForceJpeg", false},
    {"Sounds", false},
    {"Videos", false},
    {"Shapes", false},
    {"Morphs", false},
    {"UseReduceInFonts", false},
    {"Fonts", false},
    // Changes that keep every pixel and sample.
    {"UseZLib", true},
    {"RemoveMetadata", true},
    {"ZBuffer", true},
    {"ZeroEnabled", true},
    {"Zero", true},
    {"ZeroInFont", true},
    {"ShapesStyles", true},
};

}  // namespace

OptimizeProfile LosslessOptions(const OptimizeProfile& base) {
  OptimizeProfile p = base;
  for (const ModeSetting& s : kLosslessMode) p.SetOption(s.key, OptionValue::Boolean(s.on), false);
  return p;
}

void StepActions::Set(int step, StepAction action) {
  // A number outside 1 to 17 is ignored without a sign to the caller. Index 0 of the array stays
  // unused, so a step's number is its index.
  if (step >= 1 && step <= kStepCount) actions_[static_cast<size_t>(step)] = std::move(action);
}

const StepAction& StepActions::Get(int step) const {
  // Static, so the returned reference outlives the call. The result is also empty for a step with
  // nothing set, and calling an empty std::function throws, so test it first.
  static const StepAction kNone;
  if (step < 1 || step > kStepCount) return kNone;
  return actions_[static_cast<size_t>(step)];
}

}  // namespace kv
