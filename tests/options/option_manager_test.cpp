#include "options/option_manager.h"

#include <gtest/gtest.h>

#include "core/kv_exception.h"

namespace kv {
namespace {

const auto I = OptionValue::Integer;
const auto B = OptionValue::Boolean;

TEST(OptionManager, SuccessfulChangeMakesTheSetCustom) {
  OptionManager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(1));
  EXPECT_EQ(m.BuiltInIndex(), 1);
  EXPECT_EQ(m.CurrentIndex(), 1);
  EXPECT_TRUE(m.IsPristine());
  EXPECT_EQ(m.Current(), m.BuiltInPresets()[1]);

  EXPECT_TRUE(m.SetOption("RatioInShapes", I(70), true));
  EXPECT_EQ(m.GetOption("RatioInShapes"), I(70));
  EXPECT_EQ(m.GetCategoryLevel("GeneralShapes"), 57);  // ceil(0/3 + 70/3 + 100/3)
  EXPECT_EQ(m.BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_FALSE(m.IsPristine());
  EXPECT_EQ(m.BuiltInPresets()[1].GetOption("RatioInShapes"), I(100));  // the preset itself is a copy
}

TEST(OptionManager, ProfileErrorsBecomeFalseAndLeaveTheSelectionAlone) {
  OptionManager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(2));
  EXPECT_FALSE(m.SetOption("RatioInFonts", B(true), true));
  EXPECT_FALSE(m.SetOption("NoSuchKey", I(1), true));
  EXPECT_EQ(m.GetOption("RatioInFonts"), I(50));
  EXPECT_EQ(m.BuiltInIndex(), 2);
  EXPECT_TRUE(m.IsPristine());
  EXPECT_THROW((void)m.GetOption("NoSuchKey"), ExceptionHelper::CKvException);
}

TEST(OptionManager, EveryChangeIsRefusedWhileARunIsActive) {
  OptionManager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(0));
  const OptimizeProfile before = m.Current();
  m.RunStarted();
  m.RunStarted();
  EXPECT_TRUE(m.IsRunActive());
  EXPECT_FALSE(m.SetOption("UseZLib", B(false), false));
  EXPECT_FALSE(m.SetCategoryLevel("Sounds", 100));
  EXPECT_FALSE(m.SelectBuiltInPreset(1));
  EXPECT_EQ(m.Current(), before);
  EXPECT_EQ(m.BuiltInIndex(), 0);
  EXPECT_TRUE(m.IsPristine());
  m.RunEnded();  // the worker ends the run as a whole
  EXPECT_FALSE(m.IsRunActive());
  EXPECT_TRUE(m.SetOption("UseZLib", B(false), false));
}

struct CategoryCase {
  const char* category;
  int32_t level;
  std::vector<std::pair<const char*, OptionValue>> expected;
  const char* levelKey;
};

TEST(OptionManager, SetCategoryLevelWritesTheCategoryAndStoresTheLevelAsGiven) {
  const CategoryCase cases[] = {
      {"Sounds",
       71,
       {{"SoundsMono", B(true)},
        {"SoundsStreaming", B(true)},
        {"SoundsFrequency", I(1)},
        {"SoundsBitrate", I(16)}},
       "GeneralSounds"},
      {"Sounds",
       100,
       {{"SoundsMono", B(true)}, {"SoundsFrequency", I(1)}, {"SoundsBitrate", I(8)}},
       "GeneralSounds"},
      {"Sounds",
       0,
       {{"SoundsMono", B(false)},
        {"SoundsStreaming", B(false)},
        {"SoundsFrequency", I(3)},
        {"SoundsBitrate", I(160)}},
       "GeneralSounds"},
      {"Sounds",
       45,
       {{"SoundsMono", B(false)}, {"SoundsFrequency", I(2)}, {"SoundsBitrate", I(79)}},
       "GeneralSounds"},
      {"Videos", 100, {{"VideosBitrate", I(10)}, {"VideosRatio", I(100)}}, "GeneralVideo"},
      {"Videos", 1, {{"VideosBitrate", I(200)}, {"VideosRatio", I(1)}}, "GeneralVideo"},
      {"Videos", 3, {{"VideosBitrate", I(197)}}, "GeneralVideo"},
      {"Videos", 40, {{"VideosBitrate", I(124)}, {"VideosRatio", I(40)}}, "GeneralVideo"},
      {"Pictures",
       71,
       {{"RatioInPictures", I(71)},
        {"JPEGQuality", I(29)},
        {"RemoveMetadata", B(true)},
        {"ForceJpeg", B(true)}},
       "GeneralPictures"},
      {"Pictures", 51, {{"RemoveMetadata", B(false)}, {"ForceJpeg", B(true)}}, "GeneralPictures"},
      {"Shapes",
       37,
       {{"RatioInShapes", I(37)},
        {"RatioInMorphs", I(37)},
        {"AggregateReduceShapes", I(37)},
        {"ReduceCutoffRatioInShapes", I(37)},
        {"ReduceDeviationInShapes", I(37)},
        {"ReduceJoinAngleInShapes", I(37)},
        {"ReduceRectifyToleranceInShapes", I(37)}},
       "GeneralShapes"},
      {"Fonts",
       9,
       {{"RatioInFonts", I(9)},
        {"AggregateReduceFonts", I(9)},
        {"ReduceDeviationInFonts", I(9)},
        {"ReduceRectifyToleranceInFonts", I(9)},
        {"ReduceJoinAngleInFonts", I(9)},
        {"ReduceCutoffRatioInFonts", I(9)}},
       "GeneralFonts"},
  };
  for (const CategoryCase& c : cases) {
    OptionManager m;
    ASSERT_TRUE(m.SelectBuiltInPreset(0));
    ASSERT_TRUE(m.SetCategoryLevel(c.category, c.level)) << c.category << " " << c.level;
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(m.GetOption(key), value) << c.category << " " << c.level << " " << key;
    EXPECT_EQ(m.GetCategoryLevel(c.levelKey), c.level) << c.category << " " << c.level;
    EXPECT_EQ(m.BuiltInIndex(), OptionManager::kCustomIndex);
    EXPECT_FALSE(m.IsPristine());
  }
}

TEST(OptionManager, UnknownCategoryChangesNothing) {
  OptionManager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(3));
  EXPECT_FALSE(m.SetCategoryLevel("sounds", 10));  // compared byte by byte
  EXPECT_FALSE(m.SetCategoryLevel("GeneralSounds", 10));
  EXPECT_EQ(m.Current(), m.BuiltInPresets()[3]);
  EXPECT_TRUE(m.IsPristine());
  EXPECT_FALSE(m.SelectBuiltInPreset(5));
  EXPECT_FALSE(m.SelectBuiltInPreset(-1));
}

}  // namespace
}  // namespace kv
