#include "gui/browser_launch.h"

#include <spawn.h>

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
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) return pid;
  }
  return -1;
}

}  // namespace kv
