// `kelvara gui --no-browser`, run as the real binary: its first line is the
// address, each of the signals that end it ends it cleanly with the settings
// written, and it serves its pages, manual and player from its data folder.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/scratch_home.h"

extern char** environ;

namespace kv {
namespace {

using test::ScratchHome;

// Starts the GUI; its process id and the first line it printed.
pid_t StartGui(std::string& firstLine) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string binary = KELVARA_BINARY, gui = "gui", noBrowser = "--no-browser";
  char* argv[] = {binary.data(), gui.data(), noBrowser.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') firstLine += c;
  close(fds[0]);
  return pid;
}

TEST(GuiCommand, PrintsItsAddressAndEndsOnEachEndingSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchHome home;
    std::string line;
    const pid_t pid = StartGui(line);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
    EXPECT_NE(line.find("/?token="), std::string::npos) << line;
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    EXPECT_TRUE(std::filesystem::exists(home.SettingsFile())) << signal;
  }
}

TEST(GuiCommand, RefusesAnUnknownArgument) {
  ScratchHome home;
  std::FILE* p = popen((std::string("'") + KELVARA_BINARY + "' gui --no-browser --bogus 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512];
  std::string out;
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(out.find("unknown argument --bogus"), std::string::npos) << out;
}

// An installed program has no source tree to fall back to: the page, the manual
// and Ruffle all come from its data folder, the page from the web/ inside it.
TEST(GuiCommand, ServesThePageManualAndPlayerOfItsDataFolder) {
  ScratchHome home;
  const auto data = home.Root() / "share" / "kelvara";
  const auto ruffle = data / "ruffle" / "node_modules" / "@ruffle-rs" / "ruffle";
  test::WriteText(ruffle / "ruffle.js", "// the player");
  test::WriteText(ruffle / "core.wasm", "wasm");
  test::WriteText(ruffle / "package.json", R"({"version":"0.6.0"})");
  test::WriteText(data / "web" / "index.html", "<p>the installed page</p>");
  test::WriteText(data / "manual" / "index.html", "<p>the installed manual</p>");
  setenv("KELVARA_DATA_DIR", data.c_str(), 1);
  std::string line;
  const pid_t pid = StartGui(line);
  unsetenv("KELVARA_DATA_DIR");
  ASSERT_GT(pid, 0);
  const std::string prefix = "http://127.0.0.1:";
  const size_t slash = line.find('/', prefix.size());
  ASSERT_TRUE(line.starts_with(prefix) && slash != std::string::npos) << line;
  httplib::Client client("127.0.0.1", std::stoi(line.substr(prefix.size(), slash - prefix.size())));
  const auto first = client.Get(line.substr(slash).c_str());
  ASSERT_TRUE(first);
  const std::string set = first->get_header_value("Set-Cookie");
  const httplib::Headers cookie = {{"Cookie", set.substr(0, set.find(';'))}};
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/", "<p>the installed page</p>"},
      {"/manual/index.html", "<p>the installed manual</p>"},
      {"/ruffle/ruffle.js", "// the player"},
  };
  for (const auto& c : cases) {
    const auto r = client.Get(c.path, cookie);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
  }
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Without Ruffle's files, or with older ones, the GUI says so and does not start.
TEST(GuiCommand, EndsWithThePlayerMessageWhenRuffleIsMissingOrOlder) {
  const struct {
    std::string_view version;  // "" for no Ruffle at all
    std::string_view message;
  } cases[] = {
      {"", "Unfortunately, Adobe Flash player ActiveX isn't installed in your system."},
      {"0.5.0", "Kelvara requires newer Flash Player ActiveX,please, reinstall"},
  };
  for (const auto& c : cases) {
    ScratchHome home;
    const auto data = home.Root() / "data-folder";
    const auto ruffle = data / "ruffle" / "node_modules" / "@ruffle-rs" / "ruffle";
    std::filesystem::create_directories(ruffle);
    if (!c.version.empty()) {
      std::ofstream(ruffle / "ruffle.js") << "//";
      std::ofstream(ruffle / "a.wasm") << "wasm";
      std::ofstream(ruffle / "package.json") << R"({"version":")" << c.version << R"("})";
    }
    const std::string command =
        "KELVARA_DATA_DIR='" + data.string() + "' '" + KELVARA_BINARY + "' gui --no-browser 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512];
    std::string out;
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("http://"), std::string::npos) << "no server was started: " << out;
  }
}

}  // namespace
}  // namespace kv
