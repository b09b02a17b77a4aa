// What the program remembers about the user's work between starts: four named
// texts of the workspaces, the recent output folders with the current one, and
// the program's standard paths. Loaded from the settings store at start and
// written back at exit.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "options/app_folders.h"

namespace kv {

class SettingsStore;

class AppSettings {
 public:
  // Adding a folder drops the oldest once the list reaches this many, so four are kept.
  static constexpr size_t kMaxRecentFolders = 5;
  // The named texts, kept under the same names in the store's Options section.
  // `Container` ("auto" or "zlib"; empty means auto) chooses the container of
  // written movies for every option set, so presets do not carry it.
  // `KeepDamaged` ("1" on, empty off): a movie that cannot be read to its end
  // is written as its input's bytes instead of as its readable part.
  static constexpr std::array<std::string_view, 6> kEntryNames = {
      "DestinationFolder", "LastOpenedFile", "LastSavedFile", "LastTreeItem", "Container", "KeepDamaged"};

  explicit AppSettings(AppFolders folders);

  // "" for an empty entry or a name that is not an entry.
  std::string Entry(std::string_view name) const;
  // False for a name that is not an entry.
  bool SetEntry(std::string_view name, std::string_view value);

  std::filesystem::path LogFile() const { return folders_.LogFile(); }
  std::filesystem::path PresetsFolder() const { return folders_.PresetsFolder(); }
  std::filesystem::path LocalizationsFolder() const { return folders_.LocalizationsFolder(); }
  std::filesystem::path UserManual() const { return folders_.UserManual(); }
  const AppFolders& Folders() const { return folders_; }

  // Recent output folders, most recent first. The run thread reads the current
  // folder while the interface may change the list, hence the lock.
  std::vector<std::string> RecentFolders() const;
  int32_t CurrentFolderIndex() const;
  // "" when the index is -1 or outside the list.
  std::string CurrentFolder() const;
  // Moves an existing entry (exact match) or puts a new one at the front; it becomes current.
  void AddOutputFolder(std::string_view folder);
  // Makes entry `index` current without reordering; false outside the list.
  bool ChooseOutputFolder(int32_t index);
  // No folder current: results go beside their movies; the list stays.
  void UseSourceFolders();

  // Reads the Options and OutputFolders sections; what is missing keeps its default.
  void Load(SettingsStore& store);
  // Writes both sections into the store and the store to disk; false (and the
  // reason in `error`) when the file could not be written.
  bool Save(SettingsStore& store, std::string& error);

 private:
  AppFolders folders_;
  std::array<std::string, kEntryNames.size()> entries_;
  mutable std::mutex foldersMutex_;
  std::vector<std::string> recent_;
  int32_t current_ = -1;
};

}  // namespace kv
