// kelvara report MANIFEST… : one report over the manifests of many runs.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "optimize/run_log.h"
#include "ui/archive.h"
#include "ui/command_line.h"
#include "ui/optimize_report.h"

namespace kv {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvara report MANIFEST... [--json] [--log FILE]\n"
    "  merges the manifests of kelvara optimize --manifest (any number of runs and machines):\n"
    "  each input counted once (its latest record), the failures listed, the totals and the\n"
    "  summary printed; --log FILE writes the HTML run log of the whole.\n";

bool Fail(const std::string& message) {
  std::fprintf(stderr, "kelvara report: %s\n", message.c_str());
  return false;
}

// The local time of day of a record's "finished" stamp, for the log's lines.
std::tm LocalTimeOf(const nlohmann::json& record) {
  std::tm t{};
  const std::string stamp = record.value("finished", std::string());
  if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &t.tm_sec) != 6)
    return {};
  // tm counts years from 1900 and months from 0, so year 2000 becomes 100 and March becomes 2.
  // timegm then reads the fields as UTC: 10:00 turns into 12:00 in a zone two hours ahead. A stamp
  // that does not parse has already returned a zeroed time.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const std::time_t when = timegm(&t);
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

bool WriteLog(const std::filesystem::path& path, const std::vector<nlohmann::json>& records) {
  RunLog log;
  if (!log.Open(path)) return false;
  std::tm last{};
  for (size_t i = 0; i < records.size(); ++i) {
    const std::tm time = LocalTimeOf(records[i]);
    log.WriteFormatted(RunLog::FormatLine(time, FileLine(records[i], i, records.size())));
    last = time;
  }
  // The closing line repeats the time of the last record in the list; with no records it is the
  // zeroed time.
  log.WriteFormatted(RunLog::FormatLine(last, "All optimization tasks were completed."));
  log.Close();
  return true;
}

}  // namespace

// Returns 0 when each merged record was written, 1 when one was not or the log could not be made,
// and 2 for bad arguments or a manifest error.
int RunReportCommand(std::span<const std::string> args) {
  std::vector<std::string> manifests;
  bool json = false;
  std::string logPath;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--log" || arg.starts_with("--log=")) {
      // "--log" has 5 characters, so a longer word is the joined form, with its value from index 6
      // on. "--log=" gives an empty value, which the check for a missing name catches.
      if (arg.size() > 5) {
        logPath = arg.substr(6);
      } else if (i + 1 < args.size()) {
        logPath = args[++i];
      }
      if (logPath.empty()) {
        Fail("--log needs a file name");
        std::fputs(kUsage.data(), stderr);
        return 2;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      Fail("unknown option " + arg);
      std::fputs(kUsage.data(), stderr);
      return 2;
    } else {
      manifests.push_back(arg);
    }
  }
  if (manifests.empty()) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }

  ManifestContents contents;
  for (const auto& m : manifests) {
    // One contents object gathers all manifests, so the merge sees their records together. The
    // first error ends the command before anything goes to stdout.
    ReadManifest(m, contents);
    if (!contents.error.empty()) return Fail(contents.error), 2;
  }
  for (const auto& w : contents.warnings) std::fprintf(stderr, "kelvara report: warning: %s\n", w.c_str());

  const std::vector<nlohmann::json> records = LatestPerInput(contents.files);
  CategoryTotals totals;
  RunSummary summary;
  SavingAverage average;
  for (const auto& r : records) {
    totals.Add(r);
    if (r.value("status", std::string()) == FileOutcomeName(FileOutcome::kWritten)) {
      // Failed and other unwritten files stay out of the average; a written record without a
      // saving counts as 0.
      average.AddWritten(r.value("saving_percent", 0.0));
    } else if (r.value("status", std::string()) == FileOutcomeName(FileOutcome::kFailed)) {
      summary.lastFailureCode = r.value("error_code", 0);
    }
  }
  summary.filesWritten = totals.written;
  summary.filesFailed = totals.failed;
  summary.averageSaving = average.Average();
  summary.durationMicroseconds = contents.runMicroseconds;

  std::string logWritten;
  if (!logPath.empty()) {
    // A log that cannot be written does not stop the report; logWritten stays empty, which turns
    // the exit code into 1 at the end.
    if (WriteLog(logPath, records)) {
      logWritten = logPath;
    } else {
      Fail("cannot write the run log " + logPath);
    }
  }
  // The failures by name, then the whole.
  for (size_t i = 0; i < records.size(); ++i) {
    // Lists each record that was not written, not just the failed ones. The index is the place
    // among all records, so a line has the same number as in the log.
    if (records[i].value("status", std::string()) == FileOutcomeName(FileOutcome::kWritten)) continue;
    if (json) {
      std::printf("%s\n", records[i].dump().c_str());
    } else {
      std::printf("%s\n", FileLine(records[i], i, records.size()).c_str());
    }
  }
  if (json) {
    nlohmann::json run = RunRecord(totals, summary, logWritten);
    run["manifests"] = manifests.size();
    run["runs"] = contents.runs;
    run["records_skipped"] = contents.warnings.size();
    std::printf("%s\n", run.dump().c_str());
  } else {
    std::fputs(RunReport(totals, summary, logWritten).c_str(), stdout);
    std::printf("%zu inputs from %zu manifests (%d runs)\n", records.size(), manifests.size(), contents.runs);
  }
  std::fflush(stdout);
  if (!logPath.empty() && logWritten.empty()) return 1;
  // Compares with the merged records, not with those read. If there are none, 0 equals 0 and the
  // command succeeds.
  return totals.written == static_cast<int>(records.size()) ? 0 : 1;
}

}  // namespace kv
