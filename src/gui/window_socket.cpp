/*
 * Lets a second start of the program ask a running one for a new window over a local stream
 * socket. The asker connects, sends one fixed line and reads one line back; the running side
 * answers on its own thread, one asker at a time, until a byte in the wake pipe stops it. Listen
 * must succeed before there is a thread to stop or a path to remove, and the destructor relies on
 * that.
 */
#include "gui/window_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "options/app_folders.h"

namespace kv {

namespace {

constexpr char kRequest[] = "window\n";
constexpr int kAnswerMs = 5000;  // a running Kelvara answers at once; a stuck one is no answer

// FNV-1a: the same name for the same settings file, in every build.
uint64_t NameHash(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  for (const char c : text) {
    // The cast keeps bytes above 127 from being sign-extended, so the hash does not depend on
    // whether char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

bool Address(const std::filesystem::path& socket, sockaddr_un& out) {
  out = {};
  out.sun_family = AF_UNIX;
  const std::string s = socket.string();
  // The path needs room for its closing zero too; a longer one is refused, since cutting it would
  // name a different socket.
  if (s.empty() || s.size() >= sizeof out.sun_path) return false;
  std::memcpy(out.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// One line of at most `limit` bytes, waiting at most kAnswerMs; empty on failure.
std::string ReadLine(int fd, size_t limit) {
  std::string line;
  while (line.size() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerMs) <= 0) return {};
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    // End of stream before the newline counts as failure, so a partial line is never taken for an
    // answer.
    if (n <= 0) return {};
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// A send may take only part of the bytes, so the rest is sent again. MSG_NOSIGNAL turns a peer
// that has gone into an error return, where SIGPIPE would end the process.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// The thread is joined before the descriptors are closed, as Serve still polls them. After a
// failed Listen `path_` is empty, so the socket of another running instance is not removed.
WindowSocket::~WindowSocket() {
  if (thread_.joinable()) {
    const char byte = 1;
    if (write(wake_[1], &byte, 1) < 0) {
      // The thread then ends with the process.
    }
    thread_.join();
  }
  for (const int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove(path_, ec);
}

std::filesystem::path WindowSocket::PathFor(const std::filesystem::path& settingsFile,
                                            const std::filesystem::path& dataFolder) {
  if (settingsFile.empty()) return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A runtime folder that is not an absolute path is ignored, as the socket's place would then
  // depend on the working directory.
  std::filesystem::path folder =
      runtime != nullptr && *runtime == '/' ? std::filesystem::path(runtime) / "kelvara" : dataFolder;
  if (folder.empty()) return {};
  char name[64];
  std::snprintf(name, sizeof name, "gui-%016llx.socket",
                static_cast<unsigned long long>(NameHash(settingsFile.string())));
  return folder / name;
}

std::optional<std::string> WindowSocket::AskForWindow(const std::filesystem::path& socket) {
  sockaddr_un addr;
  if (!Address(socket, addr)) return std::nullopt;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  // Connecting to a socket file whose owner has ended fails, which is how a leftover is told from
  // a live one.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && WriteAll(fd, kRequest)) {
    std::string line = ReadLine(fd, 4096);
    if (line.starts_with("http://127.0.0.1:")) out = std::move(line);
  }
  close(fd);
  return out;
}

bool WindowSocket::Listen(const std::filesystem::path& socket, std::function<std::string()> answer,
                          std::string& error) {
  sockaddr_un addr;
  if (!Address(socket, addr)) {
    error = "no place for the window socket";
    return false;
  }
  if (!CreateFolders(socket.parent_path(), error)) return false;
  // Asked before the file is removed; removing it first would cut a live instance off from later
  // askers.
  if (AskForWindow(socket)) {
    error = "another Kelvara answers on " + socket.string();
    return false;
  }
  // What is left is the socket of a Kelvara that ended.
  std::error_code ec;
  std::filesystem::remove(socket, ec);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind creates the socket file with the mode the umask allows, here the owner's only. The umask
  // belongs to the whole process, so it is restored at once.
  const mode_t old = umask(0077);
  const bool bound =
      listener_ >= 0 && bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  umask(old);
  if (!bound || listen(listener_, 4) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    error = socket.string() + ": " + std::strerror(errno);
    return false;
  }
  // Set only once everything has succeeded, and before the thread starts, because Serve calls
  // `answer_` from that thread.
  path_ = socket;
  answer_ = std::move(answer);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void WindowSocket::Serve() {
  for (;;) {
    pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a stop wins over askers still waiting.
    if (p[1].revents != 0) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only the same user gets an address: the folder's mode says so, and the peer's credentials.
    ucred peer{};
    socklen_t size = sizeof peer;
    // The limit is 8, the request's 7 bytes and its closing zero, so an asker sending 8 bytes
    // without a newline is dropped.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid() &&
        ReadLine(fd, sizeof kRequest) == "window")
      WriteAll(fd, answer_() + "\n");
    close(fd);
  }
}

}  // namespace kv
