/*
 * Maps random ids to file paths, with one mutex guarding the map in each method. Find returns a
 * copy of the path, which stays valid after a Remove.
 */
#include "gui/movie_shelf.h"

#include "gui/gui_server.h"

namespace kv {

namespace {
constexpr size_t kIdBytes = 16;
}

std::string MovieShelf::Add(std::filesystem::path file) {
  std::string id = RandomHex(kIdBytes);
  std::lock_guard lock(mutex_);
  files_.emplace(id, std::move(file));
  return id;
}

std::string MovieShelf::IdFor(const std::filesystem::path& file) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, path] : files_)
      if (path == file) return id;
  }
  // Add locks the mutex itself, and std::mutex is not recursive, so the block above must end
  // first.
  return Add(file);
}

std::optional<std::filesystem::path> MovieShelf::Find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(id);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

void MovieShelf::Remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  files_.erase(id);
}

}  // namespace kv
