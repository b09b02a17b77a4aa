// Text escaped for XML element content and attribute values.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// `& < > " '` as entities, everything else as it is.
std::string EscapeXml(std::string_view text);

}  // namespace kv
