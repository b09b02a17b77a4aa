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
#include <string_view>
#include <vector>

#include "options/optimize_profile.h"

namespace kv {

class OptionManager {
 public:
  // Built-in index of a user preset or a modified set ("Custom").
  static constexpr int32_t kCustomIndex = 5;

  // A blank current set and the five built-in presets; nothing selected yet.
  OptionManager();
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

  // Copies built-in preset `index` (0..4) into the current set. False for another
  // index or while a run is active.
  bool SelectBuiltInPreset(int32_t index);

  // The run gate. A run calls RunStarted on the thread that starts it, before the
  // worker exists, so no change can slip in between the start and the first read;
  // RunEnded when the worker is done.
  bool IsRunActive() const { return activeRuns_.load() != 0; }
  void RunStarted() { activeRuns_.fetch_add(1); }
  void RunEnded() { activeRuns_.store(0); }

 protected:
  void MakeCurrent(const OptimizeProfile& preset, int32_t currentIndex, int32_t builtInIndex);

  std::atomic<int32_t> activeRuns_{0};
  OptimizeProfile current_;
  std::vector<OptimizeProfile> builtIns_;
  int32_t builtInIndex_ = kCustomIndex;
  int32_t currentIndex_ = -1;
  bool pristine_ = false;
};

}  // namespace kv
