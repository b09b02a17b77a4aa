// Core messages: numbered reports of the codec with fixed texts and severities,
// delivered to a sink that turns each into one run-log line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

  int Depth() const { return depth_; }
  void EnterDepth() { ++depth_; }
  void LeaveDepth() { --depth_; }
  int LastCode() const { return lastCode_; }
  int ReportCount() const { return reportCount_; }

  static std::string FormatLine(const CLowCoreObject* sender, int code, int data, uint8_t severity,
                                const char* details, va_list args);

 private:
  LineHandler handler_;
  int depth_ = 0;
  int lastCode_ = 0x8000;
  int reportCount_ = 0;
  bool filtersFound_ = false;
};

// Null-safe report: does nothing without a sink.
void ReportMessage(CLowCoreInterface* sink, const CLowCoreObject* sender, int code, int data,
                   uint8_t severity, const char* details, ...);

}  // namespace kv
