// Opens the GUI's address for the user: a Chromium application window when one
// is installed, else the desktop's default handler; and a folder in the
// desktop's file manager. Addresses and paths go in argument lists, never
// through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv {

// The programs tried in order, each with its arguments (the address last).
std::vector<std::vector<std::string>> BrowserCommands(const std::string& url);
// Starts the first program that can be run; its process id, or -1 when none could.
pid_t OpenBrowser(const std::string& url);
// Opens `folder` with xdg-open (its input and output away from the terminal);
// true when it said it did, or still runs after a few seconds.
bool OpenInFileManager(const std::string& folder);

}  // namespace kv
