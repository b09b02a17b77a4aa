// What `kelvara optimize` prints about a run: a line or a JSON record per file,
// the per-category byte totals before and after, and the run's summary.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/statistics.h"
#include "optimize/run/optimization_task.h"

namespace kv {

// kRepaired: the movie could not be read to its end and its readable part was written.
enum class FileOutcome { kWritten, kRepaired, kFailed, kSkipped, kCancelled, kNotStarted };

std::string_view FileOutcomeName(FileOutcome o);
FileOutcome OutcomeOf(const OptimizationTask& task);
// Whether a status names a written result ("written" or "repaired").
bool IsWrittenStatus(std::string_view status);

// "12,345,678".
std::string GroupDigits(uint64_t n);

// Per-category bytes over the written files, before and after.
struct CategoryTotals {
  std::array<int64_t, kStatCategoryCount> before{};
  std::array<int64_t, kStatCategoryCount> after{};
  uint64_t inputBytes = 0;   // files as read (of a repaired one, the bytes that could be read)
  uint64_t outputBytes = 0;  // files as written
  uint64_t unreadBytes = 0;  // bytes of repaired files that could not be read: never counted as saved
  int written = 0;           // clean results
  int repaired = 0;
  int damagedKept = 0;  // damaged movies written as their input's bytes
  int warnings = 0;     // the core messages of the files written, by severity
  int errors = 0;
  int failed = 0;
  int skipped = 0;
  int cancelled = 0;
  int notStarted = 0;
  int doneEarlier = 0;  // outputs of an earlier run kept (--skip-existing); not in the bytes

  void Add(const OptimizationTask& task);
  // A file record as FileRecord makes it (or as read back from a manifest).
  void Add(const nlohmann::json& record);
};

// One line per file: "[i/n] name -> output  a -> b bytes, saved x%" or why not.
std::string FileLine(const OptimizationTask& task, size_t index, size_t count);
std::string FileLine(const nlohmann::json& record, size_t index, size_t count);
// Whether a record read back (a manifest line, a sidecar) has every field that
// FileLine and CategoryTotals read of the kind they read it as.
bool IsUsableFileRecord(const nlohmann::json& record);
nlohmann::json FileRecord(const OptimizationTask& task, size_t index);

// The table of categories, the totals and the summary, as printed after a run.
std::string RunReport(const CategoryTotals& totals, const RunSummary& summary, std::string_view logPath);
nlohmann::json RunRecord(const CategoryTotals& totals, const RunSummary& summary, std::string_view logPath);

}  // namespace kv
