/*
 * Runs real servers on the loopback address and talks to them over HTTP, to check who is let in
 * and what is sent back. A client first exchanges the token in the start address for a cookie,
 * then sends that cookie with its requests; a POST also needs the server's own Origin. The fixture
 * builds a new server for each of its tests, because a start address is used up by its first
 * visit. The other tests build servers with a movie folder or a snapshot of their own.
 */
#include "gui/gui_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

namespace kv {
namespace {

// A server with one route of each kind, and a client that holds its cookie.
class GuiServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = MakeServer();
    port_ = server_->Port();
  }

  // Registers the routes before Start, so the port is known and requests can be answered once this
  // returns. It returns a value, so a failed start can only be reported with EXPECT; an ASSERT
  // would not compile here. The byte route takes at most 16 bytes, a bound small enough for a test
  // to pass by one.
  static std::unique_ptr<GuiServer> MakeServer() {
    auto s = std::make_unique<GuiServer>(std::vector<std::pair<std::string, std::filesystem::path>>{});
    s->Get("/api/ping", [] { return nlohmann::json{{"pong", true}}; });
    s->Post("/api/change", [](const nlohmann::json& b) { return nlohmann::json{{"got", b.value("x", 0)}}; });
    s->PostBytes("/api/file", 16, [](const std::map<std::string, std::string>& query, std::string_view body) {
      return nlohmann::json{{"name", query.count("name") ? query.at("name") : ""}, {"body", body}};
    });
    std::string error;
    EXPECT_TRUE(s->Start(error)) << error;
    return s;
  }

  // Cuts the origin off the start address, which leaves the path and query a client sends,
  // "/?token=" and the token. The address stays readable after its token is used, so tests can
  // send a used token again.
  static std::string Query(const GuiServer& s) { return s.StartUrl().substr(s.Origin().size()); }

  // Exchanges the token; the cookie's "name=value".
  static std::string Login(GuiServer& s) {
    // This uses up the server's start address. A second call for the same server is refused and
    // gives an empty string, so a test logs in once and keeps the cookie.
    httplib::Client c("127.0.0.1", s.Port());
    const auto r = c.Get(Query(s).c_str());
    EXPECT_TRUE(r);
    if (!r) return {};
    const std::string set = r->get_header_value("Set-Cookie");
    // The attributes after the first ';' are for the browser; a Cookie header carries the name and
    // value alone.
    return set.substr(0, set.find(';'));
  }

  int Status(const std::string& method, const std::string& path, const httplib::Headers& headers) {
    // Each request has its own connection, so no case depends on the one before. A POST always
    // sends the same valid JSON, which leaves the headers and path to decide its status.
    httplib::Client c("127.0.0.1", port_);
    const auto r = method == "GET" ? c.Get(path.c_str(), headers)
                                   : c.Post(path.c_str(), headers, R"({"x":7})", "application/json");
    // No status is negative, so -1 shows a request that got no answer and can't match an expected
    // refusal.
    return r ? r->status : -1;
  }

  std::unique_ptr<GuiServer> server_;
  int port_ = 0;
};

// More windows: each new address works once; a browser without our cookie gets
// a page that says what to do, a request of the page's code a bare refusal.
TEST_F(GuiServerTest, NewAddressesWorkOnceAndForeignBrowsersAreToldWhatToDo) {
  // The text holds quotes, an ampersand and angle brackets so that the page has to escape each of
  // them.
  server_->SetForbiddenText([] { return std::string("Run \"kelvara gui\" again & open <its> address."); });
  const std::string address = server_->NewStartUrl();
  ASSERT_EQ(address.rfind(server_->Origin() + "/?token=", 0), 0U) << address;
  const std::string query = address.substr(server_->Origin().size());
  httplib::Client c("127.0.0.1", port_);
  const auto first = c.Get(query.c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_FALSE(first->get_header_value("Set-Cookie").empty());
  // The same address a second time: its token is spent, and this client sends no cookie, so
  // nothing else could let it in.
  const auto again = c.Get(query.c_str(), {{"Accept", "text/html"}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 403);
  const auto page = c.Get("/", {{"Accept", "text/html,application/xhtml+xml"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("Run &quot;kelvara gui&quot; again &amp; open &lt;its&gt; address."),
            std::string::npos)
      << page->body;
  // This request does not ask for text/html, so it gets the short plain body and not the page with
  // advice.
  const auto api = c.Get("/api/ping");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 403);
  EXPECT_EQ(api->body, "Forbidden\n");
  // The first address still works alongside.
  const auto start = c.Get(Query(*server_).c_str());
  ASSERT_TRUE(start);
  EXPECT_EQ(start->status, 303);
}

// A file's bytes up to the route's bound, with its name in the query; more, and
// JSON bodies over a megabyte, are refused.
TEST_F(GuiServerTest, FileBodiesAreBounded) {
  // Both headers are needed: without either one the POST would be refused with 403 before its size
  // could matter.
  const httplib::Headers headers = {{"Cookie", Login(*server_)}, {"Origin", server_->Origin()}};
  httplib::Client c("127.0.0.1", port_);
  // The body is 12 bytes, within the bound of 16, and the name's %2F must reach the handler as a
  // slash.
  const auto small =
      c.Post("/api/file?name=films%2Fa.swf", headers, "FWS 12 bytes", "application/octet-stream");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(nlohmann::json::parse(small->body),
            (nlohmann::json{{"name", "films/a.swf"}, {"body", "FWS 12 bytes"}}));
  // One byte more than the route takes, which pins the bound exactly.
  const auto large =
      c.Post("/api/file?name=a.swf", headers, std::string(17, 'x'), "application/octet-stream");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  // The value alone is 1048576 bytes and the JSON around it adds 8, so the body is just over a
  // megabyte.
  const auto json =
      c.Post("/api/change", headers, R"({"x":")" + std::string(1 << 20, 'x') + R"("})", "application/json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 413);
}

TEST_F(GuiServerTest, TokenIsExchangedOnceForAStrictHttpOnlyCookieAndARedirect) {
  httplib::Client c("127.0.0.1", port_);
  const auto first = c.Get(Query(*server_).c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  const std::string cookie = first->get_header_value("Set-Cookie");
  // The port is part of the cookie's name, because browsers share cookies between all ports of one
  // host.
  EXPECT_EQ(cookie.rfind("kelvara-" + std::to_string(port_) + "=", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
  // At least 128 random bits in the token.
  EXPECT_GE(server_->StartUrl().size() - server_->StartUrl().find("token=") - 6, 32u);

  const auto reused = c.Get(Query(*server_).c_str());
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->status, 403);
  EXPECT_TRUE(reused->get_header_value("Set-Cookie").empty());
}

TEST_F(GuiServerTest, RefusesWhatIsNotOurPage) {
  const std::string cookie = Login(*server_);
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  const std::string origin = server_->Origin();
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // Each refused case departs from an accepted request in its cookie, Host, Origin or token, so
  // its failure points to one check. In "a token elsewhere", substr(1) drops the leading slash and
  // gives "/api/ping?token=...", which is refused even with a good cookie. The "localhost" case
  // shows that Host must be the numeric address, though the name leads to the same machine.
  const Case cases[] = {
      {"our page", "GET", "/api/ping", {{"Cookie", cookie}}, 200},
      {"no cookie", "GET", "/api/ping", {}, 403},
      {"no cookie, page", "GET", "/", {}, 403},
      {"wrong cookie", "GET", "/api/ping", {{"Cookie", cookie.substr(0, cookie.size() - 1) + "x"}}, 403},
      {"a wrong token", "GET", "/?token=00112233445566778899aabbccddeeff", {}, 403},
      {"a token elsewhere", "GET", "/api/ping" + Query(*server_).substr(1), {{"Cookie", cookie}}, 403},
      {"foreign host",
       "GET",
       "/api/ping",
       {{"Cookie", cookie}, {"Host", "evil.example:" + std::to_string(port_)}},
       403},
      {"localhost by name",
       "GET",
       "/api/ping",
       {{"Cookie", cookie}, {"Host", "localhost:" + std::to_string(port_)}},
       403},
      {"another port", "GET", "/api/ping", {{"Cookie", cookie}, {"Host", "127.0.0.1:1"}}, 403},
      {"POST from our page", "POST", "/api/change", {{"Cookie", cookie}, {"Origin", origin}}, 200},
      {"cross-origin POST",
       "POST",
       "/api/change",
       {{"Cookie", cookie}, {"Origin", "http://evil.example"}},
       403},
      {"POST without Origin", "POST", "/api/change", {{"Cookie", cookie}}, 403},
      {"POST without cookie", "POST", "/api/change", {{"Origin", origin}}, 403},
      {"null Origin", "POST", "/api/change", {{"Cookie", cookie}, {"Origin", "null"}}, 403},
  };
  for (const auto& c : cases) EXPECT_EQ(Status(c.method, c.path, c.headers), c.status) << c.what;
}

TEST_F(GuiServerTest, EveryResponseCarriesThePolicyAndNoCorsHeader) {
  const std::string cookie = Login(*server_);
  // One request is accepted and one refused, since the headers must be on error responses as well.
  for (const auto& headers : {httplib::Headers{{"Cookie", cookie}}, httplib::Headers{}}) {
    httplib::Client c("127.0.0.1", port_);
    const auto r = c.Get("/api/ping", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), kGuiContentSecurityPolicy);
    EXPECT_NE(std::string(kGuiContentSecurityPolicy).find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
  }
}

// Movies by id only; the player page may be framed by our page alone; Ruffle's
// code comes with the type browsers compile it from.
TEST(GuiServerFilesTest, MoviesByIdThePlayerPageAndWasm) {
  // The random part keeps test runs at the same time out of each other's files.
  const auto folder = std::filesystem::temp_directory_path() / ("kv-gui-files-" + RandomHex(6));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "player.html") << "<!doctype html>";
  std::ofstream(folder / "core.wasm") << "\0asm";
  std::ofstream(folder / "movie.swf") << "FWS movie";
  GuiServer s({{"/", folder}});
  // The lambda holds the folder by reference, so the folder's variable has to outlive the server;
  // it is declared first and therefore destroyed last.
  s.ServeMovies([&](const std::string& id) -> std::optional<std::filesystem::path> {
    if (id == "0123abcd") return folder / "movie.swf";
    return std::nullopt;
  });
  std::string error;
  ASSERT_TRUE(s.Start(error)) << error;
  httplib::Client login("127.0.0.1", s.Port());
  const auto first = login.Get(s.StartUrl().substr(s.Origin().size()).c_str());
  ASSERT_TRUE(first);
  const std::string set = first->get_header_value("Set-Cookie");
  const httplib::Headers cookie = {{"Cookie", set.substr(0, set.find(';'))}};
  httplib::Client c("127.0.0.1", s.Port());

  const auto movie = c.Get("/movie/0123abcd", cookie);
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->status, 200);
  EXPECT_EQ(movie->body, "FWS movie");
  EXPECT_EQ(movie->get_header_value("Content-Type"), "application/x-shockwave-flash");
  // In turn: a query added to a good id, an unknown id, no id, an encoded path upwards, and a
  // further path part. All get the same 403, so the answer does not tell an unknown id from a
  // malformed one.
  for (const std::string refused : {"/movie/0123abcd?path=/etc/passwd", "/movie/ffff0000", "/movie/",
                                    "/movie/..%2Fmovie.swf", "/movie/0123abcd/x"}) {
    const auto r = c.Get(refused.c_str(), cookie);
    ASSERT_TRUE(r) << refused;
    EXPECT_EQ(r->status, 403) << refused;
  }
  const auto noCookie = c.Get("/movie/0123abcd");
  ASSERT_TRUE(noCookie);
  EXPECT_EQ(noCookie->status, 403);

  const auto player = c.Get("/player.html", cookie);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->status, 200);
  // The player page has a policy of its own, since the general one forbids all framing and our
  // page could not show it in a frame.
  EXPECT_EQ(player->get_header_value("Content-Security-Policy"), kPlayerContentSecurityPolicy);
  EXPECT_NE(std::string(kPlayerContentSecurityPolicy).find("frame-ancestors 'self'"), std::string::npos);
  const auto wasm = c.Get("/core.wasm", cookie);
  ASSERT_TRUE(wasm);
  EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
  EXPECT_EQ(wasm->get_header_value("Content-Security-Policy"), kGuiContentSecurityPolicy);
  // The server is stopped before its folder is deleted, so no request is served from files that
  // are going away.
  s.Stop({"ended", "{}", {}});
  std::filesystem::remove_all(folder);
}

TEST_F(GuiServerTest, ListensOnTheLoopbackAddressOnly) {
  // 127.0.0.2 reaches every socket bound to all addresses, but not ours.
  httplib::Client other("127.0.0.2", port_);
  // Keeps the test short where the connection attempt is left unanswered instead of refused.
  other.set_connection_timeout(2);
  EXPECT_FALSE(other.Get("/api/ping"));
  // The kernel's table of listening sockets names 127.0.0.1 for our port.
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char local[32];
  // The table prints the address as a 32-bit hex number, which on a little-endian machine reverses
  // the bytes 7F 00 00 01 to 0100007F. The port is four hex digits in normal order: 8080 would
  // read 1F90.
  std::snprintf(local, sizeof local, "0100007F:%04X", port_);
  bool found = false;
  while (std::getline(tcp, line)) found = found || line.find(local) != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(GuiServerTest, TwoInstancesInOneBrowserKeepTheirOwnCookies) {
  auto second = MakeServer();
  // Sent as a browser would send them, both cookies to both servers; each has to pick out its own
  // by name.
  const std::string both = Login(*server_) + "; " + Login(*second);
  for (GuiServer* s : {server_.get(), second.get()}) {
    httplib::Client c("127.0.0.1", s->Port());
    const auto r = c.Get("/api/ping", {{"Cookie", both}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
}

TEST_F(GuiServerTest, EventStreamStartsWithTheSnapshotAndEndsWithTheLastEvent) {
  auto s = std::make_unique<GuiServer>(std::vector<std::pair<std::string, std::filesystem::path>>{});
  // Set before Start, so that the first page to connect already gets it.
  s->SetSnapshot([] { return std::vector<PageEvent>{{"status", R"({"text":"Ready"})", {}}}; });
  std::string error;
  ASSERT_TRUE(s->Start(error));
  const std::string cookie = Login(*s);
  httplib::Client c("127.0.0.1", s->Port());
  std::string received;
  std::thread stopper;
  // Get returns only when the stream ends, and this callback reads the stream meanwhile. Stop is
  // therefore called from a second thread, started once the snapshot has arrived. Data is
  // collected first because an event may come in several pieces.
  c.Get("/events", {{"Cookie", cookie}}, [&](const char* data, size_t n) {
    received.append(data, n);
    if (received.find("event: status") != std::string::npos && !stopper.joinable())
      stopper = std::thread([&] { s->Stop({"ended", "{}", {}}); });
    return true;
  });
  // If the status event never came, no thread was started, and joining it would throw. A started
  // one must be joined before its destructor runs, or the program is terminated.
  if (stopper.joinable()) stopper.join();
  // Position 0 means that nothing was sent ahead of the snapshot.
  EXPECT_EQ(received.find("event: status\ndata: {\"text\":\"Ready\"}\n\n"), 0u) << received;
  EXPECT_NE(received.find("event: ended\ndata: {}\n\n"), std::string::npos) << received;
}

}  // namespace
}  // namespace kv
