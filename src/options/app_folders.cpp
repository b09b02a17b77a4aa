/*
 * Works out where the user's files and the program's own files lie, from environment variables,
 * the password database, the binary's location and paths fixed at build time. An empty path stands
 * for an unknown folder and is passed on as empty, since appending a name to it would give a path
 * relative to the working directory. Building an AppFolders and asking it for paths creates
 * nothing on disk; CreateFolders does that separately.
 */
#include "options/app_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv {

namespace {

std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no limit, so a fixed size steps in.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only the null result tells. The folder
  // text lies in the buffer and is copied into the returned path.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::filesystem::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return v;
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  return home / fallbackUnderHome;
}

}  // namespace

std::filesystem::path ProgramDataFolder() {
  // KELVARA_DATA_DIR (absolute) tries a data folder before installing it.
  if (const char* named = std::getenv("KELVARA_DATA_DIR"); named != nullptr && named[0] == '/') return named;
  std::error_code ec;
  // On Linux this link names the running binary, whatever the working directory or the way it was
  // started.
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed =
        (binary.parent_path() / KELVARA_DATA_FROM_BINARY).lexically_normal();
    // The error_code overloads report a missing or unreadable folder as false instead of throwing,
    // so the search moves on to the next candidate.
    if (std::filesystem::is_directory(installed, ec)) return installed;
  }
  const std::filesystem::path source = KELVARA_SOURCE_RESOURCES;
  if (std::filesystem::is_directory(source, ec)) return source;
  return {};
}

std::filesystem::path ProgramWebFolder(const std::filesystem::path& dataFolder) {
  std::error_code ec;
  if (!dataFolder.empty() && std::filesystem::is_directory(dataFolder / "web", ec)) return dataFolder / "web";
  return KELVARA_SOURCE_WEB;
}

AppFolders AppFolders::FromEnvironment(const std::filesystem::path& program) {
  AppFolders f;
  if (auto c = XdgFolder("XDG_CONFIG_HOME", ".config"); !c.empty()) f.config = c / "kelvara";
  if (auto d = XdgFolder("XDG_DATA_HOME", ".local/share"); !d.empty()) f.data = d / "kelvara";
  f.program = program;
  return f;
}

std::filesystem::path AppFolders::SettingsFile() const {
  return config.empty() ? config : config / "settings.json";
}
std::filesystem::path AppFolders::PresetsFolder() const {
  return data.empty() ? data : data / "presets";
}
std::filesystem::path AppFolders::LogFile() const {
  return data.empty() ? data : data / "log.html";
}
std::filesystem::path AppFolders::LocalizationsFolder() const {
  return program / "localizations";
}
std::filesystem::path AppFolders::UserManual() const {
  return program / "manual" / "index.html";
}

bool CreateFolders(const std::filesystem::path& folder, std::string& error) {
  if (folder.empty()) {
    error = "no folder";
    return false;
  }
  // Grows one level at a time: /home/ann/x tries /, /home, /home/ann and /home/ann/x. Levels that
  // already exist keep their mode, and levels made before a failure stay.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + partial.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  // mkdir also reports EEXIST for a plain file, so the final path is checked again. stat follows
  // links, so a link to a folder passes.
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace kv
