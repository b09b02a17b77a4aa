/*
 * Formats the description text for the application's two exception types and throws them.
 */
#include "core/kv_exception.h"

#include <cerrno>

namespace kv::ExceptionHelper {

std::string FormatDescription(std::string_view unit, uint32_t line, std::string_view text, int error) {
  std::string d;
  // Separators take 17 characters, the line number at most 10 and the error at most 11: 38 in all,
  // within the 40.
  d.reserve(unit.size() + text.size() + 40);
  d.append(unit).append(" : ").append(std::to_string(line)).append(" : ").append(text);
  d.append(" : error ").append(std::to_string(error)).append("\r\n");
  return d;
}

void ThrowKv(int32_t code, std::string_view unit, std::string_view text, uint32_t line) {
  // Copied first, because building the strings could change errno.
  const int error = errno;
  throw CKvException(code, FormatDescription(unit, line, text, error));
}

void ThrowRunTime(std::string_view unit, std::string_view text, int error, uint32_t line) {
  throw CWinRunTimeExcept(FormatDescription(unit, line, text, error));
}

}  // namespace kv::ExceptionHelper
