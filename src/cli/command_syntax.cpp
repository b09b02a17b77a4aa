/*
 * Describes the commands in one constant table, and finds, explains and parses from it.
 * RunCommandLine picks a row by name and calls its `run`; a command can then hand the same row to
 * ParseCommandArguments, which splits its words into options and operands. The parser checks
 * spellings and whether a value is there, while what a value means is left to the command. The
 * table lives as long as the program, so pointers to its rows stay valid.
 */
#include "cli/command_syntax.h"

#include <algorithm>

#include "cli/command_line.h"
#include "gui/gui_app.h"

namespace kv {

namespace {

// The switches of the command-line job, as the GUI takes them.
constexpr OptionSyntax kJobMovie{.name = "/f",
                                 .alias = "-f",
                                 .value = ValueKind::kRequired,
                                 .valueName = "MOVIE",
                                 .help = "a movie to optimize (any number of times)"};
constexpr OptionSyntax kJobTarget{.name = "/t",
                                  .alias = "-t",
                                  .value = ValueKind::kRequired,
                                  .valueName = "TARGET",
                                  .help = "the output path of the movie named just before with /f"};
constexpr OptionSyntax kJobFolder{.name = "/d",
                                  .alias = "-d",
                                  .value = ValueKind::kRequired,
                                  .valueName = "DIR",
                                  .help = "the output folder (as --out-dir)"};

// The parser accepts a new row at once, but the option does nothing until ParseArguments in
// optimize_command.cpp tests its name: that chain of comparisons ends without an else. The help
// prints the rows in this order.
constexpr OptionSyntax kOptimizeOptions[] = {
    {.name = "--output",
     .alias = "-o",
     .value = ValueKind::kRequired,
     .valueName = "OUT",
     .help = "the result of the one movie named (default: NAME_opt.swf beside it)"},
    {.name = "--out-dir",
     .value = ValueKind::kRequired,
     .valueName = "DIR",
     .help = "put the results in DIR (made when missing) as NAME_opt.swf"},
    {.name = "--preset",
     .value = ValueKind::kRequired,
     .valueName = "NAME|FILE.plist",
     .help = "a built-in preset (Best, Good, Basic, Medium, Sprite), a user preset or a\n"
             "preset file; \"Basic\" by default"},
    {.name = "--set",
     .value = ValueKind::kRequired,
     .valueName = "Key=Value",
     .help = "change one option of the preset for this run (any number of times);\n"
             "kelvara presets show NAME lists the keys"},
    {.name = "--jobs",
     .alias = "-j",
     .value = ValueKind::kRequired,
     .valueName = "N",
     .help = "optimize N movies at once (default: one per processor)"},
    {.name = "--json", .help = "print one JSON record per movie and one for the run"},
    {.name = "--log",
     .value = ValueKind::kRequired,
     .valueName = "FILE",
     .help = "write the HTML run log to FILE (default: $XDG_DATA_HOME/kelvara/log.html)"},
    {.name = "--lossless", .help = "only the changes that keep every pixel and sample"},
    {.name = "--container",
     .value = ValueKind::kRequired,
     .valueName = "auto|zlib",
     .help = "auto: LZMA (ZWS) for movies of version 13 and later, deflate (CWS) below;\n"
             "zlib: deflate always (default: the stored Container setting, else auto)"},
    {.name = "--lzma", .help = "LZMA (ZWS) wherever the movie's version allows it"},
    {.name = "--zopfli",
     .value = ValueKind::kOptional,
     .valueName = "N",
     .help = "deflate with zopfli, N iterations (15 when no N is given; 0: zlib)"},
    {.name = "--filters",
     .value = ValueKind::kRequired,
     .valueName = "ask|keep-going|skip",
     .help = "accepted for scripts that pass it; filters are always kept, so no movie\n"
             "is asked about or left out for its filters"},
    {.name = "--keep-damaged",
     .help = "a movie that cannot be read to its end is written as its input's bytes\n"
             "instead of as its readable part (default: the stored KeepDamaged setting)"},
    {.name = "--allow-repaired",
     .help = "exit with 0 although movies were repaired (written as their readable part)"},
    {.name = "--keep-tree", .help = "with --out-dir: each result below DIR at its input's path as named"},
    {.name = "--shard",
     .value = ValueKind::kRequired,
     .valueName = "K/N",
     .help = "only the movies whose path as named hashes to shard K of N (0 <= K < N)"},
    {.name = "--skip-existing",
     .help = "keep a record beside each result (RESULT.kvrec); a movie whose result and\n"
             "record match the input, the options and this version is not done again"},
    {.name = "--manifest",
     .value = ValueKind::kRequired,
     .valueName = "FILE",
     .help = "append one JSON record per movie to FILE (see kelvara report)"},
    {.name = "--list", .help = "print the movies this run would take, one a line, and stop"},
    {.name = "--null", .help = "with --list: end each name with a NUL byte instead"},
    kJobMovie,
    kJobTarget,
    {.name = "/o", .value = ValueKind::kRequired, .valueName = "PRESET", .help = "the preset (as --preset)"},
    kJobFolder,
};

constexpr OptionSyntax kReportOptions[] = {
    {.name = "--json", .help = "print the failures, the repaired movies and the run as JSON records"},
    {.name = "--allow-repaired", .help = "exit with 0 although movies were repaired"},
    {.name = "--log",
     .value = ValueKind::kRequired,
     .valueName = "FILE",
     .help = "write the HTML run log of the whole to FILE"},
};

// RunInfoCommand takes the presence of any option as `--json`, without looking at its name, so a
// second row here needs a change there.
constexpr OptionSyntax kInfoOptions[] = {
    {.name = "--json", .help = "print the statistics as one JSON object"},
};

// `-o` means a preset here, as the alias of `/o`. In kOptimizeOptions `-o` belongs to `--output`
// and `/o` has no alias, so this row is written out in both lists while the other job switches are
// shared constants.
constexpr OptionSyntax kGuiOptions[] = {
    {.name = "--no-browser", .help = "print the page's address instead of opening a browser"},
    kJobMovie,
    kJobTarget,
    {.name = "/o",
     .alias = "-o",
     .value = ValueKind::kRequired,
     .valueName = "PRESET",
     .help = "select a preset (a name or a preset file)"},
    kJobFolder,
};

// ProgramHelp lists the rows in this order and FindCommandSyntax returns the first match, so names
// must differ. RunCommandLine calls `run` without testing it for null, so a new row needs one. A
// row without `options` keeps the empty span, and CommandHelp then leaves that section out.
constexpr CommandSyntax kCommands[] = {
    {.name = "optimize",
     .operands = "FILE|FOLDER... [OPTIONS]",
     .summary = "optimize movies (preset \"Basic\" by default)",
     .description =
         "Optimizes SWF movies and projectors with a preset. Folders are searched recursively for\n"
         ".swf movies and .exe projectors. A result that is not smaller than its input is replaced\n"
         "by the input's bytes. A movie that cannot be read to its end (a cut or damaged file) is\n"
         "\"repaired\": its readable part is written, the bytes that could not be read are counted\n"
         "apart and never as saved. Outputs are written to a temporary file and renamed into\n"
         "place; an input is never overwritten. Exit status: 0 when every movie was written whole,\n"
         "1 when one failed, 2 for a wrong command line, 3 when every movie was written but one or\n"
         "more were repaired (0 with --allow-repaired), 130 after Ctrl-C.",
     .options = kOptimizeOptions,
     .example = "kelvara optimize movie.swf -o small.swf --preset Good\n"
                "kelvara optimize movies/ --out-dir small/ --keep-tree --jobs 2",
     .run = &RunOptimizeCommand},
    {.name = "report",
     .operands = "MANIFEST... [OPTIONS]",
     .summary = "one report over the manifests of many runs",
     .description = "Merges the manifests of kelvara optimize --manifest (any number of runs and machines):\n"
                    "each input counted once (its latest record), the failures and the repaired movies\n"
                    "listed, the totals and the summary printed. Exit status as kelvara optimize's: 0, 1\n"
                    "when an input failed or was not done, 3 when some were repaired (0 with\n"
                    "--allow-repaired), 2 for a wrong command line or manifest.",
     .options = kReportOptions,
     .example = "kelvara report part-*.jsonl --log whole.html",
     .run = &RunReportCommand},
    {.name = "rewrite",
     .operands = "IN OUT",
     .summary = "read and write a movie with no optimization",
     .description =
         "Reads IN and writes it to OUT with no optimization step (the codec round trip), keeping\n"
         "the input's container. Core messages go to standard error.",
     .example = "kelvara rewrite movie.swf copy.swf",
     .run = &RunRewriteCommand},
    {.name = "info",
     .operands = "FILE [OPTIONS]",
     .summary = "statistics of a movie",
     .description =
         "Prints the statistics of a movie: signature, version, stored and real length, frame size,\n"
         "rate and count, background colour, per-category counts and bytes.",
     .options = kInfoOptions,
     .example = "kelvara info movie.swf --json",
     .run = &RunInfoCommand},
    {.name = "presets",
     .operands = "[list | show NAME | export NAME FILE]",
     .summary = "the built-in and user presets",
     .description = "list: the built-in presets and the user's own. show: the options and levels of one.\n"
                    "export: writes one as a preset file, whole or not at all.",
     .example = "kelvara presets show Best",
     .run = &RunPresetsCommand},
    {.name = "gui",
     .operands = "[OPTIONS]",
     .summary = "the graphical interface, in a browser window",
     .description = "Serves the graphical interface on 127.0.0.1 and opens it in a browser window. Movies\n"
                    "named with /f are queued in the batch workspace and compressed.",
     .options = kGuiOptions,
     .example = "kelvara gui /f movie.swf /t out/small.swf",
     .run = &RunGuiCommand},
    {.name = "help",
     .operands = "[COMMAND]",
     .summary = "this list, or a command's usage with every option explained",
     .description =
         "Prints the usage of COMMAND (the same as kelvara COMMAND --help), or the list of commands.",
     .example = "kelvara help optimize",
     .run = &RunHelpCommand},
};

constexpr size_t kOptionColumn = 26;

// Ends each line of the text with a newline and indents the lines after the first, which the
// caller has already placed. With an indent of 2, "a\nb" (size 3) gives "a", then start = 2 gives
// "  b", and start = 4 ends the loop.
void AppendIndented(std::string& out, std::string_view text, size_t indent) {
  size_t start = 0;
  // With `<=` an empty text still yields one newline; `<` would append nothing and leave the
  // caller's line open.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) out.append(indent, ' ');
    out.append(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
  }
}

// Builds the left column of the option list: `--jobs` with alias `-j` and value N becomes "-j,
// --jobs N", kJobMovie becomes "/f, -f MOVIE" and `--zopfli` becomes "--zopfli[=N]".
std::string OptionLabel(const OptionSyntax& o) {
  // "-o, --output" but "/f, -f": the short spelling first for long options only.
  std::string label(o.name);
  if (!o.alias.empty())
    label =
        o.name.starts_with("--") ? std::string(o.alias) + ", " + label : label + ", " + std::string(o.alias);
  if (o.value == ValueKind::kRequired) label += " " + std::string(o.valueName);
  // The brackets hold the `=` because the parser takes an optional value in that form alone; a
  // separate word would be an operand.
  if (o.value == ValueKind::kOptional) label += "[=" + std::string(o.valueName) + "]";
  return label;
}

}  // namespace

std::span<const CommandSyntax> CommandSyntaxes() {
  return kCommands;
}

// Matches the whole name, letter case included, and gives null for an unknown one, which
// RunCommandLine and RunHelpCommand turn into status 2.
const CommandSyntax* FindCommandSyntax(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

const OptionSyntax* FindOptionSyntax(const CommandSyntax& command, std::string_view spelling) {
  // Without the test for an empty alias, an empty spelling would match the first option that has
  // none.
  for (const auto& o : command.options)
    if (o.name == spelling || (!o.alias.empty() && o.alias == spelling)) return &o;
  return nullptr;
}

std::string ShortUsage(const CommandSyntax& command) {
  return "usage: kelvara " + std::string(command.name) + " " + std::string(command.operands) +
         "\n(more: kelvara help " + std::string(command.name) + ")\n";
}

std::string CommandHelp(const CommandSyntax& command) {
  std::string out =
      "usage: kelvara " + std::string(command.name) + " " + std::string(command.operands) + "\n\n";
  AppendIndented(out, command.description, 0);
  if (!command.options.empty()) {
    out += "\noptions:\n";
    for (const auto& o : command.options) {
      const std::string label = "  " + OptionLabel(o);
      out += label;
      // At least two spaces must separate label and text. "  -j, --jobs N" has 14 characters, so
      // 12 spaces follow and the text starts at column 26. "  --preset NAME|FILE.plist" has 26,
      // and 28 > 26 moves its text to the next line. The longest label that still shares its line
      // has 24.
      if (label.size() + 2 > kOptionColumn) {
        out += '\n';
        out.append(kOptionColumn, ' ');
      } else {
        out.append(kOptionColumn - label.size(), ' ');
      }
      AppendIndented(out, o.help, kOptionColumn);
    }
  }
  // These two spaces indent the first example line, since AppendIndented indents just the ones
  // after it.
  out += "\nexample:\n  ";
  AppendIndented(out, command.example, 2);
  return out;
}

std::string ProgramHelp() {
  std::string out = "usage: kelvara COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& c : kCommands) {
    std::string line = "  " + std::string(c.name);
    // Aligns the summaries at column 12: "  gui" has 5 characters and gets 7 spaces. The cap of 11
    // keeps the unsigned subtraction from wrapping and leaves one space after a name of nine or
    // more letters.
    line.append(12 - std::min<size_t>(line.size(), 11), ' ');
    out += line + std::string(c.summary) + "\n";
  }
  out +=
      "\n  --version   the version, the build and the libraries it runs with\n"
      "  --help      this list\n\n"
      "kelvara help COMMAND (or kelvara COMMAND --help) explains a command and its options.\n";
  return out;
}

// Walks the words once and looks up each option in the command's table. The first mistake drops
// what was gathered; on success `error` stays as it was. Repeated options are all kept in order,
// so the command decides whether the last one wins, as for `--preset` in ParseArguments, or they
// add up, as for `--set`.
std::optional<ParsedArguments> ParseCommandArguments(const CommandSyntax& command,
                                                     std::span<const std::string> args, std::string& error) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty word and a lone `-` are operands, and so is a word like `/f`, because a leading
    // dash is what marks an option here. ParseArguments in optimize_command.cpp calls
    // ParseCommandLineJob before this parser and passes on `rest`.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    // The first `--` is dropped; a later one is caught by the branch above and becomes an operand.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Just the long form splits at `=`, and at the first one: `--set=Key=Value` gives `--set` and
    // "Key=Value". `-o=x` is looked up whole and refused. With npos, substr takes the whole word.
    const size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string_view spelling = std::string_view(arg).substr(0, eq);
    const OptionSyntax* syntax = FindOptionSyntax(command, spelling);
    if (syntax == nullptr) {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    ParsedOption option{.syntax = syntax, .value = std::nullopt};
    if (eq != std::string::npos) {
      if (syntax->value == ValueKind::kNone) {
        error = std::string(spelling) + " takes no value";
        return std::nullopt;
      }
      // Nothing after the `=` gives an empty string, not a missing value, so `--log=` passes here
      // and the command sees "".
      option.value = arg.substr(eq + 1);
    } else if (syntax->value == ValueKind::kRequired) {
      // The next word is the value whatever it looks like, so `--log --json` takes "--json" as the
      // file name, and `++i` keeps the loop from reading it again. An optional value is not looked
      // for here: `--zopfli 20` leaves the value unset and makes 20 an operand.
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      option.value = args[++i];
    }
    parsed.options.push_back(std::move(option));
  }
  return parsed;
}

}  // namespace kv
