// Text escaped for XML and HTML: element content and quoted attribute values.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The two differ in the apostrophe: HTML 4 has no &apos;.
enum class Markup { kXml, kHtml };

// `& < > " '` as entities, everything else as it is.
std::string EscapeMarkup(std::string_view text, Markup markup);

}  // namespace kv
