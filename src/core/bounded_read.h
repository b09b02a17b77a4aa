// Small files (settings, presets) read whole, or not at all, within a bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv {

// Appends the file's bytes to `bytes`. False for anything but a clean read of at
// most `limit` bytes, with `why` set to the system's message or "larger than N
// bytes"; `missing`, when given, tells whether the file (or a folder on its way)
// does not exist.
bool ReadBoundedFile(const std::filesystem::path& file, uint64_t limit, std::string& bytes, std::string& why,
                     bool* missing = nullptr);

}  // namespace kv
