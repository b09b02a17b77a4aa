/*
 * Turns numbered reports into run-log lines and keeps running totals for one movie. Reports arrive
 * through the free function or the sink's variadic method, and both collect their arguments and
 * pass them to ReportV, which updates the state first and formats a line only when a handler is
 * set. Free text and damage notices take their own paths to the same handler. The totals therefore
 * stay correct in a sink built without a handler.
 */
#include "core/core_messages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/class_ids.h"
#include "core/low_core_object.h"
#include "core/text_format.h"

namespace kv {

namespace {

// Indexed by code minus 0x8000, so the order must match the CoreMessage enum. A new text also
// needs the array size and the upper bound in CoreMessageText raised.
constexpr std::array<std::string_view, 0x1D> kMessageTexts = {
    "Unknown error; the code is:",
    "The rest of data is too large",
    "Read data is more than the file size",
    "Can't decompress",
    "File compressed, but compression flag is not set",
    "Internal file size is missing",
    "Invalid compression flag",
    "Invalid file header",
    "Cant read tag",
    "Invalid reserved data flag",
    "The data in the memory dump was cut before reading",
    "Nececarry ZLib parameter (outestimate) is not set",
    "The object to access is not assigned",
    "File is corrupted or missing",
    "Invalid file version flag",
    "Trying to set invalid object as parameter",
    "Found unknown tag",
    "Found unknown action",
    "Can't read action",
    "The number of real frames is more than the specified one",
    "The number of real frames is less than the specified one",
    "Parameter is missing in this file version",
    "Zlib compression not applied",
    "Can't allocate memory to create object",
    "Can't execute reading process",
    "Can't execute writing process",
    "Mandatory field FontBoundsTable is absent",
    "Error count IndexBranchOffset BranchOffset",
    "Data small read big Tag",
};

constexpr std::array<std::string_view, 8> kSeverityWords = {
    "", " Message", "{Hint}", "(Warning)", " Error", " Fatal error", " System error", "(:Internal error:)",
};

constexpr std::array<std::string_view, 8> kSeverityNames = {
    "", "message", "hint", "warning", "error", "fatal error", "system error", "internal error",
};

}  // namespace

std::string_view CLowCoreObject::GetClassName() const {
  return ClassName(GetClassId());
}

std::string_view CoreMessageText(int code) {
  // The last valid code is 0x801C, index 28 of the 29 texts; anything outside gives an empty text,
  // not the unknown-error one.
  if (code < 0x8000 || code > 0x801C) return {};
  return kMessageTexts[static_cast<size_t>(code - 0x8000)];
}

std::string_view SeverityWord(unsigned severity) {
  if (severity >= kSeverityWords.size()) return {};
  return kSeverityWords[severity];
}

std::string_view SeverityName(unsigned severity) {
  if (severity >= kSeverityNames.size()) return {};
  return kSeverityNames[severity];
}

// Severity 3, code 0x8010, data 77 and no sender give "(Warning) Found unknown tag Data 77 class
// ". Details follow the class name directly, so their format has to bring its own separator.
std::string CLowCoreMessages::FormatLine(const CLowCoreObject* sender, int code, int data, uint8_t severity,
                                         const char* details, va_list args) {
  std::string line;
  line += SeverityWord(severity);
  line += ' ';
  line += CoreMessageText(code);
  line += " Data ";
  line += std::to_string(data);
  line += " class ";
  if (sender != nullptr) line += sender->GetClassName();
  if (details != nullptr) line += FormatV(details, args);
  return line;
}

// Totals count every call from Warning up, while the list of kinds stops growing at kKinds: a
// sixth distinct text still raises the totals but is not listed. The same text at two severities
// makes two kinds.
void MessageTally::Add(uint8_t severity, std::string_view text) {
  if (severity < kSeverityWarning) return;
  if (severity == kSeverityWarning) {
    ++warnings;
  } else {
    ++errors;
  }
  for (auto& k : first) {
    if (k.severity == severity && k.text == text) {
      ++k.count;
      return;
    }
  }
  if (first.size() < kKinds) first.push_back({severity, std::string(text), 1});
}

void CLowCoreMessages::Trace(const char* /*format*/, ...) {}

void CLowCoreMessages::ReportV(const CLowCoreObject* sender, int code, int data, uint8_t severity,
                               const char* details, va_list args) {
  lastCode_ = code;
  ++reportCount_;
  // Tallied by the fixed text without data or details, so repeats of one code at one severity fall
  // into one kind.
  tally_.Add(severity, CoreMessageText(code));
  if (!handler_) return;
  handler_(FormatLine(sender, code, data, severity, details, args));
}

void CLowCoreMessages::Report(const CLowCoreObject* sender, int code, int data, uint8_t severity,
                              const char* details, ...) {
  va_list args;
  va_start(args, details);
  ReportV(sender, code, data, severity, details, args);
  va_end(args);
}

void CLowCoreMessages::NotifyFiltersFound() {
  filtersFound_ = true;
  if (handler_) handler_("Flash filter found");
}

void CLowCoreMessages::NotifyUnread(uint32_t bytes, std::string_view reason) {
  // Only the first reason is kept, while the bytes of all calls add up. A call with 0 bytes still
  // counts as an event, which makes Any() true.
  if (damage_.events++ == 0) damage_.firstReason = std::string(reason);
  damage_.unreadBytes += bytes;
  // The reason is a view that need not end in a null, hence the explicit length.
  if (handler_)
    handler_(Format("The movie could not be read completely: %.*s", static_cast<int>(reason.size()),
                    reason.data()));
}

void CLowCoreMessages::NotifyUnusedStored(double share) {
  // Keeps the largest share reported and leaves the event count alone.
  damage_.unusedStoredShare = std::max(damage_.unusedStoredShare, share);
}

// Enters the tally like a numbered report but leaves the last code and the report count unchanged.
void CLowCoreMessages::ReportText(uint8_t severity, std::string_view text) {
  tally_.Add(severity, text);
  if (!handler_) return;
  std::string line(SeverityWord(severity));
  line += ' ';
  line += text;
  handler_(line);
}

void ReportMessage(CLowCoreInterface* sink, const CLowCoreObject* sender, int code, int data,
                   uint8_t severity, const char* details, ...) {
  if (sink == nullptr) return;
  va_list args;
  va_start(args, details);
  sink->ReportV(sender, code, data, severity, details, args);
  va_end(args);
}

}  // namespace kv
