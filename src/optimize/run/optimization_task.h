// One file of a run, the progress record that travels with every progress
// report, and the summary handed over when the run ends.
//
// A task is shared (std::shared_ptr) between the list that shows it and the run
// that fills it. The run writes the progress fields while the interface may read
// them, so those are atomics; the texts the run changes sit behind a small lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/core_messages.h"
#include "core/statistics.h"

namespace kv {

class OptimizationTask {
 public:
  // `inputPath` is the file to load (for a projector, its temporary copy);
  // `sourcePath` the file the user named (the projector itself); `displayName`
  // the text shown for the file. The output is `outputFolder`/`outputName`.
  OptimizationTask(std::string inputPath, std::string sourcePath, std::string displayName,
                   std::string outputFolder, std::string outputName);

  const std::string& InputPath() const { return inputPath_; }
  const std::string& SourcePath() const { return sourcePath_; }
  const std::string& DisplayName() const { return displayName_; }

  std::string OutputName() const;
  // The folder and the name joined; the name alone when the folder is empty.
  std::string OutputPath() const;
  std::string OutputFolder() const;
  void SetOutput(std::string folder, std::string name);

  // Resets the progress and result fields for a new run.
  void ResetProgress();

  std::atomic<uint8_t> percent{0};
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> filtersAsked{false};
  std::atomic<bool> filtersAccepted{false};
  std::atomic<uint64_t> originalSize{0};
  std::atomic<uint64_t> optimizedSize{0};
  std::atomic<double> saving{0.0};

  // Filled by the run; read once the file's final progress report has arrived.
  struct Result {
    int32_t failureCode = 0;    // CKvException code, 1 for any other exception, 0 when none
    std::string failureReason;  // what went wrong, in words, when known
    std::string writtenPath;    // where the result went ("" when nothing was written)
    bool inputKept = false;     // the input's bytes were written (not smaller, or damaged and kept)
    // The input could not be read to its end: the bytes of the file that were
    // not read (for a compressed movie, the share of the file its unread part
    // is of the movie) and the first reason. The saving counts the rest only.
    bool damaged = false;
    uint64_t unreadBytes = 0;
    std::string damage;
    MessageTally messages;                // the file's core messages (and what libraries said)
    std::optional<SWFStatistics> before;  // statistics of the loaded input
    std::optional<SWFStatistics> after;   // statistics of the written result
  };
  Result GetResult() const;
  void SetResult(Result r);

 private:
  const std::string inputPath_;
  const std::string sourcePath_;
  const std::string displayName_;
  mutable std::mutex mutex_;
  std::string outputFolder_;
  std::string outputName_;
  Result result_;
};

using TaskRef = std::shared_ptr<OptimizationTask>;

// The record sent with every progress report.
struct ProgressInfo {
  uint8_t filePercent = 0;  // 0..100
  double runPercent = 0;    // whole run
  int32_t rowIndex = 0;
  int32_t failure = 0;   // 1 when this report marks a failure
  int32_t fileDone = 0;  // 1 when this report marks the end of a file
};

// The record sent once when the run ends.
struct RunSummary {
  int32_t filesWritten = 0;
  int32_t filesFailed = 0;
  double averageSaving = 0;
  int32_t cancelled = 0;
  int32_t preview = 0;
  int32_t lastFailureCode = 0;
  int64_t durationMicroseconds = 0;
  // Of the last written result in queue order; empty when none was scanned.
  std::optional<SWFStatistics> statistics;
};

// (original − optimized) / original × 100; negative when the result grew, 0 for an empty original.
double SavingPercent(uint64_t originalSize, uint64_t optimizedSize);

// The running average of positive savings: a file that saved nothing counts as
// written but leaves the average as it was.
class SavingAverage {
 public:
  void AddWritten(double saving);
  double Average() const { return average_; }

 private:
  int32_t written_ = 0;
  double sum_ = 0;
  double average_ = 0;
};

}  // namespace kv
