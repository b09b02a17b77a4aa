// The category levels (0..100 summaries of a category's options) in both
// directions: options → level when an option changes, level → options when a
// simple-mode slider moves. The two are deliberately not inverses.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "options/option_table.h"
#include "options/option_value.h"

namespace kv {

class OptimizeProfile;

// The level of `category` computed from the profile's current values.
int32_t ComputeCategoryLevel(LevelCategory category, const OptimizeProfile& profile);

// The options written, in order, when `category` is set to `level`.
std::vector<std::pair<std::string_view, OptionValue>> CategoryLevelWrites(LevelCategory category,
                                                                          int32_t level);

// Bit-rate bounds of the sound slider for a channel choice and a frequency code.
struct SoundBitrateRange {
  int32_t min;
  int32_t max;
};
SoundBitrateRange SoundsBitrateRange(bool mono, int32_t frequency);

}  // namespace kv
