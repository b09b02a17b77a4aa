/*
 * Copies a profile to and from one subkey of the settings store. The writer puts an option's kind
 * into the last letter of the value name; the reader splits that letter off and rebuilds the value
 * from it, so both sides depend on the same letter table.
 */
#include "options/preset_store.h"

#include <string>

#include "core/kv_exception.h"

namespace kv {

namespace {

// The type letter that ends a value name.
struct TypeLetter {
  char letter;
  OptionKind kind;
};
constexpr TypeLetter kTypeLetters[] = {{'B', OptionKind::kBoolean}, {'I', OptionKind::kInteger}};

}  // namespace

void WritePresetToStore(const OptimizeProfile& profile, StoreKey presets) {
  StoreKey key = presets.CreateSubkey(profile.GetName());
  key.SetNumber(kProfileTypeValue, profile.GetType());
  for (const auto& [name, value] : profile.Options()) {
    // A Text has no letter in the table, so nothing is written for it; a Boolean goes out through
    // AsInt as 0 or 1.
    for (const TypeLetter& t : kTypeLetters)
      if (t.kind == value.Kind()) key.SetNumber(name + t.letter, value.AsInt());
  }
}

bool ReadPresetFromStore(OptimizeProfile& profile, const StoreKey& key,
                         const std::function<void(std::string_view)>& note) {
  const auto type = key.GetNumber(kProfileTypeValue);
  if (!type) return false;
  profile.SetType(*type);
  for (const StoreKey::Value& v : key.Values()) {
    const int32_t* number = std::get_if<int32_t>(&v.data);
    if (number == nullptr || v.name.empty() || v.name == kProfileTypeValue) continue;
    // A Boolean "Foo" is stored as "FooB", which splits into "Foo" and 'B'. Empty names had to be
    // skipped first, since size() - 1 would wrap around.
    const std::string_view option = std::string_view(v.name).substr(0, v.name.size() - 1);
    for (const TypeLetter& t : kTypeLetters) {
      if (v.name.back() != t.letter) continue;
      const OptionValue value =
          t.kind == OptionKind::kBoolean ? OptionValue::Boolean(*number != 0) : OptionValue::Integer(*number);
      try {
        profile.SetOption(option, value, true);
      } catch (const ExceptionHelper::CKvException& e) {
        if (note)
          note("ERROR. ExInvalidOption exception. errcode " + std::to_string(e.GetCode()) + ", Description " +
               e.GetDescription());
      }
    }
  }
  return true;
}

}  // namespace kv
