// `kelvara gui`: its arguments, the server started, the browser opened, and
// the wait for Quit, a signal or an idle minute.
#include "gui/gui_app.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/command_job.h"
#include "gui/browser_launch.h"
#include "gui/gui_application.h"
#include "gui/window_socket.h"
#include "options/app_folders.h"

namespace kv {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvara gui [/f MOVIE [/t TARGET]]... [/o PRESET] [/d FOLDER] [--no-browser]\n";

}  // namespace

int RunGuiCommand(std::span<const std::string> args) {
  std::vector<std::string> rest;
  CommandLineJob job = ParseCommandLineJob(args, JobSwitches::kAll, &rest);
  bool openBrowser = true;
  for (const auto& a : rest) {
    if (a == "--no-browser") {
      openBrowser = false;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    } else {
      std::fprintf(stderr, "kelvara gui: unknown argument %s\n%s", a.c_str(), kUsage.data());
      return 2;
    }
  }

  // The signals that end the GUI are taken by the main thread only; every thread
  // started from here on inherits the block.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endSignals, s);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  const std::filesystem::path data = ProgramDataFolder();
  // A Kelvara of this user runs already: a new window on it (or its address).
  const AppFolders folders = AppFolders::FromEnvironment(data);
  const auto socket = WindowSocket::PathFor(folders.SettingsFile(), folders.data);
  if (const auto url = WindowSocket::AskForWindow(socket)) {
    const bool jobGiven = !job.movies.empty() || !job.preset.empty() || !job.outputFolder.empty();
    if (openBrowser) {
      if (OpenBrowser(*url) < 0)
        std::fprintf(stderr, "kelvara gui: no browser could be started; open %s\n", url->c_str());
      else
        std::fprintf(stderr, "kelvara gui: Kelvara runs already; a new window on it opens\n");
    } else {
      std::printf("%s\n", url->c_str());
      std::fflush(stdout);
    }
    if (!jobGiven) return 0;
    std::fprintf(
        stderr,
        "kelvara gui: the movies and switches given here were not passed on: add them in its window, "
        "or quit it first\n");
    return 1;
  }
  gui::GuiApp app(std::move(job), data, ProgramWebFolder(data));
  if (const std::string problem = app.PlayerProblem(); !problem.empty()) {
    std::fprintf(stderr, "kelvara gui: %s\n", problem.c_str());
    return 1;
  }
  std::string error;
  if (!app.Start(error)) {
    std::fprintf(stderr, "kelvara gui: %s\n", error.c_str());
    return 1;
  }
  WindowSocket windows;
  const auto newWindow = [&app] { return app.Server().NewStartUrl(); };
  if (std::string why; !socket.empty() && !windows.Listen(socket, newWindow, why))
    std::fprintf(stderr, "kelvara gui: another \"kelvara gui\" cannot open a window on this one: %s\n",
                 why.c_str());
  // The job before the page opens, so the first page already shows its rows, run or notice.
  app.StartJob();
  const std::string url = app.Server().StartUrl();
  pid_t browser = -1;
  if (openBrowser) {
    browser = OpenBrowser(url);
    if (browser < 0) std::fprintf(stderr, "kelvara gui: no browser could be started; open %s\n", url.c_str());
  } else {
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
  }

  const timespec tick{0, 200'000'000};
  while (!app.QuitRequested() && !app.Idle()) {
    if (sigtimedwait(&endSignals, nullptr, &tick) > 0) break;
    if (browser > 0 && waitpid(browser, nullptr, WNOHANG) == browser) browser = -1;
  }
  app.Finish();
  if (browser > 0) waitpid(browser, nullptr, WNOHANG);
  return 0;
}

}  // namespace kv
