/*
 * Builds the built-in presets from one table in which a row is an option and a column is a preset.
 * A single working profile is filled from one column, named, copied into the result and reset for
 * the next column. The column order must match kBuiltInPresetNames, because one index picks both
 * the values and the name.
 */
#include "options/builtin_presets.h"

#include <cstdint>
#include <limits>

#include "options/option_table.h"

namespace kv {

namespace {

// A key the preset leaves at its blank value.
constexpr int32_t kNotSet = std::numeric_limits<int32_t>::min();

// A new row needs a value or kNotSet in each column: a column left out of the braces would
// silently become 0, which is applied like any other value.
struct PresetRow {
  std::string_view key;
  std::array<int32_t, kBuiltInPresetCount> values;  // Basic, Best, Good, Medium, Sprite; Booleans as 0/1
};

// Applied in this order: the order decides the intermediate levels, the last
// writer of a category decides the final one.
constexpr PresetRow kRows[] = {
    {"UseZLib", {1, 1, 1, 1, 0}},
    {"Fonts", {1, 1, 1, 1, 1}},
    {"RatioInFonts", {20, 100, 50, 20, 20}},
    {"UseReduceInFonts", {1, 1, 1, 1, 1}},
    {"AggregateReduceFonts", {43, 100, 43, 10, 10}},
    {"Pictures", {0, 1, 1, 1, 0}},
    {"RatioInPictures", {20, 60, 50, 20, 0}},
    {"JPEGQuality", {90, 60, 90, 90, 90}},
    {"RemoveMetadata", {0, 1, 0, 0, 0}},
    {"Morphs", {1, 1, 1, 1, 1}},
    {"RatioInMorphs", {20, 100, 50, 20, 20}},
    {"ZBuffer", {1, 1, 1, 1, 1}},
    {"Shapes", {1, 1, 1, 1, 1}},
    {"RatioInShapes", {20, 100, 50, 20, 20}},
    {"UseReduceInShapes", {1, kNotSet, 1, 1, 1}},
    {"AggregateReduceShapes", {43, kNotSet, 43, 43, 43}},
    {"Sounds", {1, 1, 1, 1, 1}},
    {"SoundsMono", {0, 1, 1, 1, 1}},
    {"SoundsStreaming", {0, 1, 1, 0, 1}},
    {"SoundsBitrate", {64, 32, 48, 64, 48}},
    {"SoundsFrequency", {3, 3, 3, 3, 3}},
    {"ZeroEnabled", {1, 1, 1, 1, 1}},
    {"Zero", {1, 1, 1, 1, 1}},
    {"ZeroInFont", {1, 1, 1, 1, 1}},
    {"ShapesStyles", {1, 1, 1, 1, 1}},
    {"Videos", {1, 1, 1, 1, 1}},
    {"VideosBitrate", {120, 60, 70, 80, 80}},
    {"VideosRatio", {0, 10, 0, 0, 0}},
    {"AllToSprite", {0, 1, 1, 1, 0}},
    {"AllToSpriteRatio", {50, 50, 50, 20, 50}},
};

}  // namespace

std::vector<OptimizeProfile> MakeBuiltInPresets() {
  std::vector<OptimizeProfile> presets;
  presets.reserve(kBuiltInPresetCount);
  OptimizeProfile work;
  for (size_t i = 0; i < kBuiltInPresetCount; ++i) {
    for (const PresetRow& row : kRows) {
      const int32_t v = row.values[i];
      if (v == kNotSet) continue;
      // The result is used at once, so each key in the table must exist in the option table.
      const OptionDef* def = FindOptionDef(row.key);
      const OptionValue value =
          def->kind == OptionKind::kBoolean ? OptionValue::Boolean(v != 0) : OptionValue::Integer(v);
      work.SetOption(row.key, value, true);
    }
    work.SetName(kBuiltInPresetNames[i]);
    work.SetType(kProfileBuiltIn);
    presets.push_back(work);
    // Without the reset a kNotSet entry would inherit from the preset before it: Best would take
    // the 43 that Basic sets for AggregateReduceShapes.
    work.ResetValues();
  }
  return presets;
}

}  // namespace kv
