/*
 * Turns an option profile into a property-list document and back. Writing builds the whole text in
 * memory and then hands it to the atomic file writer. Reading takes the file under a size limit,
 * has TinyXML-2 parse it and looks up each key in the profile, where the kind of the current value
 * decides which element is accepted. The profile must therefore hold its options before a read,
 * because keys it lacks are skipped.
 */
#include "options/preset_file.h"

#include <tinyxml2.h>

#include <limits>

#include "core/atomic_file.h"
#include "core/bounded_read.h"
#include "core/kv_exception.h"
#include "core/markup_escape.h"
#include "options/option_table.h"

namespace kv {

namespace {

// Ends with the line break and tab that stand before the first key. Entries end with the same
// pair, so the closing dict tag in the footer lines up with the opening one.
constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST "
    "1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n\t<dict>\n\t";
constexpr std::string_view kFooter = "</dict>\n</plist>";

void ApplyValue(OptimizeProfile& profile, const char* key, OptionKind kind,
                const tinyxml2::XMLElement& element) {
  const std::string_view element_name = element.Name();
  switch (kind) {
    case OptionKind::kText:
      if (element_name == "string") {
        // GetText gives null for an element without text, so an empty string element sets the
        // option to "" instead of being skipped.
        const char* text = element.GetText();
        // kNameOptionKey is a string_view, so this compares characters, not pointers.
        if (key == kNameOptionKey)
          profile.SetName(text != nullptr ? text : "");
        else
          profile.SetOption(key, OptionValue::Text(text != nullptr ? text : ""), false);
      }
      break;
    case OptionKind::kBoolean:
      if (element_name == "true" || element_name == "false")
        profile.SetOption(key, OptionValue::Boolean(element_name == "true"), true);
      break;
    case OptionKind::kInteger:
      if (element_name == "integer") {
        const char* text = element.GetText();
        // An empty integer element reads as 0, the same as one whose text has no leading digits.
        profile.SetOption(key, OptionValue::Integer(ParseLeadingInteger(text != nullptr ? text : "")), false);
      }
      break;
  }
}

}  // namespace

std::string PresetFileText(const OptimizeProfile& profile) {
  std::string out(kHeader);
  for (const auto& [key, value] : profile.Options()) {
    out += "<key>";
    out += EscapeMarkup(key, Markup::kXml);
    out += "</key>\n\t";
    // The element names chosen here are the ones ApplyValue accepts for the same kind; change both
    // together or saved values are ignored on reading.
    switch (value.Kind()) {
      case OptionKind::kBoolean:
        out += value.AsBool() ? "<true/>" : "<false/>";
        break;
      case OptionKind::kInteger:
        out += "<integer>" + std::to_string(value.AsInt()) + "</integer>";
        break;
      case OptionKind::kText:
        out += "<string>";
        out += EscapeMarkup(value.AsText(), Markup::kXml);
        out += "</string>";
        break;
    }
    out += "\n\t";
  }
  out += kFooter;
  return out;
}

bool WritePresetFile(const OptimizeProfile& profile, const std::filesystem::path& file, std::string& error) {
  const std::string text = PresetFileText(profile);
  return AtomicWriteFile(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
}

bool ReadPresetText(OptimizeProfile& profile, std::string_view document) {
  tinyxml2::XMLDocument doc;
  // The size is passed because a string_view need not end in a null character.
  if (doc.Parse(document.data(), document.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* plist = doc.FirstChildElement("plist");
  const tinyxml2::XMLElement* dict = plist != nullptr ? plist->FirstChildElement("dict") : nullptr;
  if (dict == nullptr) return false;
  for (const tinyxml2::XMLElement* k = dict->FirstChildElement("key"); k != nullptr;
       k = k->NextSiblingElement("key")) {
    const char* key = k->GetText();
    if (key == nullptr) key = "";
    // Fetched only for its kind; the old value itself is not used.
    OptionValue current;
    if (!profile.FindOption(key, current)) continue;
    // The value is whatever element follows the key. If that is another key, its name matches no
    // kind, so this option keeps its value and the loop goes on with the next key.
    const tinyxml2::XMLElement* value = k->NextSiblingElement();
    if (value == nullptr) continue;
    try {
      ApplyValue(profile, key, current.Kind(), *value);
    } catch (const ExceptionHelper::CKvException&) {
      // One bad entry does not stop the rest of the file.
    }
  }
  // True means the document had the expected frame, even if no entry in it was applied.
  return true;
}

bool ReadPresetFile(OptimizeProfile& profile, const std::filesystem::path& file) {
  std::string bytes, why;
  if (!ReadBoundedFile(file, kMaxPresetFileSize, bytes, why)) return false;
  return ReadPresetText(profile, bytes);
}

std::string PresetFileName(std::string_view presetName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // No escape ends in '%' followed by '.', so the empty name cannot collide with another.
  if (presetName.empty()) return "%.plist";
  std::string out;
  for (size_t i = 0; i < presetName.size(); ++i) {
    // Unsigned, because bytes of UTF-8 sequences may be negative as plain char and would then pass
    // the test for control characters.
    const auto c = static_cast<unsigned char>(presetName[i]);
    // Escaping '%' itself keeps different names apart: "a/b" becomes "a%2Fb.plist", while a preset
    // really named "a%2Fb" becomes "a%252Fb.plist". A dot is escaped only in first place, so ".x"
    // gives "%2Ex.plist" and "v1.2" stays readable.
    if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ".plist";
}

int32_t ParseLeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  // 2147483648, the magnitude of the smallest 32-bit integer and one more than the largest.
  // Negative numbers may reach it; positive ones are cut to one less at the end.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits however long the
    // text is. "3000000000" stops here at 2147483648 and is returned as 2147483647; with a minus
    // sign it gives -2147483648.
    if (v > kLimit) v = kLimit;
  }
  if (negative) return static_cast<int32_t>(-v);
  return static_cast<int32_t>(v > kLimit - 1 ? kLimit - 1 : v);
}

}  // namespace kv
