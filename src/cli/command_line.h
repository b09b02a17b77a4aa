// src/cli, the command line: the subcommands, their options and help, the reports
// they print, and the records and manifests of runs over archives.
//
// The command line: one binary, one subcommand per job.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kv {

int RunCommandLine(int argc, char** argv);

// Subcommands; each takes its own arguments (without the subcommand name).
int RunRewriteCommand(std::span<const std::string> args);
int RunInfoCommand(std::span<const std::string> args);
int RunPresetsCommand(std::span<const std::string> args);
int RunOptimizeCommand(std::span<const std::string> args);
int RunReportCommand(std::span<const std::string> args);
// `kelvara help [COMMAND]`.
int RunHelpCommand(std::span<const std::string> args);

}  // namespace kv
