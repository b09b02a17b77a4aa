// One folder as the GUI's tree and chooser show it: its folders and the files
// a filter takes, hidden entries left out, each list sorted by name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv {

struct FolderListing {
  bool ok = false;  // the folder could be read
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// An entry that cannot be read, or an error part way through, ends the
// listing with what was read so far; nothing throws.
FolderListing ListFolder(const std::filesystem::path& folder,
                         const std::function<bool(const std::filesystem::path&)>& takesFile);

}  // namespace kv
