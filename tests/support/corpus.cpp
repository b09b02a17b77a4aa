/*
 * Finds the folder of test movies, from the environment or a path fixed at build time, and lists
 * and reads its files; an absent corpus gives empty lists.
 */
#include "support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kv::test {

std::filesystem::path CorpusRoot() {
  std::error_code ec;
  if (const char* env = std::getenv("KELVARA_CORPUS"); env != nullptr && *env != '\0') {
    if (std::filesystem::is_directory(env, ec)) return env;
    // A KELVARA_CORPUS that names no folder means no corpus at all, with no fallback to the
    // built-in path.
    return {};
  }
  const std::filesystem::path p = KELVARA_CORPUS_DIR;
  if (std::filesystem::is_directory(p, ec)) return std::filesystem::weakly_canonical(p, ec);
  return {};
}

std::vector<std::filesystem::path> CorpusFiles(std::string_view folder) {
  std::vector<std::filesystem::path> out;
  const auto root = CorpusRoot();
  if (root.empty()) return out;
  std::error_code ec;
  const auto dir = root / folder;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  // Directory order is unspecified; sorting lets the stride below pick the same files on each run.
  std::sort(out.begin(), out.end());
  // The slowest corpus tests take every Nth movie under the sanitizers in CI.
  if (const char* env = std::getenv("KELVARA_CORPUS_STRIDE"); env != nullptr) {
    const long stride = std::strtol(env, nullptr, 10);
    // Text that is no number gives 0 and keeps the full list; a stride of 3 over ten files keeps
    // indices 0, 3, 6 and 9.
    if (stride > 1) {
      std::vector<std::filesystem::path> kept;
      for (size_t i = 0; i < out.size(); i += static_cast<size_t>(stride)) kept.push_back(out[i]);
      out.swap(kept);
    }
  }
  return out;
}

std::vector<std::filesystem::path> CorpusMovies() {
  std::vector<std::filesystem::path> out = CorpusFiles("real");
  const auto generated = CorpusFiles("generated");
  out.insert(out.end(), generated.begin(), generated.end());
  return out;
}

// A file that cannot be opened reads as empty.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace kv::test
