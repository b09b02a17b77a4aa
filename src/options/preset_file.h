// Preset files: an option set as an Apple property list ("PropertyList-1.0"),
// UTF-8, one key/value pair per option in key order. Written by our own writer
// (the layout is fixed to the byte), read with TinyXML-2.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "options/optimize_profile.h"

namespace kv {

// Files larger than this are not presets; reading them fails.
inline constexpr uintmax_t kMaxPresetFileSize = 1u << 20;

// The whole document for a profile.
std::string PresetFileText(const OptimizeProfile& profile);

// Writes the document atomically. False, with `error`, when the file cannot be written.
bool WritePresetFile(const OptimizeProfile& profile, const std::filesystem::path& file, std::string& error);

// Applies a document to `profile`: known keys only, each by its own kind
// (Booleans with levels updated, Integers without, the name through SetName);
// other element kinds leave the option as it was. False, with nothing changed,
// when the file cannot be read or parsed or has no plist/dict.
bool ReadPresetFile(OptimizeProfile& profile, const std::filesystem::path& file);
bool ReadPresetText(OptimizeProfile& profile, std::string_view document);

// The file name of a preset in the presets folder: the name with '/', '%',
// control characters and a leading '.' written as %XX, then ".plist", so no
// name can reach outside the folder or hide the file ("" gives "%.plist").
std::string PresetFileName(std::string_view presetName);

// The value of an `integer` element: optional spaces and sign, then the leading
// decimal digits (none gives 0), saturated to 32 bits.
int32_t ParseLeadingInteger(std::string_view text);

}  // namespace kv
