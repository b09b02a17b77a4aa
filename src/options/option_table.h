// The option table: every option key with its kind and the category level it
// feeds, and the five category levels. Everything else looks keys up here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "options/option_value.h"

namespace kv {

// The five summarised categories of the simple-mode sliders.
enum class LevelCategory : uint8_t { kNone, kPictures, kVideo, kFonts, kSounds, kShapes };

struct OptionDef {
  std::string_view key;
  OptionKind kind;
  LevelCategory feeds;  // the level recomputed when this option changes with levels on
};

struct LevelDef {
  std::string_view key;       // key in the levels map ("GeneralShapes")
  std::string_view category;  // name used by SetCategoryLevel ("Shapes")
  LevelCategory id;
};

// Every option in registration order (the order of a blank set).
std::span<const OptionDef> OptionTable();
// The levels in registration order.
std::span<const LevelDef> LevelTable();

const OptionDef* FindOptionDef(std::string_view key);
const LevelDef* FindLevelByKey(std::string_view key);
const LevelDef* FindLevelByCategory(std::string_view category);
const LevelDef& LevelOf(LevelCategory id);

// The option that mirrors a profile's name.
inline constexpr std::string_view kNameOptionKey = "name";

}  // namespace kv
