// Runs the kelvara binary as a user would, for the tests of its commands
// (KELVARA_BINARY: its path, defined for the interface tests).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/corpus.h"

namespace kv::test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const std::filesystem::path& p) {
  const auto b = test::ReadFileBytes(p);
  return {b.begin(), b.end()};
}

// Runs the binary with HOME and XDG_DATA_HOME inside `home`, standard input closed.
inline Result Kelvara(const std::filesystem::path& home, const std::vector<std::string>& args) {
  std::string cmd = "cd " + Quote(home.string()) + " && HOME=" + Quote(home.string()) +
                    " XDG_DATA_HOME=" + Quote((home / "data").string()) + " " + Quote(KELVARA_BINARY);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote((home / "stdout.txt").string()) + " 2>" + Quote((home / "stderr.txt").string()) +
         " </dev/null";
  const int raw = std::system(cmd.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(home / "stdout.txt");
  r.err = ReadText(home / "stderr.txt");
  return r;
}

}  // namespace kv::test
