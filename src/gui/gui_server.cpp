/*
 * Serves the interface's pages, JSON calls, movie files and event stream over httplib on
 * 127.0.0.1. Every request first passes the pre-routing handler, which checks the host, trades a
 * one-time token for the session cookie, then asks for that cookie and, on a POST, for our own
 * origin; only then do the mounts and routes see it. Handlers run on pool threads, so the token
 * set has its own mutex. Routes and the snapshot are set up first, then Start binds the port that
 * the addresses, the cookie name and the host check are built from, and Stop ends the streams
 * before the listener.
 */
#include "gui/gui_server.h"

#include <httplib.h>
#include <sys/random.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/markup_escape.h"

namespace kv {

const char* const kGuiContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; font-src 'self'; media-src 'self' data: blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

const char* const kPlayerContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; font-src 'self'; media-src 'self' data: blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'";

namespace {

constexpr size_t kTokenBytes = 32;  // 256 bits, over the 128 asked of a token
constexpr int kPoolThreads = 16;    // event streams hold a thread each
// How long an event stream waits in silence before it writes a keep-alive comment; it also bounds
// how long a pool thread sits in one wait.
constexpr auto kKeepAlive = std::chrono::seconds(10);
constexpr char kPlayerPage[] = "/player.html";
// The page's requests carry small JSON objects; only file bodies are larger.
constexpr size_t kMaxJsonBody = size_t{1} << 20;
// 1 GiB, the limit httplib applies to every body. Post lowers it to kMaxJsonBody, and PostBytes to
// the limit of its route.
constexpr uint64_t kMaxBody = uint64_t{1} << 30;

// Collects the differences of all characters instead of stopping at the first, so the time taken
// does not tell how much of a guess was right. "ab" against "ac" leaves 0x62 ^ 0x63 = 1 in `diff`,
// hence false. Only the length can end it early, and that is no secret: tokens and the session are
// 64 digits each.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The value of cookie `name` in a Cookie header; empty when absent.
std::string CookieValue(const std::string& header, std::string_view name) {
  // Walks the header from one ';' to the next. For "a=1; kelvara-80=xy" and the name "kelvara-80",
  // the first part "a=1" does not match, the second loses its leading space and gives "xy".
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view part(header.data() + pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The size test keeps part[name.size()] in range, and the '=' test keeps "kelvara-80" from
    // matching a cookie called "kelvara-8080".
    if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    pos = end + 1;
  }
  return {};
}

// Handled tells httplib that the response is complete, so neither a mount nor a route runs after a
// refusal.
httplib::Server::HandlerResponse Forbid(httplib::Response& res) {
  res.status = 403;
  res.set_content("Forbidden\n", "text/plain");
  return httplib::Server::HandlerResponse::Handled;
}

// The page a browser without our cookie gets: what to do, in the interface language.
httplib::Server::HandlerResponse ForbidPage(httplib::Response& res, const std::string& text) {
  res.status = 403;
  res.set_content(
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kelvara</title></head>"
      "<body style=\"font: 15px/1.5 system-ui, sans-serif; max-width: 36em; margin: 3em auto\">"
      "<h1 style=\"font-size: 18px\">Kelvara</h1><p id=\"forbidden\">" +
          EscapeMarkup(text, Markup::kHtml) + "</p></body></html>\n",
      "text/html; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

// One server-sent event: a type line, a data line and the blank line that ends it. The data must
// be a single line, as dump() without indentation gives; a line break inside it would cut the
// field short.
std::string EventText(const PageEvent& e) {
  return "event: " + e.type + "\ndata: " + e.data + "\n\n";
}

}  // namespace

// Gives two digits per byte, so 32 bytes become 64 characters; the byte 0xa7 becomes "a7".
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    // getrandom may deliver less than asked or be interrupted by a signal, so the loop goes on
    // from `got` until the buffer is full. Any other error throws, since a token made of leftover
    // zeros could be guessed.
    const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes from the kernel");
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : raw) {
    out += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

GuiServer::GuiServer(std::vector<std::pair<std::string, std::filesystem::path>> mounts)
    : server_(std::make_unique<httplib::Server>()),
      mounts_(std::move(mounts)),
      firstToken_(RandomHex(kTokenBytes)),
      session_(RandomHex(kTokenBytes)),
      tokens_{firstToken_} {
  // httplib owns the queue it is handed.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kPoolThreads); };
  // Put on every response, refusals and static files included; no-store keeps the browser from
  // caching any of them.
  server_->set_default_headers({{"Content-Security-Policy", kGuiContentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
  server_->set_payload_max_length(kMaxBody);
  for (const auto& [prefix, folder] : mounts_) server_->set_mount_point(prefix, folder.string());
  // Ruffle's code: browsers compile it streaming only with its own type.
  server_->set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
  server_->set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path != kPlayerPage) return;
    // The default header has to go first: set_header adds a second one, browsers enforce both
    // policies, and frame-ancestors 'none' would still keep our page from framing the player.
    res.headers.erase("Content-Security-Policy");
    res.set_header("Content-Security-Policy", kPlayerContentSecurityPolicy);
  });

  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!CheckHost(req.get_header_value("Host"))) return Forbid(res);
    // Comes before the cookie check because a browser on its first visit has no cookie yet. A
    // token is accepted only on GET "/"; on any other address it is refused even with a valid
    // cookie.
    if (req.has_param("token")) {
      if (req.method != "GET" || req.path != "/") return Forbid(res);
      bool fresh = false;
      {
        // Search and removal happen under one lock, so two requests carrying the same token cannot
        // both succeed.
        std::lock_guard lock(tokenMutex_);
        const std::string given = req.get_param_value("token");
        for (auto it = tokens_.begin(); it != tokens_.end(); ++it) {
          if (!ConstantTimeEqual(given, *it)) continue;
          tokens_.erase(it);
          fresh = true;
          break;
        }
      }
      if (!fresh) return forbiddenText_ ? ForbidPage(res, forbiddenText_()) : Forbid(res);
      // Scripts cannot read the cookie, and the browser does not send it with requests started by
      // other sites. The redirect then takes the used token out of the address.
      res.set_header("Set-Cookie", CookieName() + "=" + session_ + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect("/", 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!ConstantTimeEqual(CookieValue(req.get_header_value("Cookie"), CookieName()), session_)) {
      // A browser's own visit to a page gets words; anything else a bare refusal.
      const bool page =
          req.method == "GET" && req.get_header_value("Accept").find("text/html") != std::string::npos;
      return page && forbiddenText_ ? ForbidPage(res, forbiddenText_()) : Forbid(res);
    }
    // Reading needs the cookie alone, as browsers usually send no Origin with a page's own GET.
    // For that reason a GET route must not change state.
    if (req.method == "GET" || req.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    // A POST without an Origin header is refused too, because the empty value does not equal ours.
    if (req.method != "POST" || req.get_header_value("Origin") != Origin()) return Forbid(res);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    // The snapshot is handed over when the queue is opened, so a page starts from the current
    // state. Both lambdas below hold the queue, which keeps it alive as long as the stream.
    auto queue = hub_.Open(snapshot_ ? snapshot_() : std::vector<PageEvent>{});
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [queue](size_t, httplib::DataSink& sink) {
          // httplib calls this again and again, and each call writes one event or one keep-alive.
          // Next is asked before Closed, so an event still waiting, such as the last one from
          // Stop, goes out before the stream ends.
          if (auto e = queue->Next(kKeepAlive)) {
            const std::string text = EventText(*e);
            return sink.write(text.data(), text.size());
          }
          if (queue->Closed()) {
            sink.done();
            return true;
          }
          static constexpr char kComment[] = ": keep-alive\n\n";
          // The size leaves out the terminating zero: 14 characters are sent of an array of 15.
          // Browsers ignore a line that starts with a colon.
          return sink.write(kComment, sizeof kComment - 1);
        },
        [this, queue](bool) { hub_.Close(queue); });
  });
}

GuiServer::~GuiServer() {
  // Destroying a std::thread that is still joinable would terminate the program. After an earlier
  // Stop the thread is joined and nothing happens here.
  if (thread_.joinable()) Stop({"ended", "{}", {}});
}

void GuiServer::ServeMovies(MovieLookup lookup) {
  // Registers the same handler twice, for /movie/ and /download/; they differ only in the
  // Content-Disposition header. `lookup` is copied into each, so it must not be moved here.
  for (const bool download : {false, true}) {
    server_->Get(download ? "/download/(.*)" : "/movie/(.*)",
                 [lookup, download](const httplib::Request& req, httplib::Response& res) {
                   // The id is never used as a path, only `lookup` turns it into one. An address
                   // with a query is refused without asking.
                   const auto path = req.params.empty() ? lookup(req.matches[1].str()) : std::nullopt;
                   if (!path) {
                     Forbid(res);
                     return;
                   }
                   std::ifstream in(*path, std::ios::binary);
                   std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                   // A file that did not open has its fail bit set without end of file, which
                   // separates it from an empty file; that one is answered with an empty body.
                   if (!in && !in.eof()) {
                     res.status = 404;
                     res.set_content("The movie file cannot be read\n", "text/plain");
                     return;
                   }
                   // The page's link gives the name to save under (a preview's file has a temporary one).
                   if (download) res.set_header("Content-Disposition", "attachment");
                   res.set_content(std::move(bytes), "application/x-shockwave-flash");
                 });
  }
}

void GuiServer::GetText(const std::string& pattern, const std::string& type,
                        std::function<std::filesystem::path(const std::string&)> lookup) {
  server_->Get(pattern, [type, lookup = std::move(lookup)](const httplib::Request& req,
                                                           httplib::Response& res) {
    // Asked on each request, so a file that is replaced or appears later is served without a new
    // route.
    const auto path = lookup(req.matches[1].str());
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
      res.status = 404;
      res.set_content("Not found\n", "text/plain");
      return;
    }
    res.set_content(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, type);
  });
}

void GuiServer::Get(const std::string& path, GetHandler handler) {
  server_->Get(path, [handler = std::move(handler)](const httplib::Request&, httplib::Response& res) {
    // Whatever a handler throws as std::exception becomes a JSON answer with status 500, so the
    // page can parse errors the same way as results.
    try {
      res.set_content(handler().dump(), "application/json");
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(nlohmann::json{{"error", e.what()}}.dump(), "application/json");
    }
  });
}

void GuiServer::Post(const std::string& path, PostHandler handler) {
  server_->Post(path, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxJsonBody) {
      res.status = 413;
      res.set_content(R"({"error":"the request is too large"})", "application/json");
      return;
    }
    // An empty body counts as {}, so calls without arguments need not send one. The `false` makes
    // parse return a discarded value instead of throwing, which the next test turns into a 400
    // together with arrays and bare values.
    nlohmann::json body =
        req.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      res.status = 400;
      res.set_content(R"({"error":"the request is not a JSON object"})", "application/json");
      return;
    }
    try {
      res.set_content(handler(body).dump(), "application/json");
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(nlohmann::json{{"error", e.what()}}.dump(), "application/json");
    }
  });
}

void GuiServer::PostBytes(const std::string& path, uint64_t maxBytes, BytesHandler handler) {
  server_->Post(path,
                [maxBytes, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
                  // Refused before the body is read, so a large one costs no memory.
                  if (req.get_header_value<uint64_t>("Content-Length") > maxBytes) {
                    res.status = 413;
                    res.set_content(R"({"error":"the file is too large"})", "application/json");
                    return;
                  }
                  std::string body;
                  bool tooLarge = false;
                  reader([&](const char* data, size_t length) {
                    // Tested before appending, so `body` never exceeds maxBytes; exactly maxBytes
                    // is still accepted. Returning false stops the reading.
                    if (body.size() + length > maxBytes) {
                      tooLarge = true;
                      return false;
                    }
                    body.append(data, length);
                    return true;
                  });
                  if (tooLarge) {
                    res.status = 413;
                    res.set_content(R"({"error":"the file is too large"})", "application/json");
                    return;
                  }
                  std::map<std::string, std::string> query;
                  // emplace keeps the first value when a key is repeated.
                  for (const auto& [key, value] : req.params) query.emplace(key, value);
                  try {
                    res.set_content(handler(query, body).dump(), "application/json");
                  } catch (const std::exception& e) {
                    res.status = 500;
                    res.set_content(nlohmann::json{{"error", e.what()}}.dump(), "application/json");
                  }
                });
}

bool GuiServer::Start(std::string& error) {
  // Binding happens here and not on the thread, so port_ is known before any request is answered;
  // Origin, CookieName and CheckHost depend on it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    error = "cannot listen on 127.0.0.1";
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the listener runs would be missed, and the listener never end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void GuiServer::Stop(const PageEvent& last) {
  // The order matters: the last event is queued and the streams told to close, they get up to a
  // second to drain, and only then does the listener stop. Stopping first could cut them off
  // before that event.
  hub_.Shutdown(last);
  // Give the event streams a moment to deliver the last event.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (hub_.PageCount() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string GuiServer::Origin() const {
  // Also compared with the Origin header of each POST, so it must keep the form browsers send,
  // without a slash at the end.
  return "http://127.0.0.1:" + std::to_string(port_);
}

// The address stays the same but works once, as its token leaves tokens_ on first use. For another
// window use NewStartUrl.
std::string GuiServer::StartUrl() const {
  return Origin() + "/?token=" + firstToken_;
}

std::string GuiServer::NewStartUrl() {
  std::string token = RandomHex(kTokenBytes);
  {
    std::lock_guard lock(tokenMutex_);
    // Stored before the address is returned, so it works as soon as a browser opens it. Earlier
    // unused tokens stay valid.
    tokens_.insert(token);
  }
  return Origin() + "/?token=" + token;
}

std::string GuiServer::CookieName() const {
  // Browsers do not separate cookies by port, so the port is in the name; otherwise two running
  // copies would overwrite each other's session.
  return "kelvara-" + std::to_string(port_);
}

bool GuiServer::CheckHost(const std::string& host) const {
  // An exact match, so "localhost" with the right port is refused as well.
  return host == "127.0.0.1:" + std::to_string(port_);
}

}  // namespace kv
