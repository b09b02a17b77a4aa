/*
 * Turns optimization tasks into per-file JSON records and console lines, then adds them up into
 * the report and record for a whole run. FileRecord takes a task's state into JSON, and both
 * FileLine and CategoryTotals::Add work from that JSON; their task overloads just build the record
 * first, so a stored record gives the same line and the same sums as a live task. The key names
 * and status strings are therefore a contract between the writer and its readers. RunReport and
 * RunRecord come last, rendering the accumulated totals together with a RunSummary as text and as
 * JSON.
 */
#include "cli/optimize_report.h"

#include <cinttypes>
#include <cstdio>

#include "texts/run_error_texts.h"

namespace kv {

namespace {

std::string Percent(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", p);
  return buf;
}

// Share of the size removed, in percent: 200 to 150 gives 25, and growth gives a negative number.
// An empty "before" yields 0, which avoids dividing by zero for categories that no file uses.
double Saved(int64_t before, int64_t after) {
  return before > 0
             ? (static_cast<double>(before) - static_cast<double>(after)) / static_cast<double>(before) * 100
             : 0;
}

// The keys come from StatCategoryName, and CategoryTotals::Add looks the values up by the same
// names, so a renamed category would count as zero when an older record is added.
nlohmann::json Categories(const std::array<int64_t, kStatCategoryCount>& bytes) {
  nlohmann::json j = nlohmann::json::object();
  for (int c = 0; c < kStatCategoryCount; ++c)
    j[std::string(StatCategoryName(c))] = bytes[static_cast<size_t>(c)];
  return j;
}

// Below one minute this prints seconds with two decimals, otherwise h:mm:ss with the fraction cut
// off. 3725000000 microseconds is 3725 whole seconds, printed as 1:02:05.
std::string Duration(int64_t us) {
  char buf[64];
  const double s = static_cast<double>(us) / 1e6;
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%.2f s", s);
  } else {
    const int64_t whole = us / 1000000;
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64 ":%02" PRId64, whole / 3600, whole / 60 % 60,
                  whole % 60);
  }
  return buf;
}

}  // namespace

// These strings are stored as the "status" of a record and compared again when it is read, so
// changing one makes existing records fall through to the "not started" branches.
std::string_view FileOutcomeName(FileOutcome o) {
  switch (o) {
    case FileOutcome::kWritten:
      return "written";
    case FileOutcome::kRepaired:
      return "repaired";
    case FileOutcome::kFailed:
      return "failed";
    case FileOutcome::kSkipped:
      return "skipped";
    case FileOutcome::kCancelled:
      return "cancelled";
    case FileOutcome::kNotStarted:
      return "not started";
  }
  return "";
}

// The order of the tests decides the outcome: failure wins over done, and "started" matters only
// when neither is set. A task that is still running would thus be reported as cancelled, so ask
// only after work on it has stopped.
FileOutcome OutcomeOf(const OptimizationTask& task) {
  if (task.failed.load()) return FileOutcome::kFailed;
  if (task.done.load()) {
    const auto r = task.GetResult();
    // A finished task without an output path wrote nothing, which is what marks it as skipped.
    if (r.writtenPath.empty()) return FileOutcome::kSkipped;
    // A damaged movie whose input was kept counts as written, not repaired; CategoryTotals::Add
    // tells it apart later by the "damaged" flag.
    return r.damaged && !r.inputKept ? FileOutcome::kRepaired : FileOutcome::kWritten;
  }
  if (task.started.load()) return FileOutcome::kCancelled;
  return FileOutcome::kNotStarted;
}

bool IsWrittenStatus(std::string_view status) {
  return status == FileOutcomeName(FileOutcome::kWritten) ||
         status == FileOutcomeName(FileOutcome::kRepaired);
}

// Puts a comma wherever the number of digits left is a multiple of three. For 1234567 that is
// before the 2 (six left) and the 5 (three left), giving 1,234,567; the i > 0 test prevents a
// leading comma for 123456.
std::string GroupDigits(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void CategoryTotals::Add(const OptimizationTask& task) {
  // Index 0 is only a placeholder, since the totals don't use a record's index.
  Add(FileRecord(task, 0));
}

// Missing keys fall back to defaults, but a key holding an incompatible type makes value() throw,
// possibly after some counters have already moved. doneEarlier is not changed here, although
// RunReport prints it.
void CategoryTotals::Add(const nlohmann::json& record) {
  const std::string status = record.value("status", std::string());
  if (IsWrittenStatus(status)) {
    const bool repair = status == FileOutcomeName(FileOutcome::kRepaired);
    // Unread bytes are left out of the input so that lost data doesn't look like a saving. With
    // 1000 original, 200 unread and 600 written, the input grows by 800 and the saving is 25%, not
    // 40%. The unsigned subtraction needs unread_bytes to be no larger than original_size.
    const uint64_t unread = repair ? record.value("unread_bytes", uint64_t{0}) : 0;
    ++(repair ? repaired : written);
    if (!repair && record.value("damaged", false)) ++damagedKept;
    inputBytes += record.value("original_size", uint64_t{0}) - unread;
    unreadBytes += unread;
    outputBytes += record.value("optimized_size", uint64_t{0});
    warnings += record.value("warnings", 0);
    errors += record.value("errors", 0);
    auto add = [&](const char* key, std::array<int64_t, kStatCategoryCount>& into) {
      const auto it = record.find(key);
      // FileRecord omits the category objects when a task has no statistics, so their absence
      // simply adds nothing.
      if (it == record.end() || !it->is_object()) return;
      for (int c = 0; c < kStatCategoryCount; ++c)
        into[static_cast<size_t>(c)] += it->value(std::string(StatCategoryName(c)), int64_t{0});
    };
    add("categories_before", before);
    add("categories_after", after);
  } else if (status == FileOutcomeName(FileOutcome::kFailed)) {
    ++failed;
  } else if (status == FileOutcomeName(FileOutcome::kSkipped)) {
    ++skipped;
  } else if (status == FileOutcomeName(FileOutcome::kCancelled)) {
    ++cancelled;
  } else {
    // Also takes records whose status is missing or unknown.
    ++notStarted;
  }
}

std::string FileLine(const OptimizationTask& task, size_t index, size_t count) {
  return FileLine(FileRecord(task, index), index, count);
}

// The index is zero-based and comes from the caller, not from the record: index 0 of 12 prints as
// [1/12].
std::string FileLine(const nlohmann::json& record, size_t index, size_t count) {
  std::string line = "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] " +
                     record.value("display_name", std::string());
  const std::string status = record.value("status", std::string());
  // Tested before the status, so this flag decides the wording whatever status the record carries.
  // FileRecord itself does not set it.
  if (record.value("done_earlier", false)) {
    line += "  done earlier: " + record.value("output", std::string()) + " is the result of this input";
  } else if (status == FileOutcomeName(FileOutcome::kWritten)) {
    line += " -> " + record.value("output", std::string()) + "  " +
            GroupDigits(record.value("original_size", uint64_t{0})) + " -> " +
            GroupDigits(record.value("optimized_size", uint64_t{0})) + " bytes, saved " +
            Percent(record.value("saving_percent", 0.0));
    // Damage is tested first because such a file has input_kept set as well, and the size
    // explanation would then give the wrong reason.
    if (record.value("damaged", false))
      line +=
          " (input kept: the movie could not be read completely: " + record.value("damage", std::string()) +
          ")";
    else if (record.value("input_kept", false))
      line += " (input kept: the optimized movie was not smaller)";
  } else if (status == FileOutcomeName(FileOutcome::kRepaired)) {
    const uint64_t original = record.value("original_size", uint64_t{0});
    const uint64_t unread = record.value("unread_bytes", uint64_t{0});
    line += " -> " + record.value("output", std::string()) + "  REPAIRED: ";
    // A movie can be damaged with no unread bytes counted; the sizes below then cover the whole
    // original.
    if (unread > 0)
      line += GroupDigits(unread) + " of " + GroupDigits(original) + " bytes could not be read (" +
              record.value("damage", std::string()) + "); the readable part ";
    else
      line += record.value("damage", std::string()) + "; as read ";
    line += GroupDigits(original - unread) + " -> " +
            GroupDigits(record.value("optimized_size", uint64_t{0})) + " bytes, saved " +
            Percent(record.value("saving_percent", 0.0));
  } else if (status == FileOutcomeName(FileOutcome::kFailed)) {
    line += "  FAILED (error " + std::to_string(record.value("error_code", 0)) +
            "): " + record.value("error", std::string());
    if (const std::string reason = record.value("reason", std::string()); !reason.empty())
      line += " [" + reason + "]";
  } else if (status == FileOutcomeName(FileOutcome::kSkipped)) {
    line += "  skipped: the movie has filters and they were not to be dropped";
  } else if (status == FileOutcomeName(FileOutcome::kCancelled)) {
    line += "  cancelled; nothing written";
  } else {
    line += "  not started";
  }
  return line;
}

// Checks a record by running it through both of its readers on scratch totals, so a bad one can't
// spoil real sums. Only the fields read for its status are tested: an empty object passes as "not
// started", and a failed record passes even if its original_size is text.
bool IsUsableFileRecord(const nlohmann::json& record) {
  if (!record.is_object()) return false;
  try {
    CategoryTotals totals;
    totals.Add(record);
    FileLine(record, 0, 1);
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// The result, the outcome and the sizes are read from the task one after another, so they describe
// one state only if the task is no longer changing.
nlohmann::json FileRecord(const OptimizationTask& task, size_t index) {
  const auto r = task.GetResult();
  const FileOutcome outcome = OutcomeOf(task);
  // Starting from an explicit array makes a task without messages produce [] instead of null.
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& k : r.messages.first)
    messages.push_back({{"severity", SeverityName(k.severity)}, {"text", k.text}, {"count", k.count}});
  // The source path is preferred as "input", with the input path as fallback. "output" is null
  // unless a file was written, and FileLine reads it as a string only for written, repaired or
  // done-earlier records.
  nlohmann::json j = {
      {"type", "file"},
      {"index", index},
      {"input", task.SourcePath().empty() ? task.InputPath() : task.SourcePath()},
      {"display_name", task.DisplayName()},
      {"status", FileOutcomeName(outcome)},
      {"output", outcome == FileOutcome::kWritten || outcome == FileOutcome::kRepaired
                     ? nlohmann::json(r.writtenPath)
                     : nlohmann::json(nullptr)},
      {"original_size", task.originalSize.load()},
      {"optimized_size", task.optimizedSize.load()},
      {"saving_percent", task.saving.load()},
      {"input_kept", r.inputKept},
      {"damaged", r.damaged},
      {"unread_bytes", r.unreadBytes},
      {"damage", r.damaged ? nlohmann::json(r.damage) : nlohmann::json(nullptr)},
      {"warnings", r.messages.warnings},
      {"errors", r.messages.errors},
      {"messages", std::move(messages)},
      {"filters_asked", task.filtersAsked.load()},
      {"filters_accepted", task.filtersAccepted.load()},
  };
  if (outcome == FileOutcome::kFailed) {
    j["error_code"] = r.failureCode;
    j["error"] = RunErrorText(r.failureCode);
    j["reason"] = r.failureReason;
  }
  if (r.before) j["categories_before"] = Categories(r.before->bytes);
  if (r.after) j["categories_after"] = Categories(r.after->bytes);
  return j;
}

std::string RunReport(const CategoryTotals& t, const RunSummary& summary, std::string_view logPath) {
  std::string out;
  char row[160];
  // With nothing written there are no sizes to compare, so the table is left out.
  if (t.written + t.repaired > 0) {
    std::snprintf(row, sizeof row, "\n%-10s %14s %14s %8s\n", "category", "before", "after", "saved");
    out += row;
    int64_t sumBefore = 0, sumAfter = 0;
    for (int c = 0; c < kStatCategoryCount; ++c) {
      const int64_t b = t.before[static_cast<size_t>(c)], a = t.after[static_cast<size_t>(c)];
      sumBefore += b;
      sumAfter += a;
      const std::string name(StatCategoryName(c));
      // The temporary strings behind these c_str() calls live until the end of the full statement,
      // which is long enough for snprintf to copy them.
      std::snprintf(row, sizeof row, "%-10s %14s %14s %8s\n", name.c_str(),
                    GroupDigits(static_cast<uint64_t>(b)).c_str(),
                    GroupDigits(static_cast<uint64_t>(a)).c_str(), Percent(Saved(b, a)).c_str());
      out += row;
    }
    std::snprintf(row, sizeof row, "%-10s %14s %14s %8s\n", "tags",
                  GroupDigits(static_cast<uint64_t>(sumBefore)).c_str(),
                  GroupDigits(static_cast<uint64_t>(sumAfter)).c_str(),
                  Percent(Saved(sumBefore, sumAfter)).c_str());
    out += row;
    // This row uses whole file sizes, less unread bytes, while the "tags" row sums the categories,
    // so the two need not agree.
    std::snprintf(
        row, sizeof row, "%-10s %14s %14s %8s\n", "files", GroupDigits(t.inputBytes).c_str(),
        GroupDigits(t.outputBytes).c_str(),
        Percent(Saved(static_cast<int64_t>(t.inputBytes), static_cast<int64_t>(t.outputBytes))).c_str());
    out += row;
  }
  // filesWritten includes repaired movies, hence the subtraction: 10 with 2 repaired prints "8
  // written, 2 repaired".
  out += "\n" + std::to_string(summary.filesWritten - t.repaired) + " written, ";
  if (t.repaired > 0) out += std::to_string(t.repaired) + " repaired, ";
  out += std::to_string(summary.filesFailed) + " failed";
  if (t.doneEarlier > 0) out += ", " + std::to_string(t.doneEarlier) + " done earlier";
  if (t.skipped > 0) out += ", " + std::to_string(t.skipped) + " skipped";
  if (t.cancelled + t.notStarted > 0) out += ", " + std::to_string(t.cancelled + t.notStarted) + " not done";
  char avg[64];
  // Taken from the summary as it is, not derived from the byte totals in the table.
  std::snprintf(avg, sizeof avg, "; average saving %.2f%%", summary.averageSaving);
  out += avg;
  out += "; " + Duration(summary.durationMicroseconds);
  if (summary.cancelled) out += "; cancelled";
  out += "\n";
  if (summary.filesFailed > 0)
    out += "last error " + std::to_string(summary.lastFailureCode) + ": " +
           RunErrorText(summary.lastFailureCode) + "\n";
  if (t.repaired > 0)
    out +=
        "repaired: " + std::to_string(t.repaired) + (t.repaired == 1 ? " movie" : " movies") +
        " could not be read to the end and " + (t.repaired == 1 ? "its" : "their") +
        " readable part was written; " + GroupDigits(t.unreadBytes) +
        " bytes could not be read and are not counted as saved (keep the originals, or use --keep-damaged)\n";
  // These movies are already part of the written count above; the line only points them out.
  if (t.damagedKept > 0)
    out += "damaged: " + std::to_string(t.damagedKept) + (t.damagedKept == 1 ? " movie" : " movies") +
           " could not be read to the end and " + (t.damagedKept == 1 ? "was" : "were") +
           " written unchanged\n";
  if (t.warnings + t.errors > 0)
    out += "notes: " + std::to_string(t.warnings) + " warnings and " + std::to_string(t.errors) +
           " errors from reading the movies, in the log\n";
  out += logPath.empty() ? std::string("no run log was written\n") : "log: " + std::string(logPath) + "\n";
  return out;
}

// Unlike the text report, files_written here still includes the repaired movies. "type" separates
// this record from the per-file ones, and "log" is null when there is no log path.
nlohmann::json RunRecord(const CategoryTotals& t, const RunSummary& summary, std::string_view logPath) {
  return {
      {"type", "run"},
      {"files_written", summary.filesWritten},
      {"files_repaired", t.repaired},
      {"files_damaged_kept", t.damagedKept},
      {"unread_bytes", t.unreadBytes},
      {"warnings", t.warnings},
      {"errors", t.errors},
      {"files_failed", summary.filesFailed},
      {"files_skipped", t.skipped},
      {"files_done_earlier", t.doneEarlier},
      {"files_not_done", t.cancelled + t.notStarted},
      {"average_saving_percent", summary.averageSaving},
      {"cancelled", summary.cancelled != 0},
      {"last_failure_code", summary.lastFailureCode},
      {"duration_us", summary.durationMicroseconds},
      {"input_bytes", t.inputBytes},
      {"output_bytes", t.outputBytes},
      {"categories_before", Categories(t.before)},
      {"categories_after", Categories(t.after)},
      {"log", logPath.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(logPath))},
  };
}

}  // namespace kv
