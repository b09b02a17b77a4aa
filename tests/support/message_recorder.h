// A message sink for tests: keeps every report (code, data, formatted line).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/core_messages.h"

namespace kv::test {

struct RecordedReport {
  int code;
  int data;
  std::string line;
};

// Records on two levels: reports gets an entry for each ReportV call, lines only what the base
// class hands to its callback.
class MessageRecorder : public CLowCoreMessages {
 public:
  MessageRecorder() : CLowCoreMessages([this](const std::string& line) { lines.push_back(line); }) {}
  void ReportV(const CLowCoreObject* sender, int code, int data, uint8_t severity, const char* details,
               va_list args) override {
    va_list copy;
    // Formatting may use up the list it is given, so it gets a copy and args stays unread for the
    // base call.
    va_copy(copy, args);
    reports.push_back({code, data, FormatLine(sender, code, data, severity, details, copy)});
    va_end(copy);
    CLowCoreMessages::ReportV(sender, code, data, severity, details, args);
  }
  int Count(int code) const {
    return static_cast<int>(std::count_if(reports.begin(), reports.end(),
                                          [&](const RecordedReport& r) { return r.code == code; }));
  }
  // First match, or null; the pointer goes stale when a later report makes the vector grow.
  const RecordedReport* Find(int code) const {
    for (const auto& r : reports)
      if (r.code == code) return &r;
    return nullptr;
  }

  std::vector<RecordedReport> reports;
  std::vector<std::string> lines;
};

}  // namespace kv::test
