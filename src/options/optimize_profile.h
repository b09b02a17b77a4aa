// One named option set: every option of the table with its value, the five
// category levels and the preset type. Keys are fixed at construction; values
// change but never change kind.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "options/option_value.h"

namespace kv {

enum ProfileType : int32_t { kProfileBuiltIn = 0, kProfileUser = 1 };

class OptimizeProfile {
 public:
  using OptionMap = std::map<std::string, OptionValue, std::less<>>;
  using LevelMap = std::map<std::string, int32_t, std::less<>>;

  // A blank set: every option of the table at its blank value, every level 0, type 0.
  OptimizeProfile();

  // Registers a new key; 4230 when it exists. Only for building a blank set.
  void AddOption(std::string_view key, const OptionValue& value);
  // Changes an existing option: 134 for an unknown key, 4231 for a value of another kind.
  // The aggregate point-reduction keys also write their category's four parameters.
  void SetOption(std::string_view key, const OptionValue& value, bool updateLevels);
  // A copy of the value; 134 for an unknown key.
  OptionValue GetOption(std::string_view key) const;
  // False, without error, for an unknown key.
  bool FindOption(std::string_view key, OptionValue& out) const;
  // Back to blank values (name included), type 0; keys stay.
  void ResetValues();

  const std::string& GetName() const { return name_; }
  // Sets the name and the `name` option together.
  void SetName(std::string_view name);
  int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }

  // Level by level key; 0 for a key that does not exist.
  int32_t GetLevel(std::string_view levelKey) const;
  // Does nothing for a key that does not exist.
  void SetLevel(std::string_view levelKey, int32_t value);

  const OptionMap& Options() const { return options_; }
  const LevelMap& Levels() const { return levels_; }

  // Same name, options, levels and type.
  friend bool operator==(const OptimizeProfile&, const OptimizeProfile&) = default;

 private:
  void UpdateCategoryLevels(std::string_view key);
  OptionValue& Entry(std::string_view key);

  std::string name_;
  OptionMap options_;
  LevelMap levels_;
  int32_t type_ = kProfileBuiltIn;
};

}  // namespace kv
