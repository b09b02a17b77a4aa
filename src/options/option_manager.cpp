/*
 * Holds one working option set and moves whole presets in and out of it by copy, so edits never
 * reach a stored preset until it is saved. Selecting, importing and loading end in MakeCurrent,
 * which sets the copy, both indexes and the pristine flag together; SetOption then marks the set
 * as modified. LoadAllPresets fills the user list from the settings store and restores the last
 * selection, and SaveAllPresets writes both back. The store and the prompter may be null, which
 * skips store access and answers questions with No.
 */
#include "options/option_manager.h"

#include <cerrno>

#include "core/kv_exception.h"
#include "options/app_folders.h"
#include "options/builtin_presets.h"
#include "options/category_levels.h"
#include "options/option_table.h"
#include "options/preset_file.h"
#include "options/preset_store.h"
#include "options/settings_store.h"

namespace kv {

namespace {

constexpr std::string_view kUnit = "optimize_manager";
constexpr std::string_view kLastPreset = "LastPreset";
constexpr std::string_view kLastPresetType = "LastPresetType";
constexpr std::string_view kDefaultPreset = "Basic";

struct QuestionText {
  PresetQuestion question;
  std::string_view text;
};
constexpr QuestionText kQuestions[] = {
    {PresetQuestion::kOverwrite, "Preset with the same name already exists. Do you want to overwrite it?"},
    {PresetQuestion::kDelete, "Do you really want to delete selected preset?"},
};

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace

std::string_view PresetQuestionText(PresetQuestion question) {
  for (const QuestionText& q : kQuestions)
    if (q.question == question) return q.text;
  return {};
}

OptionManager::OptionManager(SettingsStore* store, std::filesystem::path presetsFolder,
                             PresetPrompter* prompter)
    : store_(store),
      presetsFolder_(std::move(presetsFolder)),
      prompter_(prompter),
      builtIns_(MakeBuiltInPresets()) {}

bool OptionManager::SetOption(std::string_view key, const OptionValue& value, bool updateLevels) {
  if (IsRunActive()) return false;
  try {
    current_.SetOption(key, value, updateLevels);
  } catch (const ExceptionHelper::CKvException&) {
    return false;
  }
  // currentIndex_ stays, so after an edit to built-in preset 2 BuiltInIndex gives 5 and
  // CurrentIndex still gives 2. Writing the value an option already has counts as an edit too.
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
  const LevelDef* def = FindLevelByCategory(category);
  if (def == nullptr || IsRunActive()) return false;
  // Level updates are off because recomputing from the written options need not give back the
  // slider's level; the requested level is stored after the loop instead.
  for (const auto& [key, value] : CategoryLevelWrites(def->id, level))
    if (!SetOption(key, value, false)) return false;
  current_.SetLevel(def->key, level);
  return true;
}

// currentIndex counts within the list the preset came from, and builtInIndex tells which list:
// kCustomIndex means the user presets.
void OptionManager::MakeCurrent(const OptimizeProfile& preset, int32_t currentIndex, int32_t builtInIndex) {
  current_ = preset;
  currentIndex_ = currentIndex;
  builtInIndex_ = builtInIndex;
  pristine_ = true;
}

bool OptionManager::Ask(PresetQuestion question, std::string_view presetName) const {
  return prompter_ != nullptr && prompter_->Confirm(question, PresetQuestionText(question), presetName);
}

void OptionManager::Notice(std::string_view line) const {
  if (prompter_ != nullptr) prompter_->Notice(line);
}

int32_t OptionManager::FindUserPreset(std::string_view name) const {
  // Import adds presets without comparing names, so several can match; the lowest index wins.
  for (size_t i = 0; i < users_.size(); ++i)
    if (EqualsIgnoringCase(users_[i].GetName(), name)) return static_cast<int32_t>(i);
  return -1;
}

bool OptionManager::SelectBuiltInPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(builtIns_.size()) || IsRunActive()) return false;
  MakeCurrent(builtIns_[static_cast<size_t>(index)], index, index);
  return true;
}

const OptimizeProfile* OptionManager::FindPreset(std::string_view name) const {
  // Built-in names must match exactly, so one typed in another letter case goes on to the user
  // list. The returned pointer refers to a list element and is good only until that list changes.
  for (const OptimizeProfile& p : builtIns_)
    if (p.GetName() == name) return &p;
  const int32_t i = FindUserPreset(name);
  return i < 0 ? nullptr : &users_[static_cast<size_t>(i)];
}

bool OptionManager::SelectPreset(std::string_view name) {
  if (IsRunActive()) return false;
  for (size_t i = 0; i < builtIns_.size(); ++i) {
    if (builtIns_[i].GetName() == name) {
      MakeCurrent(builtIns_[i], static_cast<int32_t>(i), static_cast<int32_t>(i));
      return true;
    }
  }
  return SelectUserPreset(name);
}

bool OptionManager::SelectUserPreset(std::string_view name) {
  if (IsRunActive()) return false;
  const int32_t i = FindUserPreset(name);
  if (i < 0) return false;
  MakeCurrent(users_[static_cast<size_t>(i)], i, kCustomIndex);
  return true;
}

bool OptionManager::SavePresetAs(std::string_view name) {
  if (IsRunActive()) return false;
  for (OptimizeProfile& existing : users_) {
    // Exact comparison: saving "web" beside a stored "Web" adds a second preset without a
    // question.
    if (existing.GetName() != name) continue;
    if (Ask(PresetQuestion::kOverwrite, name)) {
      // Built in a separate copy so that the current set keeps its own name and type.
      OptimizeProfile replaced = current_;
      // The stored preset keeps its name; the `name` option follows it, not the current set's.
      replaced.SetName(existing.GetName());
      replaced.SetType(kProfileUser);
      existing = std::move(replaced);
    }
    return false;
  }
  // The current set is renamed before it is copied into the list, so the two are equal and the
  // pristine flag holds. With three user presets stored, the new one gets index 3.
  current_.SetName(name);
  current_.SetType(kProfileUser);
  users_.push_back(current_);
  currentIndex_ = static_cast<int32_t>(users_.size() - 1);
  builtInIndex_ = kCustomIndex;
  pristine_ = true;
  return true;
}

bool OptionManager::DeleteUserPreset(std::string_view name) {
  auto chosen = users_.end();
  for (auto it = users_.begin(); it != users_.end(); ++it) {
    // A No moves on to the next preset whose name matches, so the user can be asked more than
    // once.
    if (EqualsIgnoringCase(it->GetName(), name) && Ask(PresetQuestion::kDelete, it->GetName())) {
      chosen = it;
      break;
    }
  }
  if (chosen == users_.end()) return false;
  // Copied before the erase, which destroys the preset that owns the name; the store still needs
  // it.
  const std::string removed = chosen->GetName();
  users_.erase(chosen);
  if (store_ != nullptr) {
    if (auto presets = store_->OpenSection(kStorePresets); presets && presets->DeleteSubkey(removed)) {
      std::string error;
      // The preset has already left the list, so a failed save gives a notice and the call still
      // returns true.
      if (!store_->Save(error)) Notice("the deleted preset stays in the settings store until exit: " + error);
    }
  }
  return true;
}

bool OptionManager::ImportPreset(const std::filesystem::path& file) {
  if (IsRunActive()) return false;
  // Read into a local set, so a failed read leaves the user list and the current set untouched.
  OptimizeProfile imported;
  if (!ReadPresetFile(imported, file)) return false;
  imported.SetType(kProfileUser);
  users_.push_back(imported);
  MakeCurrent(users_.back(), static_cast<int32_t>(users_.size() - 1), kCustomIndex);
  return true;
}

void OptionManager::LoadAllPresets() {
  users_.clear();
  std::string lastPreset(kDefaultPreset);
  int32_t lastType = kProfileBuiltIn;
  if (store_ != nullptr) {
    if (const auto presets = store_->OpenSection(kStorePresets)) {
      for (const std::string& name : presets->SubkeyNames()) {
        const auto key = presets->OpenSubkey(name);
        if (!key) continue;
        OptimizeProfile preset;
        // The subkey's name is the preset's name, set before the values are read.
        preset.SetName(name);
        if (!ReadPresetFromStore(preset, *key, [this](std::string_view line) { Notice(line); })) {
          Notice("preset \"" + name + "\" in the settings store has no ProfileType; skipped");
          continue;
        }
        users_.push_back(std::move(preset));
      }
    }
    if (const auto options = store_->OpenSection(kStoreOptions)) {
      lastPreset = options->GetText(kLastPreset).value_or(std::string(kDefaultPreset));
      lastType = options->GetNumber(kLastPresetType).value_or(kProfileBuiltIn);
    }
  }
  // The type decides which list is searched, and the other is not tried: type 1 with a name no
  // user preset has ends at the first built-in preset.
  if (lastType != kProfileBuiltIn) {
    for (size_t i = 0; i < users_.size(); ++i) {
      if (users_[i].GetName() == lastPreset) {
        MakeCurrent(users_[i], static_cast<int32_t>(i), kCustomIndex);
        return;
      }
    }
  } else {
    for (size_t i = 0; i < builtIns_.size(); ++i) {
      if (builtIns_[i].GetName() == lastPreset) {
        MakeCurrent(builtIns_[i], static_cast<int32_t>(i), static_cast<int32_t>(i));
        return;
      }
    }
  }
  MakeCurrent(builtIns_[0], 0, 0);
}

void OptionManager::SaveAllPresets() {
  std::string error;
  const bool folderReady = !presetsFolder_.empty() && CreateFolders(presetsFolder_, error);
  if (!folderReady) Notice("preset files are not written: " + error);
  // A failed file is reported and the loops carry on, so one bad preset doesn't stop the others.
  const auto writeFile = [&](const OptimizeProfile& p) {
    std::string fileError;
    if (folderReady && !WritePresetFile(p, presetsFolder_ / PresetFileName(p.GetName()), fileError))
      Notice("preset \"" + p.GetName() + "\" was not written: " + fileError);
  };
  std::optional<StoreKey> presets;
  if (store_ != nullptr) presets = store_->Section(kStorePresets);
  for (const OptimizeProfile& p : users_) {
    if (presets) WritePresetToStore(p, *presets);
    writeFile(p);
  }
  // Built-in presets go to files only; the store receives just the user presets.
  for (const OptimizeProfile& p : builtIns_) writeFile(p);
  if (store_ == nullptr) return;
  StoreKey options = store_->Section(kStoreOptions);
  // Records the name and type, not the option values, so unsaved edits to the current set are not
  // restored at the next start.
  options.SetText(kLastPreset, current_.GetName());
  options.SetNumber(kLastPresetType, current_.GetType());
  if (!store_->Save(error)) {
    // Taken first, since building the message can change errno.
    const int saved = errno;
    ExceptionHelper::ThrowRunTime(kUnit, store_->File().string() + ": " + error, saved);
  }
}

}  // namespace kv
