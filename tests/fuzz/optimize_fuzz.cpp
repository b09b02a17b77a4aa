// libFuzzer target: the whole optimization of one movie, in memory. The first
// bytes choose the option set (a built-in preset, lossless mode, or values drawn
// within each option's range); the rest is the movie. The result is written and
// read back.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "core/core_messages.h"
#include "core/movie.h"
#include "fuzz_input.h"
#include "optimize/run/optimize_steps.h"
#include "options/builtin_presets.h"
#include "options/option_table.h"

namespace {

using kv::OptionKind;
using kv::OptionValue;

// The ranges the interface offers; anything not listed is a percentage.
struct IntegerRange {
  std::string_view key;
  int32_t low;
  int32_t high;
};
constexpr IntegerRange kRanges[] = {
    {"CompressType", 0, 1},
    {"SoundsBitrate", 8, 320},
    {"SoundsFrequency", 0, 3},
    {"VideosBitrate", 16, 4000},
    {"ReduceTypeInFonts", 0, 2},
    {"ReduceTypeInShapes", 0, 2},
    // Zopfli is slow: a few iterations show its paths.
    {"ZopfliIterations", 0, 2},
    {"AllToSpriteRatio", 0, 100},
};
constexpr std::string_view kBudgets[] = {"", "0", "0.05", "0.1", "0.35", "1", "4"};

IntegerRange RangeOf(std::string_view key) {
  for (const auto& r : kRanges)
    if (r.key == key) return r;
  return {key, 0, 100};
}

int32_t InRange(uint8_t b, int32_t low, int32_t high) {
  return low + static_cast<int32_t>(b % static_cast<uint32_t>(high - low + 1));
}

// The first byte: a preset (0..n-1), lossless mode over "Basic" (n), or values
// drawn from one byte per option of the table (n+1 and up).
kv::OptimizeProfile ChooseOptions(kv::fuzz::FrontReader& in) {
  static const std::vector<kv::OptimizeProfile> presets = kv::MakeBuiltInPresets();
  const size_t choice = in.Byte();
  if (choice < presets.size()) return presets[choice];
  if (choice == presets.size()) return kv::LosslessOptions(presets.front());
  kv::OptimizeProfile options = presets.front();
  for (const auto& def : kv::OptionTable()) {
    if (def.key == kv::kNameOptionKey) continue;
    switch (def.kind) {
      case OptionKind::kBoolean:
        options.SetOption(def.key, OptionValue::Boolean(in.Byte() & 1), false);
        break;
      case OptionKind::kInteger: {
        const IntegerRange r = RangeOf(def.key);
        options.SetOption(def.key, OptionValue::Integer(InRange(in.Byte(), r.low, r.high)), false);
        break;
      }
      case OptionKind::kText:
        if (def.key == "FidelityBudget")
          options.SetOption(def.key, OptionValue::Text(kBudgets[in.Byte() % std::size(kBudgets)]), false);
        break;
    }
  }
  return options;
}

// Steps 3 to 17 as a file's run takes them: a step whose failure ends the file
// ends it here too; a dropped failure lets the run go on.
bool RunSteps(kv::CSWF& movie, const kv::OptimizeProfile& options, const kv::StepParameters& params) {
  static const kv::StepActions actions = kv::StepActions::BuiltIn();
  kv::StepContext context{movie, options, params, [](std::string_view) {}};
  for (int n = kv::kStepConvertDefineBits; n <= kv::kStepCount; ++n) {
    const kv::StepDef& step = kv::StepAt(n);
    if (!kv::StepGateOpen(step, options)) continue;
    try {
      if (const auto& action = actions.Get(n)) action(context);
    } catch (...) {
      if (step.failure != kv::StepFailure::kDropped) return false;
    }
    if (n == kv::kStepTable) {
      const bool lzma = params.compressType == 1 && movie.Header().GetVersion() >= 13;
      movie.Header().SetContainer(!params.useZlib ? kv::Container::kNone
                                  : lzma          ? kv::Container::kLzma
                                                  : kv::Container::kZlib);
      movie.SetZopfliIterations(params.zopfliIterations);
    }
  }
  movie.SetTable(nullptr);
  return true;
}

// Reads a movie as the run does: actions kept as raw bytes.
bool ReadAsTheRunDoes(std::span<const uint8_t> bytes, kv::CLowCoreMessages& sink, kv::CSWF& movie) {
  kv::CSWFStream stream;
  stream.SetSink(&sink);
  stream.SetSize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) __builtin_memcpy(stream.MutableData(), bytes.data(), bytes.size());
  movie.SetSink(&sink);
  movie.SetActionParsing(false);
  return movie.Read(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  const kv::OptimizeProfile options = ChooseOptions(in);
  const std::span<const uint8_t> bytes = in.Rest();
  if (!kv::fuzz::MovieFitsMemory(bytes)) return 0;
  const kv::StepParameters params = kv::DeriveStepParameters(options);

  kv::CLowCoreMessages sink;
  kv::CSWF movie;
  if (!ReadAsTheRunDoes(bytes, sink, movie)) return 0;
  if (!RunSteps(movie, options, params)) return 0;
  kv::CSWFStream out;
  out.SetSink(&sink);
  if (!movie.Write(out)) return 0;
  // What we wrote from a movie we could read must read again.
  kv::CSWF back;
  if (!ReadAsTheRunDoes(std::span<const uint8_t>(out.Data(), out.GetSize()), sink, back)) __builtin_trap();
  return 0;
}
