// printf-style formatting into a string of any length. The compiler checks the
// arguments against the format, so a format is always a literal at its call.
#pragma once

#include <cstdarg>
#include <string>

namespace kv {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace kv
