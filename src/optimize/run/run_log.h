// The run log: an HTML file re-created at each run, one <pre> line per entry
// with the time of day, in UTF-8. Logged texts carry file names and strings
// from the movies, so every line is escaped for HTML and made valid UTF-8.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One line an entry, long ones wrapped; where a core message came from (its data
// and class) is kept in the file but not shown.
inline constexpr std::string_view kRunLogHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html><head><title> Kelvara 2 by "
    "Morvane software. Optimization log.</title><meta charset=\"utf-8\"><style>pre { margin: 0; white-space: "
    "pre-wrap; overflow-wrap: anywhere; } .where { display: none; }</style></head><body><font "
    "face=\"Courier\">";
inline constexpr std::string_view kRunLogTail = "</font></body></html>";

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

class RunLog {
 public:
  // Local time of day for each line; tests give a fixed one.
  using Clock = std::function<std::tm()>;
  static std::tm LocalTimeOfDay();

  explicit RunLog(Clock clock = &RunLog::LocalTimeOfDay) : clock_(std::move(clock)) {}
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog() { Close(); }

  // Creates (or empties) the file and writes the head. True when already open.
  // False when the file cannot be made: the run goes on and its lines are dropped.
  bool Open(const std::filesystem::path& path);
  // Appends one line stamped with the time of day; nothing when the log is closed.
  void Line(std::string_view text);
  // Appends a line made earlier by FormatLine (lines held back while other files ran).
  void WriteFormatted(std::string_view line);
  // Writes the tail and closes; nothing when closed.
  void Close();
  bool IsOpen() const;
  const std::filesystem::path& Path() const { return path_; }

  // "<pre>HH:MM:SS text</pre>" with the text escaped and made valid UTF-8.
  static std::string FormatLine(const std::tm& time, std::string_view text);
  std::string FormatNow(std::string_view text) const { return FormatLine(clock_(), text); }

 private:
  void WriteLocked(std::string_view bytes);

  Clock clock_;
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
};

// Keeps the log in queue order while several files run at once: the lines of
// the earliest unfinished file go straight to the log, the others wait until
// every file before them has finished. With one file at a time every line is
// written as it comes.
class OrderedLog {
 public:
  OrderedLog(RunLog& log, size_t files);
  void Line(size_t file, std::string_view text);
  // The file will log nothing more.
  void Finish(size_t file);

 private:
  RunLog& log_;
  std::mutex mutex_;
  size_t head_ = 0;
  std::vector<std::vector<std::string>> held_;
  std::vector<bool> finished_;
};

}  // namespace kv
