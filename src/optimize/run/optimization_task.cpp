/*
 * Keeps one file's paths, progress and result, and works out savings. The output names and the
 * result are read and replaced under one mutex and returned as copies, so a caller never holds a
 * reference into guarded data.
 */
#include "optimize/run/optimization_task.h"

namespace kv {

OptimizationTask::OptimizationTask(std::string inputPath, std::string sourcePath, std::string displayName,
                                   std::string outputFolder, std::string outputName)
    : inputPath_(std::move(inputPath)),
      sourcePath_(std::move(sourcePath)),
      displayName_(std::move(displayName)),
      outputFolder_(std::move(outputFolder)),
      outputName_(std::move(outputName)) {}

std::string OptimizationTask::OutputName() const {
  std::lock_guard lock(mutex_);
  return outputName_;
}

std::string OptimizationTask::OutputFolder() const {
  std::lock_guard lock(mutex_);
  return outputFolder_;
}

std::string OptimizationTask::OutputPath() const {
  std::lock_guard lock(mutex_);
  if (outputFolder_.empty()) return outputName_;
  if (outputFolder_.back() == '/') return outputFolder_ + outputName_;
  return outputFolder_ + "/" + outputName_;
}

void OptimizationTask::SetOutput(std::string folder, std::string name) {
  std::lock_guard lock(mutex_);
  outputFolder_ = std::move(folder);
  outputName_ = std::move(name);
}

// The fields are cleared one by one, not as a unit, so this belongs before the run starts.
void OptimizationTask::ResetProgress() {
  percent = 0;
  started = false;
  done = false;
  cancelled = false;
  failed = false;
  filtersAsked = false;
  filtersAccepted = false;
  originalSize = 0;
  optimizedSize = 0;
  saving = 0.0;
  SetResult({});
}

OptimizationTask::Result OptimizationTask::GetResult() const {
  std::lock_guard lock(mutex_);
  return result_;
}

void OptimizationTask::SetResult(Result r) {
  std::lock_guard lock(mutex_);
  result_ = std::move(r);
}

// 200 bytes down to 150 give 25, and 200 up to 250 give -25.
double SavingPercent(uint64_t originalSize, uint64_t optimizedSize) {
  if (originalSize == 0) return 0;
  const double original = static_cast<double>(originalSize);
  return (original - static_cast<double>(optimizedSize)) / original * 100.0;
}

// Savings of 10, -5 and 30 give averages of 10, 10 and 13.33: the second file leaves the average
// alone, but the third divides 40 by 3.
void SavingAverage::AddWritten(double saving) {
  ++written_;
  if (saving > 0) {
    sum_ += saving;
    average_ = sum_ / written_;
  }
}

}  // namespace kv
