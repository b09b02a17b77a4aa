// The settings area shared by both workspaces: seven pages of controls, each
// bound to options of the current set, plus the simple/advanced mode. The page
// in the browser only draws what this model computes and reports clicks and
// slider releases; every change goes through the manager, which refuses it
// during a run, and the controls are always recomputed from the set, so a
// refused change is put back by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace kv {

class OptionManager;

enum class ControlKind : uint8_t {
  kCheck,      // two-state box writing one Boolean option
  kMono,       // the "Convert to mono" box: re-ranges and clamps the bit rate
  kZeroBox,    // a zero box of the Format page: also writes ZeroEnabled
  kTriState,   // a main-page box over several options; a mixed box reads as neither
  kTriZero,    // "Compress zero objects": ZeroEnabled first, then the three others
  kCategory,   // a main-page slider moving a whole category
  kSlider,     // a slider writing one Integer option
  kFrequency,  // 1..3 shown as 11/22/44 khz; re-ranges the bit rate
  kBitrate,    // the sounds bit rate, whose range follows the mono box and the frequency
};

enum class LabelFormat : uint8_t { kNone, kPercent, kKbps, kKhz };

struct ControlDef {
  std::string_view page;
  std::string_view id;
  std::string_view caption;  // English
  ControlKind kind;
  std::span<const std::string_view> keys;  // options written, in order; a category name for kCategory
  bool levels = false;                     // updates the category levels when written
  std::string_view enabledBy;              // the box that enables this control; empty when none
  int32_t min = 0;
  int32_t max = 100;
  LabelFormat label = LabelFormat::kNone;
};

struct PageDef {
  std::string_view id;
  std::string_view caption;  // English, as the tab shows it
  std::string_view heading;  // English; empty when none
  int32_t helpScreen;
};

std::span<const PageDef> SettingsPages();
std::span<const ControlDef> SettingsControls();
const ControlDef* FindControl(std::string_view page, std::string_view id);

// Tab captions are kept with a doubled ampersand; the tab shows one.
std::string TabCaption(std::string_view caption);

using TranslateFn = std::function<std::string(std::string_view)>;

// Every page with its controls' values, ranges, labels and enabling.
nlohmann::json SettingsState(const OptionManager& m, const TranslateFn& translate);

// A click on a box. True when the change was made (the selector then shows "Custom").
bool ClickControl(OptionManager& m, const ControlDef& c);
// A slider released at `position`. True when the change was made.
bool ReleaseSlider(OptionManager& m, const ControlDef& c, int32_t position);

}  // namespace kv
