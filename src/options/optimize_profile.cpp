/*
 * Keeps a fixed set of keyed options, plus a summary level per category, consistent while values
 * change. The constructor fills both maps from the static tables, and SetOption then looks up the
 * key, checks the kind, writes the value with its dependants and, on request, recomputes one
 * level. The profile's name lives twice, in name_ and in an option, and SetName writes both
 * copies.
 */
#include "options/optimize_profile.h"

#include <algorithm>
#include <array>

#include "core/kv_exception.h"
#include "options/category_levels.h"
#include "options/option_table.h"

namespace kv {

namespace {

constexpr std::string_view kUnit = "OptimizeProfile";

// Writing an aggregate writes the category's point-reduction parameters with it.
struct AggregateGroup {
  std::string_view aggregate;
  std::array<std::string_view, 4> parameters;
};

constexpr AggregateGroup kAggregates[] = {
    {"AggregateReduceFonts",
     {"ReduceDeviationInFonts", "ReduceRectifyToleranceInFonts", "ReduceJoinAngleInFonts",
      "ReduceCutoffRatioInFonts"}},
    {"AggregateReduceShapes",
     {"ReduceDeviationInShapes", "ReduceRectifyToleranceInShapes", "ReduceJoinAngleInShapes",
      "ReduceCutoffRatioInShapes"}},
};

const AggregateGroup* FindAggregate(std::string_view key) {
  const auto* it = std::find_if(std::begin(kAggregates), std::end(kAggregates),
                                [&](const AggregateGroup& g) { return g.aggregate == key; });
  return it == std::end(kAggregates) ? nullptr : it;
}

}  // namespace

OptimizeProfile::OptimizeProfile() {
  // The table includes the name option, so its blank text matches the empty name_ from the start.
  for (const OptionDef& o : OptionTable()) AddOption(o.key, OptionValue::Blank(o.kind));
  for (const LevelDef& l : LevelTable()) levels_.emplace(l.key, 0);
}

void OptimizeProfile::AddOption(std::string_view key, const OptionValue& value) {
  if (!options_.try_emplace(std::string(key), value).second)
    ExceptionHelper::ThrowKv(ExceptionHelper::kErrOptionExists, kUnit, key);
}

OptionValue& OptimizeProfile::Entry(std::string_view key) {
  const auto it = options_.find(key);
  if (it == options_.end()) ExceptionHelper::ThrowKv(ExceptionHelper::kErrUnknownOption, kUnit, key);
  return it->second;
}

void OptimizeProfile::SetOption(std::string_view key, const OptionValue& value, bool updateLevels) {
  // The lookup and the kind check come before the first write, so a refused call leaves the
  // profile as it was.
  OptionValue& entry = Entry(key);
  // The aggregates are checked too: copying a Boolean into five Integer options would
  // change their kind for good (and follow the set into every preset file).
  if (entry.Kind() != value.Kind()) ExceptionHelper::ThrowKv(ExceptionHelper::kErrOptionKind, kUnit, key);
  if (const AggregateGroup* group = FindAggregate(key)) {
    entry = value;
    // An AggregateReduceFonts of 40 puts 40 into the four font parameters as well. These keys are
    // Integer options in the table, so the lookup succeeds and their kind stays the same.
    for (const std::string_view p : group->parameters) Entry(p) = value;
  } else if (key == kNameOptionKey) {
    SetName(value.AsText());  // the name member follows its option
  } else {
    entry = value;
  }
  // Comes last because the level is computed from the values just stored.
  if (updateLevels) UpdateCategoryLevels(key);
}

OptionValue OptimizeProfile::GetOption(std::string_view key) const {
  const auto it = options_.find(key);
  if (it == options_.end()) ExceptionHelper::ThrowKv(ExceptionHelper::kErrUnknownOption, kUnit, key);
  return it->second;
}

bool OptimizeProfile::FindOption(std::string_view key, OptionValue& out) const {
  const auto it = options_.find(key);
  if (it == options_.end()) return false;
  out = it->second;
  return true;
}

void OptimizeProfile::ResetValues() {
  type_ = kProfileBuiltIn;
  name_.clear();
  // Taking the kind from the old value keeps SetOption's kind check working after a reset.
  for (auto& [key, value] : options_) value = OptionValue::Blank(value.Kind());
  for (auto& [key, level] : levels_) level = 0;
}

void OptimizeProfile::SetName(std::string_view name) {
  name_ = std::string(name);
  options_.insert_or_assign(std::string(kNameOptionKey), OptionValue::Text(name));
}

int32_t OptimizeProfile::GetLevel(std::string_view levelKey) const {
  const auto it = levels_.find(levelKey);
  return it == levels_.end() ? 0 : it->second;
}

void OptimizeProfile::SetLevel(std::string_view levelKey, int32_t value) {
  const auto it = levels_.find(levelKey);
  if (it != levels_.end()) it->second = value;
}

void OptimizeProfile::UpdateCategoryLevels(std::string_view key) {
  const OptionDef* def = FindOptionDef(key);
  // LevelOf falls back to the first level, pictures, for an id it can't find, so kNone has to stop
  // here. ReduceDeviationInFonts feeds no level, while AggregateReduceFonts recomputes
  // GeneralFonts.
  if (def == nullptr || def->feeds == LevelCategory::kNone) return;
  SetLevel(LevelOf(def->feeds).key, ComputeCategoryLevel(def->feeds, *this));
}

}  // namespace kv
