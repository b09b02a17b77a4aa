// The recursive walk behind "Add folder" and `kelvara optimize FOLDER`: every
// file below a folder, in name order. Links to folders are not followed (a link
// to a parent would never end), folders that cannot be read are passed over,
// and the cancel flag is read before each entry.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

namespace kv {

struct SearchVisitor {
  // A folder about to be listed; may be empty.
  std::function<void(const std::filesystem::path&)> onFolder;
  // A file (anything that is not a folder); true when it was taken.
  std::function<bool(const std::filesystem::path&)> onFile;
};

// The number of files taken. `skip` (the program's temporary folder) is not
// searched; a null `cancel` never cancels.
int SearchFolder(const std::filesystem::path& folder, const std::filesystem::path& skip,
                 const std::atomic<bool>* cancel, const SearchVisitor& visitor);

}  // namespace kv
