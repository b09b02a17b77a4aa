// kelvara report MANIFEST… : one report over the manifests of many runs.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "cli/archive.h"
#include "cli/command_line.h"
#include "cli/command_syntax.h"
#include "cli/optimize_report.h"
#include "optimize/run/run_log.h"

namespace kv {

namespace {

// Prints the message and returns false whatever happened; callers here ignore that value and
// choose the exit code themselves.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "kelvara report: %s\n", message.c_str());
  return false;
}

// The local time of day of a record's "finished" stamp, for the log's lines.
std::tm LocalTimeOf(const nlohmann::json& record) {
  // A stamp that is missing or does not yield all six numbers gives a zeroed time instead of an
  // error, so the record still gets its log line.
  std::tm t{};
  const std::string stamp = record.value("finished", std::string());
  if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &t.tm_sec) != 6)
    return {};
  // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // timegm takes the fields as UTC; mktime would take them as local time, and the conversion below
  // would then change nothing.
  const std::time_t when = timegm(&t);
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace

// Returns 2 for wrong usage or a manifest error, 1 when the log could not be opened or some input
// has no written result, 3 when all are written but some only repaired and --allow-repaired is
// absent, and 0 otherwise.
int RunReportCommand(std::span<const std::string> args) {
  const CommandSyntax& command = *FindCommandSyntax("report");
  std::string error;
  const auto parsed = ParseCommandArguments(command, args, error);
  if (!parsed || parsed->operands.empty()) {
    if (!parsed) Fail(error);
    std::fputs(ShortUsage(command).c_str(), stderr);
    return 2;
  }
  const std::vector<std::string>& manifests = parsed->operands;
  bool json = false;
  bool allowRepaired = false;
  bool logGiven = false;
  std::string logPath;
  for (const auto& [syntax, value] : parsed->options) {
    if (syntax->name == "--json") json = true;
    if (syntax->name == "--allow-repaired") allowRepaired = true;
    if (syntax->name == "--log") {
      logGiven = true;
      logPath = *value;
    }
  }
  // logPath is empty both without --log and with an empty name; logGiven tells the two apart, so
  // only the second is refused.
  if (logGiven && logPath.empty()) {
    Fail("--log needs a file name");
    std::fputs(ShortUsage(command).c_str(), stderr);
    return 2;
  }

  // The same object is passed for each manifest and gathers them all; the first error ends the
  // command before any report is printed.
  ManifestContents contents;
  for (const auto& m : manifests) {
    ReadManifest(m, contents);
    if (!contents.error.empty()) return Fail(contents.error), 2;
  }
  for (const auto& w : contents.warnings) std::fprintf(stderr, "kelvara report: warning: %s\n", w.c_str());

  // One pass in name order: the totals, the failures printed, the log's lines.
  RunLog log;
  // A log that cannot be opened does not stop the report; it is still printed, and the exit code
  // becomes 1 at the end.
  const bool logOpen = !logPath.empty() && log.Open(logPath);
  if (!logPath.empty() && !logOpen) Fail("cannot write the run log " + logPath);
  CategoryTotals totals;
  RunSummary summary;
  SavingAverage average;
  const size_t count = contents.latest.size();
  size_t index = 0;
  std::tm last{};
  for (const auto& [name, latest] : contents.latest) {
    const nlohmann::json r = nlohmann::json::parse(latest.line);
    totals.Add(r);
    const std::string status = r.value("status", std::string());
    const bool written = IsWrittenStatus(status);
    // Only written and repaired files enter the average; a record without a percentage counts as
    // 0.
    if (written) average.AddWritten(r.value("saving_percent", 0.0));
    // Each failed record overwrites the code, so the one kept belongs to the last failure in name
    // order, not in time.
    if (status == FileOutcomeName(FileOutcome::kFailed)) summary.lastFailureCode = r.value("error_code", 0);
    // What is not a clean result is listed: failures, movies not done, repaired ones.
    if (status != FileOutcomeName(FileOutcome::kWritten))
      std::printf("%s\n", json ? latest.line.c_str() : FileLine(r, index, count).c_str());
    // The log takes a line for every record, the clean ones included, unlike standard output.
    if (logOpen) {
      last = LocalTimeOf(r);
      log.WriteFormatted(RunLog::FormatLine(last, FileLine(r, index, count)));
    }
    // Advances for clean records too, so the numbers in the printed lines can have gaps but match
    // those in the log.
    ++index;
  }
  if (logOpen) {
    log.WriteFormatted(RunLog::FormatLine(last, "All optimization tasks were completed."));
    log.Close();
  }
  summary.filesWritten = totals.written + totals.repaired;
  summary.filesFailed = totals.failed;
  summary.averageSaving = average.Average();
  summary.durationMicroseconds = contents.runMicroseconds;

  // Left empty when the log was not opened, so the report does not name a log that was not
  // written.
  const std::string logWritten = logOpen ? logPath : std::string();
  if (json) {
    nlohmann::json run = RunRecord(totals, summary, logWritten);
    run["manifests"] = manifests.size();
    run["runs"] = contents.runs;
    run["records_skipped"] = contents.skipped;
    std::printf("%s\n", run.dump().c_str());
  } else {
    std::fputs(RunReport(totals, summary, logWritten).c_str(), stdout);
    std::printf("%zu inputs from %zu manifests (%d runs)\n", count, manifests.size(), contents.runs);
  }
  std::fflush(stdout);
  if (!logPath.empty() && logWritten.empty()) return 1;
  // Repaired files count as written here. Of 10 inputs, 7 written, 2 repaired and 1 failed make 9,
  // so the result is 1; 8 written and 2 repaired make 10 and go on to the next test.
  if (totals.written + totals.repaired != static_cast<int>(count)) return 1;
  return totals.repaired > 0 && !allowRepaired ? 3 : 0;
}

}  // namespace kv
