/*
 * Picks the subcommand named by the first argument and hands it the remaining ones. One table
 * drives both the dispatch and the usage text, so a new row is enough to make a command run and
 * show up in the help. Help and version requests are answered before the table is searched. The
 * process exit code is the subcommand's own, 0 for help and version, and 2 when the command is
 * missing or unknown.
 */
#include "ui/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui_app.h"

namespace kv {

namespace {

struct Subcommand {
  std::string_view name;
  // Receives the arguments after the command's name and returns the exit code. The span points
  // into a vector of RunCommandLine, so it is good for the length of the call.
  int (*run)(std::span<const std::string> args);
  std::string_view usage;
};

constexpr Subcommand kSubcommands[] = {
    {"optimize", &RunOptimizeCommand,
     "optimize FILE|FOLDER... [-o OUT] [--out-dir DIR] [--preset NAME] [--set Key=Value]... [--jobs N]\n"
     "           [--json] [--log FILE] [--lossless] [--container auto|zlib] [--lzma] [--zopfli[=N]]\n"
     "           [--filters=ask|keep-going|skip] [--keep-tree] [--shard K/N] [--skip-existing]\n"
     "           [--manifest FILE] [--list [--null]]\n"
     "                            optimize movies (preset \"Basic\" by default)"},
    {"report", &RunReportCommand,
     "report MANIFEST... [--json] [--log FILE]\n"
     "                            one report over the manifests of many runs"},
    {"rewrite", &RunRewriteCommand, "rewrite IN OUT            read and write a movie with no optimization"},
    {"info", &RunInfoCommand, "info FILE [--json]        statistics of a movie"},
    {"presets", &RunPresetsCommand,
     "presets [list | show NAME | export NAME FILE]  the built-in and user presets"},
    {"gui", &RunGuiCommand,
     "gui [/f MOVIE [/t TARGET]]... [/o PRESET] [/d DIR] [--no-browser]\n"
     "                            the graphical interface, in a browser window"},
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: kelvara COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : kSubcommands)
    std::fprintf(to, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
}

// Looks at each argument, whatever its place, so a value that is literally -h also counts as a
// request for help.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string_view name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (name == "--version" || name == "-V" || name == "version") {
    std::printf("kelvara %s\n", KELVARA_VERSION);
    return 0;
  }
  // Skips the program's name and the command: for "kelvara info a.swf" this holds just "a.swf".
  // The check above guarantees argc is at least 2, so the range is valid and may be empty.
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& c : kSubcommands) {
    if (c.name != name) continue;
    // `kelvara COMMAND --help` answers with that command's usage and runs nothing.
    if (AsksForHelp(args)) {
      std::printf("usage: kelvara %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
      return 0;
    }
    return c.run(args);
  }
  std::fprintf(stderr, "kelvara: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}

}  // namespace kv
