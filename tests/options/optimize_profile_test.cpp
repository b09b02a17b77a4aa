/*
 * Tests the option set by itself, without a manager, a store or files. A new profile already holds
 * each key of OptionTable at a blank value, and SetOption then changes values but not kinds. The
 * last argument of SetOption asks for the category level to be recomputed, and several tests pass
 * false first to show the difference. Failures arrive as CKvException, which the tests tell apart
 * by code: 4230 for adding an existing key, 4231 for a wrong kind and 134 for an unknown key.
 */
#include "options/optimize_profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/kv_exception.h"
#include "options/option_table.h"

namespace kv {
namespace {

using ExceptionHelper::CKvException;

// Runs the call and returns the code of the CKvException it throws, or 0 if it returns normally.
// An exception of another type passes through and fails the test.
int32_t ErrorCodeOf(auto&& call) {
  try {
    call();
  } catch (const CKvException& e) {
    return e.GetCode();
  }
  return 0;
}

// A value can be read as another type without changing its kind. A nonzero number reads as true,
// even -3, while a Text reads as the number 0 and an Integer as an empty text.
TEST(OptionValue, KindIsFixedAndReadingConverts) {
  EXPECT_EQ(OptionValue::Boolean(true).AsInt(), 1);
  EXPECT_EQ(OptionValue::Boolean(false).AsInt(), 0);
  EXPECT_TRUE(OptionValue::Integer(-3).AsBool());
  EXPECT_FALSE(OptionValue::Integer(0).AsBool());
  EXPECT_EQ(OptionValue::Text("x").AsInt(), 0);
  EXPECT_EQ(OptionValue::Integer(7).AsText(), "");
  // Equality includes the kind, although both values read as 1. The comparisons with OptionValue
  // in the other tests therefore check the kind too.
  EXPECT_NE(OptionValue::Boolean(true), OptionValue::Integer(1));
  EXPECT_EQ(OptionValue::Integer(1).Kind(), OptionKind::kInteger);
}

TEST(OptimizeProfile, BlankSetHoldsEveryTableKeyAtItsBlankValue) {
  const OptimizeProfile p;
  // The sizes match and each table key is found below, so the profile has no keys beyond the
  // table.
  ASSERT_EQ(p.Options().size(), OptionTable().size());
  for (const OptionDef& o : OptionTable()) {
    OptionValue v;
    // FindOption reports an unknown key by returning false, where GetOption would throw.
    ASSERT_TRUE(p.FindOption(o.key, v)) << o.key;
    EXPECT_EQ(v, OptionValue::Blank(o.kind)) << o.key;
  }
  ASSERT_EQ(p.Levels().size(), 5u);
  for (const auto& [key, level] : p.Levels()) EXPECT_EQ(level, 0) << key;
  EXPECT_EQ(p.GetType(), kProfileBuiltIn);
  EXPECT_EQ(p.GetName(), "");
  // Iteration is in ascending byte order, which is the order the preset writers use.
  std::string previous;
  for (const auto& [key, value] : p.Options()) {
    // Strictly less also rules out duplicates. In byte order capitals come before small letters,
    // so "name" follows "ZopfliIterations".
    EXPECT_LT(previous, key);
    previous = key;
  }
  EXPECT_EQ(p.GetOption("ZopfliIterations"), OptionValue::Integer(0));
  EXPECT_EQ(p.GetOption("CompressType"), OptionValue::Integer(0));
}

TEST(OptimizeProfile, ErrorsCarryTheirCodeTheSourceAndTheKey) {
  OptimizeProfile p;
  try {
    // The key exists from construction, so adding it again is an error even though its value is
    // still blank.
    p.AddOption("Fonts", OptionValue::Boolean(true));
    // Without this line the test would pass if nothing were thrown.
    FAIL() << "no exception";
  } catch (const CKvException& e) {
    EXPECT_EQ(e.GetCode(), 4230);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(e.GetDescription().rfind("OptimizeProfile : ", 0), 0u) << e.GetDescription();
    EXPECT_NE(e.GetDescription().find(" : Fonts : error "), std::string::npos) << e.GetDescription();
    EXPECT_TRUE(e.GetDescription().ends_with("\r\n"));
  }
  EXPECT_EQ(p.GetOption("Fonts"), OptionValue::Boolean(false));  // the first value stays

  EXPECT_EQ(ErrorCodeOf([&] { p.SetOption("NoSuchKey", OptionValue::Boolean(true), true); }), 134);
  EXPECT_EQ(ErrorCodeOf([&] { (void)p.GetOption("fonts"); }), 134);  // keys are case-sensitive
  // Starts at a value no lookup would give, to show that a failed find leaves the output argument
  // alone.
  OptionValue out = OptionValue::Integer(9);
  EXPECT_FALSE(p.FindOption("NoSuchKey", out));
  EXPECT_EQ(out, OptionValue::Integer(9));

  // With the aggregate still at 0, the fonts level is 30/2 = 15. The refused Boolean below must
  // change neither the option nor this level.
  p.SetOption("RatioInFonts", OptionValue::Integer(30), true);
  EXPECT_EQ(ErrorCodeOf([&] { p.SetOption("RatioInFonts", OptionValue::Boolean(true), true); }), 4231);
  EXPECT_EQ(p.GetOption("RatioInFonts"), OptionValue::Integer(30));
  EXPECT_EQ(p.GetLevel("GeneralFonts"), 15);
}

TEST(OptimizeProfile, AggregateWritesItsCategoryParametersAndTheShapesLevel) {
  OptimizeProfile p;
  // Passing false leaves the level at 0 for now. Setting the aggregate then computes it from all
  // three options.
  p.SetOption("RatioInShapes", OptionValue::Integer(20), false);
  p.SetOption("RatioInMorphs", OptionValue::Integer(20), false);
  p.SetOption("AggregateReduceShapes", OptionValue::Integer(43), true);
  for (const char* key : {"AggregateReduceShapes", "ReduceCutoffRatioInShapes", "ReduceDeviationInShapes",
                          "ReduceJoinAngleInShapes", "ReduceRectifyToleranceInShapes"})
    EXPECT_EQ(p.GetOption(key), OptionValue::Integer(43)) << key;
  EXPECT_EQ(p.GetLevel("GeneralShapes"), 28);  // ceil(43/3 + 20/3 + 20/3)
  for (const char* key : {"ReduceCutoffRatioInFonts", "ReduceDeviationInFonts"})
    EXPECT_EQ(p.GetOption(key), OptionValue::Integer(0)) << key;  // the other category is untouched

  // RatioInFonts is still 0, so the level is 64/2 + 0 = 32.
  p.SetOption("AggregateReduceFonts", OptionValue::Integer(64), true);
  for (const char* key : {"ReduceDeviationInFonts", "ReduceRectifyToleranceInFonts", "ReduceJoinAngleInFonts",
                          "ReduceCutoffRatioInFonts"})
    EXPECT_EQ(p.GetOption(key), OptionValue::Integer(64)) << key;
  EXPECT_EQ(p.GetLevel("GeneralFonts"), 32);

  // A Boolean aggregate would turn five Integer options Boolean for good.
  EXPECT_EQ(ErrorCodeOf([&] { p.SetOption("AggregateReduceShapes", OptionValue::Boolean(true), true); }),
            4231);
  // The kind is checked before the dependent options are written, so a refused aggregate leaves no
  // partial change.
  EXPECT_EQ(p.GetOption("ReduceDeviationInShapes"), OptionValue::Integer(43));
}

TEST(OptimizeProfile, ShapesLevelIsCappedAtOneHundred) {
  OptimizeProfile p;
  for (const char* key : {"RatioInShapes", "RatioInMorphs", "AggregateReduceShapes"})
    p.SetOption(key, OptionValue::Integer(100), true);
  EXPECT_EQ(p.GetLevel("GeneralShapes"), 100);
  // The sum would be 100/3 + 300/3 + 100/3 = 166.67, well above the cap.
  p.SetOption("RatioInMorphs", OptionValue::Integer(300), true);
  EXPECT_EQ(p.GetLevel("GeneralShapes"), 100);
}

// The quality of 90 is stored at once, but the level stays 0 until a level key is set with true.
// ForceJpeg then brings in the earlier value: 0/2 + (100 - 90)/2 = 5.
TEST(OptimizeProfile, LevelsFollowOnlyWhenAskedAndOnlyFromTheirKeys) {
  OptimizeProfile p;
  p.SetOption("JPEGQuality", OptionValue::Integer(90), false);
  EXPECT_EQ(p.GetLevel("GeneralPictures"), 0);
  p.SetOption("Pictures", OptionValue::Boolean(true), true);  // not a level key
  EXPECT_EQ(p.GetLevel("GeneralPictures"), 0);
  p.SetOption("ForceJpeg", OptionValue::Boolean(true), true);  // a level key: recomputed from the set
  EXPECT_EQ(p.GetLevel("GeneralPictures"), 5);
}

// Values are applied in order to a new profile, so an option that is not listed counts as 0 or
// false.
struct LevelCase {
  const char* name;
  std::vector<std::pair<const char*, OptionValue>> values;
  const char* levelKey;
  int32_t expected;
};

TEST(OptimizeProfile, CategoryLevelFormulas) {
  // Short names for the factory functions, to keep the case table readable.
  const auto I = OptionValue::Integer;
  const auto B = OptionValue::Boolean;
  // Pictures adds half the ratio to half of 100 minus the quality: 60 and 60 give 30 + 20 = 50,
  // while quality 103 alone gives -1.5, truncated to -1. Fonts halves each part separately, so 43
  // and 21 give 21 + 10 = 31 and not 32. In the shapes case 7/3 + 1/3 + 1/3 is exactly 3 on paper,
  // but added as doubles in that order it lands just above 3 and rounds up to 4. Adding the thirds
  // in another order can change the result.
  const LevelCase cases[] = {
      {"pictures 0/90", {{"RatioInPictures", I(0)}, {"JPEGQuality", I(90)}}, "GeneralPictures", 5},
      {"pictures 60/60", {{"RatioInPictures", I(60)}, {"JPEGQuality", I(60)}}, "GeneralPictures", 50},
      {"pictures truncates toward zero", {{"JPEGQuality", I(103)}}, "GeneralPictures", -1},
      {"video 120/0", {{"VideosBitrate", I(120)}, {"VideosRatio", I(0)}}, "GeneralVideo", 21},
      {"video 60/10", {{"VideosBitrate", I(60)}, {"VideosRatio", I(10)}}, "GeneralVideo", 41},
      {"video bit-rate part floors at 0",
       {{"VideosBitrate", I(400)}, {"VideosRatio", I(7)}},
       "GeneralVideo",
       4},
      {"video ratio part capped at 50",
       {{"VideosBitrate", I(10)}, {"VideosRatio", I(300)}},
       "GeneralVideo",
       100},
      {"fonts halves each", {{"AggregateReduceFonts", I(43)}, {"RatioInFonts", I(21)}}, "GeneralFonts", 31},
      {"sounds stereo 44k 64", {{"SoundsFrequency", I(3)}, {"SoundsBitrate", I(64)}}, "GeneralSounds", 60},
      {"sounds mono streaming 44k 32",
       {{"SoundsFrequency", I(3)},
        {"SoundsMono", B(true)},
        {"SoundsStreaming", B(true)},
        {"SoundsBitrate", I(32)}},
       "GeneralSounds",
       80},
      {"sounds mono 22k 8",
       {{"SoundsFrequency", I(2)}, {"SoundsMono", B(true)}, {"SoundsBitrate", I(8)}},
       "GeneralSounds",
       90},
      {"shapes thirds summed in double",
       {{"AggregateReduceShapes", I(7)}, {"RatioInShapes", I(1)}, {"RatioInMorphs", I(1)}},
       "GeneralShapes",
       4},
  };
  for (const LevelCase& c : cases) {
    OptimizeProfile p;
    // The level is recomputed after each option, so only the value after the last one counts.
    for (const auto& [key, value] : c.values) p.SetOption(key, value, true);
    EXPECT_EQ(p.GetLevel(c.levelKey), c.expected) << c.name;
  }
}

TEST(OptimizeProfile, ExtremeValuesFromOutsideSaturateInsteadOfOverflowing) {
  OptimizeProfile p;
  p.SetOption("SoundsMono", OptionValue::Boolean(true), false);
  p.SetOption("SoundsBitrate", OptionValue::Integer(INT_MIN), true);
  EXPECT_EQ(p.GetLevel("GeneralSounds"), INT_MAX);
  // No level is expected for video; these two calls only have to get through the arithmetic with
  // extreme input.
  p.SetOption("VideosBitrate", OptionValue::Integer(INT_MIN), true);
  p.SetOption("VideosRatio", OptionValue::Integer(INT_MIN), true);
  p.SetOption("RatioInPictures", OptionValue::Integer(INT_MAX), true);
  // Half of INT_MAX is 1073741823 and half of 100 - INT_MIN is 1073741874. Their sum is 50 above
  // INT_MAX, so the arithmetic needs a wider type before the result is clamped.
  p.SetOption("JPEGQuality", OptionValue::Integer(INT_MIN), true);
  EXPECT_EQ(p.GetLevel("GeneralPictures"), INT_MAX);
  for (const char* key : {"RatioInShapes", "RatioInMorphs", "AggregateReduceShapes"})
    p.SetOption(key, OptionValue::Integer(INT_MIN), true);
  // Three thirds of INT_MIN add up to INT_MIN again. The cap of 100 works only upwards, and there
  // is no floor at 0.
  EXPECT_EQ(p.GetLevel("GeneralShapes"), INT_MIN);
}

// The name is reachable both as a member and as the "name" option, and a write through either one
// must show in the other.
TEST(OptimizeProfile, NameMemberAndNameOptionMoveTogether) {
  OptimizeProfile p;
  p.SetName("Mine");
  EXPECT_EQ(p.GetOption("name"), OptionValue::Text("Mine"));
  p.SetOption("name", OptionValue::Text("Other"), false);
  EXPECT_EQ(p.GetName(), "Other");
  EXPECT_EQ(ErrorCodeOf([&] { p.SetOption("name", OptionValue::Integer(1), false); }), 4231);

  p.SetType(kProfileUser);
  p.SetOption("SoundsBitrate", OptionValue::Integer(48), true);
  p.SetLevel("GeneralVideo", 12);
  // An unknown level key is ignored without an exception and adds no entry.
  p.SetLevel("NoSuchLevel", 12);
  EXPECT_EQ(p.Levels().size(), 5u);
  // Name, type, an option and levels have all been changed by now, so equality with a new profile
  // shows a full reset.
  p.ResetValues();
  EXPECT_EQ(p, OptimizeProfile());
}

// The manager relies on this: it works on a copy of a preset, and changes must not reach the
// original.
TEST(OptimizeProfile, CopiesAreIndependent) {
  OptimizeProfile a;
  a.SetName("A");
  a.SetOption("Shapes", OptionValue::Boolean(true), false);
  OptimizeProfile b = a;
  b.SetOption("Shapes", OptionValue::Boolean(false), false);
  EXPECT_EQ(a.GetOption("Shapes"), OptionValue::Boolean(true));
  EXPECT_EQ(b.GetName(), "A");
}

}  // namespace
}  // namespace kv
