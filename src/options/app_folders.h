// Where the program keeps its files on this platform: the settings store in the
// user's configuration folder, presets and the run log in the user's data
// folder, localizations and the manual in the installed data folder.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

struct AppFolders {
  std::filesystem::path config;   // $XDG_CONFIG_HOME/kelvara; empty when the user's home is unknown
  std::filesystem::path data;     // $XDG_DATA_HOME/kelvara; empty when the user's home is unknown
  std::filesystem::path program;  // the installed data folder (or the source tree's resources)

  // XDG rules: a variable that is unset, empty or relative is ignored and the
  // default under $HOME (or the password database's home) is used.
  static AppFolders FromEnvironment(const std::filesystem::path& program);

  // The one settings file; empty when there is no configuration folder.
  std::filesystem::path SettingsFile() const;
  std::filesystem::path PresetsFolder() const;
  std::filesystem::path LogFile() const;
  std::filesystem::path LocalizationsFolder() const;
  std::filesystem::path UserManual() const;
};

// The installed data folder (localizations, manual, sample, the GUI's files):
// <prefix>/share/kelvara beside the binary's <prefix>/bin; run from the build
// tree, the source tree's resources/; KELVARA_DATA_DIR (absolute) names another.
// Empty when none exists.
std::filesystem::path ProgramDataFolder();

// The GUI's pages: web/ in the data folder (installed), else the source tree's
// web/ (run from the build tree, whose data folder is resources/).
std::filesystem::path ProgramWebFolder(const std::filesystem::path& dataFolder);

// Creates the missing levels of `folder` with mode 0700; true when it exists as a folder afterwards.
bool CreateFolders(const std::filesystem::path& folder, std::string& error);

}  // namespace kv
