// Every command of the command line with its options: the one table that the
// parsers read and the help is printed from, so an option cannot be accepted
// without being explained.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class ValueKind : uint8_t {
  kNone,      // a flag
  kRequired,  // --name VALUE or --name=VALUE
  kOptional,  // --name, or --name=VALUE only
};

struct OptionSyntax {
  std::string_view name = {};   // the spelling the commands test: "--output", "--json", "/f"
  std::string_view alias = {};  // another spelling, or empty: "-o"
  ValueKind value = ValueKind::kNone;
  std::string_view valueName = {};  // "FILE"; empty for flags
  std::string_view help = {};       // lines after the first are indented under it
};

struct CommandSyntax {
  std::string_view name = {};
  std::string_view operands = {};  // the usage line after "kelvara NAME"
  std::string_view summary = {};   // one line for the list of commands
  std::string_view description = {};
  std::span<const OptionSyntax> options = {};
  std::string_view example = {};
  int (*run)(std::span<const std::string> args) = nullptr;
};

std::span<const CommandSyntax> CommandSyntaxes();
const CommandSyntax* FindCommandSyntax(std::string_view name);
// By either spelling; null when the command has no such option.
const OptionSyntax* FindOptionSyntax(const CommandSyntax& command, std::string_view spelling);

// "usage: kelvara NAME OPERANDS" and one line pointing to the full help.
std::string ShortUsage(const CommandSyntax& command);
// The usage, description, every option explained and an example.
std::string CommandHelp(const CommandSyntax& command);
// The usage of the program and its list of commands.
std::string ProgramHelp();

// A command's arguments split by its table: the options in order with their
// values, and the operands. "--" ends the options.
struct ParsedOption {
  const OptionSyntax* syntax;
  std::optional<std::string> value;
};
struct ParsedArguments {
  std::vector<ParsedOption> options;
  std::vector<std::string> operands;
};

// Null, with `error` set, for an unknown option, a missing value or a value
// given to a flag.
std::optional<ParsedArguments> ParseCommandArguments(const CommandSyntax& command,
                                                     std::span<const std::string> args, std::string& error);

}  // namespace kv
