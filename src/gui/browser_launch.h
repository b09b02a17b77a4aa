// Opens the GUI's address for the user: a Chromium application window when one
// is installed, else the desktop's default handler. The address goes in an
// argument list, never through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv {

// The programs tried in order, each with its arguments (the address last).
std::vector<std::vector<std::string>> BrowserCommands(const std::string& url);
// Starts the first program that can be run; its process id, or -1 when none could.
pid_t OpenBrowser(const std::string& url);

}  // namespace kv
