/*
 * Supplies the kind names, the blank value for a kind and the text form of a value, the last two
 * by switching on the kind.
 */
#include "options/option_value.h"

#include <array>

namespace kv {

std::string_view OptionKindName(OptionKind kind) {
  static constexpr std::array<std::string_view, 3> kNames = {"Boolean", "Integer", "Text"};
  // The kind is the array index, so the names must stay in enumerator order.
  return kNames[static_cast<size_t>(kind)];
}

OptionValue OptionValue::Blank(OptionKind kind) {
  switch (kind) {
    case OptionKind::kBoolean:
      return Boolean(false);
    case OptionKind::kInteger:
      return Integer(0);
    case OptionKind::kText:
      break;
  }
  return Text("");
}

std::string OptionValue::ToString() const {
  switch (Kind()) {
    case OptionKind::kBoolean:
      return AsBool() ? "true" : "false";
    case OptionKind::kInteger:
      return std::to_string(AsInt());
    case OptionKind::kText:
      break;
  }
  return AsText();
}

}  // namespace kv
