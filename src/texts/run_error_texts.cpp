/*
 * Turns the error code of a failed file into one sentence for the user by searching a constant
 * table from top to bottom. The overload with a translator does the work, and the plain one passes
 * it a function that returns the English text unchanged. A code that no row lists gets the
 * fallback sentence. The English sentences are also the keys handed to the translator, so a
 * changed word here needs the same change in the translations.
 */
#include "texts/run_error_texts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kv {

namespace {

struct ErrorText {
  std::array<int32_t, 4> codes;  // unused places are 0
  std::string_view text;
  // The support address is appended to the sentence, separated by a space.
  bool withAddress;
};

const ErrorText kTexts[] = {
    {{1}, "Unhandled error, please, send the SWF file you tried to optimize to", true},
    {{2, 3, 4, 135},
     "Error creating file for preview, check free space, user rights and availability of the memory device.",
     false},
    {{116}, "Error accessing selected SWF file, is it already occupied by another Kelvara?", false},
    {{117}, "Error loading selected SWF file, it might be a corrupted movie.", false},
    {{118}, "Error preparing file for compression. Please, send this SWF file to", true},
    {{119}, "Error recompressing using ZLib. Please, try disabling ZLib compression in settings.", false},
    {{120}, "Error finding unnecessary points in shapes, please, disable this setting.", false},
    {{121}, "Error while compressing invisible shapes, please, disable this setting.", false},
    {{122}, "Error while compressing images, please, disable this setting.", false},
    {{123}, "Error while compressing sounds, please, disable this setting.", false},
    {{124}, "Error while compressing video, please, disable this setting.", false},
    {{125}, "Error while compressing shapes, please, disable this setting.", false},
    {{126, 127, 131, 132}, "Error while deleting zero-objects, please, disable this setting.", false},
    {{128}, "Error while compressing morphs, please, disable this setting.", false},
    {{129}, "Error finding unnecessary points in fonts, please, disable this setting.", false},
    {{130}, "Error while compressing fonts, please, disable this setting.", false},
};

constexpr std::string_view kUnknown = "Unknown error, try compressing the file again.";

}  // namespace

std::string RunErrorText(int32_t code) {
  return RunErrorText(code, [](std::string_view s) { return std::string(s); });
}

std::string RunErrorText(int32_t code, const std::function<std::string(std::string_view)>& translate) {
  for (const auto& t : kTexts) {
    // Code 0 is turned away before the search because unused places hold 0: looking for it would
    // match the first row, {1, 0, 0, 0}.
    if (code == 0 || std::find(t.codes.begin(), t.codes.end(), code) == t.codes.end()) continue;
    std::string text = translate(t.text);
    // Added after translation, so the translator receives exactly the string that
    // RunErrorEnglishTexts lists.
    if (t.withAddress) text.append(" ").append(kSupportAddress);
    return text;
  }
  return translate(kUnknown);
}

std::vector<std::string_view> RunErrorEnglishTexts() {
  // The views point at string literals, so they stay valid after the vector is gone.
  std::vector<std::string_view> out{kUnknown};
  for (const auto& t : kTexts) out.push_back(t.text);
  return out;
}

}  // namespace kv
