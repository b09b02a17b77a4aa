/*
 * Replaces a file in one step: the bytes go to a new temporary file in the target's folder, are
 * flushed, and the file is then renamed over the target. Until that rename the target keeps its
 * old content, and each failure after the temporary file exists removes it again.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace kv {

namespace {

unsigned RandomValue() {
  std::random_device rd;
  return rd();
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // A missing file sets the error code in place of throwing, and the answer is then false.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool AtomicWriteFile(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error,
                     bool* created) {
  if (created != nullptr) *created = false;
  // A bare file name has no parent, so the current folder is used. Staying in the target's folder
  // matters because rename() cannot cross file systems.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // Made with mode 0666 so the umask applies as for a plain create; the umask is
  // never changed, since other threads may be creating files at the same time.
  int fd = -1;
  std::string tmp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".kvtmp-%d-%08x", static_cast<int>(getpid()), RandomValue());
    tmp = (folder / ("." + target.filename().string() + suffix)).string();
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only a name already taken is worth another random suffix; other errors end the loop with
    // errno intact for the message.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::string("cannot create a temporary file in ") + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  if (created != nullptr) *created = true;
  auto fail = [&](const char* what) {
    // The message is built first, since close() and unlink() may change errno.
    error = std::string(what) + ": " + std::strerror(errno);
    close(fd);
    unlink(tmp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the output");
    }
    // write() may take only part: if 4 of 10 bytes go out, the next call starts at 4 with 6 left.
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("cannot flush the output");
  // Does not use fail(), which would close the descriptor a second time.
  if (close(fd) != 0) {
    error = std::string("cannot close the output: ") + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    error = std::string("cannot rename the output into place: ") + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace kv
