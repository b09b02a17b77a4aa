// optimize_manager: the process-wide owner of the option set, the presets and
// the optimization run. The option half is OptionManager; this half queues the
// tasks of a run and processes them on a worker thread, step by step, reporting
// to a RunObserver and writing the run log.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "optimize/run/optimization_task.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/run/run_log.h"
#include "optimize/run/run_observer.h"
#include "options/option_manager.h"

namespace kv {

class TempFiles;

// The container of written movies, an application setting apart from the option
// set: kAuto writes LZMA (ZWS) where the movie's version allows it (13 and later)
// and deflate (CWS) below; kZlib always deflate. A version is never raised.
enum class ContainerChoice : uint8_t { kAuto, kZlib };

// "auto" or "zlib"; empty for an unknown text.
std::optional<ContainerChoice> ParseContainerChoice(std::string_view text);
std::string_view ContainerChoiceName(ContainerChoice c);

// Where a run puts its results and its log, and how many files run at once.
struct RunSettings {
  // The current output folder: when not empty every result goes there under its
  // task's output name; otherwise each task's own output path is used.
  std::string outputFolder;
  // The run log; empty for none.
  std::filesystem::path logPath;
  // Files processed at once (at least 1). Each file's work depends on no other
  // file, so the results are the same for any number.
  int jobs = 1;
  // Gives the temporary files of preview results; without it a preview fails with code 2.
  const TempFiles* tempFiles = nullptr;
  ContainerChoice container = ContainerChoice::kAuto;
  // Lossless mode: the option set is narrowed by LosslessOptions for the run.
  bool lossless = false;
  // An output that would replace another output or an input of the run gets a
  // numbered name ("intro_opt-2.swf") in place of failing.
  bool numberClashes = false;
  // A movie that cannot be read to its end is written as its input's bytes
  // instead of as its readable part.
  bool keepDamaged = false;
};

// The question asked when a movie holds filter records and a step of the run
// would remove them (no step does).
std::string FiltersQuestion(std::string_view displayName);

class optimize_manager : public OptionManager {
 public:
  optimize_manager();
  // With the store of the user presets (and of the last selection), as OptionManager takes it.
  explicit optimize_manager(SettingsStore* store, std::filesystem::path presetsFolder = {},
                            PresetPrompter* prompter = nullptr);
  // Stops sending to observers, asks a running run to stop, and waits for the
  // worker, which ends after its current step.
  ~optimize_manager();

  // False while a run is active.
  bool SetRunSettings(RunSettings settings);
  const RunSettings& GetRunSettings() const { return settings_; }
  // The actions of the steps; StepActions::BuiltIn() unless changed. False while a run is active.
  bool SetStepActions(StepActions actions);

  // One task (row index −1); a preview writes its result to a temporary file.
  // False when the worker could not be started or a run is active.
  bool StartSingleRun(const TaskRef& task, bool preview, RunObserver* target);
  // Every task in list order (row indices 0..n−1); progress fields are reset first.
  bool StartBatchRun(std::span<const TaskRef> tasks, RunObserver* target);
  // The user's Stop: the files being processed stop after their current step.
  void Stop();
  bool IsCancelRequested() const { return cancel_.load(); }
  // Blocks until the worker of the last run has ended.
  void WaitForRun();

  // Reads and writes that the run log would get outside of a run are dropped.
  RunLog& Log() { return log_; }

 private:
  bool Start(std::vector<std::pair<TaskRef, int32_t>> queue, bool preview, RunObserver* target);

  RunSettings settings_;
  StepActions actions_;
  RunLog log_;
  std::atomic<bool> cancel_{false};
  std::atomic<int32_t> detached_{0};
  std::thread worker_;
};

}  // namespace kv
