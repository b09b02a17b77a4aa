// Core messages: numbered reports of the codec with fixed texts and severities,
// delivered to a sink that turns each into one run-log line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CLowCoreObject;

enum Severity : uint8_t {
  kSeverityNone = 0,
  kSeverityMessage = 1,
  kSeverityHint = 2,
  kSeverityWarning = 3,
  kSeverityError = 4,
  kSeverityFatalError = 5,
  kSeveritySystemError = 6,
  kSeverityInternalError = 7,
};

enum CoreMessage : int {
  kMsgUnknownError = 0x8000,
  kMsgRestOfDataTooLarge = 0x8001,
  kMsgReadDataMoreThanFile = 0x8002,
  kMsgCantDecompress = 0x8003,
  kMsgCompressedFlagNotSet = 0x8004,
  kMsgFileSizeMissing = 0x8005,
  kMsgInvalidCompressionFlag = 0x8006,
  kMsgInvalidFileHeader = 0x8007,
  kMsgCantReadTag = 0x8008,
  kMsgInvalidReserved = 0x8009,
  kMsgDumpCut = 0x800A,
  kMsgZlibOutEstimateNotSet = 0x800B,
  kMsgObjectNotAssigned = 0x800C,
  kMsgFileCorrupted = 0x800D,
  kMsgInvalidVersion = 0x800E,
  kMsgInvalidParameter = 0x800F,
  kMsgUnknownTag = 0x8010,
  kMsgUnknownAction = 0x8011,
  kMsgCantReadAction = 0x8012,
  kMsgMoreFramesThanSpecified = 0x8013,
  kMsgFewerFramesThanSpecified = 0x8014,
  kMsgParameterMissing = 0x8015,
  kMsgZlibNotApplied = 0x8016,
  kMsgCantAllocate = 0x8017,
  kMsgCantRead = 0x8018,
  kMsgCantWrite = 0x8019,
  kMsgFontBoundsAbsent = 0x801A,
  kMsgBranchOffset = 0x801B,
  kMsgDataSmallReadBig = 0x801C,
};

// Text of a core message code ("" outside the table).
std::string_view CoreMessageText(int code);
// Word printed for a severity ("" above 7).
std::string_view SeverityWord(unsigned severity);
// The severity's plain name ("warning", "error", "fatal error"; "" above 7).
std::string_view SeverityName(unsigned severity);

// What reading could not take into a movie. `unreadBytes` counts bytes of the
// movie as it stands uncompressed (after its container is opened); a compressed
// body that breaks off part-way also leaves `unusedStoredShare` of its stored
// bytes unread. The first reason is in the user's words.
struct ReadDamage {
  uint32_t unreadBytes = 0;
  double unusedStoredShare = 0;
  int events = 0;
  std::string firstReason;
  bool Any() const { return events > 0; }
};

// The messages of one movie: warnings and errors counted by their severity, and
// the first few kinds of text with how often each came.
struct MessageTally {
  static constexpr size_t kKinds = 5;
  struct Kind {
    uint8_t severity = 0;
    std::string text;
    int count = 0;
  };
  int warnings = 0;  // severity Warning
  int errors = 0;    // Error and above
  std::vector<Kind> first;
  // Counts a message of a severity; Message and Hint are not counted.
  void Add(uint8_t severity, std::string_view text);
};

class CLowCoreInterface {
 public:
  virtual ~CLowCoreInterface() = default;
  virtual void Trace(const char* format, ...) = 0;
  virtual void Report(const CLowCoreObject* sender, int code, int data, uint8_t severity, const char* details,
                      ...) = 0;
  // The same with the details' arguments already collected.
  virtual void ReportV(const CLowCoreObject* sender, int code, int data, uint8_t severity,
                       const char* details, va_list args) = 0;
  virtual bool GetFiltersFound() const = 0;
  virtual void NotifyFiltersFound() = 0;
  // Reading left `bytes` of the movie out (0 when it stopped where nothing was
  // left, or the loss is not in bytes of the movie), for `reason`.
  virtual void NotifyUnread(uint32_t bytes, std::string_view reason) = 0;
  // A compressed body broke off with this share of its stored bytes unused.
  virtual void NotifyUnusedStored(double share) = 0;
  // A line that is not one of the numbered messages (what a library said), at a severity.
  virtual void ReportText(uint8_t severity, std::string_view text) = 0;
};

// The one sink: formats each report as "%s %s Data %d class %s" plus details and
// hands the line to the run log.
class CLowCoreMessages : public CLowCoreInterface {
 public:
  using LineHandler = std::function<void(const std::string&)>;
  explicit CLowCoreMessages(LineHandler handler = {}) : handler_(std::move(handler)) {}

  void Trace(const char* format, ...) override;
  void Report(const CLowCoreObject* sender, int code, int data, uint8_t severity, const char* details,
              ...) override;
  void ReportV(const CLowCoreObject* sender, int code, int data, uint8_t severity, const char* details,
               va_list args) override;
  bool GetFiltersFound() const override { return filtersFound_; }
  void NotifyFiltersFound() override;
  void NotifyUnread(uint32_t bytes, std::string_view reason) override;
  void NotifyUnusedStored(double share) override;
  void ReportText(uint8_t severity, std::string_view text) override;

  int Depth() const { return depth_; }
  void EnterDepth() { ++depth_; }
  void LeaveDepth() { --depth_; }
  int LastCode() const { return lastCode_; }
  int ReportCount() const { return reportCount_; }
  const ReadDamage& Damage() const { return damage_; }
  const MessageTally& Tally() const { return tally_; }

  static std::string FormatLine(const CLowCoreObject* sender, int code, int data, uint8_t severity,
                                const char* details, va_list args);

 private:
  LineHandler handler_;
  int depth_ = 0;
  int lastCode_ = 0x8000;
  int reportCount_ = 0;
  bool filtersFound_ = false;
  ReadDamage damage_;
  MessageTally tally_;
};

// Null-safe report: does nothing without a sink.
void ReportMessage(CLowCoreInterface* sink, const CLowCoreObject* sender, int code, int data,
                   uint8_t severity, const char* details, ...);

}  // namespace kv
