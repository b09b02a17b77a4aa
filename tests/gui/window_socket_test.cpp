/*
 * Checks how a second start finds the instance already running. Listen takes a socket path and a
 * callback that makes an address; AskForWindow asks at that path and returns the address, or
 * nothing if no one answers. The tests follow the socket file from its creation to its removal,
 * with the takeover of a dead one, and check where PathFor puts it.
 */
#include "gui/window_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "analysis/scratch_dir.h"
#include "support/scratch_home.h"

namespace kv {
namespace {

TEST(WindowSocket, ASecondKelvaraGetsANewAddressFromTheRunningOne) {
  test::ScratchDir dir;
  const auto path = dir.Path() / "private" / "gui.socket";
  // Declared outside the block because the callback counts into it for as long as the listener
  // lives.
  int asked = 0;
  {
    WindowSocket running;
    std::string error;
    ASSERT_TRUE(running.Listen(
        path, [&] { return "http://127.0.0.1:4711/?token=" + std::to_string(++asked); }, error))
        << error;
    // Each request runs the callback again, so the tokens are 1 and then 2.
    EXPECT_EQ(WindowSocket::AskForWindow(path), "http://127.0.0.1:4711/?token=1");
    EXPECT_EQ(WindowSocket::AskForWindow(path), "http://127.0.0.1:4711/?token=2");
    // The folder is the user's alone.
    EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // While it answers, no other takes its place.
    WindowSocket other;
    EXPECT_FALSE(other.Listen(
        path, [] { return std::string("http://127.0.0.1:1/"); }, error));
    EXPECT_NE(error.find("another Kelvara"), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "removed at the end";
  EXPECT_EQ(WindowSocket::AskForWindow(path), std::nullopt);
}

TEST(WindowSocket, ASocketLeftByOneThatEndedIsTakenOver) {
  test::ScratchDir dir;
  const auto path = dir.Path() / "gui.socket";
  // A socket file with no one listening, as a killed Kelvara leaves it.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // Closing the descriptor does not remove the file that bind created, so the path exists but a
  // connection is refused.
  close(fd);
  EXPECT_EQ(WindowSocket::AskForWindow(path), std::nullopt);
  WindowSocket running;
  std::string error;
  // bind fails on a path that already exists, so Listen has to get the dead file out of the way.
  ASSERT_TRUE(running.Listen(
      path, [] { return std::string("http://127.0.0.1:4711/?token=a"); }, error))
      << error;
  EXPECT_EQ(WindowSocket::AskForWindow(path), "http://127.0.0.1:4711/?token=a");
}

TEST(WindowSocket, OneNamePerSettingsFile) {
  test::ScratchHome home;
  setenv("XDG_RUNTIME_DIR", (home.Root() / "run").c_str(), 1);
  const auto a = WindowSocket::PathFor(home.SettingsFile(), home.Data() / "kelvara");
  EXPECT_EQ(a.parent_path(), home.Root() / "run" / "kelvara");
  // With XDG_RUNTIME_DIR set the data folder plays no part; once it is unset below, the socket
  // goes there.
  EXPECT_EQ(WindowSocket::PathFor(home.SettingsFile(), {}), a);
  EXPECT_NE(WindowSocket::PathFor(home.Root() / "other" / "settings.json", {}), a);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(WindowSocket::PathFor(home.SettingsFile(), home.Data() / "kelvara").parent_path(),
            home.Data() / "kelvara");
  // Without a settings file there is no path, even though a data folder is given.
  EXPECT_EQ(WindowSocket::PathFor({}, home.Data()), std::filesystem::path());
}

}  // namespace
}  // namespace kv
