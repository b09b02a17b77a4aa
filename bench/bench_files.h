// What the benchmarks share: reading a whole file, finding the corpus and its movies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace kv::bench {

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The corpus: the first argument, else $KELVARA_CORPUS, else the built-in
// folder. Null, after saying so, when it is not a folder.
inline std::optional<std::filesystem::path> CorpusRoot(int argc, char** argv, const char* builtIn) {
  const char* env = std::getenv("KELVARA_CORPUS");
  const std::filesystem::path root = argc > 1         ? std::filesystem::path(argv[1])
                                     : env != nullptr ? std::filesystem::path(env)
                                                      : std::filesystem::path(builtIn);
  if (std::filesystem::is_directory(root)) return root;
  std::printf("corpus not found at %s; nothing measured\n", root.c_str());
  return std::nullopt;
}

// Every .swf file under `folder`, in path order (none when it cannot be read).
inline std::vector<std::filesystem::path> MoviesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> movies;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ".swf") movies.push_back(e.path());
  std::sort(movies.begin(), movies.end());
  return movies;
}

}  // namespace kv::bench
