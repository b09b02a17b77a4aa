/*
 * Reads a file in 64 KiB blocks, checking the limit against the bytes that arrive, not a size
 * asked for beforehand.
 */
#include "core/bounded_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kv {

bool ReadBoundedFile(const std::filesystem::path& file, uint64_t limit, std::string& bytes, std::string& why,
                     bool* missing) {
  if (missing != nullptr) *missing = false;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) {
    if (missing != nullptr) *missing = errno == ENOENT || errno == ENOTDIR;
    why = std::strerror(errno);
    return false;
  }
  // Only bytes added here count: with 100 already present and a limit of 50, reading fails past
  // 150.
  const size_t start = bytes.size();
  char buffer[65536];
  bool ok = true;
  while (true) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    bytes.append(buffer, n);
    if (bytes.size() - start > limit) {
      why = "larger than " + std::to_string(limit) + " bytes";
      ok = false;
      break;
    }
    // A short block means end or error; a file of exactly 65536 bytes takes a second, empty read.
    if (n < sizeof buffer) {
      if (std::ferror(f)) {
        why = std::strerror(errno);
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace kv
