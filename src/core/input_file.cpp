/*
 * Loads a movie file into a CSWFStream, or gives the reason it is refused. LoadInputFile opens the
 * path first and then examines the open descriptor, so the checks and the reads concern one file
 * even if the name is replaced in between. InputFileProblem puts a path through the same ProblemOf
 * test without opening it. In both, an empty reason means there is no objection.
 */
#include "core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/swf_stream.h"

namespace kv {

namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  const int fd_;
};

// The size is examined last, once the file is known to be regular, because st_size has no
// dependable meaning for devices and FIFOs.
std::string ProblemOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder, not a movie file";
  if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size == 0) return "the file is empty";
  if (size > kLargestInputFile)
    return "the file is too large (" + std::to_string(size) + " bytes; a movie holds at most " +
           std::to_string(kLargestInputFile) + ")";
  return {};
}

std::string OpenProblem(int error) {
  return error == ENOENT ? std::string("no such file")
                         : std::string("cannot open the file: ") + std::strerror(error);
}

}  // namespace

bool LoadInputFile(const std::filesystem::path& path, CSWFStream& stream, std::string& why) {
  // Without blocking: opening a FIFO would otherwise wait for a writer.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) {
    why = errno == ENOENT ? std::string("no such file")
                          : std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    why = std::string("cannot read the file: ") + std::strerror(errno);
    return false;
  }
  why = ProblemOf(st);
  if (!why.empty()) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  // The cast loses nothing: ProblemOf has already refused sizes above kLargestInputFile, which
  // fits in 32 bits.
  stream.SetSize(static_cast<uint32_t>(size));
  if (stream.GetSize() != size) {
    why = "not enough memory for " + std::to_string(size) + " bytes";
    return false;
  }
  uint64_t done = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the size seen by
  // fstat is reached; bytes appended later are not read.
  while (done < size) {
    const ssize_t n = ::read(fd.Get(), stream.MutableData() + done, size - done);
    // A signal came before any data was transferred, so the same read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why =
          n < 0 ? std::string("cannot read the file: ") + std::strerror(errno) : "the file shrank while read";
      return false;
    }
    done += static_cast<uint64_t>(n);
  }
  stream.Seek(0);
  return true;
}

std::string InputFileProblem(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return OpenProblem(errno);
  return ProblemOf(st);
}

}  // namespace kv
