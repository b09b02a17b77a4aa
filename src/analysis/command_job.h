// The command-line job: the movies, targets, preset and output folder named
// with the switches /f, /t, /o and /d (also -f, -t, -o, -d; any letter case).
// The GUI adds the movies to its batch list and compresses them all; `kelvara
// optimize` takes the same job.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct CommandLineMovie {
  std::string movie;   // the path after /f
  std::string target;  // the path after /t: output folder and file name; empty unless given
};

struct CommandLineJob {
  std::vector<CommandLineMovie> movies;
  std::string preset;        // a preset name or a preset file path; empty unless given
  std::string outputFolder;  // empty unless given

  bool Empty() const { return movies.empty() && preset.empty() && outputFolder.empty(); }
};

// Which switches are read.
enum class JobSwitches {
  kAll,          // /f /t /o /d and -f -t -o -d
  kAllButDashO,  // the same without -o, which `kelvara optimize` uses for its output file
};

// Walks the arguments with a one-step state. A switch takes the next argument;
// "/t" before any "/f" is dropped; a switch at the end takes nothing. Arguments
// that are not switches (or a switch's value) go to `rest` when it is given, in
// order.
CommandLineJob ParseCommandLineJob(std::span<const std::string> args,
                                   JobSwitches switches = JobSwitches::kAll,
                                   std::vector<std::string>* rest = nullptr);

// A target path split at its last '/': the folder keeps its trailing '/'.
struct TargetParts {
  std::string folder;
  std::string name;
};
TargetParts SplitTarget(std::string_view target);

}  // namespace kv
