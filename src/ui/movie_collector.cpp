/*
 * Builds the list of movies to optimize from files and folders that a user names, and gives a
 * reason for each one it turns down. Named files and folder searches meet in one routine that
 * checks the ending, the file type, repeats and the content, and then appends an entry. A movie
 * inside a projector is first extracted to a temporary file, so an entry's input can differ from
 * its source.
 */
#include "ui/movie_collector.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "analysis/movie_files.h"
#include "analysis/temp_files.h"

namespace kv {

namespace {

// Folders nested deeper than this are not searched (a guard against loops made of bind mounts).
constexpr int kMaxDepth = 64;

bool HasMovieSignature(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::array<char, 3> sig{};
  if (!f.read(sig.data(), sig.size())) return false;
  const std::string_view s(sig.data(), sig.size());
  return s == "FWS" || s == "CWS" || s == "ZWS";
}

// Two spellings of one path, such as a.swf and x/../a.swf, give the same key. Symbolic links are
// not resolved, so a link and its target count as two files.
std::string Key(const std::filesystem::path& p) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

}  // namespace

std::string_view RefusalText(Refusal r) {
  switch (r) {
    case Refusal::kNone:
      return "";
    case Refusal::kMissing:
      return "no such file or folder";
    case Refusal::kNotRegular:
      return "not a regular file";
    case Refusal::kWrongEnding:
      return "not a SWF movie or a Flash Player projector (the name must end in .swf or .exe)";
    case Refusal::kNotMovie:
      return "not a valid SWF file";
    case Refusal::kNotProjector:
      return "not a Flash Player projector, or its movie cannot be extracted";
    case Refusal::kDuplicate:
      return "named twice; taken once";
  }
  return "";
}

Refusal MovieCollector::AddFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return Refusal::kMissing;
  return Add(path, {});
}

int MovieCollector::AddFolder(const std::filesystem::path& folder) {
  int taken = 0;
  Search(folder, folder, taken, 0);
  return taken;
}

void MovieCollector::Search(const std::filesystem::path& folder, const std::filesystem::path& root,
                            int& taken, int depth) {
  if (depth > kMaxDepth) return;
  std::error_code ec;
  if (temp_ != nullptr && !temp_->Folder().empty() &&
      std::filesystem::equivalent(folder, temp_->Folder(), ec))
    return;
  std::vector<std::filesystem::directory_entry> entries;
  // A failure to read the folder ends the listing instead of throwing, and the entries read so far
  // are still used.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // The order in which a folder is listed is unspecified; sorting gives the same queue on each
  // run.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    std::error_code typeError;
    // Linked folders are not followed: a link to a parent would never end.
    if (e.is_directory(typeError) && !e.is_symlink(typeError)) {
      Search(e.path(), root, taken, depth + 1);
    } else if (Add(e.path(), root) == Refusal::kNone) {
      ++taken;
    }
  }
}

Refusal MovieCollector::Add(const std::filesystem::path& path, const std::filesystem::path& searched) {
  const bool swf = HasEnding(path, ".swf");
  const bool exe = HasEnding(path, ".exe");
  if (!swf && !exe) return Refusal::kWrongEnding;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Refusal::kNotRegular;
  // Tested before the content, so a projector named twice is not extracted a second time.
  if (seen_.contains(Key(path))) return Refusal::kDuplicate;

  CollectedMovie m;
  m.source = path.string();
  m.input = m.source;
  if (swf) {
    if (!HasMovieSignature(path)) return Refusal::kNotMovie;
  } else {
    if (temp_ == nullptr || !IsProjectorFile(path)) return Refusal::kNotProjector;
    const std::filesystem::path copy = temp_->NewTempFilePath();
    if (copy.empty() || !ExtractMovieFromProjector(path, copy)) return Refusal::kNotProjector;
    m.input = copy.string();
  }
  m.displayName = searched.empty() ? path.string() : (searched / path.lexically_relative(searched)).string();
  // Built from the source and not the input, so that an extracted movie is named after its
  // projector rather than the temporary copy.
  const OutputName out = MakeOutputName(m.source);
  m.outputFolder = out.folder;
  m.outputName = out.name;
  // Recorded on success alone: a refused file that is named again gets its real reason, not
  // kDuplicate.
  seen_.insert(Key(path));
  movies_.push_back(std::move(m));
  return Refusal::kNone;
}

}  // namespace kv
