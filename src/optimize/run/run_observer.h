// What a run tells the interface that started it: one method per message of the
// run, called synchronously on a worker thread (one call at a time), so the
// task records can be read safely inside a call.
#pragma once

#include <string_view>

#include "optimize/run/optimization_task.h"

namespace kv {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After every step of a file, at the end of each file, and on every failure.
  virtual void OnOptimizeProgress(const OptimizationTask& /*task*/, const ProgressInfo& /*info*/) {}
  // Once, when the run has ended.
  virtual void OnOptimizeComplete(const RunSummary& /*summary*/) {}
  // Diagnostic lines of the run (step timings, disabled options).
  virtual void OnDebugText(std::string_view /*line*/) {}
  // The filters question for a movie that holds filter records; true for Yes.
  virtual bool AskDropFilters(const OptimizationTask& /*task*/, std::string_view /*question*/) {
    return true;
  }
};

}  // namespace kv
