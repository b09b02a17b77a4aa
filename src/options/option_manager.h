// The option half of optimize_manager: the current option set, the built-in
// and user presets, the selection state, and the active-run gate that refuses
// every change while a run reads the set.
//
// The run half (queue, worker thread, cancel and detached counters) lives in
// src/optimize, above this library: `optimize_manager` there derives from
// OptionManager, so the option and preset entry points and the run share one
// object and one active-run counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "options/optimize_profile.h"

namespace kv {

class SettingsStore;

enum class PresetQuestion { kOverwrite, kDelete };
// The question as shown to the user (English; the interface translates it).
std::string_view PresetQuestionText(PresetQuestion question);

// Answers the preset questions (the GUI with a dialog, the command line with a
// flag or a prompt) and receives diagnostic lines.
class PresetPrompter {
 public:
  virtual ~PresetPrompter() = default;
  // True for Yes. `presetName` is the preset the question is about.
  virtual bool Confirm(PresetQuestion question, std::string_view text, std::string_view presetName) = 0;
  virtual void Notice(std::string_view /*line*/) {}
};

class OptionManager {
 public:
  // Built-in index of a user preset or a modified set ("Custom").
  static constexpr int32_t kCustomIndex = 5;

  // A blank current set and the five built-in presets; nothing selected yet.
  // `store` holds the user presets and the last selection, `presetsFolder`
  // receives a preset file per preset at exit; without a prompter every
  // question is answered No. The store and the prompter must outlive the manager.
  explicit OptionManager(SettingsStore* store = nullptr, std::filesystem::path presetsFolder = {},
                         PresetPrompter* prompter = nullptr);
  OptionManager(const OptionManager&) = delete;
  OptionManager& operator=(const OptionManager&) = delete;

  // Changes one option of the current set. False, with nothing changed, while a
  // run is active or when the set refuses the key or the kind. Success makes the
  // set "Custom": built-in index 5, pristine flag cleared.
  bool SetOption(std::string_view key, const OptionValue& value, bool updateLevels);
  // The current value; an unknown key raises 134.
  OptionValue GetOption(std::string_view key) const;
  int32_t GetCategoryLevel(std::string_view levelKey) const;
  // Rewrites a category's options from a simple-mode level ("Shapes", "Pictures",
  // "Sounds", "Videos", "Fonts") and stores the level as given. False while a run
  // is active (nothing changes, the level included) or for an unknown category.
  bool SetCategoryLevel(std::string_view category, int32_t level);

  const OptimizeProfile& Current() const { return current_; }
  // 0..4: the built-in preset that is current; 5: a user preset or a modified set.
  int32_t BuiltInIndex() const { return builtInIndex_; }
  // Index of the current preset in the list it came from; -1 before any selection.
  int32_t CurrentIndex() const { return currentIndex_; }
  // True while the current set equals the stored preset it was copied from.
  bool IsPristine() const { return pristine_; }

  const std::vector<OptimizeProfile>& BuiltInPresets() const { return builtIns_; }
  const std::vector<OptimizeProfile>& UserPresets() const { return users_; }

  // Preset selection. Each copies a whole preset into the current set and sets
  // the pristine flag; each is refused (false) while a run is active, since the
  // run reads the set without a lock.
  // Copies built-in preset `index` (0..4).
  bool SelectBuiltInPreset(int32_t index);
  // A built-in preset of exactly that name, else a user preset of that name in any letter case.
  bool SelectPreset(std::string_view name);
  bool SelectUserPreset(std::string_view name);
  // The preset SelectPreset would take, without selecting it; null when none.
  const OptimizeProfile* FindPreset(std::string_view name) const;

  // Stores the current set as a new user preset `name` (true). When a user preset
  // of exactly that name exists, asks the overwrite question; Yes replaces that
  // preset's options and levels, and either answer returns false with the
  // current set and the selection unchanged.
  bool SavePresetAs(std::string_view name);
  // Removes the first user preset of that name (any letter case) the user
  // confirms, and its subkey in the store at once; its preset file stays.
  bool DeleteUserPreset(std::string_view name);
  // Reads a preset file into a new user preset and makes it current.
  bool ImportPreset(const std::filesystem::path& file);

  // At start: the user presets from the store, then the last selection
  // (LastPreset / LastPresetType), else "Basic".
  void LoadAllPresets();
  // At exit: every user preset into the store and a preset file for every
  // preset, the last selection, then the store to disk. A store that cannot be
  // written raises CWinRunTimeExcept; a preset file that cannot is skipped.
  void SaveAllPresets();

  // The run gate. A run calls RunStarted on the thread that starts it, before the
  // worker exists, so no change can slip in between the start and the first read;
  // RunEnded when the worker is done.
  bool IsRunActive() const { return activeRuns_.load() != 0; }
  void RunStarted() { activeRuns_.fetch_add(1); }
  void RunEnded() { activeRuns_.store(0); }

 protected:
  void MakeCurrent(const OptimizeProfile& preset, int32_t currentIndex, int32_t builtInIndex);
  bool Ask(PresetQuestion question, std::string_view presetName) const;
  void Notice(std::string_view line) const;
  int32_t FindUserPreset(std::string_view name) const;  // case-insensitive; -1 when none

  std::atomic<int32_t> activeRuns_{0};
  SettingsStore* store_;
  std::filesystem::path presetsFolder_;
  PresetPrompter* prompter_;
  OptimizeProfile current_;
  std::vector<OptimizeProfile> builtIns_;
  std::vector<OptimizeProfile> users_;
  int32_t builtInIndex_ = kCustomIndex;
  int32_t currentIndex_ = -1;
  bool pristine_ = false;
};

}  // namespace kv
