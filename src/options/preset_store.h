// User presets in the settings store: one subkey per preset, named by the
// preset, holding `ProfileType` and one number per option named by the key and
// a type letter (B for a Boolean as 1/0, I for an Integer). Texts are not
// stored: the subkey name carries the name.
#pragma once

#include <functional>
#include <string_view>

#include "options/optimize_profile.h"
#include "options/settings_store.h"

namespace kv {

inline constexpr std::string_view kProfileTypeValue = "ProfileType";

// Creates or opens the preset's subkey under `presets` and writes its values;
// values already there under other names stay.
void WritePresetToStore(const OptimizeProfile& profile, StoreKey presets);

// Reads a preset's subkey into `profile` (type and options, levels updated as
// each value is applied). A value the set refuses is reported through `note`
// and skipped; names with another letter, texts and values of other kinds are
// ignored. False, with nothing read, when the subkey has no ProfileType number.
bool ReadPresetFromStore(OptimizeProfile& profile, const StoreKey& key,
                         const std::function<void(std::string_view)>& note);

}  // namespace kv
