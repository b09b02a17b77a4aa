/*
 * Gives the process a private folder, hands out new files in it and deletes the folder at the end.
 * The constructor takes the first base directory that yields a folder; if none does, folder_ stays
 * empty, and the other methods test for that.
 */
#include "analysis/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace kv {

namespace {

constexpr char kFolderPattern[] = "Kv2-%04d";
constexpr char kFilePrefix[] = "kv2";
constexpr char kFileSuffix[] = ".tmp";

// Makes base/Kv2-NNNN for the first free number; empty when the base gives none.
std::filesystem::path MakeProcessFolder(const std::filesystem::path& base) {
  for (int n = 0; n < TempFiles::kFolderNumbers; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, kFolderPattern, n);
    const std::filesystem::path candidate = base / name;
    // mkdir is both the test and the claim: it fails with EEXIST on a taken name, so two processes
    // cannot get the same number.
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    // Only a taken number is worth the next try; a base that cannot hold the
    // folder (missing, not writable) fails the same way for every number.
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

TempFiles::TempFiles() : TempFiles(DefaultBases()) {}

TempFiles::TempFiles(std::vector<std::filesystem::path> bases) {
  for (auto& base : bases) {
    if (base.empty()) continue;
    std::error_code ec;
    // Made absolute so that a later change of working directory cannot redirect the file paths or
    // the removal.
    std::filesystem::path absolute = std::filesystem::absolute(base, ec);
    if (ec) continue;
    std::filesystem::path folder = MakeProcessFolder(absolute);
    if (folder.empty()) continue;
    base_ = std::move(base);
    folder_ = std::move(folder);
    return;
  }
}

TempFiles::~TempFiles() {
  if (folder_.empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing, as a destructor must not throw.
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::filesystem::path> TempFiles::DefaultBases() {
  std::vector<std::filesystem::path> bases;
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0')
    bases.emplace_back(tmpdir);
  bases.emplace_back("/tmp");
  return bases;
}

std::filesystem::path TempFiles::NewTempFilePath() const {
  if (folder_.empty()) return {};
  std::string pattern = (folder_ / kFilePrefix).native() + "XXXXXX" + kFileSuffix;
  // mkostemps needs the suffix length, 4 here without the terminating null, to find the X
  // characters, and it replaces them in place, so pattern then holds the real name.
  const int fd = ::mkostemps(pattern.data(), sizeof kFileSuffix - 1, O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

std::filesystem::path TempFiles::NextScratchFile() {
  if (!scratch_.empty()) {
    const int fd = ::open(scratch_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
  }
  scratch_ = NewTempFilePath();
  return scratch_;
}

}  // namespace kv
