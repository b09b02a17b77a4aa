// The GUI's web server: 127.0.0.1 only, a free port, a one-time token in the
// first address exchanged for a session cookie, and every request checked for
// its Host, its cookie and (when it changes state) its Origin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "gui/event_hub.h"

namespace httplib {
class Server;
}

namespace kv {

// The Content-Security-Policy of every response: our own origin, plus what the
// movie player needs (compiling WebAssembly, inline styles, data: images).
extern const char* const kGuiContentSecurityPolicy;
// The same for the player page, which our own page alone may frame.
extern const char* const kPlayerContentSecurityPolicy;

// `bytes` random bytes from the kernel, as lower-case hex.
std::string RandomHex(size_t bytes);

class GuiServer {
 public:
  using GetHandler = std::function<nlohmann::json()>;
  using PostHandler = std::function<nlohmann::json(const nlohmann::json& body)>;
  // A request whose body is a file's bytes, its other values in the address's query.
  using BytesHandler =
      std::function<nlohmann::json(const std::map<std::string, std::string>& query, std::string_view body)>;
  // Events every newly connected page receives first (the current state).
  using Snapshot = std::function<std::vector<PageEvent>()>;
  // The file behind a movie id; nothing for an id that is not ours.
  using MovieLookup = std::function<std::optional<std::filesystem::path>(const std::string& id)>;

  // `mounts`: URL prefix → folder of static files ("/" → the page's files).
  explicit GuiServer(std::vector<std::pair<std::string, std::filesystem::path>> mounts);
  ~GuiServer();
  GuiServer(const GuiServer&) = delete;
  GuiServer& operator=(const GuiServer&) = delete;

  // Routes; add them before Start.
  void Get(const std::string& path, GetHandler handler);
  void Post(const std::string& path, PostHandler handler);
  // Bodies of up to `maxBytes`; larger ones are refused with 413 before they are read.
  void PostBytes(const std::string& path, uint64_t maxBytes, BytesHandler handler);
  void SetSnapshot(Snapshot snapshot) { snapshot_ = std::move(snapshot); }
  // GET /movie/ID answers the bytes of the file `lookup` gives, anything else under /movie/ 403;
  // GET /download/ID the same as a file to save under its own name.
  void ServeMovies(MovieLookup lookup);
  // GET `pattern` (a regular expression with one group) answers the file `lookup`
  // gives for the group's text, as `type`; 404 when there is none.
  void GetText(const std::string& pattern, const std::string& type,
               std::function<std::filesystem::path(const std::string&)> lookup);

  // Binds 127.0.0.1 on a free port and serves on a thread of its own.
  bool Start(std::string& error);
  // Tells every page that we ended, then stops serving.
  void Stop(const PageEvent& last);

  int Port() const { return port_; }
  std::string Origin() const;
  // The first address, with the one-time token.
  std::string StartUrl() const;
  // Another address with a token of its own, for one more browser window.
  std::string NewStartUrl();
  // The text of the page a browser without our cookie gets (it says what to do).
  void SetForbiddenText(std::function<std::string()> text) { forbiddenText_ = std::move(text); }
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
  const std::string firstToken_;
  const std::string session_;
  std::mutex tokenMutex_;
  std::set<std::string> tokens_;  // not used yet
  std::function<std::string()> forbiddenText_;
};

}  // namespace kv
