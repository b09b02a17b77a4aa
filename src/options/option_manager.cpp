#include "options/option_manager.h"

#include "core/kv_exception.h"
#include "options/builtin_presets.h"
#include "options/category_levels.h"
#include "options/option_table.h"

namespace kv {

OptionManager::OptionManager() : builtIns_(MakeBuiltInPresets()) {}

bool OptionManager::SetOption(std::string_view key, const OptionValue& value, bool updateLevels) {
  if (IsRunActive()) return false;
  try {
    current_.SetOption(key, value, updateLevels);
  } catch (const ExceptionHelper::CKvException&) {
    return false;
  }
  builtInIndex_ = kCustomIndex;
  pristine_ = false;
  return true;
}

OptionValue OptionManager::GetOption(std::string_view key) const {
  return current_.GetOption(key);
}

int32_t OptionManager::GetCategoryLevel(std::string_view levelKey) const {
  return current_.GetLevel(levelKey);
}

bool OptionManager::SetCategoryLevel(std::string_view category, int32_t level) {
  const LevelSpec* spec = FindLevelByCategory(category);
  if (spec == nullptr || IsRunActive()) return false;
  for (const auto& [key, value] : CategoryLevelWrites(spec->id, level))
    if (!SetOption(key, value, false)) return false;
  current_.SetLevel(spec->key, level);
  return true;
}

void OptionManager::MakeCurrent(const OptimizeProfile& preset, int32_t currentIndex, int32_t builtInIndex) {
  current_ = preset;
  currentIndex_ = currentIndex;
  builtInIndex_ = builtInIndex;
  pristine_ = true;
}

bool OptionManager::SelectBuiltInPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(builtIns_.size()) || IsRunActive()) return false;
  MakeCurrent(builtIns_[static_cast<size_t>(index)], index, index);
  return true;
}

}  // namespace kv
