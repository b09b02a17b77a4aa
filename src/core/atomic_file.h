// Files written whole or not at all: a temporary file beside the target, flushed
// to disk, then renamed over the target.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace kv {

// Writes the bytes to `target` through a temporary file in the same folder.
// On failure nothing is left behind and `error` says why; `created`, when given,
// tells whether the temporary file could be made (a failure after that is a
// failure to write).
bool AtomicWriteFile(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error,
                     bool* created = nullptr);

// True when both paths name the same existing file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kv
