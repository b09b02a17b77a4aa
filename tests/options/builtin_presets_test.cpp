/*
 * Pins the built-in presets to literal tables, so that a change to a preset's option or level
 * fails here until the table is changed as well. Both tests build the presets afresh with
 * MakeBuiltInPresets and use a preset's position in that list as the column of each table row,
 * which makes the order of the presets part of what is checked. Options are compared by text and
 * by kind, levels as plain integers. Row counts are compared before the lookups by key, because
 * the lookups visit only keys that have a row.
 */
#include "options/builtin_presets.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace kv {
namespace {

// Every key of a built-in preset, in the presets' index order: Basic, Best, Good, Medium, Sprite.
struct Expected {
  const char* key;
  // Text as ToString gives it, for booleans and integers too. Column i belongs to presets[i]:
  // SoundsBitrate for Good, index 2, is "48".
  std::array<const char*, 5> values;
};

// Spelled as ToString must return it, since booleans are compared as text; "0" or "False" would
// not match.
constexpr const char* F = "false";
constexpr const char* T = "true";

// A new preset option needs a row here, or the count check fails; a boolean one needs an entry in
// kBooleanKeys too. Keys must stay distinct, as a repeated row would count twice and could hide a
// missing one.
const Expected kExpectedOptions[] = {
    {"AggregateReduceFonts", {"43", "100", "43", "10", "10"}},
    {"AggregateReduceShapes", {"43", "0", "43", "43", "43"}},
    {"AllToSprite", {F, T, T, T, F}},
    {"AllToSpriteRatio", {"50", "50", "50", "20", "50"}},
    {"CompressType", {"0", "0", "0", "0", "0"}},
    {"Fonts", {T, T, T, T, T}},
    {"ForceJpeg", {F, F, F, F, F}},
    {"HeuristicInFonts", {F, F, F, F, F}},
    {"HeuristicInMorphs", {F, F, F, F, F}},
    {"HeuristicInPictures", {F, F, F, F, F}},
    {"HeuristicInShapes", {F, F, F, F, F}},
    {"JPEGQuality", {"90", "60", "90", "90", "90"}},
    {"JpegProgressive", {F, F, F, F, F}},
    {"KeepMetadataTag", {F, F, F, F, F}},
    {"LosslessToPng", {F, F, F, F, F}},
    {"Morphs", {T, T, T, T, T}},
    {"NotUsedTags", {F, F, F, F, F}},
    {"Pictures", {F, T, T, T, F}},
    {"RatioInFonts", {"20", "100", "50", "20", "20"}},
    {"RatioInMorphs", {"20", "100", "50", "20", "20"}},
    {"RatioInPictures", {"20", "60", "50", "20", "0"}},
    {"RatioInShapes", {"20", "100", "50", "20", "20"}},
    {"ReduceCutoffRatioInFonts", {"43", "100", "43", "10", "10"}},
    {"ReduceCutoffRatioInShapes", {"43", "0", "43", "43", "43"}},
    {"ReduceDeviationInFonts", {"43", "100", "43", "10", "10"}},
    {"ReduceDeviationInShapes", {"43", "0", "43", "43", "43"}},
    {"ReduceJoinAngleInFonts", {"43", "100", "43", "10", "10"}},
    {"ReduceJoinAngleInShapes", {"43", "0", "43", "43", "43"}},
    {"ReduceRectifyToleranceInFonts", {"43", "100", "43", "10", "10"}},
    {"ReduceRectifyToleranceInShapes", {"43", "0", "43", "43", "43"}},
    {"ReduceTypeInFonts", {"0", "0", "0", "0", "0"}},
    {"ReduceTypeInShapes", {"0", "0", "0", "0", "0"}},
    {"RemoveMetadata", {F, T, F, F, F}},
    {"Shapes", {T, T, T, T, T}},
    {"ShapesStyles", {T, T, T, T, T}},
    {"Sounds", {T, T, T, T, T}},
    {"SoundsBitrate", {"64", "32", "48", "64", "48"}},
    {"SoundsFrequency", {"3", "3", "3", "3", "3"}},
    {"SoundsMono", {F, T, T, T, T}},
    {"SoundsStreaming", {F, T, T, F, T}},
    {"UseReduceInFonts", {T, T, T, T, T}},
    {"UseReduceInShapes", {T, F, T, T, T}},
    {"UseZLib", {T, T, T, T, F}},
    {"Videos", {T, T, T, T, T}},
    {"VideosBitrate", {"120", "60", "70", "80", "80"}},
    {"VideosRatio", {"0", "10", "0", "0", "0"}},
    {"ZBuffer", {T, T, T, T, T}},
    {"Zero", {T, T, T, T, T}},
    {"ZeroEnabled", {T, T, T, T, T}},
    {"ZeroInFont", {T, T, T, T, T}},
    {"ZopfliIterations", {"0", "0", "0", "0", "0"}},
    // Blank: each preset takes the budget that goes with its rescaling ratios.
    {"FidelityBudget", {"", "", "", "", ""}},
    {"name", {"Basic", "Best", "Good", "Medium", "Sprite"}},
};

// Decides the expected kind, which the value table cannot express. A boolean key left out here is
// expected to be an integer and fails on its kind even when its text matches.
const std::set<std::string> kBooleanKeys = {"AllToSprite",
                                            "Fonts",
                                            "JpegProgressive",
                                            "KeepMetadataTag",
                                            "LosslessToPng",
                                            "ForceJpeg",
                                            "HeuristicInFonts",
                                            "HeuristicInMorphs",
                                            "HeuristicInPictures",
                                            "HeuristicInShapes",
                                            "Morphs",
                                            "NotUsedTags",
                                            "Pictures",
                                            "RemoveMetadata",
                                            "Shapes",
                                            "ShapesStyles",
                                            "Sounds",
                                            "SoundsMono",
                                            "SoundsStreaming",
                                            "UseReduceInFonts",
                                            "UseReduceInShapes",
                                            "UseZLib",
                                            "Videos",
                                            "ZBuffer",
                                            "Zero",
                                            "ZeroEnabled",
                                            "ZeroInFont"};

struct ExpectedLevel {
  const char* key;
  // Same column order as the option table: GeneralFonts for Best, index 1, is 100.
  std::array<int32_t, 5> values;
};

const ExpectedLevel kExpectedLevels[] = {
    {"GeneralFonts", {31, 100, 46, 15, 15}}, {"GeneralPictures", {15, 50, 30, 15, 5}},
    {"GeneralShapes", {28, 67, 48, 28, 28}}, {"GeneralSounds", {60, 80, 60, 30, 60}},
    {"GeneralVideo", {21, 41, 34, 31, 31}},
};

TEST(BuiltInPresets, EveryOptionOfEveryPresetHoldsExactly) {
  const auto presets = MakeBuiltInPresets();
  // Stops the test on a different count, because i indexes rows of exactly five values and
  // std::array does not check the index.
  ASSERT_EQ(presets.size(), 5u);
  for (size_t i = 0; i < presets.size(); ++i) {
    const OptimizeProfile& p = presets[i];
    EXPECT_EQ(p.GetName(), kBuiltInPresetNames[i]);
    EXPECT_EQ(p.GetType(), kProfileBuiltIn);
    // Catches an option that has no row, which the loop over the rows would pass by. Being an
    // ASSERT, it ends the whole test, so later presets are not looked at.
    ASSERT_EQ(p.Options().size(), std::size(kExpectedOptions)) << "a key is missing from one side";
    for (const Expected& e : kExpectedOptions) {
      const OptionValue v = p.GetOption(e.key);
      EXPECT_EQ(v.ToString(), e.values[i]) << p.GetName() << " " << e.key;
      // Wrapped in std::string to compare characters; two const char* pointers would compare
      // addresses.
      const bool text = std::string(e.key) == "name" || std::string(e.key) == "FidelityBudget";
      // Text keys are picked out first, then the boolean set is searched, and what remains is an
      // integer: CompressType is in neither group, so its "0" must be kInteger.
      const OptionKind kind = text                        ? OptionKind::kText
                              : kBooleanKeys.count(e.key) ? OptionKind::kBoolean
                                                          : OptionKind::kInteger;
      // Checked apart from the text, since a value stored as the wrong kind could still print the
      // same characters.
      EXPECT_EQ(v.Kind(), kind) << p.GetName() << " " << e.key;
    }
  }
}

TEST(BuiltInPresets, LevelsHoldExactly) {
  const auto presets = MakeBuiltInPresets();
  for (size_t i = 0; i < presets.size(); ++i) {
    // Equal counts reveal a level without a row, which the lookups below would not notice.
    ASSERT_EQ(presets[i].Levels().size(), std::size(kExpectedLevels));
    for (const ExpectedLevel& e : kExpectedLevels)
      EXPECT_EQ(presets[i].GetLevel(e.key), e.values[i]) << presets[i].GetName() << " " << e.key;
  }
}

}  // namespace
}  // namespace kv
