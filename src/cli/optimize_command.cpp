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
#include <utility>
#include <vector>

#include "analysis/command_job.h"
#include "analysis/movie_collector.h"
#include "analysis/temp_files.h"
#include "cli/archive.h"
#include "cli/command_line.h"
#include "cli/command_syntax.h"
#include "cli/optimize_report.h"
#include "core/input_file.h"
#include "optimize/run/optimize_manager.h"
#include "optimize/run/optimize_steps.h"
#include "options/app_folders.h"
#include "options/app_settings.h"
#include "options/builtin_presets.h"
#include "options/option_table.h"
#include "options/settings_store.h"
#include "texts/program_version.h"

namespace kv {

namespace {

constexpr int kDefaultZopfli = 15;
// Every movie was written, but some only as their readable part.
constexpr int kExitRepaired = 3;

enum class FiltersAnswer { kAsk, kKeepGoing, kSkip };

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
  bool keepDamaged = false;
  bool allowRepaired = false;
  bool keepTree = false;
  std::optional<Shard> shard;
  bool skipExisting = false;
  std::string manifest;
  bool list = false;
  bool null = false;
  CommandLineJob job;
};

// Ctrl-C and SIGTERM only raise this flag; the main thread turns it into Stop.
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
}

bool ParseInt(std::string_view text, int& out) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

bool Fail(const std::string& message) {
  std::fprintf(stderr, "kelvara optimize: %s\n", message.c_str());
  return false;
}

bool ParseArguments(std::span<const std::string> args, Arguments& a) {
  std::vector<std::string> rest;
  a.job = ParseCommandLineJob(args, JobSwitches::kAllButDashO, &rest);
  std::string error;
  const auto parsed = ParseCommandArguments(*FindCommandSyntax("optimize"), rest, error);
  if (!parsed) return Fail(error);
  a.inputs = parsed->operands;
  for (const auto& [syntax, value] : parsed->options) {
    const std::string_view name = syntax->name;
    const std::string v = value.value_or(std::string());
    if (name == "--output") {
      a.output = v;
    } else if (name == "--out-dir") {
      a.outDir = v;
    } else if (name == "--preset") {
      a.preset = v;
    } else if (name == "--set") {
      a.sets.push_back(v);
    } else if (name == "--jobs") {
      if (!ParseInt(v, a.jobs) || a.jobs < 1) return Fail("--jobs takes a number of at least 1");
    } else if (name == "--json") {
      a.json = true;
    } else if (name == "--log") {
      a.logPath = v;
    } else if (name == "--lossless") {
      a.lossless = true;
    } else if (name == "--lzma") {
      a.lzma = true;
    } else if (name == "--container") {
      a.container = ParseContainerChoice(v);
      if (!a.container) return Fail("--container takes auto or zlib");
    } else if (name == "--zopfli") {
      int n = kDefaultZopfli;
      if (value && (!ParseInt(v, n) || n < 0))
        return Fail("--zopfli=N takes a number of iterations (0 for zlib)");
      a.zopfli = n;
    } else if (name == "--filters") {
      if (v == "ask") {
        a.filters = FiltersAnswer::kAsk;
      } else if (v == "keep-going") {
        a.filters = FiltersAnswer::kKeepGoing;
      } else if (v == "skip") {
        a.filters = FiltersAnswer::kSkip;
      } else {
        return Fail("--filters takes ask, keep-going or skip");
      }
    } else if (name == "--keep-damaged") {
      a.keepDamaged = true;
    } else if (name == "--allow-repaired") {
      a.allowRepaired = true;
    } else if (name == "--keep-tree") {
      a.keepTree = true;
    } else if (name == "--shard") {
      a.shard = ParseShard(v, error);
      if (!a.shard) return Fail(error);
    } else if (name == "--skip-existing") {
      a.skipExisting = true;
    } else if (name == "--manifest") {
      a.manifest = v;
    } else if (name == "--list") {
      a.list = true;
    } else if (name == "--null") {
      a.null = true;
    }
  }
  if (a.lzma && a.container == ContainerChoice::kZlib)
    return Fail("--lzma asks for LZMA and --container zlib for deflate; give one of them");
  if (a.preset.empty() && !a.job.preset.empty()) {
    a.preset = a.job.preset;
    a.presetFromJob = true;
  }
  if (a.outDir.empty()) a.outDir = a.job.outputFolder;
  if (a.keepTree && a.outDir.empty()) return Fail("--keep-tree places results below --out-dir; give one");
  if (a.null && !a.list) return Fail("--null ends the names that --list prints; give --list too");
  return true;
}

// A built-in preset by its exact name or a user preset by name in any letter
// case; else a preset file (a name ending in .plist, or any file of that name).
bool ApplyPreset(optimize_manager& m, const Arguments& a) {
  const std::string name = a.preset.empty() ? std::string(kBuiltInPresetNames[0]) : a.preset;
  const bool plist = name.size() > 6 && (name.ends_with(".plist") || name.ends_with(".PLIST"));
  if (!plist && m.SelectPreset(name)) return true;
  std::error_code ec;
  if (plist || std::filesystem::is_regular_file(name, ec)) {
    if (m.ImportPreset(name)) return true;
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
        return Fail("FidelityBudget takes pixels from 0 to 100 (0 turns the check off), not \"" + text +
                    "\"");
      value = OptionValue::Text(text);
      break;
  }
  if (!m.SetOption(key, value, true)) return Fail("the option " + key + " was refused");
  return true;
}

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

// One movie of the command: run now, or kept from an earlier run.
struct Entry {
  std::string name;                      // the path as named, normalized: the key of its records
  std::string source;                    // the file named or found
  TaskRef task;                          // the movie's work; its output is set before the run
  std::string output;                    // where its result goes
  std::optional<nlohmann::json> record;  // once the movie has ended (or was done earlier)
};

// Ties each record to its input, options and version; writes it beside the
// output and into the manifest as soon as the movie ends, so a run killed
// later loses nothing it has finished.
class RecordKeeper {
 public:
  // `sidecars`: a record beside each output, for --skip-existing.
  RecordKeeper(std::string optionsDigest, Manifest* manifest, bool sidecars)
      : optionsDigest_(std::move(optionsDigest)), manifest_(manifest), sidecars_(sidecars) {}

  nlohmann::json Make(const Entry& e, size_t index) const {
    nlohmann::json j = FileRecord(*e.task, index);
    AddArchiveFields(j, e);
    const bool written = IsWrittenStatus(j["status"].get<std::string>());
    j["output_sha256"] = written ? nlohmann::json(Sha256OfFile(e.output)) : nlohmann::json(nullptr);
    return j;
  }

  void AddArchiveFields(nlohmann::json& j, const Entry& e) const {
    j["name"] = e.name;
    j["input_sha256"] = Sha256OfFile(e.source);
    j["options_digest"] = optionsDigest_;
    j["version"] = ProgramVersion();
    j["finished"] = UtcTimestamp();
  }

  // The sidecar first: a manifest line always has its output and sidecar in place.
  void Keep(const nlohmann::json& j, const Entry& e) {
    std::string error;
    if (sidecars_ && IsWrittenStatus(j["status"].get<std::string>()) && !j.value("done_earlier", false) &&
        !WriteSidecar(e.output, j, error))
      Warn(e.output + ": cannot write its record: " + error);
    if (manifest_ != nullptr && !manifest_->Append(j, error)) Warn(error);
  }

  // The run's record as printed by --json and kept in the manifest: with the
  // version and options, so that printed records make a manifest too.
  nlohmann::json RunRecordOf(const CategoryTotals& totals, const RunSummary& summary,
                             std::string_view logPath) const {
    nlohmann::json j = RunRecord(totals, summary, logPath);
    j["version"] = ProgramVersion();
    j["options_digest"] = optionsDigest_;
    j["finished"] = UtcTimestamp();
    return j;
  }

  void KeepRun(const nlohmann::json& run) {
    std::string error;
    if (manifest_ != nullptr && !manifest_->Append(run, error)) Warn(error);
  }

  const std::string& OptionsDigestText() const { return optionsDigest_; }
  bool Failed() const { return failed_; }

 private:
  void Warn(const std::string& message) {
    std::fprintf(stderr, "kelvara optimize: %s\n", message.c_str());
    failed_ = true;
  }

  const std::string optionsDigest_;
  Manifest* const manifest_;
  const bool sidecars_;
  bool failed_ = false;
};

// Prints the run as it goes: each file's result in queue order, and on a
// terminal a bar per file being processed and one for the whole run.
class CommandObserver : public RunObserver {
 public:
  // `entries` in the order printed; `tasks[i]` is the work of `entries[entryOf[i]]`.
  CommandObserver(std::vector<Entry>& entries, std::vector<TaskRef> tasks, std::vector<size_t> entryOf,
                  RecordKeeper& keeper, const Arguments& a, bool terminal)
      : entries_(entries),
        tasks_(std::move(tasks)),
        entryOf_(std::move(entryOf)),
        keeper_(keeper),
        json_(a.json),
        bars_(terminal && !a.json),
        filters_(a.filters),
        active_(tasks_.size(), false),
        width_(TerminalWidth()) {
    if (filters_ == FiltersAnswer::kAsk && !IsTerminal(STDIN_FILENO)) filters_ = FiltersAnswer::kKeepGoing;
  }

  void OnOptimizeProgress(const OptimizationTask& task, const ProgressInfo& info) override {
    const size_t i = static_cast<size_t>(info.rowIndex);
    if (i >= tasks_.size()) return;
    runPercent_ = info.runPercent;
    active_[i] = !(info.fileDone || info.failure);
    if (info.fileDone || info.failure) {
      Entry& e = entries_[entryOf_[i]];
      e.record = keeper_.Make(e, entryOf_[i]);
      keeper_.Keep(*e.record, e);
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
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return true;
    DrawBars(true);
    return !(answer[0] == 'n' || answer[0] == 'N');
  }

  // Before the run: the movies done earlier that lead the queue.
  void Start() { PrintReady(); }

  // After the run: the files that never reported an end (cancelled or not
  // started) are printed, not kept: a later run does them.
  void Finish() {
    ClearBars();
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.record) continue;
      e.record = FileRecord(*e.task, i);
      keeper_.AddArchiveFields(*e.record, e);
    }
    PrintReady();
  }

  const std::optional<RunSummary>& Summary() const { return summary_; }

 private:
  void PrintReady() {
    while (next_ < entries_.size() && entries_[next_].record) {
      const nlohmann::json& j = *entries_[next_].record;
      if (json_) {
        std::printf("%s\n", j.dump().c_str());
      } else {
        std::printf("%s\n", FileLine(j, next_, entries_.size()).c_str());
      }
      ++next_;
    }
    std::fflush(stdout);
  }

  void ClearBars() {
    if (!bars_ || drawn_ == 0) return;
    std::printf("\x1b[%dA", drawn_);
    for (int i = 0; i < drawn_; ++i) std::printf("\r\x1b[2K\n");
    std::printf("\x1b[%dA", drawn_);
    drawn_ = 0;
    std::fflush(stdout);
  }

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
      const size_t room = static_cast<size_t>(std::max(8, width_ - cells - 10));
      if (name.size() > room) name = "..." + name.substr(name.size() - room + 3);
      block += "\r\x1b[2K" + std::string(head) + Bar(t.percent.load(), cells) + " " + name + "\n";
      ++lines;
    }
    char total[64];
    std::snprintf(total, sizeof total, "%5.1f%% ", runPercent_);
    block += "\r\x1b[2K" + std::string(total) + Bar(runPercent_, cells) + " " + std::to_string(next_) + "/" +
             std::to_string(entries_.size()) + " files\n";
    ++lines;
    for (int i = lines; i < drawn_; ++i) block += "\r\x1b[2K\n";
    if (drawn_ > lines) block += "\x1b[" + std::to_string(drawn_ - lines) + "A";
    drawn_ = lines;
    std::fputs(block.c_str(), stdout);
    std::fflush(stdout);
  }

  std::vector<Entry>& entries_;
  std::vector<TaskRef> tasks_;
  std::vector<size_t> entryOf_;
  RecordKeeper& keeper_;
  const bool json_;
  const bool bars_;
  FiltersAnswer filters_;
  std::vector<bool> active_;
  size_t next_ = 0;
  int drawn_ = 0;
  int width_;
  double runPercent_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::optional<RunSummary> summary_;
};

// The settings that shape an output: every option, the container, lossless
// mode and what becomes of damaged movies. Not the number of jobs, the paths,
// the log or the filters answer (filters are always kept), which change no byte.
std::string OptionsDigestOf(const optimize_manager& m, const RunSettings& settings, const Arguments& a) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& def : OptionTable())
    if (def.key != kNameOptionKey) lines.emplace_back(std::string(def.key), m.GetOption(def.key).ToString());
  lines.emplace_back("container", std::string(ContainerChoiceName(settings.container)));
  lines.emplace_back("lossless", settings.lossless ? "true" : "false");
  lines.emplace_back("keep-damaged", settings.keepDamaged ? "true" : "false");
  (void)a;
  return OptionsDigest(lines);
}

// Prints the movies a run would take for `parallel` and the like.
int ListEntries(const std::vector<Entry>& entries, bool null) {
  for (const auto& e : entries) {
    if (!null && e.source.find('\n') != std::string::npos)
      return Fail(e.source + ": the name holds a line break; list with --list --null"), 2;
  }
  for (const auto& e : entries) {
    std::fwrite(e.source.data(), 1, e.source.size(), stdout);
    std::fputc(null ? '\0' : '\n', stdout);
  }
  std::fflush(stdout);
  return 0;
}

// Ctrl-C and SIGTERM only raise gInterrupted while a guard lives; the handlers
// before it come back when it ends, on every way out.
class InterruptGuard {
 public:
  InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    gInterrupted = 0;
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// A stage either lets the command go on (empty) or ends it with this exit status.
using StageEnd = std::optional<int>;

// The option set of the run: the preset, then --set, --lzma and --zopfli.
bool ConfigureOptions(optimize_manager& manager, const Arguments& a) {
  if (!ApplyPreset(manager, a)) return false;
  for (const auto& s : a.sets)
    if (!ApplySet(manager, s)) return false;
  if (a.lzma) {
    manager.SetOption("CompressType", OptionValue::Integer(1), false);
    if (!manager.GetOption("UseZLib").AsBool())
      std::fprintf(stderr,
                   "kelvara optimize: --lzma has no effect: this option set writes uncompressed movies "
                   "(UseZLib is off)\n");
  }
  if (a.zopfli) manager.SetOption("ZopfliIterations", OptionValue::Integer(*a.zopfli), false);
  return true;
}

// The movies of the command with where each result goes.
struct Collection {
  std::vector<Entry> entries;
  bool refused = false;  // a named file was refused
};

// With --keep-tree each task carries its own folder below --out-dir.
std::string FlatOutDir(const Arguments& a) {
  return a.keepTree ? std::string() : a.outDir;
}

// Files named, folders searched, the job's movies with their targets; then each
// movie's output, and the shard's share.
StageEnd CollectMovies(const Arguments& a, TempFiles& temp, Collection& c) {
  MovieCollector collector(&temp);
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
      collector.AddFolder(n.path);
      continue;
    }
    // The loader's own refusals (FIFO, device, empty, too large) before any movie is run.
    if (const std::string problem = InputFileProblem(n.path); !problem.empty()) {
      std::fprintf(stderr, "kelvara optimize: %s: %s\n", n.path.c_str(), problem.c_str());
      c.refused = true;
      continue;
    }
    const size_t before = collector.Movies().size();
    const Refusal r = collector.AddFile(n.path);
    if (r == Refusal::kDuplicate) continue;
    if (r != Refusal::kNone) {
      std::fprintf(stderr, "kelvara optimize: %s: %.*s\n", n.path.c_str(),
                   static_cast<int>(RefusalText(r).size()), RefusalText(r).data());
      c.refused = true;
      continue;
    }
    if (!n.target.empty()) targets.emplace_back(before, n.target);
  }
  if (collector.Movies().empty()) {
    std::fprintf(stderr, "kelvara optimize: no movies to optimize\n");
    return c.refused ? 1 : 2;
  }
  if (!a.output.empty() && (collector.Movies().size() != 1 || folderNamed))
    return Fail("-o names the output of one movie; use --out-dir for several"), 2;
  if (!a.outDir.empty() && !a.list) {
    std::error_code ec;
    std::filesystem::create_directories(a.outDir, ec);
    if (!std::filesystem::is_directory(a.outDir, ec)) return Fail("cannot make the folder " + a.outDir), 2;
  }

  std::vector<Entry>& entries = c.entries;
  for (const auto& m : collector.Movies()) {
    Entry e;
    e.name = InputName(m.displayName);
    e.source = m.source;
    e.task =
        std::make_shared<OptimizationTask>(m.input, m.source, m.displayName, m.outputFolder, m.outputName);
    entries.push_back(std::move(e));
  }
  // A named target's folder is made like --out-dir's.
  auto setTarget = [&a](OptimizationTask& task, const std::string& target) {
    const TargetParts p = SplitTarget(target);
    std::error_code ec;
    if (!p.folder.empty() && !a.list) std::filesystem::create_directories(p.folder, ec);
    if (ec) return Fail("cannot make the folder " + p.folder + ": " + ec.message());
    task.SetOutput(p.folder, p.name);
    return true;
  };
  if (a.keepTree) {
    for (auto& e : entries) {
      if (!IsInsideName(e.name))
        return Fail(e.source + ": --keep-tree needs movies named by a path inside the current folder"), 2;
      const std::filesystem::path below = std::filesystem::path(e.name).parent_path();
      if (!setTarget(*e.task, (std::filesystem::path(a.outDir) / below / e.task->OutputName()).string()))
        return 2;
    }
  }
  for (const auto& [i, target] : targets)
    if (!setTarget(*entries[i].task, target)) return 2;
  if (!a.output.empty() && !setTarget(*entries[0].task, a.output)) return 2;
  const std::string flatOutDir = FlatOutDir(a);
  for (auto& e : entries)
    e.output = flatOutDir.empty() ? e.task->OutputPath()
                                  : (std::filesystem::path(flatOutDir) / e.task->OutputName()).string();

  if (a.shard) {
    std::erase_if(entries, [&](const Entry& e) { return ShardOf(e.name, a.shard->count) != a.shard->index; });
    if (entries.empty() && !a.list) {
      std::fprintf(stderr, "kelvara optimize: no movie of this run falls in shard %u/%u\n", a.shard->index,
                   a.shard->count);
      return c.refused ? 1 : 0;
    }
  }
  return std::nullopt;
}

// The run's settings: the options digest ties each record to them.
RunSettings ConfigureRun(const AppFolders& folders, SettingsStore& store, const Arguments& a,
                         TempFiles& temp) {
  RunSettings settings;
  // The stored choice of the application, unless the command line makes one.
  AppSettings app(folders);
  app.Load(store);
  settings.container = ParseContainerChoice(app.Entry("Container")).value_or(ContainerChoice::kAuto);
  if (a.container) settings.container = *a.container;
  if (a.lzma) settings.container = ContainerChoice::kAuto;
  settings.keepDamaged = a.keepDamaged || app.Entry("KeepDamaged") == "1";
  settings.lossless = a.lossless;
  settings.jobs = a.jobs > 0 ? a.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  settings.tempFiles = &temp;
  if (!a.outDir.empty() && !a.list) settings.outputFolder = FlatOutDir(a);
  return settings;
}

// The movies to run now, in entry order; those done earlier (--skip-existing)
// get their earlier record instead.
struct Work {
  std::vector<TaskRef> tasks;
  std::vector<size_t> entryOf;  // tasks[i] is the work of entries[entryOf[i]]
};

Work TakeWork(std::vector<Entry>& entries, const Arguments& a, const RecordKeeper& keeper,
              CategoryTotals& totals) {
  Work work;
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    if (a.skipExisting && std::filesystem::exists(SidecarPath(e.output))) {
      if (auto done = DoneEarlier(e.output, Sha256OfFile(e.source), keeper.OptionsDigestText())) {
        (*done)["index"] = i;
        (*done)["display_name"] = e.task->DisplayName();
        (*done)["done_earlier"] = true;
        e.record = std::move(*done);
        ++totals.doneEarlier;
        continue;
      }
    }
    work.tasks.push_back(e.task);
    work.entryOf.push_back(i);
  }
  return work;
}

struct RunOutcome {
  RunSummary summary;
  bool started = true;
  bool logWritten = false;
};

// Runs the tasks to their end, turning Ctrl-C and SIGTERM into Stop.
RunOutcome RunTasks(optimize_manager& manager, const Work& work, CommandObserver& observer,
                    const Arguments& a, const RunSettings& settings) {
  RunOutcome outcome;
  if (work.tasks.empty()) return outcome;
  const InterruptGuard interrupts;
  if (!manager.StartBatchRun(work.tasks, &observer)) {
    outcome.started = false;
    return outcome;
  }
  while (manager.IsRunActive()) {
    if (gInterrupted != 0 && !manager.IsCancelRequested()) {
      manager.Stop();
      if (!a.json)
        std::fprintf(stderr, "\nCancelling: the files in progress stop after their current step.\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  manager.WaitForRun();
  outcome.summary = observer.Summary().value_or(RunSummary{});
  outcome.logWritten = !settings.logPath.empty() && std::filesystem::exists(settings.logPath);
  return outcome;
}

// The run's record or report, and the exit status: 0 only when every movie was
// written whole; 3 when all were written but some repaired, unless allowed.
int PrintResults(const Arguments& a, RecordKeeper& keeper, const Work& work, CategoryTotals& totals,
                 const RunOutcome& outcome, const RunSettings& settings, const std::string& logNote,
                 const Collection& c) {
  for (const auto& t : work.tasks) totals.Add(*t);
  const std::string logPath = outcome.logWritten ? settings.logPath.string() : std::string();
  const nlohmann::json runRecord = keeper.RunRecordOf(totals, outcome.summary, logPath);
  keeper.KeepRun(runRecord);
  if (a.json) {
    std::printf("%s\n", runRecord.dump().c_str());
  } else {
    std::fputs(RunReport(totals, outcome.summary, logPath).c_str(), stdout);
    if (!outcome.logWritten && !logNote.empty()) std::printf("(no log: %s)\n", logNote.c_str());
  }
  std::fflush(stdout);
  if (outcome.summary.cancelled) return 130;
  const bool allDone =
      !c.refused && !keeper.Failed() &&
      totals.written + totals.repaired + totals.doneEarlier == static_cast<int>(c.entries.size());
  if (!allDone) return 1;
  const bool repaired = std::any_of(c.entries.begin(), c.entries.end(), [](const Entry& e) {
    return e.record && e.record->value("status", std::string()) == FileOutcomeName(FileOutcome::kRepaired);
  });
  return repaired && !a.allowRepaired ? kExitRepaired : 0;
}

}  // namespace

int RunOptimizeCommand(std::span<const std::string> args) {
  Arguments a;
  if (!ParseArguments(args, a) || (a.inputs.empty() && a.job.movies.empty())) {
    std::fputs(ShortUsage(*FindCommandSyntax("optimize")).c_str(), stderr);
    return 2;
  }

  // The user presets, read from the settings store; the command never writes it.
  const AppFolders folders = AppFolders::FromEnvironment(ProgramDataFolder());
  SettingsStore store(folders.SettingsFile());
  if (const std::string warning = store.Load(); !warning.empty())
    std::fprintf(stderr, "kelvara optimize: %s\n", warning.c_str());
  optimize_manager manager(&store);
  manager.LoadAllPresets();
  if (!ConfigureOptions(manager, a)) return 2;

  TempFiles temp;
  Collection c;
  if (const StageEnd end = CollectMovies(a, temp, c)) return *end;
  RunSettings settings = ConfigureRun(folders, store, a, temp);

  std::unique_ptr<Manifest> manifest;
  if (!a.manifest.empty() && !a.list) {
    std::string error;
    manifest = Manifest::Open(a.manifest, error);
    if (!manifest) return Fail(error), 2;
  }
  RecordKeeper keeper(OptionsDigestOf(manager, settings, a), manifest.get(), a.skipExisting);
  CategoryTotals totals;
  const Work work = TakeWork(c.entries, a, keeper, totals);
  if (a.list) {
    std::vector<Entry> toDo;
    for (auto& e : c.entries)
      if (!e.record) toDo.push_back(std::move(e));
    return ListEntries(toDo, a.null);
  }

  std::string logNote;
  settings.logPath = a.logPath.empty() ? DefaultLogPath(logNote) : std::filesystem::path(a.logPath);
  manager.SetRunSettings(settings);
  CommandObserver observer(c.entries, work.tasks, work.entryOf, keeper, a, IsTerminal(STDOUT_FILENO));
  observer.Start();
  // Done earlier: kept again, as the run that made it may have been killed before its manifest line.
  for (const auto& e : c.entries)
    if (e.record && e.record->value("done_earlier", false)) keeper.Keep(*e.record, e);
  const RunOutcome outcome = RunTasks(manager, work, observer, a, settings);
  if (!outcome.started) return Fail("could not start the optimization"), 1;
  observer.Finish();
  return PrintResults(a, keeper, work, totals, outcome, settings, logNote, c);
}

}  // namespace kv
