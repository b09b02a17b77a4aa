/*
 * Escapes in one pass over the input, so the ampersand of an entity just added is not escaped
 * again.
 */
#include "core/markup_escape.h"

namespace kv {

std::string EscapeMarkup(std::string_view text, Markup markup) {
  std::string out;
  // A lower bound: entities make the result longer.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += markup == Markup::kXml ? "&apos;" : "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kv
