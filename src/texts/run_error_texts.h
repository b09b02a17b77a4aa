// The texts shown for the error code of a failed file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Where users send movies that the program cannot handle.
inline constexpr std::string_view kSupportAddress = "support@kelvara.example";

std::string RunErrorText(int32_t code);
// The same in the interface language.
std::string RunErrorText(int32_t code, const std::function<std::string(std::string_view)>& translate);
// The English texts, for the translation table.
std::vector<std::string_view> RunErrorEnglishTexts();

}  // namespace kv
