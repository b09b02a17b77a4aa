// The shared test corpus: real, generated and broken movies beside the project.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace kv::test {

// The corpus folder (KELVARA_CORPUS overrides), or empty when it is absent.
std::filesystem::path CorpusRoot();
// Every file under a corpus folder ("real", "generated", "broken"), sorted.
std::vector<std::filesystem::path> CorpusFiles(std::string_view folder);
// The movies that should read: the real ones, then the generated ones.
std::vector<std::filesystem::path> CorpusMovies();
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p);

}  // namespace kv::test
