/*
 * Turns the program's arguments into one exit status. The first argument is tried as a
 * program-wide switch, then looked up in the command table, and the words after it go to that
 * row's `run`, whose result is returned unchanged. Help that was asked for goes to standard output
 * with status 0; help shown after a mistake goes to standard error with status 2.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_syntax.h"
#include "texts/program_version.h"

namespace kv {

namespace {

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    // Words after `--` are operands, so a `-h` there is a file name.
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

void Print(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
}

}  // namespace

int RunHelpCommand(std::span<const std::string> args) {
  if (args.empty()) {
    Print(stdout, ProgramHelp());
    return 0;
  }
  // More than one name also gives null, and the message then quotes the first.
  const CommandSyntax* command = args.size() == 1 ? FindCommandSyntax(args[0]) : nullptr;
  if (command == nullptr) {
    std::fprintf(stderr, "kelvara help: no command '%s'\n", args[0].c_str());
    Print(stderr, ProgramHelp());
    return 2;
  }
  Print(stdout, CommandHelp(*command));
  return 0;
}

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) {
    Print(stderr, ProgramHelp());
    return 2;
  }
  const std::string_view name = argv[1];
  if (name == "-h" || name == "--help") {
    Print(stdout, ProgramHelp());
    return 0;
  }
  if (name == "--version" || name == "-V" || name == "version") {
    Print(stdout, VersionText());
    return 0;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  const CommandSyntax* command = FindCommandSyntax(name);
  if (command == nullptr) {
    std::fprintf(stderr, "kelvara: unknown command '%s'\n", argv[1]);
    Print(stderr, ProgramHelp());
    return 2;
  }
  // `kelvara COMMAND --help` answers with that command's usage and runs nothing.
  if (AsksForHelp(args)) {
    Print(stdout, CommandHelp(*command));
    return 0;
  }
  return command->run(args);
}

}  // namespace kv
