// Collects the movies of a batch the way the batch workspace does: a file is
// taken when its name ends in ".swf" (and it starts with a movie signature) or
// ".exe" (and it is a projector, whose movie is copied to a temporary file);
// a folder is searched recursively; the same path is taken once.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TempFiles;

struct CollectedMovie {
  std::string source;       // the path as named or found
  std::string input;        // the file to load: the source, or the movie copied out of a projector
  std::string displayName;  // the path as named, or the searched folder and the path below it
  std::string outputFolder;
  std::string outputName;
};

enum class Refusal {
  kNone,
  kMissing,       // no such file or folder
  kNotRegular,    // a device, FIFO or socket
  kWrongEnding,   // neither ".swf" nor ".exe"
  kNotMovie,      // a ".swf" without a movie signature
  kNotProjector,  // an ".exe" that carries no movie, or whose movie cannot be copied
  kDuplicate,
};

std::string_view RefusalText(Refusal r);

// The key two names of one file share: the canonical path (links resolved).
std::string MovieKey(const std::filesystem::path& path);

// The checks and names of one file, without the duplicate test: the ending, a
// regular file, the movie signature, or a projector's movie copied out to
// `temp`'s folder (refused without `temp`). `searched` is the folder being
// searched, empty for a file named by the user.
Refusal CollectMovie(const std::filesystem::path& path, const std::filesystem::path& searched,
                     const TempFiles* temp, CollectedMovie& out);

class MovieCollector {
 public:
  // Projector copies go to `temp`'s folder, which a search also skips; without
  // it projectors are refused.
  explicit MovieCollector(const TempFiles* temp) : temp_(temp) {}

  // One file named by the user.
  Refusal AddFile(const std::filesystem::path& path);
  // Every file below the folder, in name order; files that are not movies are
  // skipped without a word. The number taken.
  int AddFolder(const std::filesystem::path& folder);

  const std::vector<CollectedMovie>& Movies() const { return movies_; }

 private:
  Refusal Add(const std::filesystem::path& path, const std::filesystem::path& searched);

  const TempFiles* temp_;
  std::vector<CollectedMovie> movies_;
  std::set<std::string> seen_;
};

}  // namespace kv
