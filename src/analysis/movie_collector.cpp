/*
 * Turns paths into batch entries: the ending decides how a file is checked, a projector's movie is
 * copied to a temporary file, and the output name is derived from the source rather than from that
 * copy. A file named directly and one found by a folder search go through the same Add, which
 * wraps CollectMovie with the duplicate test, so both share one set of keys and one list in order
 * of arrival.
 */
#include "analysis/movie_collector.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "analysis/folder_search.h"
#include "analysis/movie_files.h"
#include "analysis/temp_files.h"

namespace kv {

namespace {

bool HasMovieSignature(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::array<char, 3> sig{};
  if (!f.read(sig.data(), sig.size())) return false;
  const std::string_view s(sig.data(), sig.size());
  return s == "FWS" || s == "CWS" || s == "ZWS";
}

}  // namespace

std::string MovieKey(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  // Each failed step falls back to a weaker form: the path as given, then a purely textual
  // normalisation that leaves links unresolved.
  if (ec) abs = p;
  const std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
  return (ec ? abs.lexically_normal() : canon).string();
}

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
  // Tested first, since a missing file would otherwise come back as a wrong ending or as not
  // regular.
  if (!std::filesystem::exists(path, ec)) return Refusal::kMissing;
  return Add(path, {});
}

int MovieCollector::AddFolder(const std::filesystem::path& folder) {
  const std::filesystem::path skip = temp_ != nullptr ? temp_->Folder() : std::filesystem::path();
  return SearchFolder(folder, skip, nullptr, {nullptr, [&](const std::filesystem::path& p) {
                                                return Add(p, folder) == Refusal::kNone;
                                              }});
}

Refusal CollectMovie(const std::filesystem::path& path, const std::filesystem::path& searched,
                     const TempFiles* temp, CollectedMovie& out) {
  const bool swf = HasEnding(path, ".swf");
  const bool exe = HasEnding(path, ".exe");
  if (!swf && !exe) return Refusal::kWrongEnding;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Refusal::kNotRegular;
  // Filled locally and moved to out at the end, so a refusal leaves out untouched.
  CollectedMovie m;
  m.source = path.string();
  m.input = m.source;
  if (swf) {
    if (!HasMovieSignature(path)) return Refusal::kNotMovie;
  } else {
    // The trailer is tested before a temporary path is requested, so ordinary programs never ask
    // for one.
    if (temp == nullptr || !IsProjectorFile(path)) return Refusal::kNotProjector;
    const std::filesystem::path copy = temp->NewTempFilePath();
    if (copy.empty() || !ExtractMovieFromProjector(path, copy)) return Refusal::kNotProjector;
    m.input = copy.string();
  }
  m.displayName = searched.empty() ? path.string() : (searched / path.lexically_relative(searched)).string();
  const OutputName name = MakeOutputName(m.source);
  m.outputFolder = name.folder;
  m.outputName = name.name;
  out = std::move(m);
  return Refusal::kNone;
}

Refusal MovieCollector::Add(const std::filesystem::path& path, const std::filesystem::path& searched) {
  // CollectMovie tests the ending too; testing it here first spares resolving the path of each
  // unrelated file in a searched folder.
  if (!HasEnding(path, ".swf") && !HasEnding(path, ".exe")) return Refusal::kWrongEnding;
  const std::string key = MovieKey(path);
  if (seen_.contains(key)) return Refusal::kDuplicate;
  CollectedMovie m;
  const Refusal r = CollectMovie(path, searched, temp_, m);
  if (r != Refusal::kNone) return r;
  // Entered only after success, so a file refused now can be added later, once it passes the
  // checks.
  seen_.insert(key);
  movies_.push_back(std::move(m));
  return Refusal::kNone;
}

}  // namespace kv
