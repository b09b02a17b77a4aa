/*
 * Turns the names and bytes of uploaded files into files below a root folder, and finds the folder
 * for their results. Store checks the drop's name, cleans the file's path with SafeDroppedPath,
 * and reserves the size in a shared total before it writes. The mutex guards only that total, so
 * uploads can write at the same time.
 */
#include "gui/dropped_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <span>
#include <system_error>

#include "core/atomic_file.h"
#include "options/app_folders.h"

namespace kv {

namespace {

// Counted in bytes, not characters; common Linux file systems allow 255 bytes in a name.
constexpr size_t kMaxPart = 200;

// The part cut to `kMaxPart` bytes, at the start of a UTF-8 character, keeping
// an extension of up to 16 bytes.
std::string CutPart(std::string part) {
  if (part.size() <= kMaxPart) return part;
  const size_t dot = part.rfind('.');
  // The extension includes its dot. A longer tail after the last dot counts as part of the name
  // and may be cut.
  const std::string ext =
      dot != std::string::npos && part.size() - dot <= 16 ? part.substr(dot) : std::string();
  // `part[keep]` is the first byte cut off. While it is a UTF-8 continuation byte, the cut moves
  // back. A 300-byte name ending in ".swf" keeps at most 196 bytes and the extension.
  size_t keep = kMaxPart - ext.size();
  while (keep > 0 && (static_cast<unsigned char>(part[keep]) & 0xC0) == 0x80) --keep;
  return part.substr(0, keep) + ext;
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs, with $HOME put in; empty when not set.
std::filesystem::path XdgDownloadFolder(const std::filesystem::path& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored.
  const std::filesystem::path folder =
      config != nullptr && *config == '/' ? std::filesystem::path(config) : home / ".config";
  std::ifstream in(folder / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The rest is made relative first, because appending "/Films" as it stands would replace
    // `home`.
    if (value.starts_with("$HOME")) return home / std::filesystem::path(value.substr(5)).relative_path();
    if (value.starts_with('/')) return value;
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> SafeDroppedPath(std::string_view name) {
  std::filesystem::path out;
  size_t start = 0;
  // With `<=`, a name that ends in '/' gets one last empty part, which is skipped.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string part(name.substr(start, end - start));
    start = end + 1;
    // ".." is dropped, not resolved: "a/../b.swf" becomes "a/b.swf".
    if (part.empty() || part == "." || part == "..") continue;
    for (char& c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') c = '_';
    out /= CutPart(std::move(part));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool IsDropName(std::string_view group) {
  return group.size() >= 16 && group.size() <= 64 && std::all_of(group.begin(), group.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

DroppedFiles::Stored DroppedFiles::Store(std::string_view group, std::string_view name,
                                         std::string_view bytes) {
  Stored out;
  const auto rel = SafeDroppedPath(name);
  if (root_.empty() || !IsDropName(group) || !rel) {
    out.refusal = Refusal::kName;
    return out;
  }
  if (bytes.size() > kMaxDroppedFile) {
    out.refusal = Refusal::kTooLarge;
    return out;
  }
  {
    std::lock_guard lock(mutex_);
    // Check and reservation happen under one lock, so two uploads cannot both take the last free
    // bytes.
    if (total_ + bytes.size() > kMaxDroppedTotal) {
      out.refusal = Refusal::kTooMuch;
      return out;
    }
    total_ += bytes.size();
  }
  out.folder = root_ / std::string(group);
  out.file = out.folder / *rel;
  // Made of safe parts below the drop's folder, so inside it; checked all the same.
  const auto inside = out.file.lexically_normal().lexically_relative(out.folder);
  std::string error;
  if (inside.empty() || *inside.begin() == "..") {
    out.refusal = Refusal::kName;
  } else if (!CreateFolders(out.file.parent_path(), error) ||
             !AtomicWriteFile(
                 out.file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error)) {
    out.refusal = Refusal::kWrite;
    out.error = error;
  }
  // A file that was not written gives its reservation back.
  if (out.refusal != Refusal::kNone) {
    std::lock_guard lock(mutex_);
    total_ -= bytes.size();
  }
  return out;
}

// Compares path text only, without touching the disk: a path outside the root gives a relative
// path that starts with "..".
bool DroppedFiles::Contains(const std::filesystem::path& file) const {
  if (root_.empty()) return false;
  const auto rel = file.lexically_normal().lexically_relative(root_);
  return !rel.empty() && *rel.begin() != "..";
}

std::filesystem::path DownloadFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return std::filesystem::temp_directory_path();
  if (auto xdg = XdgDownloadFolder(home); !xdg.empty()) return xdg;
  return std::filesystem::path(home) / "Downloads";
}

}  // namespace kv
