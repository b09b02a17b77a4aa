/*
 * Recognizes movies and projectors by their bytes, copies the movie out of a projector, reads the
 * frame rectangle and forms output names. InputFile owns the descriptor and does the positioned
 * reads for the rest. A projector is read from its end: ReadTrailer checks the magic and yields
 * the length, and ReadEmbedded uses that to find the movie in front of the trailer. Failures are
 * reported as false, with no reason given.
 */
#include "analysis/movie_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/statistics.h"
#include "core/swf_stream.h"

namespace kv {

namespace {

constexpr std::array<std::string_view, 2> kSwfSignatures = {"FWS", "CWS"};
// ReadFrameRect needs more than the 8-byte file header to find a frame rectangle.
constexpr uint64_t kSmallestFrameRectFile = 12;
// CSWFStream holds at most this many bytes.
constexpr uint64_t kLargestMovie = 0xFFFFFFF0u;

// A read-only descriptor of a regular file. Opened without blocking so that a
// FIFO or device under a movie's name cannot stall the caller.
class InputFile {
 public:
  // On failure the object stays closed with size 0, so callers test IsOpen before reading.
  explicit InputFile(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close();
      return;
    }
    // The size is taken once, and later offsets are computed from it. If the file shrinks
    // afterwards, ReadAt meets the end early and returns false.
    size_ = static_cast<uint64_t>(st.st_size);
    // Device and inode identify the file whatever path leads to it, including links;
    // ExtractMovieFromProjector compares them.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  // A copy would close the same descriptor a second time.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }
  dev_t Device() const { return dev_; }
  ino_t Inode() const { return ino_; }

  // Reads exactly n bytes at `offset`; false on a short read.
  bool ReadAt(uint64_t offset, void* dst, size_t n) const {
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
      // pread may return fewer bytes than asked, hence the loop. It leaves the file position
      // alone, so reads can come in any order.
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

uint32_t LittleEndian32(const uint8_t* b) {
  // Each byte is widened to unsigned before the shift, since a high byte shifted by 24 would not
  // fit a signed int. The bytes 56 34 12 FA give 0xFA123456.
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// Reads three bytes, so the caller must have checked that they are there.
bool StartsWithSignature(const uint8_t* b) {
  const std::string_view head(reinterpret_cast<const char*>(b), 3);
  for (const std::string_view sig : kSwfSignatures)
    if (head == sig) return true;
  return false;
}

// The trailer's movie length, or false when the file has no projector trailer.
bool ReadTrailer(const InputFile& f, uint32_t& length) {
  // The size test also protects the unsigned subtraction below, which would wrap for a file
  // shorter than the trailer.
  if (!f.IsOpen() || f.Size() < kProjectorTrailerSize) return false;
  uint8_t trailer[kProjectorTrailerSize];
  if (!f.ReadAt(f.Size() - kProjectorTrailerSize, trailer, sizeof trailer)) return false;
  if (LittleEndian32(trailer) != kProjectorMagic) return false;
  length = LittleEndian32(trailer + 4);
  return true;
}

bool ReadEmbedded(const InputFile& f, std::vector<uint8_t>& movie) {
  uint32_t length = 0;
  if (!ReadTrailer(f, length)) return false;
  // A length that reaches before the start of the file is a damaged trailer.
  if (length > f.Size() - kProjectorTrailerSize) return false;
  // Reads into a local buffer, so the caller's vector is untouched when the read fails.
  std::vector<uint8_t> bytes(length);
  // In a 1000-byte file with a length of 900, the movie starts at 1000 - 8 - 900 = 92.
  if (length > 0 && !f.ReadAt(f.Size() - kProjectorTrailerSize - length, bytes.data(), length)) return false;
  movie = std::move(bytes);
  return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool LoadRegularFile(const std::filesystem::path& path, CSWFStream& s) {
  const InputFile f(path);
  if (!f.IsOpen() || f.Size() > kLargestMovie) return false;
  s.SetSize(static_cast<uint32_t>(f.Size()));
  // Comparing the sizes shows whether the stream really took the requested size before bytes are
  // read into it.
  if (s.GetSize() != f.Size()) return false;
  return f.Size() == 0 || f.ReadAt(0, s.MutableData(), f.Size());
}

bool FrameRectOf(const CSWFStream& s, FrameRect& out) {
  // This test comes first because the signature check reads three bytes without looking at the
  // size.
  if (s.GetSize() < kSmallestFrameRectFile) return false;
  if (!StartsWithSignature(s.Data())) return false;
  SWFStatistics stats;
  if (!ScanStatistics(s, stats)) return false;
  out = {stats.frameSize.xMin, stats.frameSize.yMin, stats.frameSize.xMax, stats.frameSize.yMax};
  return true;
}

}  // namespace

bool IsSwfFile(const std::filesystem::path& path) {
  const InputFile f(path);
  if (!f.IsOpen() || f.Size() < 3) return false;
  uint8_t head[3];
  return f.ReadAt(0, head, sizeof head) && StartsWithSignature(head);
}

bool IsProjectorFile(const std::filesystem::path& path) {
  uint32_t length = 0;
  return ReadTrailer(InputFile(path), length);
}

bool ReadEmbeddedMovie(const std::filesystem::path& projector, std::vector<uint8_t>& movie) {
  return ReadEmbedded(InputFile(projector), movie);
}

bool ExtractMovieFromProjector(const std::filesystem::path& projector,
                               const std::filesystem::path& destination) {
  const InputFile in(projector);
  std::vector<uint8_t> movie;
  // The movie is fully in memory before the destination is opened, so a file without a valid
  // trailer creates no output.
  if (!ReadEmbedded(in, movie)) return false;
  // O_TRUNC is left out on purpose: it would empty the projector if both paths named the same
  // file. A newly created file is accessible to its owner only.
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // Truncating only after this check: the projector itself is never overwritten.
  bool ok =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_dev == in.Device() && st.st_ino == in.Inode());
  ok = ok && ::ftruncate(fd, 0) == 0 && WriteAll(fd, movie.data(), movie.size());
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool ReadFrameRect(const std::filesystem::path& path, FrameRect& out) {
  CSWFStream s;
  // The name decides how the file is read, not its content: a projector without the ".exe" ending
  // is treated as a plain movie and fails the signature check.
  if (HasEnding(path, ".exe")) {
    std::vector<uint8_t> movie;
    if (!ReadEmbeddedMovie(path, movie) || movie.size() > kLargestMovie) return false;
    s.SetSize(static_cast<uint32_t>(movie.size()));
    if (s.GetSize() != movie.size()) return false;
    if (!movie.empty()) std::memcpy(s.MutableData(), movie.data(), movie.size());
  } else if (!LoadRegularFile(path, s)) {
    return false;
  }
  return FrameRectOf(s, out);
}

OutputName MakeOutputName(std::string_view sourcePath) {
  OutputName out;
  std::string_view name = sourcePath;
  if (const size_t slash = sourcePath.rfind('/'); slash != std::string_view::npos) {
    out.folder = slash == 0 ? std::string("/") : std::string(sourcePath.substr(0, slash));
    name = sourcePath.substr(slash + 1);
  }
  // The folder is already cut off, so a dot in a folder name does no harm. Only the last extension
  // goes: "intro.v2.swf" gives "intro.v2_opt.swf", and "intro" gives "intro_opt.swf".
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  out.name = std::string(name) + "_opt.swf";
  return out;
}

bool HasEnding(const std::filesystem::path& path, std::string_view ending) {
  const std::string& p = path.native();
  if (p.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = p[p.size() - ending.size() + i];
    // Only the path is lower-cased, and only ASCII letters, so the ending must be passed in lower
    // case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace kv
