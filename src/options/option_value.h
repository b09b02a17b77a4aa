// One option value: Boolean, Integer or Text. The kind is fixed for the value's
// life; only reading converts (Boolean as Integer is 0/1, Integer as Boolean is
// non-zero).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

enum class OptionKind : uint8_t { kBoolean, kInteger, kText };

std::string_view OptionKindName(OptionKind kind);

class OptionValue {
 public:
  OptionValue() = default;  // Boolean false
  // Explicit per kind: a bare `true` or `1` must not pick the wrong kind by conversion.
  static OptionValue Boolean(bool b) { return OptionValue(OptionKind::kBoolean, b ? 1 : 0, {}); }
  static OptionValue Integer(int32_t i) { return OptionValue(OptionKind::kInteger, i, {}); }
  static OptionValue Text(std::string_view t) { return OptionValue(OptionKind::kText, 0, std::string(t)); }
  // The blank value of a kind: false, 0 or "".
  static OptionValue Blank(OptionKind kind);

  OptionKind Kind() const { return kind_; }
  // A Text value reads as false and 0; the other kinds read as "".
  bool AsBool() const { return number_ != 0; }
  int32_t AsInt() const { return number_; }
  const std::string& AsText() const { return text_; }
  // Display form: "true"/"false", decimal, or the text itself.
  std::string ToString() const;

  friend bool operator==(const OptionValue&, const OptionValue&) = default;

 private:
  OptionValue(OptionKind kind, int32_t number, std::string text)
      : kind_(kind), number_(number), text_(std::move(text)) {}
  OptionKind kind_ = OptionKind::kBoolean;
  int32_t number_ = 0;  // 0/1 for a Boolean, 0 for a Text
  std::string text_;    // empty unless Text
};

}  // namespace kv
