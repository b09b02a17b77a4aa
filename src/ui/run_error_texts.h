// The texts shown for the error code of a failed file.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Where users send movies that the program cannot handle.
inline constexpr std::string_view kSupportAddress = "support@kelvara.example";

std::string RunErrorText(int32_t code);

}  // namespace kv
