// The five presets built into the program. They are made in code at start and
// never change.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "options/optimize_profile.h"

namespace kv {

inline constexpr size_t kBuiltInPresetCount = 5;
// In index order: 0 "Basic", 1 "Best", 2 "Good", 3 "Medium", 4 "Sprite".
inline constexpr std::array<std::string_view, kBuiltInPresetCount> kBuiltInPresetNames = {
    "Basic", "Best", "Good", "Medium", "Sprite"};

// Each preset is a blank set with its values applied in table order, levels updated as they go.
std::vector<OptimizeProfile> MakeBuiltInPresets();

}  // namespace kv
