// kelvara optimize FILE|FOLDER… : the optimization run from the command line.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/temp_files.h"
#include "optimize/optimize_manager.h"
#include "optimize/optimize_steps.h"
#include "options/app_folders.h"
#include "options/app_settings.h"
#include "options/builtin_presets.h"
#include "options/option_table.h"
#include "options/settings_store.h"
#include "ui/command_job.h"
#include "ui/command_line.h"
#include "ui/movie_collector.h"
#include "ui/optimize_report.h"

namespace kv {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvara optimize FILE|FOLDER... [-o OUT] [--out-dir DIR] [--preset NAME|FILE.plist]\n"
    "                        [--set Key=Value]... [--jobs N] [--json] [--log FILE] [--lossless]\n"
    "                        [--container auto|zlib] [--lzma] [--zopfli[=N]] "
    "[--filters=ask|keep-going|skip]\n"
    "                        [/f MOVIE [/t TARGET]]... [/o PRESET] [/d DIR]\n";

constexpr int kDefaultZopfli = 15;

enum class FiltersAnswer { kAsk, kKeepGoing, kSkip };

// Holds the choices before defaults: an empty string, 0 jobs or an unset optional means that
// nothing was given. zopfli is optional because 0 is a value of its own.
struct Arguments {
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::string preset;
  bool presetFromJob = false;  // /o: an unknown preset falls back to "Basic"
  std::vector<std::string> sets;
  int jobs = 0;
  bool json = false;
  std::string logPath;
  bool lzma = false;
  bool lossless = false;
  std::optional<ContainerChoice> container;
  std::optional<int> zopfli;
  FiltersAnswer filters = FiltersAnswer::kKeepGoing;
  CommandLineJob job;
};

// Ctrl-C and SIGTERM only raise this flag; the main thread turns it into Stop.
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
}

// The whole text must be one number that fits an int: "12" passes, while "12x", "+5" and an empty
// text fail. On failure out may have changed, as "12x" leaves 12 in it.
bool ParseInt(std::string_view text, int& out) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

bool Fail(const std::string& message) {
  std::fprintf(stderr, "kelvara optimize: %s\n", message.c_str());
  return false;
}

// Works in two passes: ParseCommandLineJob takes the job switches and hands back the other words,
// which the loop then reads. False means that the reason has already been printed.
bool ParseArguments(std::span<const std::string> args, Arguments& a) {
  std::vector<std::string> rest;
  a.job = ParseCommandLineJob(args, JobSwitches::kAllButDashO, &rest);
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    // Accepts --jobs=4 and --jobs 4 alike. The split is at the first equals sign, so
    // --set=Key=Value yields Key=Value. In the second form i moves past the word used, while arg
    // still refers to the switch.
    auto value = [&](std::string& out) {
      const size_t eq = arg.find('=');
      if (arg.starts_with("--") && eq != std::string::npos) {
        out = arg.substr(eq + 1);
        return true;
      }
      if (i + 1 >= rest.size()) return Fail(arg + " needs a value");
      out = rest[++i];
      return true;
    };
    const std::string name = arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
    std::string v;
    if (name == "-o" || name == "--output") {
      if (!value(a.output)) return false;
    } else if (name == "--out-dir") {
      if (!value(a.outDir)) return false;
    } else if (name == "--preset") {
      if (!value(a.preset)) return false;
    } else if (name == "--set") {
      if (!value(v)) return false;
      a.sets.push_back(v);
    } else if (name == "--jobs" || name == "-j") {
      if (!value(v)) return false;
      if (!ParseInt(v, a.jobs) || a.jobs < 1) return Fail("--jobs takes a number of at least 1");
    } else if (name == "--json") {
      a.json = true;
    } else if (name == "--log") {
      if (!value(a.logPath)) return false;
    } else if (name == "--lossless") {
      a.lossless = true;
    } else if (name == "--lzma") {
      a.lzma = true;
    } else if (name == "--container") {
      if (!value(v)) return false;
      a.container = ParseContainerChoice(v);
      if (!a.container) return Fail("--container takes auto or zlib");
    } else if (name == "--zopfli") {
      int n = kDefaultZopfli;
      // The count must be joined by an equals sign. In "--zopfli a.swf" the movie therefore stays
      // an input and n keeps the default of 15.
      if (arg.find('=') != std::string::npos && (!ParseInt(arg.substr(arg.find('=') + 1), n) || n < 0))
        return Fail("--zopfli=N takes a number of iterations (0 for zlib)");
      a.zopfli = n;
    } else if (name == "--filters") {
      if (!value(v)) return false;
      if (v == "ask") {
        a.filters = FiltersAnswer::kAsk;
      } else if (v == "keep-going") {
        a.filters = FiltersAnswer::kKeepGoing;
      } else if (v == "skip") {
        a.filters = FiltersAnswer::kSkip;
      } else {
        return Fail("--filters takes ask, keep-going or skip");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option " + arg);
    } else {
      // Absolute paths start with a slash like the job switches, so a slash word left over from
      // the first pass is taken as a path. A lone "-" also lands here.
      a.inputs.push_back(arg);
    }
  }
  if (a.lzma && a.container == ContainerChoice::kZlib)
    return Fail("--lzma asks for LZMA and --container zlib for deflate; give one of them");
  // An explicit --preset wins over the job's and leaves presetFromJob false, so a wrong name there
  // is an error instead of a reason to fall back.
  if (a.preset.empty() && !a.job.preset.empty()) {
    a.preset = a.job.preset;
    a.presetFromJob = true;
  }
  if (a.outDir.empty()) a.outDir = a.job.outputFolder;
  return true;
}

// A built-in preset by its exact name or a user preset by name in any letter
// case; else a preset file (a name ending in .plist, or any file of that name).
bool ApplyPreset(optimize_manager& m, const Arguments& a) {
  const std::string name = a.preset.empty() ? std::string(kBuiltInPresetNames[0]) : a.preset;
  const bool plist = name.size() > 6 && (name.ends_with(".plist") || name.ends_with(".PLIST"));
  // Names are tried before files, so a file in the working folder cannot hide a preset of the same
  // name.
  if (!plist && m.SelectPreset(name)) return true;
  std::error_code ec;
  if (plist || std::filesystem::is_regular_file(name, ec)) {
    if (m.ImportPreset(name)) return true;
    // A failed import of a preset named by /o does not end the command; control goes on to the
    // fallback.
    if (!a.presetFromJob) return Fail("cannot read the preset file " + name);
  }
  if (a.presetFromJob) {
    std::fprintf(stderr, "kelvara optimize: no preset \"%s\"; using \"Basic\"\n", name.c_str());
    return m.SelectBuiltInPreset(0);
  }
  std::string known;
  for (const auto builtIn : kBuiltInPresetNames) known += (known.empty() ? "" : ", ") + std::string(builtIn);
  for (const auto& user : m.UserPresets()) known += ", " + user.GetName();
  return Fail("no preset \"" + name + "\" (presets: " + known + ")");
}

bool ApplySet(optimize_manager& m, const std::string& assignment) {
  // The first equals sign ends the key, so the value may contain more of them.
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) return Fail("--set takes Key=Value, not \"" + assignment + "\"");
  const std::string key = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);
  const OptionDef* def = FindOptionDef(key);
  if (def == nullptr) return Fail("no option named \"" + key + "\"");
  OptionValue value;
  switch (def->kind) {
    case OptionKind::kBoolean:
      if (text == "true" || text == "1" || text == "yes" || text == "on") {
        value = OptionValue::Boolean(true);
      } else if (text == "false" || text == "0" || text == "no" || text == "off") {
        value = OptionValue::Boolean(false);
      } else {
        return Fail(key + " takes true or false");
      }
      break;
    case OptionKind::kInteger: {
      int n = 0;
      if (!ParseInt(text, n)) return Fail(key + " takes a whole number");
      value = OptionValue::Integer(n);
      break;
    }
    case OptionKind::kText:
      if (key == "FidelityBudget" && !ParseFidelityBudget(text))
        return Fail("FidelityBudget takes pixels from 0 to 100 (0 turns the check off), not \"" + text + "\"");
      value = OptionValue::Text(text);
      break;
  }
  if (!m.SetOption(key, value, true)) return Fail("the option " + key + " was refused");
  return true;
}

// An empty result means no log, with the reason left in note. Variables that are not absolute
// paths are ignored. With XDG_DATA_HOME unset and HOME at /home/user, the log is
// /home/user/.local/share/kelvara/log.html.
std::filesystem::path DefaultLogPath(std::string& note) {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    note = "the user's home is unknown";
    return {};
  }
  const std::filesystem::path folder = base / "kelvara";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  // The folder's presence decides, not the error code, so a failed change of permissions does not
  // cost the user the log.
  if (!std::filesystem::is_directory(folder, ec)) {
    note = "cannot make " + folder.string();
    return {};
  }
  return folder / "log.html";
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

int TerminalWidth() {
  winsize w{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col >= 40) return w.ws_col;
  return 80;
}

// Prints the run as it goes: each file's result in queue order, and on a
// terminal a bar per file being processed and one for the whole run.
class CommandObserver : public RunObserver {
 public:
  // Members are initialised in the order of their declaration, so tasks_ is filled before the flag
  // vectors take their size from it. The parameter has been moved from by then and cannot supply
  // the size.
  CommandObserver(std::vector<TaskRef> tasks, const Arguments& a, bool terminal)
      : tasks_(std::move(tasks)),
        json_(a.json),
        bars_(terminal && !a.json),
        filters_(a.filters),
        finished_(tasks_.size(), false),
        active_(tasks_.size(), false),
        width_(TerminalWidth()) {
    // Without a terminal on stdin nobody can answer, so asking turns into keeping on.
    if (filters_ == FiltersAnswer::kAsk && !IsTerminal(STDIN_FILENO)) filters_ = FiltersAnswer::kKeepGoing;
  }

  // A negative row becomes a huge size_t, so one comparison rejects it too. When a file ends, the
  // bars are erased before its result is printed and drawn again after it, which keeps the results
  // above the bars.
  void OnOptimizeProgress(const OptimizationTask& task, const ProgressInfo& info) override {
    const size_t i = static_cast<size_t>(info.rowIndex);
    if (i >= tasks_.size()) return;
    runPercent_ = info.runPercent;
    active_[i] = !(info.fileDone || info.failure);
    if (info.fileDone || info.failure) {
      finished_[i] = true;
      ClearBars();
      PrintReady();
      DrawBars(true);
    } else {
      DrawBars(false);
    }
    (void)task;
  }

  void OnOptimizeComplete(const RunSummary& summary) override { summary_ = summary; }

  bool AskDropFilters(const OptimizationTask& task, std::string_view question) override {
    if (filters_ == FiltersAnswer::kSkip) return false;
    if (filters_ == FiltersAnswer::kKeepGoing) return true;
    (void)task;
    ClearBars();
    std::fprintf(stderr, "%.*s [Y/n] ", static_cast<int>(question.size()), question.data());
    std::fflush(stderr);
    char answer[64] = {};
    // End of input counts as yes, as an empty line does, in keeping with the capital Y of the
    // prompt.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return true;
    DrawBars(true);
    return !(answer[0] == 'n' || answer[0] == 'N');
  }

  // After the run: the files that never reported an end (cancelled or not started).
  void Finish() {
    ClearBars();
    // A file that never reported would hold back those after it in PrintReady. Lines already
    // printed lie before next_ and do not come again.
    std::fill(finished_.begin(), finished_.end(), true);
    PrintReady();
  }

  const std::optional<RunSummary>& Summary() const { return summary_; }

 private:
  // Prints from next_ up to the first unfinished file, which keeps queue order when files end out
  // of order. If file 1 ends before file 0, nothing appears; once file 0 ends, both are printed
  // and next_ becomes 2.
  void PrintReady() {
    while (next_ < tasks_.size() && finished_[next_]) {
      const OptimizationTask& t = *tasks_[next_];
      if (json_) {
        std::printf("%s\n", FileRecord(t, next_).dump().c_str());
      } else {
        std::printf("%s\n", FileLine(t, next_, tasks_.size()).c_str());
      }
      ++next_;
    }
    std::fflush(stdout);
  }

  // The cursor rests on the line after the block. It goes up drawn_ lines, blanks each on the way
  // down and goes up again, so the next output starts where the block began. With a count of 0
  // terminals still move up one line, hence the early return.
  void ClearBars() {
    if (!bars_ || drawn_ == 0) return;
    std::printf("\x1b[%dA", drawn_);
    for (int i = 0; i < drawn_; ++i) std::printf("\r\x1b[2K\n");
    std::printf("\x1b[%dA", drawn_);
    drawn_ = 0;
    std::fflush(stdout);
  }

  // At 50 percent and 26 cells this gives 13 marks and 13 dots. Without the clamp, a percentage
  // above 100 would make the count of dots negative, and so huge as a size_t.
  std::string Bar(double percent, int cells) const {
    const int full = std::clamp(static_cast<int>(percent / 100.0 * cells), 0, cells);
    return "[" + std::string(static_cast<size_t>(full), '#') +
           std::string(static_cast<size_t>(cells - full), '.') + "]";
  }

  void DrawBars(bool force) {
    if (!bars_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(80)) return;
    lastDraw_ = now;
    std::string block;
    if (drawn_ > 0) block += "\x1b[" + std::to_string(drawn_) + "A";
    int lines = 0;
    const int cells = std::max(10, width_ / 3);
    for (size_t i = 0; i < tasks_.size(); ++i) {
      if (!active_[i]) continue;
      const OptimizationTask& t = *tasks_[i];
      char head[16];
      std::snprintf(head, sizeof head, "%4d%% ", static_cast<int>(t.percent.load()));
      std::string name = t.DisplayName();
      // Leaves the line one column short of the width, counting a column per byte, since a wrapped
      // line would upset the cursor moves. At 80 columns: 6 for the percentage, 28 for the bar
      // with its brackets, 1 space and 44 for the name make 79.
      const size_t room = static_cast<size_t>(std::max(8, width_ - cells - 10));
      if (name.size() > room) name = "..." + name.substr(name.size() - room + 3);
      block += "\r\x1b[2K" + std::string(head) + Bar(t.percent.load(), cells) + " " + name + "\n";
      ++lines;
    }
    char total[64];
    std::snprintf(total, sizeof total, "%5.1f%% ", runPercent_);
    block += "\r\x1b[2K" + std::string(total) + Bar(runPercent_, cells) + " " + std::to_string(next_) + "/" +
             std::to_string(tasks_.size()) + " files\n";
    ++lines;
    // Lines left from a taller block are blanked and the cursor returns to just under the new one:
    // going from 4 lines to 3, it blanks one and moves up 1.
    for (int i = lines; i < drawn_; ++i) block += "\r\x1b[2K\n";
    if (drawn_ > lines) block += "\x1b[" + std::to_string(drawn_ - lines) + "A";
    drawn_ = lines;
    std::fputs(block.c_str(), stdout);
    std::fflush(stdout);
  }

  std::vector<TaskRef> tasks_;
  const bool json_;
  const bool bars_;
  FiltersAnswer filters_;
  std::vector<bool> finished_;
  std::vector<bool> active_;
  // Index of the first file whose result is not printed yet, also shown as the count of files. One
  // that finishes early is not counted until those before it end.
  size_t next_ = 0;
  int drawn_ = 0;
  int width_;
  double runPercent_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::optional<RunSummary> summary_;
};

}  // namespace

// Returns 0 when each movie was written, 1 when one was not, a named file was refused or the run
// could not start, 2 for unusable arguments or setup, and 130 after a cancel.
int RunOptimizeCommand(std::span<const std::string> args) {
  Arguments a;
  if (!ParseArguments(args, a)) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  if (a.inputs.empty() && a.job.movies.empty()) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }

  // The user presets, read from the settings store; the command never writes it.
  const AppFolders folders = AppFolders::FromEnvironment({});
  SettingsStore store(folders.SettingsFile());
  if (const std::string warning = store.Load(); !warning.empty())
    std::fprintf(stderr, "kelvara optimize: %s\n", warning.c_str());
  optimize_manager manager(&store);
  // Must come before ApplyPreset, which looks up user presets by name.
  manager.LoadAllPresets();
  if (!ApplyPreset(manager, a)) return 2;
  // Applied after the preset, so that they change its values. --lzma and --zopfli follow, and win
  // over a --set of the same option.
  for (const auto& s : a.sets)
    if (!ApplySet(manager, s)) return 2;
  if (a.lzma) {
    manager.SetOption("CompressType", OptionValue::Integer(1), false);
    if (!manager.GetOption("UseZLib").AsBool())
      std::fprintf(stderr,
                   "kelvara optimize: --lzma has no effect: this option set writes uncompressed movies "
                   "(UseZLib is off)\n");
  }
  if (a.zopfli) manager.SetOption("ZopfliIterations", OptionValue::Integer(*a.zopfli), false);

  // Collect the movies: files named, folders searched, the job's movies with their targets.
  TempFiles temp;
  // temp has to outlive the run: the input of an extracted movie lies in a file it named, and the
  // run settings hold its address.
  MovieCollector collector(&temp);
  bool refused = false;
  struct Named {
    std::string path;
    std::string target;
  };
  std::vector<Named> named;
  for (const auto& in : a.inputs) named.push_back({in, {}});
  for (const auto& m : a.job.movies) named.push_back({m.movie, m.target});
  std::vector<std::pair<size_t, std::string>> targets;  // movie index, target
  bool folderNamed = false;
  for (const auto& n : named) {
    std::error_code ec;
    if (std::filesystem::is_directory(n.path, ec)) {
      folderNamed = true;
      // Files that a search turns down are passed over in silence; refusals are reported, and
      // affect the exit code, just for files named one by one.
      collector.AddFolder(n.path);
      continue;
    }
    // AddFile appends one movie when it succeeds, so the size before the call is the index of the
    // new movie, and later of its task.
    const size_t before = collector.Movies().size();
    const Refusal r = collector.AddFile(n.path);
    if (r == Refusal::kDuplicate) continue;
    if (r != Refusal::kNone) {
      std::fprintf(stderr, "kelvara optimize: %s: %.*s\n", n.path.c_str(),
                   static_cast<int>(RefusalText(r).size()), RefusalText(r).data());
      refused = true;
      continue;
    }
    if (!n.target.empty()) targets.emplace_back(before, n.target);
  }
  // A folder rules out -o even when it holds a single movie. The comma operator prints the message
  // and then yields the exit code.
  if (!a.output.empty() && (collector.Movies().size() != 1 || folderNamed))
    return Fail("-o names the output of one movie; use --out-dir for several"), 2;
  if (collector.Movies().empty()) {
    std::fprintf(stderr, "kelvara optimize: no movies to optimize\n");
    return refused ? 1 : 2;
  }

  std::vector<TaskRef> tasks;
  for (const auto& m : collector.Movies())
    tasks.push_back(
        std::make_shared<OptimizationTask>(m.input, m.source, m.displayName, m.outputFolder, m.outputName));
  // A named target's folder is made like --out-dir's.
  auto setTarget = [](OptimizationTask& task, const std::string& target) {
    const TargetParts p = SplitTarget(target);
    std::error_code ec;
    if (!p.folder.empty()) std::filesystem::create_directories(p.folder, ec);
    if (ec) return Fail("cannot make the folder " + p.folder + ": " + ec.message());
    task.SetOutput(p.folder, p.name);
    return true;
  };
  for (const auto& [i, target] : targets)
    if (!setTarget(*tasks[i], target)) return 2;
  // Comes after the job's targets, so -o wins over a /t for the same movie.
  if (!a.output.empty() && !setTarget(*tasks[0], a.output)) return 2;

  RunSettings settings;
  // The stored choice of the application, unless the command line makes one.
  AppSettings app(folders);
  app.Load(store);
  // A missing or unknown stored choice becomes auto, and --container then replaces whatever was
  // stored.
  settings.container = ParseContainerChoice(app.Entry("Container")).value_or(ContainerChoice::kAuto);
  if (a.container) settings.container = *a.container;
  // ParseArguments has refused --lzma together with --container zlib, so the zlib choice that this
  // can override is the stored one.
  if (a.lzma) settings.container = ContainerChoice::kAuto;
  settings.lossless = a.lossless;
  // hardware_concurrency may return 0 when the number is unknown; the run still gets one job.
  settings.jobs = a.jobs > 0 ? a.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  settings.tempFiles = &temp;
  if (!a.outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(a.outDir, ec);
    if (!std::filesystem::is_directory(a.outDir, ec)) return Fail("cannot make the folder " + a.outDir), 2;
    settings.outputFolder = a.outDir;
  }
  std::string logNote;
  settings.logPath = a.logPath.empty() ? DefaultLogPath(logNote) : std::filesystem::path(a.logPath);
  manager.SetRunSettings(settings);

  // The run holds a pointer to the observer, which therefore has to live until WaitForRun returns.
  CommandObserver observer(tasks, a, IsTerminal(STDOUT_FILENO));
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  // The previous handlers are kept and put back on both ways out, after a failed start and after
  // the run.
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  gInterrupted = 0;

  if (!manager.StartBatchRun(tasks, &observer)) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return Fail("could not start the optimization"), 1;
  }
  while (manager.IsRunActive()) {
    // The second test makes Stop and its message happen once, although the flag stays raised while
    // the loop polls.
    if (gInterrupted != 0 && !manager.IsCancelRequested()) {
      manager.Stop();
      if (!a.json)
        std::fprintf(stderr, "\nCancelling: the files in progress stop after their current step.\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // Finish changes the same fields as the progress callbacks, so the run must be over first.
  manager.WaitForRun();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  observer.Finish();

  CategoryTotals totals;
  for (const auto& t : tasks) totals.Add(*t);
  const RunSummary summary = observer.Summary().value_or(RunSummary{});
  const bool logWritten = !settings.logPath.empty() && std::filesystem::exists(settings.logPath);
  const std::string logPath = logWritten ? settings.logPath.string() : std::string();
  if (a.json) {
    std::printf("%s\n", RunRecord(totals, summary, logPath).dump().c_str());
  } else {
    std::fputs(RunReport(totals, summary, logPath).c_str(), stdout);
    if (!logWritten && !logNote.empty()) std::printf("(no log: %s)\n", logNote.c_str());
  }
  std::fflush(stdout);
  // 130 is the shell convention for an end by Ctrl-C, 128 plus signal number 2.
  if (summary.cancelled) return 130;
  const bool allWritten = !refused && totals.written == static_cast<int>(tasks.size());
  return allWritten ? 0 : 1;
}

}  // namespace kv
