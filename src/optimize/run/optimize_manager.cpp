/*
 * Runs the optimization of one or more SWF files on a background thread, with helper threads when
 * several jobs are allowed. Start copies the settings, options and step actions into a RunState
 * shared by the workers; a worker claims the next queue index and hands it to a FileJob, which
 * loads, reads, changes and writes that movie in one stream. Failures travel as exceptions up to
 * FileJob::Process, which turns them into a failed report, so one bad file does not end the run.
 * Calls to the observer are made one at a time under reportMutex and stop once the manager is
 * being destroyed. The worker joins its helpers before it builds the summary from the tasks.
 */
#include "optimize/run/optimize_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "analysis/temp_files.h"
#include "core/atomic_file.h"
#include "core/core_messages.h"
#include "core/input_file.h"
#include "core/kv_exception.h"
#include "core/movie.h"
#include "core/statistics.h"
#include "core/text_format.h"
#include "optimize/media/library_messages.h"
#include "optimize/run/result_names.h"

namespace kv {

using namespace ExceptionHelper;

namespace {

constexpr std::string_view kUnit = "optimize_manager";
// Passed to Report in place of a step number to mark the end of a file; both lie far above the
// seventeen real steps, so they cannot be mistaken for one.
constexpr int kFileFinished = 255;
constexpr int kFileFailed = 127;
// Seventeen steps and the end of the file.
constexpr int kUnitsPerFile = 18;
// Step 17 reaches 17 × 5 = 85 percent, so 100 is left to the finished or failed report. Process
// relies on this when it tests for 100.
constexpr int kStepPercent = 5;

// Gives different spellings of one path the same text, so paths can be compared as strings.
// weakly_canonical resolves the part that exists and only normalizes the rest, which lets an
// output that has not been written yet have a key. When the file system reports an error, the
// normalized absolute path serves instead.
std::string PathKey(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) abs = p;
  std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
  return (ec ? abs.lexically_normal() : canon).string();
}

// The folders "out" and "out/" both give "out/a.swf" for the name "a.swf"; an empty folder gives
// the bare name.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// The match is exact and case-sensitive; other text, the empty string included, gives nullopt so
// the caller can tell a bad value from a choice.
std::optional<ContainerChoice> ParseContainerChoice(std::string_view text) {
  if (text == "auto") return ContainerChoice::kAuto;
  if (text == "zlib") return ContainerChoice::kZlib;
  return std::nullopt;
}

std::string_view ContainerChoiceName(ContainerChoice c) {
  return c == ContainerChoice::kZlib ? "zlib" : "auto";
}

// The name is a view without a guaranteed terminator, so it is printed with an explicit length.
std::string FiltersQuestion(std::string_view displayName) {
  return Format("%s %.*s %s", "File", static_cast<int>(displayName.size()), displayName.data(),
                "contains Flash filters. Optimization will remove all filters from the file. Continue?");
}

// The state one run shares between its worker threads.
struct RunState {
  struct Node {
    TaskRef task;
    // The task's position in the batch, or -1 for a single run; it is sent back to the observer as
    // rowIndex.
    int32_t row = -1;
    std::string conflict;    // why the output may not be written; empty when it may
    std::string outputPath;  // a numbered path in place of the planned one; empty for that one
  };

  std::vector<Node> queue;
  bool preview = false;
  RunObserver* target = nullptr;
  RunSettings settings;
  OptimizeProfile options;
  StepParameters params;
  StepActions actions;
  // These two refer to the manager's own members, so a Stop or the destructor is seen by the
  // workers at once. They stay valid because the destructor joins the worker before the members
  // go.
  const std::atomic<bool>& cancel;
  const std::atomic<int32_t>& detached;
  // Made on the worker thread before the first FileJob, since logging a line dereferences it.
  std::unique_ptr<OrderedLog> log;
  // The percentage of the whole run that one unit is worth: with two files it is 100 / (2 × 18),
  // about 2.78.
  double stepUnit = 0;
  // The next unclaimed queue index. It may run past the end of the queue, as each worker that
  // finds no more work still adds one.
  std::atomic<size_t> next{0};

  // Reports reach the observer one at a time.
  std::mutex reportMutex;
  // For each file, the units already counted in runUnits. Both are read and changed only under
  // reportMutex once the workers run.
  std::vector<int> unitsDone;
  int64_t runUnits = 0;

  RunState(const std::atomic<bool>& c, const std::atomic<int32_t>& d) : cancel(c), detached(d) {}

  bool Detached() const { return detached.load() != 0; }

  // A folder set for the run takes the place of the task's own folder, while the name still comes
  // from the task.
  std::string OutputPathOf(const OptimizationTask& task) const {
    return settings.outputFolder.empty() ? task.OutputPath()
                                         : JoinPath(settings.outputFolder, task.OutputName());
  }

  std::string OutputPathOf(const Node& n) const {
    return n.outputPath.empty() ? OutputPathOf(*n.task) : n.outputPath;
  }

  // An output may not replace a file the run reads, nor another file's output.
  void FindConflicts() {
    if (settings.numberClashes) {
      NumberClashes();
      return;
    }
    // All inputs are gathered before an output is tested, so an output also clashes with an input
    // that comes later in the queue.
    std::set<std::string> inputs;
    for (const auto& n : queue) {
      inputs.insert(PathKey(n.task->InputPath()));
      if (!n.task->SourcePath().empty()) inputs.insert(PathKey(n.task->SourcePath()));
    }
    std::set<std::string> outputs;
    for (auto& n : queue) {
      const std::string out = OutputPathOf(*n.task);
      const std::string key = PathKey(out);
      // The file's own input is tested first because the set holds it too, and the message would
      // otherwise speak of another input file.
      if (SameFile(out, n.task->InputPath()) || SameFile(out, n.task->SourcePath()) ||
          key == PathKey(n.task->InputPath()) ||
          (!n.task->SourcePath().empty() && key == PathKey(n.task->SourcePath()))) {
        n.conflict =
            "the output " + out + " would replace the input file; choose another output name or folder";
      } else if (inputs.contains(key)) {
        // For two files with the same output, the insert succeeds for the earlier one, which keeps
        // the path; the later one gets the conflict.
        n.conflict = "the output " + out + " would replace another input file of this run";
      } else if (!outputs.insert(key).second) {
        n.conflict = "the output " + out + " is the output of another file of this run";
      }
    }
  }

  // The same rule, kept by giving a later output a numbered name.
  void NumberClashes() {
    std::set<std::string> inputs;
    std::vector<std::string> planned;
    for (const auto& n : queue) {
      inputs.insert(PathKey(n.task->InputPath()));
      if (!n.task->SourcePath().empty()) inputs.insert(PathKey(n.task->SourcePath()));
      planned.push_back(OutputPathOf(*n.task));
    }
    const auto chosen =
        NumberClashingOutputs(planned, inputs, [](const std::string& p) { return PathKey(p); });
    // An empty choice becomes a conflict, which Process turns into a failure of that file alone. A
    // changed path is stored in the node, and an unchanged one leaves outputPath empty, so
    // OutputPathOf falls back to the plan.
    for (size_t i = 0; i < queue.size(); ++i) {
      if (chosen[i].empty())
        queue[i].conflict = "the output " + planned[i] + " is taken and no numbered name is free";
      else if (chosen[i] != planned[i])
        queue[i].outputPath = chosen[i];
    }
  }
};

namespace {

// The work on one file of the run.
class FileJob {
 public:
  FileJob(RunState& run, size_t index)
      : run_(run),
        index_(index),
        node_(run.queue[index]),
        task_(*node_.task),
        sink_([this](const std::string& line) { Log(line); }) {}

  void Process();

 private:
  // How OptimizeMovie ends when nothing went wrong; failures leave it as exceptions instead.
  enum class MovieOutcome : uint8_t {
    kOptimized,       // the stream holds the result to write
    kCancelled,       // stopped between steps; nothing is written
    kFiltersRefused,  // the user kept the filters: the movie is left as it is
  };

  MovieOutcome OptimizeMovie(CSWFStream& stream);
  void RunStep(const StepDef& step, CSWF& movie);
  void ApplyContainer(CSWF& movie);
  void WriteResult(CSWFStream& stream);
  // Never bigger: an optimized movie that is not smaller gives way to the input's bytes.
  void KeepInputWhenNotSmaller(CSWFStream& stream);
  // The stream holds the input's bytes again.
  void RestoreInput(CSWFStream& stream);
  // After the read: what the reading left out, in bytes of the file, and why.
  void NoteDamage(uint32_t movieBytes, Container container);

  void Log(std::string_view text) { run_.log->Line(index_, text); }
  // Takes reportMutex, which is not recursive, so it must not be called while that lock is held.
  void Debug(const std::string& line) {
    if (run_.target == nullptr || run_.Detached()) return;
    std::lock_guard lock(run_.reportMutex);
    run_.target->OnDebugText(line);
  }
  // stepName_ is only a view, so the text behind the name must last until StepFinished has used
  // it.
  void StepStarted(std::string_view name) {
    stepName_ = name;
    stepStart_ = std::chrono::steady_clock::now();
    Debug(Format("%.*s process started \r\n", static_cast<int>(name.size()), name.data()));
  }
  void StepFinished() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stepStart_)
            .count();
    const int n = static_cast<int>(stepName_.size());
    // Whole seconds are cut, not rounded: 1999 ms is shown as 1 s.
    if (ms < 1000) {
      Debug(Format("%.*s process finished. Duration %d ms \r\n", n, stepName_.data(), static_cast<int>(ms)));
    } else {
      Debug(Format("%.*s process finished. Duration %d s \r\n", n, stepName_.data(),
                   static_cast<int>(ms / 1000)));
    }
  }
  void OptionDisabled(std::string_view name) {
    Debug(Format("Option %.*s is disabled. \r\n", static_cast<int>(name.size()), name.data()));
  }
  void Report(int step);
  // The reason is stored in result_ before the throw, because Process takes only the code from the
  // exception.
  [[noreturn]] void Fail(int32_t code, std::string reason) {
    result_.failureReason = std::move(reason);
    ThrowKv(code, kUnit, result_.failureReason);
  }

  RunState& run_;
  const size_t index_;
  // A reference into the queue, which must therefore not grow or shrink while workers run.
  RunState::Node& node_;
  OptimizationTask& task_;
  CLowCoreMessages sink_;  // the file's messages, for the log and the record
  // Filled by this job alone and copied into the task under the task's lock by SetResult, so other
  // threads do not see it half written.
  OptimizationTask::Result result_;
  std::vector<uint8_t> original_;  // the input file as loaded
  std::string_view stepName_;
  std::chrono::steady_clock::time_point stepStart_;
};

// Publishes progress in two scales: percent for the file and units for the run. On a final report
// the result is stored in the task before the observer is called, so the callback can already read
// it.
void FileJob::Report(int step) {
  ProgressInfo info;
  int units = 0;
  if (step == kFileFinished || step == kFileFailed) {
    info.filePercent = 100;
    units = kUnitsPerFile;
    if (step == kFileFinished) {
      info.fileDone = 1;
      task_.done = true;
    } else {
      info.failure = 1;
      task_.failed = true;
    }
    result_.messages = sink_.Tally();
    task_.SetResult(result_);
  } else {
    info.filePercent = static_cast<uint8_t>(step * kStepPercent);
    units = step;
  }
  task_.percent = info.filePercent;
  info.rowIndex = node_.row;
  std::lock_guard lock(run_.reportMutex);
  // Only the difference since the file's last report is added. A file that fails after step 5 goes
  // from 5 to 18 units and adds 13, so the run still reaches 100 percent when files fail early.
  run_.runUnits += units - run_.unitsDone[index_];
  run_.unitsDone[index_] = units;
  info.runPercent = run_.stepUnit * static_cast<double>(run_.runUnits);
  if (run_.target != nullptr && !run_.Detached()) run_.target->OnOptimizeProgress(task_, info);
}

// Chooses the form in which the movie is written. Without useZlib it is uncompressed; otherwise
// the automatic choice gives LZMA from version 13 on, and zlib below that or when zlib was asked
// for. A version 10 movie on automatic thus becomes CWS.
void FileJob::ApplyContainer(CSWF& movie) {
  const StepParameters& p = run_.params;
  const int version = movie.Header().GetVersion();
  Container c = Container::kNone;
  if (p.useZlib) {
    c = run_.settings.container == ContainerChoice::kAuto && version >= 13 ? Container::kLzma
                                                                           : Container::kZlib;
    if (p.compressType == 1 && version < 13)
      Log(
          Format("LZMA compression needs SWF version 13 or later; this movie is version %d, so it is "
                 "compressed with zlib (CWS)",
                 version));
  }
  movie.Header().SetContainer(c);
  movie.SetZopfliIterations(p.zopfliIterations);
  // Indexed by the value of the Container, so the texts must stay in the order of its enumerators.
  static constexpr std::string_view kContainerText[] = {"uncompressed (FWS)", "deflate (CWS)", "LZMA (ZWS)"};
  const std::string_view text = kContainerText[static_cast<size_t>(c)];
  Log(Format("Container: %.*s for SWF version %d", static_cast<int>(text.size()), text.data(), version));
}

// Runs one step if its gate is open and applies the step's own failure rule: pass the exception
// on, raise it with the step's code, or log it and continue.
void FileJob::RunStep(const StepDef& step, CSWF& movie) {
  if (!StepGateOpen(step, run_.options)) {
    // Steps 1 to 4 say nothing when they do not run.
    if (step.number > kStepTable) OptionDisabled(step.name);
    return;
  }
  StepStarted(step.name);
  Log(step.logText);
  StepContext context{movie, run_.options, run_.params, [this](std::string_view t) { Log(t); }};
  const StepAction& action = run_.actions.Get(step.number);
  try {
    if (action) action(context);
    // Stands inside the try block so that an exception here follows the same failure rule, and
    // runs even when no action is registered for the step.
    if (step.number == kStepTable) ApplyContainer(movie);
  } catch (...) {
    if (step.failure == StepFailure::kPassOn) throw;
    if (step.failure == StepFailure::kRaise) {
      std::string why = "step \"" + std::string(step.name) + "\" failed";
      try {
        // catch (...) gives no access to the exception, so it is thrown again here to reach its
        // text. One that is not a std::exception leaves the reason without detail.
        throw;
      } catch (const std::exception& e) {
        if (*e.what() != '\0') why += std::string(": ") + e.what();
      } catch (...) {
      }
      Fail(step.failureCode, why);
    }
    // A dropped failure: the movie stays as the step left it and the run goes on.
    Log(Format("Step %.*s failed (error %d); the run goes on without it", static_cast<int>(step.name.size()),
               step.name.data(), step.failureCode));
    if (!step.finishedLineAfterDrop) return;
  }
  StepFinished();
}

// Loads, reads and changes the movie, then writes it back into the same stream, which holds the
// bytes for WriteResult when kOptimized is returned.
FileJob::MovieOutcome FileJob::OptimizeMovie(CSWFStream& stream) {
  if (run_.cancel.load()) return MovieOutcome::kCancelled;
  CSWF movie;
  CLowCoreMessages& sink = sink_;
  movie.SetSink(&sink);
  task_.started = true;
  Debug(Format("Processing file is: %s \r\n", task_.InputPath().c_str()));

  // 1: load.
  StepStarted(StepAt(kStepLoad).name);
  Log(std::string(StepAt(kStepLoad).logText) + " " + task_.InputPath());
  if (run_.settings.lossless) {
    Log("Mode: lossless (only changes that keep every pixel and sample)");
  } else {
    const std::string& name = run_.options.GetName();
    Log(Format("Mode: option set \"%s\"", name.empty() ? "custom" : name.c_str()));
  }
  stream.SetSink(&sink);
  std::string why;
  if (!LoadInputFile(task_.InputPath(), stream, why)) Fail(kErrLoadInput, why);
  task_.originalSize = stream.GetSize();
  // The stream is overwritten when the movie is written, so the input is copied now, for the size
  // comparison and for putting it back.
  original_.assign(stream.Data(), stream.Data() + stream.GetSize());
  SWFStatistics before;
  // A failed scan only leaves these statistics unset; it does not fail the file.
  if (ScanStatistics(stream, before)) result_.before = before;
  StepFinished();
  Report(kStepLoad);

  // 2: read, with the actions kept as raw bytes.
  StepStarted(StepAt(kStepRead).name);
  Log(StepAt(kStepRead).logText);
  movie.SetActionParsing(false);
  if (!movie.Read(stream)) {
    const std::string_view text = CoreMessageText(sink.LastCode());
    Fail(kErrReadMovie, "the movie could not be read: " + std::string(text));
  }
  NoteDamage(stream.GetSize(), movie.Header().GetContainer());
  StepFinished();
  Report(kStepRead);
  // Returns before the filter question and the steps, since bytes written unchanged lose no
  // filters.
  if (result_.damaged && run_.settings.keepDamaged) {
    Log("KeepDamaged: the movie could not be read completely, so its bytes are written unchanged");
    RestoreInput(stream);
    return MovieOutcome::kOptimized;
  }

  // Filters are written back as read; only a step that removes them asks first.
  if (sink.GetFiltersFound() && !StepsDropFilters(run_.options)) Log("The filters are kept");
  if (sink.GetFiltersFound() && StepsDropFilters(run_.options)) {
    // Without an observer to ask, the answer is yes and the filters are dropped. The question is
    // asked under reportMutex, so reports from other files wait until it is answered.
    bool yes = true;
    if (run_.target != nullptr && !run_.Detached()) {
      std::lock_guard lock(run_.reportMutex);
      yes = run_.target->AskDropFilters(task_, FiltersQuestion(task_.DisplayName()));
    }
    task_.filtersAsked = true;
    task_.filtersAccepted = yes;
    if (!yes) {
      Log("Filters were not accepted; the movie is left as it is");
      return MovieOutcome::kFiltersRefused;
    }
  }

  bool cancelled = false;
  for (int n = kStepConvertDefineBits; n <= kStepCount; ++n) {
    // Cancelling is tested between steps only, so a step that has begun runs to its end.
    if (run_.cancel.load()) {
      cancelled = true;
      break;
    }
    RunStep(StepAt(n), movie);
    Report(n);
  }
  movie.SetTable(nullptr);
  // The second test catches a Stop that came during the last step, after the loop's own test.
  if (cancelled || run_.cancel.load()) {
    Log("Optimization was cancelled by user");
    return MovieOutcome::kCancelled;
  }
  Log("Saving resulting SWF stream");
  stream.Seek(0);
  stream.ResetBits();
  if (!movie.Write(stream)) Fail(kErrWriteMovie, "the optimized movie could not be written completely");
  KeepInputWhenNotSmaller(stream);
  return MovieOutcome::kOptimized;
}

void FileJob::KeepInputWhenNotSmaller(CSWFStream& stream) {
  // An equal size also counts as not smaller, so the result must save at least one byte to be
  // kept.
  if (stream.GetSize() < original_.size()) return;
  Log(
      Format("The optimized movie (%u bytes) is not smaller than the input (%zu bytes): the input is written "
             "unchanged",
             stream.GetSize(), original_.size()));
  RestoreInput(stream);
}

void FileJob::RestoreInput(CSWFStream& stream) {
  stream.SetSize(static_cast<uint32_t>(original_.size()));
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!original_.empty()) std::memcpy(stream.MutableData(), original_.data(), original_.size());
  stream.Seek(0);
  stream.ResetBits();
  result_.inputKept = true;
}

// Estimates how many bytes of the file were not read, so that the saving does not count them.
void FileJob::NoteDamage(uint32_t movieBytes, Container container) {
  const ReadDamage& d = sink_.Damage();
  if (!d.Any()) return;
  const uint64_t original = original_.size();
  uint64_t unread = 0;
  if (container == Container::kNone) {
    unread = std::min<uint64_t>(original, d.unreadBytes);
  } else {
    // The body is compressed as a whole: the unread part weighs in the file
    // the share it has of the movie.
    const double movieRead = movieBytes > 0 ? 1.0 - std::min(1.0, double(d.unreadBytes) / movieBytes) : 0.0;
    // Example: a 1000-byte file holds a movie of 4000 bytes, of which 1000 were unread, and
    // unusedStoredShare is 0.2. movieRead is 0.75, share is 0.75 × 0.8 = 0.6, and 400 bytes of the
    // file count as unread. With movieBytes 0, the whole file counts as unread.
    const double share = movieRead * (1.0 - d.unusedStoredShare);
    unread =
        std::min<uint64_t>(original, static_cast<uint64_t>(std::llround(double(original) * (1.0 - share))));
  }
  result_.damaged = true;
  result_.unreadBytes = unread;
  result_.damage = d.firstReason;
  Log(Format("%llu bytes of the file could not be read; the saving counts the %llu bytes that were",
             static_cast<unsigned long long>(unread), static_cast<unsigned long long>(original - unread)));
}

void FileJob::WriteResult(CSWFStream& stream) {
  task_.optimizedSize = stream.GetSize();
  std::string path;
  if (run_.preview) {
    const std::filesystem::path p = run_.settings.tempFiles != nullptr
                                        ? run_.settings.tempFiles->NewTempFilePath()
                                        : std::filesystem::path();
    if (p.empty()) Fail(kErrNoTempFile, "no temporary file could be made for the preview");
    Log("Creating output file...");
    // The temporary path is stored in the task, so its output path names the preview file from
    // here on.
    task_.SetOutput(p.parent_path().string(), p.filename().string());
    path = p.string();
  } else {
    path = run_.OutputPathOf(node_);
    if (!node_.outputPath.empty())
      Log("The output " + run_.OutputPathOf(task_) + " is taken by another file of this run: written as " +
          path);
    Log("Creating output file...");
  }
  std::string error;
  bool created = false;
  // `created` tells a failure to make the file from a failure while filling it, and so picks the
  // error code.
  if (!AtomicWriteFile(path, {stream.Data(), stream.GetSize()}, error, &created))
    Fail(created ? kErrWriteOutput : kErrCreateOutput, path + ": " + error);
  result_.writtenPath = path;
  stream.Seek(0);
  SWFStatistics after;
  if (ScanStatistics(stream, after)) result_.after = after;
  // A movie read only in part saved nothing of what was not read.
  const uint64_t read = result_.damaged && !result_.inputKept
                            ? task_.originalSize.load() - result_.unreadBytes
                            : task_.originalSize.load();
  // Example: of 1000 bytes 250 were unread and the result has 600, so the saving is (750 − 600) /
  // 750 = 20 percent, not 40. When the input was kept, the full size is used and the saving is 0.
  task_.saving = SavingPercent(read, task_.optimizedSize);
}

// Takes one file from start to end and lets no exception out, since one leaving a thread would end
// the program.
void FileJob::Process() {
  const LibraryMessageScope libraries(&sink_);
  CSWFStream stream;
  try {
    if (!node_.conflict.empty()) {
      Log(node_.conflict);
      Fail(kErrCreateOutput, node_.conflict);
    }
    const MovieOutcome outcome = OptimizeMovie(stream);
    if (outcome == MovieOutcome::kOptimized) {
      WriteResult(stream);
      Report(kFileFinished);
    } else if (outcome == MovieOutcome::kFiltersRefused) {
      // Reported as finished, but with writtenPath empty, so the summary does not count the file
      // as written.
      Report(kFileFinished);
    } else if (task_.percent.load() != 100) {
      task_.cancelled = true;
      // A cancelled file gets no final report, which would otherwise store the result, so it is
      // stored here.
      task_.SetResult(result_);
    }
  } catch (const CKvException& e) {
    result_.failureCode = e.GetCode();
    Report(kFileFailed);
    Log(Format("CRITICAL INTERNAL ERROR: %d", e.GetCode()));
  } catch (...) {
    result_.failureCode = 1;
    Log("UNHANDLED EXCEPTION: There was an error which we can't manage, try again");
    Report(kFileFailed);
  }
  run_.log->Finish(index_);
}

void WorkerLoop(RunState& run) {
  while (!run.cancel.load()) {
    // The atomic add hands an index to one thread only. Files not yet claimed when the run is
    // cancelled are never started.
    const size_t i = run.next.fetch_add(1);
    if (i >= run.queue.size()) break;
    FileJob(run, i).Process();
  }
}

}  // namespace

optimize_manager::optimize_manager() : actions_(StepActions::BuiltIn()) {}

optimize_manager::optimize_manager(SettingsStore* store, std::filesystem::path presetsFolder,
                                   PresetPrompter* prompter)
    : OptionManager(store, std::move(presetsFolder), prompter), actions_(StepActions::BuiltIn()) {}

optimize_manager::~optimize_manager() {
  // Raised first, so that the workers start no new observer calls while the destructor waits for
  // them.
  detached_.fetch_add(1);
  if (IsRunActive()) cancel_ = true;
  // The worker uses this object until it ends; it ends after its current step.
  WaitForRun();
}

bool optimize_manager::SetRunSettings(RunSettings settings) {
  if (IsRunActive()) return false;
  settings.jobs = std::max(1, settings.jobs);
  settings_ = std::move(settings);
  return true;
}

bool optimize_manager::SetStepActions(StepActions actions) {
  if (IsRunActive()) return false;
  actions_ = std::move(actions);
  return true;
}

// Only raises the flag and returns at once; use WaitForRun to wait for the end.
void optimize_manager::Stop() {
  if (IsRunActive()) cancel_ = true;
}

void optimize_manager::WaitForRun() {
  // A thread cannot join itself, so a call made from the worker, for example in a completion
  // callback, returns without waiting.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool optimize_manager::StartSingleRun(const TaskRef& task, bool preview, RunObserver* target) {
  if (!task || IsRunActive()) return false;
  task->ResetProgress();
  return Start({{task, -1}}, preview, target);
}

bool optimize_manager::StartBatchRun(std::span<const TaskRef> tasks, RunObserver* target) {
  if (IsRunActive()) return false;
  std::vector<std::pair<TaskRef, int32_t>> queue;
  for (size_t i = 0; i < tasks.size(); ++i) {
    // One null task refuses the whole batch.
    if (!tasks[i]) return false;
    tasks[i]->ResetProgress();
    queue.emplace_back(tasks[i], static_cast<int32_t>(i));
  }
  return Start(std::move(queue), false, target);
}

bool optimize_manager::Start(std::vector<std::pair<TaskRef, int32_t>> queue, bool preview,
                             RunObserver* target) {
  // One run at a time: a second would share the queue and the log with the first.
  if (IsRunActive()) return false;
  // A thread that has ended stays joinable, and assigning a new thread over it would terminate the
  // program, so the last run's thread is joined first. A start from the worker itself is refused.
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id()) return false;
    worker_.join();
  }
  auto run = std::make_shared<RunState>(cancel_, detached_);
  for (auto& [task, row] : queue) run->queue.push_back({std::move(task), row, {}, {}});
  run->preview = preview;
  run->target = target;
  run->settings = settings_;
  run->options = settings_.lossless ? LosslessOptions(current_) : current_;
  run->params = DeriveStepParameters(current_);
  run->actions = actions_;
  run->unitsDone.assign(run->queue.size(), 0);
  if (!run->queue.empty()) run->stepUnit = 100.0 / (static_cast<double>(run->queue.size()) * kUnitsPerFile);
  // A preview goes to a new temporary file, so its planned output cannot clash.
  if (!preview) run->FindConflicts();

  // Cleared before the thread exists: the workers must not see a Stop meant for the previous run,
  // and one that arrives later must not be wiped out.
  cancel_ = false;
  RunStarted();
  try {
    // The captured shared pointer keeps the RunState alive after Start returns.
    worker_ = std::thread([this, run] {
      const auto start = std::chrono::steady_clock::now();
      log_.Open(run->settings.logPath);
      run->log = std::make_unique<OrderedLog>(log_, run->queue.size());
      // This thread works too, so it needs one helper fewer: 4 jobs and 3 files give min(4, 3) − 1
      // = 2 helpers. An empty queue gives −1, and the loop starts none.
      const int helpers = std::min<int>(run->settings.jobs, static_cast<int>(run->queue.size())) - 1;
      std::vector<std::thread> threads;
      for (int i = 0; i < helpers; ++i) {
        try {
          threads.emplace_back([run] { WorkerLoop(*run); });
        } catch (const std::system_error&) {
          break;  // fewer helpers: the same results, later
        }
      }
      WorkerLoop(*run);
      for (auto& t : threads) t.join();

      // The summary in queue order, so it does not depend on which file ended first.
      RunSummary summary;
      SavingAverage average;
      for (const auto& n : run->queue) {
        const OptimizationTask& t = *n.task;
        const OptimizationTask::Result r = t.GetResult();
        // Files that were cancelled, never started or refused over their filters fall in neither
        // branch and are not counted.
        if (t.failed.load()) {
          ++summary.filesFailed;
          summary.lastFailureCode = r.failureCode;
        } else if (t.done.load() && !r.writtenPath.empty()) {
          ++summary.filesWritten;
          average.AddWritten(t.saving.load());
          if (r.after) summary.statistics = r.after;
        }
      }
      summary.averageSaving = average.Average();
      summary.cancelled = cancel_.load() ? 1 : 0;
      summary.preview = run->preview ? 1 : 0;
      summary.durationMicroseconds =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
              .count();
      RunEnded();
      log_.Line("All optimization tasks were completed.");
      log_.Close();
      if (run->target != nullptr && detached_.load() == 0) {
        std::lock_guard lock(run->reportMutex);
        run->target->OnOptimizeComplete(summary);
      }
    });
  } catch (const std::system_error&) {
    // No thread was made, so the lambda will not call RunEnded; it is called here to undo
    // RunStarted, or later starts would be refused.
    RunEnded();
    return false;
  }
  return true;
}

}  // namespace kv
