// The GUI's web server: 127.0.0.1 only, a free port, a one-time token in the
// first address exchanged for a session cookie, and every request checked for
// its Host, its cookie and (when it changes state) its Origin.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/event_hub.h"

namespace httplib {
class Server;
}

namespace kv {

// The Content-Security-Policy of every response: our own origin, plus what the
// movie player needs (compiling WebAssembly, inline styles, data: images).
extern const char* const kGuiContentSecurityPolicy;

// `bytes` random bytes from the kernel, as lower-case hex.
std::string RandomHex(size_t bytes);

class GuiServer {
 public:
  using GetHandler = std::function<nlohmann::json()>;
  using PostHandler = std::function<nlohmann::json(const nlohmann::json& body)>;
  // Events every newly connected page receives first (the current state).
  using Snapshot = std::function<std::vector<PageEvent>()>;

  // `mounts`: URL prefix → folder of static files ("/" → the page's files).
  explicit GuiServer(std::vector<std::pair<std::string, std::filesystem::path>> mounts);
  ~GuiServer();
  GuiServer(const GuiServer&) = delete;
  GuiServer& operator=(const GuiServer&) = delete;

  // Routes; add them before Start.
  void Get(const std::string& path, GetHandler handler);
  void Post(const std::string& path, PostHandler handler);
  void SetSnapshot(Snapshot snapshot) { snapshot_ = std::move(snapshot); }

  // Binds 127.0.0.1 on a free port and serves on a thread of its own.
  bool Start(std::string& error);
  // Tells every page that we ended, then stops serving.
  void Stop(const PageEvent& last);

  int Port() const { return port_; }
  std::string Origin() const;
  // The first address, with the one-time token.
  std::string StartUrl() const;
  std::string CookieName() const;
  EventHub& Events() { return hub_; }

 private:
  bool CheckHost(const std::string& host) const;

  std::unique_ptr<httplib::Server> server_;
  std::vector<std::pair<std::string, std::filesystem::path>> mounts_;
  EventHub hub_;
  Snapshot snapshot_;
  std::thread thread_;
  int port_ = 0;
  const std::string token_;
  const std::string session_;
  std::mutex tokenMutex_;
  bool tokenUsed_ = false;
};

}  // namespace kv
