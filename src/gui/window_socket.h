// A second `kelvara gui` of the same user opens a new window on the Kelvara
// that runs: the running one listens on a local socket, private to the user
// (a folder of mode 0700, and the peer's user checked), and answers each asker
// with a new start address, whose one-time token a browser exchanges for a
// session of its own. The socket's name comes from the settings file, so two
// users, or two homes, never meet.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kv {

class WindowSocket {
 public:
  WindowSocket() = default;
  WindowSocket(const WindowSocket&) = delete;
  WindowSocket& operator=(const WindowSocket&) = delete;
  // Stops answering and removes the socket.
  ~WindowSocket();

  // $XDG_RUNTIME_DIR (else the data folder), with a name from the settings file; empty without either.
  static std::filesystem::path PathFor(const std::filesystem::path& settingsFile,
                                       const std::filesystem::path& dataFolder);

  // The running Kelvara's new address; nothing when none answers (a socket left
  // by one that ended is no answer).
  static std::optional<std::string> AskForWindow(const std::filesystem::path& socket);

  // Answers on a thread of its own with `answer()`. False, with the reason, when
  // the socket cannot be made or another Kelvara answers on it.
  bool Listen(const std::filesystem::path& socket, std::function<std::string()> answer, std::string& error);

 private:
  void Serve();

  std::filesystem::path path_;
  std::function<std::string()> answer_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // a byte written here ends Serve
  std::thread thread_;
};

}  // namespace kv
