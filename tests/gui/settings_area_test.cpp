/*
 * Checks the settings controls against the options behind them. A control is looked up by page and
 * id, then clicked or released at a slider position, which changes options in an OptionManager;
 * SettingsState turns that manager into JSON pages with the value, range, label and enabled state
 * of the controls. The tests look at both sides, the stored options and what is shown. Between
 * RunStarted and RunEnded the controls must refuse changes.
 */
#include "gui/settings_area.h"

#include <gtest/gtest.h>

#include "options/option_manager.h"

namespace kv {
namespace {

using Values = std::vector<std::pair<std::string_view, OptionValue>>;
OptionValue B(bool b) {
  return OptionValue::Boolean(b);
}
OptionValue I(int32_t i) {
  return OptionValue::Integer(i);
}

std::string Same(std::string_view s) {
  return std::string(s);
}

// Returns a reference into pages, so pages must outlive its use. If no control matches, the result
// is a static null value, and reading a key from that throws.
const nlohmann::json& Control(const nlohmann::json& pages, std::string_view page, std::string_view id) {
  for (const auto& p : pages)
    if (p["id"] == page)
      for (const auto& c : p["controls"])
        if (c["id"] == id) return c;
  static const nlohmann::json none;
  return none;
}

TEST(SettingsAreaTest, ClicksAndSlidersStoreWhatTheControlsShow) {
  struct Case {
    const char* what;
    // Set on a new manager; options not listed keep their defaults, and several cases need those
    // to be off.
    Values before;
    std::string_view page, control;
    int slideTo;  // -1: a click
    bool changed;
    Values after;
    int shownValue;  // the control's value afterwards; -1: not checked
  };
  // Clicking a mixed box turns its options off: with Shapes and ZBuffer on, the four end up false
  // and the box shows 0. With none on, the click turns the four on. A bit rate is pulled into the
  // range that the frequency and mono setting allow: 20 becomes 32 at 44 kHz, and 120 becomes 80
  // in mono.
  const Case cases[] = {
      {"mixed shapes box unchecks all four",
       {{"Shapes", B(true)}, {"ZBuffer", B(true)}},
       "main",
       "shapes",
       -1,
       true,
       {{"Shapes", B(false)}, {"Morphs", B(false)}, {"UseReduceInShapes", B(false)}, {"ZBuffer", B(false)}},
       0},
      {"unchecked shapes box checks all four",
       {},
       "main",
       "shapes",
       -1,
       true,
       {{"Shapes", B(true)}, {"Morphs", B(true)}, {"UseReduceInShapes", B(true)}, {"ZBuffer", B(true)}},
       1},
      {"mixed fonts box unchecks both",
       {{"Fonts", B(true)}},
       "main",
       "fonts",
       -1,
       true,
       {{"Fonts", B(false)}, {"UseReduceInFonts", B(false)}},
       0},
      {"zero box reads unchecked while ZeroEnabled is off",
       {{"Zero", B(true)}},
       "main",
       "zero",
       -1,
       true,
       {{"ZeroEnabled", B(true)}, {"Zero", B(true)}, {"ZeroInFont", B(true)}, {"ShapesStyles", B(true)}},
       1},
      {"last zero box off also turns ZeroEnabled off",
       {{"Zero", B(true)}, {"ZeroEnabled", B(true)}},
       "format",
       "zero",
       -1,
       true,
       {{"Zero", B(false)}, {"ZeroEnabled", B(false)}},
       0},
      {"a zero box on turns ZeroEnabled on",
       {},
       "format",
       "styles",
       -1,
       true,
       {{"ShapesStyles", B(true)}, {"ZeroEnabled", B(true)}},
       1},
      {"frequency 44 khz lifts a bit rate of 20 to 32",
       {{"SoundsFrequency", I(2)}, {"SoundsBitrate", I(20)}, {"Sounds", B(true)}},
       "sounds",
       "frequency",
       3,
       true,
       {{"SoundsFrequency", I(3)}, {"SoundsBitrate", I(32)}},
       3},
      {"mono clamps a bit rate of 120 to 80",
       {{"SoundsFrequency", I(2)}, {"SoundsBitrate", I(120)}},
       "sounds",
       "mono",
       -1,
       true,
       {{"SoundsMono", B(true)}, {"SoundsBitrate", I(80)}},
       1},
      {"main video slider at 40",
       {{"Videos", B(true)}},
       "main",
       "video-level",
       40,
       true,
       {{"VideosBitrate", I(124)}, {"VideosRatio", I(40)}},
       40},
      {"a slider past its range stores its end",
       {},
       "video",
       "bitrate",
       999,
       true,
       {{"VideosBitrate", I(200)}},
       200},
      {"plain check box", {}, "images", "jpeg", -1, true, {{"ForceJpeg", B(true)}}, 1},
  };
  for (const auto& c : cases) {
    OptionManager m;
    for (const auto& [k, v] : c.before) ASSERT_TRUE(m.SetOption(k, v, false)) << c.what << " " << k;
    const ControlDef* def = FindControl(c.page, c.control);
    ASSERT_NE(def, nullptr) << c.what;
    const bool changed = c.slideTo < 0 ? ClickControl(m, *def) : ReleaseSlider(m, *def, c.slideTo);
    EXPECT_EQ(changed, c.changed) << c.what;
    for (const auto& [k, v] : c.after) EXPECT_EQ(m.GetOption(k), v) << c.what << " " << k;
    // A change leaves the settings marked as custom, not as one of the built-in presets.
    EXPECT_EQ(m.BuiltInIndex(), OptionManager::kCustomIndex) << c.what;
    if (c.shownValue >= 0) {
      EXPECT_EQ(Control(SettingsState(m, Same), c.page, c.control)["value"], c.shownValue) << c.what;
    }
  }
  OptionManager m;
  // The level set under Videos must read back as exactly 40 under GeneralVideo, with no loss from
  // rounding.
  ASSERT_TRUE(m.SetCategoryLevel("Videos", 40));
  EXPECT_EQ(m.GetCategoryLevel("GeneralVideo"), 40);
}

TEST(SettingsAreaTest, StateShowsMixedBoxesEnablingRangesAndLabels) {
  OptionManager m;
  m.SetOption("Shapes", B(true), false);
  m.SetOption("ZBuffer", B(true), false);
  m.SetOption("SoundsMono", B(true), false);
  m.SetOption("SoundsFrequency", I(3), false);
  m.SetOption("SoundsBitrate", I(50), false);
  const auto pages = SettingsState(m, Same);
  ASSERT_EQ(pages.size(), 7u);
  EXPECT_EQ(pages[1]["caption"], "Shapes & Morphs");
  // 2 means mixed: two of the four options behind the box are on. That is enough to enable the
  // shapes slider, while the fonts slider stays disabled with no fonts option on.
  EXPECT_EQ(Control(pages, "main", "shapes")["value"], 2);
  EXPECT_EQ(Control(pages, "main", "shapes-level")["enabled"], true);
  EXPECT_EQ(Control(pages, "main", "fonts-level")["enabled"], false);
  const auto& bitrate = Control(pages, "sounds", "bitrate");
  // Mono at 44 kHz allows 16 to 80, so the stored 50 is shown unchanged.
  EXPECT_EQ(bitrate["min"], 16);
  EXPECT_EQ(bitrate["max"], 80);
  EXPECT_EQ(bitrate["label"], "50 kbps");
  EXPECT_EQ(bitrate["enabled"], false);  // "Compress sounds" is off
  EXPECT_EQ(Control(pages, "sounds", "frequency")["label"], "44 kHz");
}

TEST(SettingsAreaTest, ChangesDuringARunAreRefusedAndLeaveTheSetAlone) {
  OptionManager m;
  m.SetOption("Shapes", B(true), false);
  m.RunStarted();
  for (const auto& c : SettingsControls()) {
    // These four kinds take a position and are released at 50; the others are clicked.
    const bool changed = c.kind == ControlKind::kCategory || c.kind == ControlKind::kSlider ||
                                 c.kind == ControlKind::kFrequency || c.kind == ControlKind::kBitrate
                             ? ReleaseSlider(m, c, 50)
                             : ClickControl(m, c);
    EXPECT_FALSE(changed) << c.page << "/" << c.id;
  }
  // A click on the mixed shapes box, had it been accepted, would have turned Shapes off.
  EXPECT_TRUE(m.GetOption("Shapes").AsBool());
  EXPECT_FALSE(m.GetOption("Morphs").AsBool());
  m.RunEnded();
}

}  // namespace
}  // namespace kv
