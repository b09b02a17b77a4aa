/*
 * Reads one folder, without going into its subfolders, and sorts its visible entries into folders
 * and accepted files.
 */
#include "gui/folder_listing.h"

#include <algorithm>
#include <system_error>

namespace kv {

FolderListing ListFolder(const std::filesystem::path& folder,
                         const std::function<bool(const std::filesystem::path&)>& takesFile) {
  FolderListing out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                         ec);
  if (ec) return out;
  out.ok = true;
  // `increment` sets `ec` afresh, so an entry whose type could not be read is left out and the
  // loop goes on.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.starts_with(".")) continue;
    if (it->is_directory(ec)) {
      out.folders.push_back(name);
    } else if (it->is_regular_file(ec) && takesFile(path)) {
      // The filter sees regular files only.
      out.files.push_back(name);
    }
  }
  std::sort(out.folders.begin(), out.folders.end());
  std::sort(out.files.begin(), out.files.end());
  return out;
}

}  // namespace kv
