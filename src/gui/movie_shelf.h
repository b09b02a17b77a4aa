// The movies the page may fetch: those the user opened and the results of their
// runs, each under a random id. A request names an id, never a path, so the page
// (or anything that got hold of its cookie) can read no other file.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kv {

class MovieShelf {
 public:
  // A new id (128 random bits, hex) for `file`.
  std::string Add(std::filesystem::path file);
  // The id of `file` when the shelf has it, else a new one.
  std::string IdFor(const std::filesystem::path& file);
  std::optional<std::filesystem::path> Find(const std::string& id) const;
  void Remove(const std::string& id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::filesystem::path, std::less<>> files_;
};

}  // namespace kv
