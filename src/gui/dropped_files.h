// Movies dropped on the page. A browser hands a dropped file to the page as its
// name and bytes, never its path, so the page uploads each one and the file is
// kept in the program's temporary folder: one folder per drop, below it the
// file at its path inside the dropped folder. The names come from outside, so
// each part is made safe and nothing may land outside the drop's folder; sizes
// are bounded, each file's and all files' together.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The bytes of one dropped file, and of all files of the process, at most.
inline constexpr uint64_t kMaxDroppedFile = uint64_t{256} << 20;
inline constexpr uint64_t kMaxDroppedTotal = uint64_t{4} << 30;

// `name` ("films/intro.swf") as a relative path of safe parts: empty parts, "."
// and ".." are dropped, control characters and backslashes become '_', a part
// is cut to 200 bytes (at a character's start, keeping its extension).
// Nothing when no part is left.
std::optional<std::filesystem::path> SafeDroppedPath(std::string_view name);

// A drop's name: 16 to 64 lower-case hex digits, as the page makes them.
bool IsDropName(std::string_view group);

class DroppedFiles {
 public:
  // `root`: the folder below which every drop gets its folder ("" when there is none).
  explicit DroppedFiles(std::filesystem::path root) : root_(std::move(root)) {}

  enum class Refusal : uint8_t { kNone, kName, kTooLarge, kTooMuch, kWrite };
  struct Stored {
    std::filesystem::path file;    // where the bytes are now
    std::filesystem::path folder;  // the drop's folder, which the file's row text is relative to
    Refusal refusal = Refusal::kNone;
    std::string error;  // the system's reason for a failed write
  };
  Stored Store(std::string_view group, std::string_view name, std::string_view bytes);

  // Whether `file` is one that was dropped.
  bool Contains(const std::filesystem::path& file) const;

 private:
  const std::filesystem::path root_;
  mutable std::mutex mutex_;
  uint64_t total_ = 0;
};

// The folder for results of dropped movies when no output folder is chosen: the
// XDG download folder (XDG_DOWNLOAD_DIR of user-dirs.dirs), else ~/Downloads
// (made when a result goes there).
std::filesystem::path DownloadFolder();

}  // namespace kv
