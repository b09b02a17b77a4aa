/*
 * Turns a flat argument list into a job in one left-to-right pass, and separately cuts a target
 * path into folder and name.
 */
#include "analysis/command_job.h"

#include <optional>

namespace kv {

namespace {

// The switch letter of an argument ('f', 't', 'o', 'd'), or nothing.
std::optional<char> SwitchOf(std::string_view arg, JobSwitches switches) {
  if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) return std::nullopt;
  // Setting bit 0x20 folds ASCII capitals, so 'F' (0x46) becomes 'f' (0x66).
  const char letter = static_cast<char>(arg[1] | 0x20);
  if (letter != 'f' && letter != 't' && letter != 'o' && letter != 'd') return std::nullopt;
  if (letter == 'o' && arg[0] == '-' && switches == JobSwitches::kAllButDashO) return std::nullopt;
  return letter;
}

}  // namespace

CommandLineJob ParseCommandLineJob(std::span<const std::string> args, JobSwitches switches,
                                   std::vector<std::string>* rest) {
  CommandLineJob job;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::optional<char> s = SwitchOf(args[i], switches);
    if (!s) {
      if (rest != nullptr) rest->push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) break;
    // The value is taken unexamined: "/f /t" names a movie "/t".
    const std::string& value = args[++i];
    switch (*s) {
      case 'f':
        job.movies.push_back({value, {}});
        break;
      case 't':
        // Binds to the latest movie, and a repeated /t overwrites its target; without a movie the
        // value is still consumed.
        if (!job.movies.empty()) job.movies.back().target = value;
        break;
      case 'o':
        job.preset = value;
        break;
      case 'd':
        job.outputFolder = value;
        break;
    }
  }
  return job;
}

TargetParts SplitTarget(std::string_view target) {
  // "out/a.swf" gives "out/" and "a.swf"; "out/" leaves the name empty.
  const size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(target)};
  return {std::string(target.substr(0, slash + 1)), std::string(target.substr(slash + 1))};
}

}  // namespace kv
