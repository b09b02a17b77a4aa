/*
 * Reads a folder's listing to the end, sorts it by name, and only then calls the visitor for files
 * and descends into subfolders, so what the visitor creates in that folder is not picked up. Files
 * and subfolders are interleaved in name order, depth first, and the count of files taken so far
 * is returned even after a cancel.
 */
#include "analysis/folder_search.h"

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// Folders nested deeper than this are not searched (a guard against loops made of bind mounts).
constexpr int kMaxDepth = 64;

struct Walk {
  const std::filesystem::path& skip;
  const std::atomic<bool>* cancel;
  const SearchVisitor& visitor;
  int taken = 0;

  bool Cancelled() const { return cancel != nullptr && cancel->load(); }

  void Folder(const std::filesystem::path& folder, int depth) {
    if (depth > kMaxDepth || Cancelled()) return;
    std::error_code ec;
    if (!skip.empty() && std::filesystem::equivalent(folder, skip, ec)) return;
    if (visitor.onFolder) visitor.onFolder(folder);
    std::vector<std::filesystem::directory_entry> entries;
    // The constructor resets ec, so a failed comparison with skip does not stop the listing. An
    // error while listing ends it, and the entries read before are still visited.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (Cancelled()) return;
      entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
      if (Cancelled()) return;
      std::error_code typeError;
      if (e.is_symlink(typeError) && std::filesystem::is_directory(e.path(), typeError)) continue;
      if (e.is_directory(typeError)) {
        Folder(e.path(), depth + 1);
      } else if (visitor.onFile && visitor.onFile(e.path())) {
        ++taken;
      }
    }
  }
};

}  // namespace

int SearchFolder(const std::filesystem::path& folder, const std::filesystem::path& skip,
                 const std::atomic<bool>* cancel, const SearchVisitor& visitor) {
  Walk walk{skip, cancel, visitor};
  walk.Folder(folder, 0);
  return walk.taken;
}

}  // namespace kv
