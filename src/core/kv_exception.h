// The application's error objects. The codec never throws; the engine, the
// option set and the settings code do, and callers decide by the code alone.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace kv::ExceptionHelper {

// Codes carried by CKvException; the interface maps them to user texts.
enum KvErrorCode : int32_t {
  kErrNoTempFile = 2,
  kErrCreateOutput = 3,
  kErrWriteOutput = 4,
  kErrLoadInput = 116,
  kErrReadMovie = 117,
  kErrConvertDefineBits = 118,
  kErrReduceShapes = 120,
  kErrInvisiblePortions = 121,
  kErrImages = 122,
  kErrSounds = 123,
  kErrVideo = 124,
  kErrRescaleShapes = 125,
  kErrZeroShapes = 126,
  kErrMergeStyles = 127,
  kErrRescaleMorphs = 128,
  kErrReduceFonts = 129,
  kErrRescaleFonts = 130,
  kErrZeroFonts = 131,
  kErrUnknownOption = 134,
  kErrWriteMovie = 135,
  kErrOptionExists = 4230,
  kErrOptionKind = 4231,
};

// "<unit> : <line> : <text> : error <number>\r\n" — diagnostics only.
std::string FormatDescription(std::string_view unit, uint32_t line, std::string_view text, int error);

// Deliberately keeps std::exception's what(): decisions use the code, people read the description.
class CKvException : public std::exception {
 public:
  CKvException(int32_t code, std::string description) : code_(code), description_(std::move(description)) {}
  int32_t GetCode() const noexcept { return code_; }
  const std::string& GetDescription() const noexcept { return description_; }

 private:
  int32_t code_;
  std::string description_;
};

// A failure of an operating-system call; the description carries its error number.
class CWinRunTimeExcept : public std::exception {
 public:
  explicit CWinRunTimeExcept(std::string description) : description_(std::move(description)) {}
  const std::string& GetDescription() const noexcept { return description_; }

 private:
  std::string description_;
};

// The caller's line is taken with __builtin_LINE: std::source_location is missing
// from the clang of the fuzzing build.
// Throws CKvException; the description takes the thread's errno at the moment of the call.
[[noreturn]] void ThrowKv(int32_t code, std::string_view unit, std::string_view text,
                          uint32_t line = __builtin_LINE());
// Throws CWinRunTimeExcept carrying `error` (an errno value).
[[noreturn]] void ThrowRunTime(std::string_view unit, std::string_view text, int error,
                               uint32_t line = __builtin_LINE());

}  // namespace kv::ExceptionHelper
