/*
 * Programs are found through PATH and started without a shell, so a URL or folder travels as one
 * argument and needs no quoting.
 */
#include "gui/browser_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <thread>

extern char** environ;

namespace kv {

std::vector<std::vector<std::string>> BrowserCommands(const std::string& url) {
  // The main frame's size: 757 × 633.
  const std::string app = "--app=" + url;
  return {{"chromium", app, "--window-size=757,633"},
          {"chromium-browser", app, "--window-size=757,633"},
          {"xdg-open", url}};
}

pid_t OpenBrowser(const std::string& url) {
  for (auto& command : BrowserCommands(url)) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Zero means the program started, not that the page opened; only a failed start moves on to
    // the next command.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) return pid;
  }
  return -1;
}

bool OpenInFileManager(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::string program = "xdg-open";
  std::string path = folder;
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return false;
  // xdg-open hands the folder on and ends; 3 and 4 say no handler was found or it failed.
  const timespec tick{0, 50'000'000};
  // 100 polls 50 ms apart give the program about five seconds to report its exit status.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    nanosleep(&tick, nullptr);
  }
  // Still running counts as success. The detached thread collects the exit status later, so the
  // child does not stay behind as a zombie and the caller is not held up.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace kv
