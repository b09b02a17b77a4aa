/*
 * Drives OptionManager through selecting, changing, saving, loading, importing and deleting
 * presets. The first tests use a manager without a store, and the PresetsTest fixture adds a
 * scratch folder, a settings store and scripted answers. Most tests follow the same state: the
 * current set, the index that says which preset it came from, and whether it is pristine, meaning
 * unchanged since it was selected or saved. An active run blocks changes to the current set. The
 * load order is store first, then presets, and SaveAllPresets writes the preset files before the
 * store.
 */
#include "options/option_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/kv_exception.h"
#include "options/app_settings.h"
#include "options/option_table.h"
#include "options/preset_file.h"
#include "options/settings_store.h"
#include "support/scratch_home.h"

namespace kv {
namespace {

// Short names for the factory functions, used in the case tables below.
const auto I = OptionValue::Integer;
const auto B = OptionValue::Boolean;

TEST(OptionManager, SuccessfulChangeMakesTheSetCustom) {
  OptionManager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(1));
  EXPECT_EQ(m.BuiltInIndex(), 1);
  EXPECT_EQ(m.CurrentIndex(), 1);
  EXPECT_TRUE(m.IsPristine());
  // Selecting copies the whole preset, levels and name included.
  EXPECT_EQ(m.Current(), m.BuiltInPresets()[1]);

  EXPECT_TRUE(m.SetOption("RatioInShapes", I(70), true));
  EXPECT_EQ(m.GetOption("RatioInShapes"), I(70));
  EXPECT_EQ(m.GetCategoryLevel("GeneralShapes"), 57);  // ceil(0/3 + 70/3 + 100/3)
  // One successful change is enough to lose the link to the built-in preset, although the set
  // still carries its other values.
  EXPECT_EQ(m.BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_FALSE(m.IsPristine());
  EXPECT_EQ(m.BuiltInPresets()[1].GetOption("RatioInShapes"), I(100));  // the preset itself is a copy
}

// SetOption turns the profile's exceptions into false, while GetOption lets them through. A
// refused change must not mark the set as custom, since nothing in it has changed.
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
  // A copy and not a reference, so that the comparison after the refused calls means something.
  const OptimizeProfile before = m.Current();
  m.RunStarted();
  // Started twice but ended once below: the state is a flag and not a counter.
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
  // The call refused above now succeeds, so the run was the only reason for the refusal.
  EXPECT_TRUE(m.SetOption("UseZLib", B(false), false));
}

// The expected list names only the options to check. The level key is given separately because it
// cannot be built from the category: "Videos" goes with "GeneralVideo", without the s.
struct CategoryCase {
  const char* category;
  int32_t level;
  std::vector<std::pair<const char*, OptionValue>> expected;
  const char* levelKey;
};

TEST(OptionManager, SetCategoryLevelWritesTheCategoryAndStoresTheLevelAsGiven) {
  // The values lie on both sides of the switching points. Sound is stereo at 45 and mono at 71,
  // and RemoveMetadata is off at 51 and on at 71, while ForceJpeg is on at both. Picture quality
  // runs against the level: 100 - 71 = 29. Shapes and Fonts pass the level on unchanged to their
  // ratios and, through the aggregate, to the four reduce options.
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
    // A new manager for each case, so that an option written by an earlier case cannot hide one
    // that this case fails to write.
    OptionManager m;
    ASSERT_TRUE(m.SelectBuiltInPreset(0));
    ASSERT_TRUE(m.SetCategoryLevel(c.category, c.level)) << c.category << " " << c.level;
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(m.GetOption(key), value) << c.category << " " << c.level << " " << key;
    // The level is stored and not derived from the new options. For Fonts at 9 the formula would
    // give 9/2 + 9/2 = 4 + 4 = 8, and the user would see the chosen value jump.
    EXPECT_EQ(m.GetCategoryLevel(c.levelKey), c.level) << c.category << " " << c.level;
    EXPECT_EQ(m.BuiltInIndex(), OptionManager::kCustomIndex);
    EXPECT_FALSE(m.IsPristine());
  }
}

TEST(OptionManager, UnknownCategoryChangesNothing) {
  OptionManager m;
  ASSERT_TRUE(m.SelectBuiltInPreset(3));
  EXPECT_FALSE(m.SetCategoryLevel("sounds", 10));  // compared byte by byte
  // The level key is not accepted in place of the category name.
  EXPECT_FALSE(m.SetCategoryLevel("GeneralSounds", 10));
  EXPECT_EQ(m.Current(), m.BuiltInPresets()[3]);
  EXPECT_TRUE(m.IsPristine());
  // Valid indexes are 0 to 4. A failed selection is reported by the return value and not by an
  // exception.
  EXPECT_FALSE(m.SelectBuiltInPreset(5));
  EXPECT_FALSE(m.SelectBuiltInPreset(-1));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

using test::ReadText;
using test::ScratchHome;
using test::WriteText;

// Answers from a script and records what was asked.
class ScriptedPrompter : public PresetPrompter {
 public:
  // Used up from the front, one for each question. When the list is empty the answer is No, so a
  // call that succeeds with no answers set was not waiting for a Yes.
  std::vector<bool> answers;
  // Questions in the order they were asked, each with the preset name it was about.
  std::vector<std::pair<PresetQuestion, std::string>> asked;
  std::vector<std::string> notices;

  bool Confirm(PresetQuestion question, std::string_view text, std::string_view presetName) override {
    // Checks on each question that the manager passes the wording that belongs to it.
    EXPECT_EQ(text, PresetQuestionText(question));
    asked.emplace_back(question, std::string(presetName));
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void Notice(std::string_view line) override { notices.emplace_back(line); }
};

class PresetsTest : public ::testing::Test {
 protected:
  // A manager over the scratch store, loaded as at start.
  std::unique_ptr<OptionManager> Start() {
    // Frees the store that a manager from an earlier Start() points to. That manager must be gone
    // by then, which is why tests that start twice keep the first one in its own scope.
    store_ = std::make_unique<SettingsStore>(home_.SettingsFile());
    // Load returns a warning text, and an empty one means that nothing was wrong. A settings file
    // that does not exist yet counts as fine.
    EXPECT_EQ(store_->Load(), "");
    auto m = std::make_unique<OptionManager>(store_.get(), home_.PresetsFolder(), &prompter_);
    // Reads from the loaded store, so it must come after Load.
    m->LoadAllPresets();
    return m;
  }
  // Has to be called before Start(), which reads the file once.
  void WriteStore(std::string_view json) { WriteText(home_.SettingsFile(), json); }

  // Declared first and therefore destroyed last, after the store that works inside its folder.
  ScratchHome home_;
  ScriptedPrompter prompter_;
  std::unique_ptr<SettingsStore> store_;
};

TEST_F(PresetsTest, FirstStartSelectsBasic) {
  const auto m = Start();
  EXPECT_TRUE(m->UserPresets().empty());
  EXPECT_EQ(m->Current(), m->BuiltInPresets()[0]);
  EXPECT_EQ(m->BuiltInIndex(), 0);
  EXPECT_EQ(m->CurrentIndex(), 0);
  EXPECT_TRUE(m->IsPristine());
}

// The stored type decides which list is searched: 0 for built-in presets and 1 for user presets.
// "Mine" with type 0 and "Sprite" with type 1 are therefore not found, and neither is a name in
// another case. Each of these falls back to Basic. Index 5 is one past the last built-in preset
// and stands for a user preset.
TEST_F(PresetsTest, LastSelectionIsRestoredByExactNameAndType) {
  struct Case {
    const char* lastPreset;
    int type;
    const char* expectedName;
    int32_t builtInIndex;
  };
  const Case cases[] = {
      {"Best", 0, "Best", 1},  {"best", 0, "Basic", 0}, {"Mine", 1, "Mine", 5},
      {"mine", 1, "Basic", 0}, {"Mine", 0, "Basic", 0}, {"Sprite", 1, "Basic", 0},
  };
  for (const Case& c : cases) {
    // The store holds the same single user preset in each case, and only the remembered selection
    // varies.
    WriteStore(std::string(R"({"Options": {"LastPreset": ")") + c.lastPreset + R"(", "LastPresetType": )" +
               std::to_string(c.type) + R"(}, "Presets": {"Mine": {"ProfileType": 1, "UseZLibB": 1}}})");
    const auto m = Start();
    EXPECT_EQ(m->Current().GetName(), c.expectedName) << c.lastPreset << " " << c.type;
    EXPECT_EQ(m->BuiltInIndex(), c.builtInIndex) << c.lastPreset << " " << c.type;
    EXPECT_TRUE(m->IsPristine());
  }
}

TEST_F(PresetsTest, StoreValuesAreReadByTheirTypeLetter) {
  WriteStore(R"({"Presets": {
      "Mine": {"ProfileType": 1, "ZBufferB": 0, "ShapesB": 7, "RatioInShapesI": 70, "NoSuchKeyI": 5,
               "SoundsMonoB": "1", "SoundsBitrateU": 3, "AggregateReduceFontsB": 1, "B": 1, "UseZLibB": 1.0},
      "NoType": {"UseZLibB": 1},
      "Other": {"ProfileType": 1}}})");
  const auto m = Start();
  // Two and not three: "NoType" has no ProfileType, so it is skipped with a notice. One bad entry
  // does not stop the others from loading.
  ASSERT_EQ(m->UserPresets().size(), 2u);
  const OptimizeProfile& mine = m->UserPresets()[0];
  EXPECT_EQ(mine.GetName(), "Mine");
  EXPECT_EQ(mine.GetOption("name"), OptionValue::Text("Mine"));
  EXPECT_EQ(mine.GetType(), kProfileUser);
  EXPECT_EQ(mine.GetOption("ZBuffer"), OptionValue::Boolean(false));
  EXPECT_EQ(mine.GetOption("Shapes"), OptionValue::Boolean(true));
  EXPECT_EQ(mine.GetOption("RatioInShapes"), OptionValue::Integer(70));
  EXPECT_EQ(mine.GetLevel("GeneralShapes"), 24);                               // recomputed: ceil(70/3)
  EXPECT_EQ(mine.GetOption("SoundsMono"), OptionValue::Boolean(false));        // a text is ignored
  EXPECT_EQ(mine.GetOption("SoundsBitrate"), OptionValue::Integer(0));         // U is never read
  EXPECT_EQ(mine.GetOption("UseZLib"), OptionValue::Boolean(false));           // not a 32-bit number
  EXPECT_EQ(mine.GetOption("AggregateReduceFonts"), OptionValue::Integer(0));  // wrong kind: refused
  EXPECT_EQ(m->UserPresets()[1].GetName(), "Other");
  const auto& notices = prompter_.notices;
  // True if at least one notice contains the text. The order and number of notices are left open.
  const auto has = [&](std::string_view s) {
    return std::any_of(notices.begin(), notices.end(),
                       [&](const std::string& n) { return n.find(s) != n.npos; });
  };
  EXPECT_TRUE(has("ERROR. ExInvalidOption exception. errcode 4231, Description OptimizeProfile : "));
  EXPECT_TRUE(has("errcode 134"));  // "NoSuchKey" and the bare "B"
  EXPECT_TRUE(has("\"NoType\""));
}

// A new name needs no question. The saved set becomes the current one and is pristine again,
// because it now equals a stored preset, but the index stays custom since no built-in preset
// matches it.
TEST_F(PresetsTest, SavingANewNameAddsAUserPresetAndMakesItCurrent) {
  const auto m = Start();
  ASSERT_TRUE(m->SetOption("JPEGQuality", OptionValue::Integer(33), true));
  ASSERT_TRUE(m->SavePresetAs("Mine"));
  ASSERT_EQ(m->UserPresets().size(), 1u);
  EXPECT_EQ(m->UserPresets()[0], m->Current());
  EXPECT_EQ(m->Current().GetName(), "Mine");
  EXPECT_EQ(m->Current().GetOption("name"), OptionValue::Text("Mine"));
  EXPECT_EQ(m->Current().GetType(), kProfileUser);
  EXPECT_EQ(m->BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_TRUE(m->IsPristine());
  EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(PresetsTest, SavingAnExistingNameAsksAndNeverAddsOne) {
  const auto m = Start();
  ASSERT_TRUE(m->SavePresetAs("Mine"));
  ASSERT_TRUE(m->SelectPreset("Best"));
  ASSERT_TRUE(m->SetOption("VideosRatio", OptionValue::Integer(99), true));
  // Both are copies taken before the calls, since the reference to the list entry would show the
  // new content after the overwrite.
  const OptimizeProfile current = m->Current();
  const OptimizeProfile stored = m->UserPresets()[0];

  prompter_.answers = {false};
  EXPECT_FALSE(m->SavePresetAs("Mine"));
  EXPECT_EQ(m->UserPresets()[0], stored);

  prompter_.answers = {true};
  // Returns false even after a Yes: the result says whether a preset was added, not whether one
  // was overwritten. A caller cannot use it to tell a refusal from a replacement.
  EXPECT_FALSE(m->SavePresetAs("Mine"));
  ASSERT_EQ(m->UserPresets().size(), 1u);
  const OptimizeProfile& replaced = m->UserPresets()[0];
  EXPECT_EQ(replaced.GetName(), "Mine");
  // The current set is still named "Best", so the copy has to be renamed in both places, the
  // member and the option.
  EXPECT_EQ(replaced.GetOption("name"), OptionValue::Text("Mine"));  // not "Best"
  EXPECT_EQ(replaced.GetType(), kProfileUser);
  EXPECT_EQ(replaced.GetOption("VideosRatio"), OptionValue::Integer(99));
  EXPECT_EQ(replaced.Levels(), current.Levels());
  EXPECT_EQ(m->Current(), current);  // the current set and the selection stay
  EXPECT_EQ(m->BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_FALSE(m->IsPristine());
  EXPECT_EQ(prompter_.asked.size(), 2u);
  EXPECT_EQ(prompter_.asked[0].first, PresetQuestion::kOverwrite);

  // No answers are left, so a question would have been answered No. Success shows that none was
  // asked and that "mine" was added beside "Mine".
  EXPECT_TRUE(m->SavePresetAs("mine"));  // the overwrite check is case-sensitive
}

TEST_F(PresetsTest, AUserPresetNamedLikeABuiltInOneDoesNotHideIt) {
  const auto m = Start();
  ASSERT_TRUE(m->SetOption("UseZLib", OptionValue::Boolean(false), false));
  // Saving under a built-in name asks nothing, because only user presets are checked for an
  // existing name.
  ASSERT_TRUE(m->SavePresetAs("Best"));
  // Built-in presets are searched first, so the exact name leads to the built-in one. The user
  // preset is reached only by a spelling that no built-in preset has.
  ASSERT_TRUE(m->SelectPreset("Best"));
  EXPECT_EQ(m->BuiltInIndex(), 1);
  EXPECT_EQ(m->Current(), m->BuiltInPresets()[1]);
  ASSERT_TRUE(m->SelectPreset("BEST"));  // built-ins match exactly, user presets in any case
  EXPECT_EQ(m->BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_EQ(m->Current().GetType(), kProfileUser);
  EXPECT_FALSE(m->SelectPreset("Nothing"));
  // Searches the user list only, where no spelling of "basic" exists.
  EXPECT_FALSE(m->SelectUserPreset("basic"));
}

TEST_F(PresetsTest, DeletingAsksPerMatchAndRemovesTheStoreSubkeyAtOnce) {
  auto m = Start();
  ASSERT_TRUE(m->SavePresetAs("Keep"));
  ASSERT_TRUE(m->SavePresetAs("Old"));
  // Allowed beside "Old" because saving compares names exactly. Deleting ignores case, so "old"
  // now matches two presets.
  ASSERT_TRUE(m->SavePresetAs("OLD"));
  // Puts all three into the file, so that the later check can see one disappear.
  m->SaveAllPresets();
  ASSERT_TRUE(std::filesystem::exists(home_.PresetsFolder() / "OLD.plist"));

  EXPECT_FALSE(m->DeleteUserPreset("nothing"));
  // One answer for each match. With No to both, the call returns false and the list keeps its
  // three entries.
  prompter_.answers = {false, false};
  EXPECT_FALSE(m->DeleteUserPreset("old"));
  EXPECT_EQ(m->UserPresets().size(), 3u);

  prompter_.asked.clear();
  // No for "Old" and Yes for "OLD": refusing the first match must not end the search.
  prompter_.answers = {false, true};
  ASSERT_TRUE(m->DeleteUserPreset("old"));
  EXPECT_EQ(prompter_.asked, (std::vector<std::pair<PresetQuestion, std::string>>{
                                 {PresetQuestion::kDelete, "Old"}, {PresetQuestion::kDelete, "OLD"}}));
  ASSERT_EQ(m->UserPresets().size(), 2u);
  EXPECT_EQ(m->UserPresets()[1].GetName(), "Old");
  EXPECT_EQ(m->Current().GetName(), "OLD");  // the current set is not changed

  // Already gone from the file, before any exit; the preset file stays.
  SettingsStore onDisk(home_.SettingsFile());
  ASSERT_EQ(onDisk.Load(), "");
  EXPECT_EQ(onDisk.OpenSection(kStorePresets)->SubkeyNames(), (std::vector<std::string>{"Keep", "Old"}));
  EXPECT_TRUE(std::filesystem::exists(home_.PresetsFolder() / "OLD.plist"));

  OptionManager noPrompter;
  EXPECT_FALSE(noPrompter.DeleteUserPreset("Keep"));  // unanswered questions are No
}

TEST_F(PresetsTest, SavedAtExitLoadedAtNextStart) {
  {
    // The inner scope ends the first manager before Start() below replaces the store it points to.
    const auto m = Start();
    ASSERT_TRUE(m->SetCategoryLevel("Sounds", 71));
    // The ampersand needs escaping in the XML preset file, so this name also tests the way out and
    // back.
    ASSERT_TRUE(m->SavePresetAs("Loud & clear"));
    ASSERT_TRUE(m->SelectPreset("Good"));
    ASSERT_TRUE(m->SetOption("ZopfliIterations", OptionValue::Integer(15), false));
    // Saving makes this preset current, and that is what gets remembered as the last selection.
    ASSERT_TRUE(m->SavePresetAs("Zopfli"));
    m->SaveAllPresets();
  }
  // Parsed directly, so that a mistake shared by the writing and the reading code cannot cancel
  // itself out.
  const auto json = nlohmann::json::parse(ReadText(home_.SettingsFile()));
  EXPECT_EQ(json["Options"]["LastPreset"], "Zopfli");
  EXPECT_EQ(json["Options"]["LastPresetType"], 1);
  EXPECT_EQ(json["Presets"]["Zopfli"]["ZopfliIterationsI"], 15);
  EXPECT_EQ(json["Presets"]["Zopfli"]["UseZLibB"], 1);
  EXPECT_EQ(json["Presets"]["Zopfli"]["ProfileType"], 1);
  // Not stored as a value, because the name is already the key of the preset's own entry.
  EXPECT_FALSE(json["Presets"]["Zopfli"].contains("nameU"));
  // ProfileType and every Boolean and Integer option.
  const auto stored = std::count_if(OptionTable().begin(), OptionTable().end(),
                                    [](const OptionDef& d) { return d.kind != OptionKind::kText; });
  // The 1 is for ProfileType. An exact count also catches extra entries, which the lookups above
  // would miss.
  EXPECT_EQ(json["Presets"]["Zopfli"].size(), 1 + static_cast<size_t>(stored));

  const auto m = Start();
  ASSERT_EQ(m->UserPresets().size(), 2u);
  EXPECT_EQ(m->Current().GetName(), "Zopfli");
  EXPECT_EQ(m->BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_EQ(m->GetOption("ZopfliIterations"), OptionValue::Integer(15));
  // The sound level of 71 wrote a bit rate of 16 before saving, so the options behind a level
  // survive, not just the level.
  EXPECT_EQ(m->UserPresets()[0].GetOption("SoundsBitrate"), OptionValue::Integer(16));

  // A preset file for every preset, readable into the same options.
  for (const auto* list : {&m->UserPresets(), &m->BuiltInPresets()}) {
    for (const OptimizeProfile& p : *list) {
      OptimizeProfile fromFile;
      // PresetFileName turns the name into the file name, so a name with special characters is
      // found again by the same rule.
      ASSERT_TRUE(ReadPresetFile(fromFile, home_.PresetsFolder() / PresetFileName(p.GetName())))
          << p.GetName();
      EXPECT_EQ(fromFile.Options(), p.Options()) << p.GetName();
    }
  }
}

TEST_F(PresetsTest, NamesCannotWriteOutsideThePresetsFolder) {
  const auto m = Start();
  // The name itself is accepted as it is; only the file name made from it is encoded.
  ASSERT_TRUE(m->SavePresetAs("../../escaped"));
  m->SaveAllPresets();
  // The leading dot becomes %2E and each slash %2F, while the other dots stay. The result is a
  // single file name with no folder part.
  EXPECT_TRUE(std::filesystem::exists(home_.PresetsFolder() / "%2E.%2F..%2Fescaped.plist"));
  // Walks the whole scratch folder, since a file written through the raw name would turn up above
  // the presets folder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(home_.Root())) {
    if (e.path().filename().string().find("escaped") != std::string::npos) {
      EXPECT_EQ(e.path().parent_path(), home_.PresetsFolder()) << e.path();
    }
  }
}

TEST_F(PresetsTest, StoreThatCannotBeWrittenAtExitRaisesARunTimeError) {
  // A regular file stands where the store needs a folder, so creating the path below it must fail
  // on any platform and for any user.
  WriteText(home_.Root() / "config-file", "not a folder");
  store_ = std::make_unique<SettingsStore>(home_.Root() / "config-file" / "kelvara" / "settings.json");
  OptionManager m(store_.get(), home_.PresetsFolder(), &prompter_);
  m.LoadAllPresets();
  // Unlike most failures here this one is thrown, since SaveAllPresets runs at exit and has no
  // result that a caller could check.
  EXPECT_THROW(m.SaveAllPresets(), ExceptionHelper::CWinRunTimeExcept);
  EXPECT_TRUE(std::filesystem::exists(home_.PresetsFolder() / "Basic.plist"));  // the files went out first
}

TEST_F(PresetsTest, ImportMakesTheFileTheCurrentUserPreset) {
  const auto m = Start();
  // A copy, so the renaming and the new ratio do not touch the manager's own Sprite preset.
  OptimizeProfile source = m->BuiltInPresets()[4];
  source.SetName("Imported");
  source.SetOption("RatioInPictures", OptionValue::Integer(11), false);
  const auto file = home_.Root() / "in.plist";
  std::string error;
  ASSERT_TRUE(WritePresetFile(source, file, error)) << error;

  ASSERT_TRUE(m->ImportPreset(file));
  // Only the options are compared. The source still has the built-in type, and its picture level
  // was not recomputed after the ratio changed.
  EXPECT_EQ(m->Current().Options(), source.Options());
  EXPECT_EQ(m->Current().GetType(), kProfileUser);
  ASSERT_EQ(m->UserPresets().size(), 1u);
  EXPECT_EQ(m->UserPresets()[0], m->Current());
  // Counts within the user list here. After a built-in selection the same index counts within the
  // built-in presets, so it has to be read together with BuiltInIndex.
  EXPECT_EQ(m->CurrentIndex(), 0);
  EXPECT_EQ(m->BuiltInIndex(), OptionManager::kCustomIndex);
  EXPECT_TRUE(m->IsPristine());

  const OptimizeProfile before = m->Current();
  // Cut off in the middle of an entry. The failed import must leave both the current set and the
  // list as they were, with no partly read preset.
  WriteText(file, "<plist><dict><key>UseZLib</key>");
  EXPECT_FALSE(m->ImportPreset(file));
  EXPECT_FALSE(m->ImportPreset(home_.Root() / "missing.plist"));
  EXPECT_EQ(m->Current(), before);
  EXPECT_EQ(m->UserPresets().size(), 1u);
}

TEST_F(PresetsTest, NothingReplacesTheCurrentSetWhileARunReadsIt) {
  const auto m = Start();
  ASSERT_TRUE(m->SavePresetAs("Mine"));
  const auto file = home_.Root() / "in.plist";
  std::string error;
  // A valid file, so that the import below can be refused only because of the run.
  ASSERT_TRUE(WritePresetFile(m->BuiltInPresets()[1], file, error));
  const OptimizeProfile before = m->Current();
  m->RunStarted();
  EXPECT_FALSE(m->SelectPreset("Best"));
  EXPECT_FALSE(m->SelectUserPreset("Mine"));
  EXPECT_FALSE(m->ImportPreset(file));
  // Saving a new name would make it the current set, so it is refused like a selection.
  EXPECT_FALSE(m->SavePresetAs("Other"));
  EXPECT_EQ(m->Current(), before);
  // The Yes is needed here: without it the deletion would fail for lack of an answer and say
  // nothing about the run.
  prompter_.answers = {true};
  EXPECT_TRUE(m->DeleteUserPreset("Mine"));  // the list is not the run's
  m->RunEnded();
}

TEST_F(PresetsTest, DamagedStoreGivesDefaultsAndOneWarning) {
  // The text breaks off inside the preset, so it is not valid JSON and nothing can be taken from
  // it, not even "Mine".
  WriteStore("{\"Presets\": {\"Mine\": {\"ProfileType\": 1,");
  SettingsStore store(home_.SettingsFile());
  const std::string warning = store.Load();
  // The warning is the return value of Load and does not go through the prompter, whose notices
  // stay empty below. The user is therefore told once and not again for each part that reads the
  // store.
  EXPECT_FALSE(warning.empty());
  AppSettings settings(AppFolders::FromEnvironment({}));
  // Settings and presets both read the same store after the failed load, and both have to cope
  // with finding it empty.
  settings.Load(store);
  OptionManager m(&store, home_.PresetsFolder(), &prompter_);
  m.LoadAllPresets();
  EXPECT_TRUE(m.UserPresets().empty());
  EXPECT_EQ(m.Current().GetName(), "Basic");
  EXPECT_TRUE(prompter_.notices.empty());
  // The damaged file is kept under a new name, so that the next save does not destroy what might
  // still be recovered by hand.
  EXPECT_TRUE(std::filesystem::exists(home_.SettingsFile().string() + ".bad"));
}

}  // namespace
}  // namespace kv
