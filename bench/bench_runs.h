// What the whole-run benchmarks share: one task per movie, its result below the
// output folder at the movie's path under the corpus, and a timed run.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "optimize/run/optimize_manager.h"

namespace kv::bench {

inline std::vector<TaskRef> CorpusTasks(const std::vector<std::filesystem::path>& movies,
                                        const std::filesystem::path& root, const std::filesystem::path& out) {
  std::vector<TaskRef> tasks;
  for (const auto& p : movies) {
    const std::filesystem::path folder = out / p.lexically_relative(root).parent_path();
    std::filesystem::create_directories(folder);
    tasks.push_back(std::make_shared<OptimizationTask>(p.string(), p.string(), p.filename().string(),
                                                       folder.string(), p.stem().string() + "_opt.swf"));
  }
  return tasks;
}

struct TimedRun {
  double seconds = 0;
  RunSummary summary;
};

// Runs the tasks with the manager's options and settings and waits for the end.
inline TimedRun RunTasks(optimize_manager& m, const std::vector<TaskRef>& tasks) {
  class Waiter : public RunObserver {
   public:
    void OnOptimizeComplete(const RunSummary& s) override { summary = s; }
    RunSummary summary;
  } waiter;
  const auto start = std::chrono::steady_clock::now();
  m.StartBatchRun(tasks, &waiter);
  m.WaitForRun();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), waiter.summary};
}

}  // namespace kv::bench
