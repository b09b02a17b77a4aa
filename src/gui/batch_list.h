// The task list of the batch workspace: one row per movie, in the order added,
// and the index that refuses a second task for the same file (compared on
// canonical paths, so two spellings or a link of one file are one task). The
// folder search adds from its own thread while the page reads, hence the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "analysis/movie_collector.h"
#include "optimize/run/optimization_task.h"

namespace kv {

class TempFiles;

struct BatchRow {
  int64_t id = 0;
  std::string text;  // the path below the searched folder, or the file name
  TaskRef task;
  std::string key;          // the canonical path the index holds
  std::string defaultName;  // the result's name as the movie gives it ("intro_opt.swf")
  uint64_t size = 0;        // bytes of the movie to load, when it was added
};

class BatchList {
 public:
  explicit BatchList(const TempFiles* temp) : temp_(temp) {}

  // One file; `searched` is the folder being searched, empty for a file the
  // user added. The new row's id goes to `id`.
  Refusal Add(const std::filesystem::path& file, const std::filesystem::path& searched,
              int64_t* id = nullptr);
  // The target of a command-line movie: its folder and name.
  bool SetTarget(int64_t id, const std::string& folder, const std::string& name);

  // The number of rows removed.
  size_t Remove(std::span<const int64_t> ids);
  size_t RemoveAll();
  // Rows whose task was compressed (walking the list once from the top).
  size_t RemoveFinished();

  std::vector<BatchRow> Rows(size_t from = 0) const;
  std::vector<TaskRef> Tasks() const;
  TaskRef Task(int64_t id) const;
  size_t Size() const;
  bool AnyFinished() const;
  // Changes whenever rows go, so a page that holds a copy knows to read it anew.
  uint64_t Generation() const;

 private:
  const TempFiles* temp_;
  mutable std::mutex mutex_;
  std::vector<BatchRow> rows_;
  std::set<std::string> index_;  // canonical paths of the rows
  int64_t nextId_ = 1;
  uint64_t generation_ = 1;
};

}  // namespace kv
