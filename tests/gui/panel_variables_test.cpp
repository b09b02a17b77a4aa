/*
 * Checks functions that join values into one text with semicolons between the fields, and the
 * wording of durations. The option cases go through an OptionManager; the others pass plain values
 * straight to the function under test. Expected strings are compared whole, so the order of the
 * fields is checked too.
 */
#include "gui/panel_variables.h"

#include <gtest/gtest.h>

#include "options/option_manager.h"

namespace kv {
namespace {

TEST(PanelVariablesTest, OptimizingItemsNameTheCategoriesAStepWillTouch) {
  constexpr std::string_view kAll[] = {
      "Shapes",   "Morphs", "Fonts", "UseReduceInShapes", "UseReduceInFonts", "ZBuffer",
      "Pictures", "Sounds", "Videos"};
  const struct {
    std::vector<std::string_view> on;
    std::string expected;
  } cases[] = {
      {{}, "Omitted;0;0;0;0;0;0;0;1"},
      {{"ZBuffer"}, "Omitted;1;1;0;0;0;0;0;1"},
      {{"UseReduceInShapes"}, "Omitted;1;1;0;0;0;0;0;1"},
      {{"Morphs"}, "Omitted;0;1;0;0;0;0;0;1"},
      {{"UseReduceInFonts"}, "Omitted;0;0;1;0;0;0;0;1"},
      {{"Pictures", "Sounds", "Videos"}, "Omitted;0;0;0;0;1;1;1;1"},
  };
  for (const auto& c : cases) {
    OptionManager m;
    // Clears the nine options first, so that the defaults of a new manager cannot add a 1 to an
    // expected string.
    for (const auto key : kAll) ASSERT_TRUE(m.SetOption(key, OptionValue::Boolean(false), false)) << key;
    for (const auto key : c.on) ASSERT_TRUE(m.SetOption(key, OptionValue::Boolean(true), false)) << key;
    EXPECT_EQ(OptimizingItemsVariable("Omitted", m.Current()), c.expected);
  }
}

TEST(PanelVariablesTest, FileInfoAndResultCarryTheTenNumbers) {
  SWFStatistics st;
  st.compressed = true;
  st.storedFileLength = 900;
  st.inputSize = 2000;
  st.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(StatisticsNumbers(st), "900;2000;1;2;3;4;5;6;7;8");
  EXPECT_EQ(FileInfoVariable("/tmp/kv2a.tmp", st), "/tmp/kv2a.tmp;1;900;2000;1;2;3;4;5;6;7;8");
  // With empty statistics the name is an empty field, followed by the compression flag and the ten
  // numbers: eleven zeros.
  EXPECT_EQ(FileInfoVariable("", SWFStatistics{}), ";0;0;0;0;0;0;0;0;0;0;0");
}

TEST(PanelVariablesTest, PreviewInfoKeepsTheLow32BitsOfEachSize) {
  EXPECT_EQ(PreviewInfoVariable(5000, 3000, "0.500000 seconds", 0, 0), "5000;3000;0.500000 seconds;0;0");
  // 2^32 + 7 keeps 7, and 0xFFFFFFFF is read as a signed 32-bit number, so it prints as -1.
  EXPECT_EQ(PreviewInfoVariable((uint64_t{1} << 32) + 7, 0xFFFFFFFFu, "x", 1, 2), "7;-1;x;1;2");
}

TEST(PanelVariablesTest, DurationTexts) {
  // From 60 seconds on the text changes to a clock form: 65'500'000 microseconds are 1 minute and
  // 5.5 seconds, so 1:05.500000.
  const struct {
    int64_t us;
    std::string_view text;
  } cases[] = {
      {12'345'678, "12.345678 seconds"},
      {65'500'000, "1:05.500000"},
      {500'000, "0.500000 seconds"},
      {0, "0.000000 seconds"},
      // An hour and a few seconds is no number of seconds.
      {3'600'000'000, "1:00:00.000000"},
      {3'605'000'000, "1:00:05.000000"},
      {59'999'999, "59.999999 seconds"},
      {60'000'000, "1:00.000000"},
      {3'661'000'001, "1:01:01.000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.us), c.text) << c.us;
}

}  // namespace
}  // namespace kv
