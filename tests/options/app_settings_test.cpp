/*
 * Checks what the application remembers between runs: four named texts, the recent output folders
 * and which of these is chosen. AppSettings holds the values in memory, while SettingsStore reads
 * and writes the JSON file, so a round trip is store Load, settings Load, changes, then Save.
 * Tests that touch files create a ScratchHome before calling Fresh, because the folder paths are
 * taken from the environment at that moment.
 */
#include "options/app_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "options/settings_store.h"
#include "support/scratch_home.h"

namespace kv {
namespace {

using test::ReadText;
using test::ScratchHome;
using test::WriteText;
using Folders = std::vector<std::string>;

AppSettings Fresh() {
  return AppSettings(AppFolders::FromEnvironment("/usr/share/kelvara"));
}

TEST(AppSettings, FirstStartHasNothingRemembered) {
  ScratchHome home;
  AppSettings s = Fresh();
  SettingsStore store(home.SettingsFile());
  // Nothing has been saved in this home yet, and Load still returns the same empty string as after
  // a good load.
  EXPECT_EQ(store.Load(), "");
  s.Load(store);
  for (const std::string_view name : AppSettings::kEntryNames) EXPECT_EQ(s.Entry(name), "") << name;
  EXPECT_TRUE(s.RecentFolders().empty());
  // -1 means that no folder is chosen, which differs from index 0, the most recent one.
  EXPECT_EQ(s.CurrentFolderIndex(), -1);
  EXPECT_EQ(s.CurrentFolder(), "");
}

TEST(AppSettings, PathsFollowTheXdgFolders) {
  ScratchHome home;
  const AppSettings s = Fresh();
  EXPECT_EQ(s.Folders().SettingsFile(), home.SettingsFile());
  EXPECT_EQ(s.PresetsFolder(), home.PresetsFolder());
  EXPECT_EQ(s.LogFile(), home.Data() / "kelvara" / "log.html");
  EXPECT_EQ(s.LocalizationsFolder(), "/usr/share/kelvara/localizations");

  // Unset, empty or relative variables fall back to the home folder.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // The environment belongs to the whole process; FromEnvironment has to be called after these
  // changes to see them.
  setenv("XDG_DATA_HOME", "", 1);
  const AppFolders f = AppFolders::FromEnvironment({});
  EXPECT_EQ(f.SettingsFile(), home.Root() / "home" / ".config" / "kelvara" / "settings.json");
  EXPECT_EQ(f.PresetsFolder(), home.Root() / "home" / ".local" / "share" / "kelvara" / "presets");
}

TEST(AppSettings, EntriesAreTheFourNamedTexts) {
  AppSettings s = Fresh();
  EXPECT_TRUE(s.SetEntry("LastOpenedFile", "/movies/intro.swf"));
  // An unknown name is refused through the return value. Entry gives an empty text for it, just as
  // for a known entry that is unset, so Entry alone cannot tell the two apart.
  EXPECT_FALSE(s.SetEntry("RememberLastSwf", "1"));
  EXPECT_EQ(s.Entry("LastOpenedFile"), "/movies/intro.swf");
  EXPECT_EQ(s.Entry("RememberLastSwf"), "");
}

TEST(AppSettings, RecentFoldersKeepFourMostRecentFirst) {
  AppSettings s = Fresh();
  // Each new folder goes to the front and becomes the current one; the fifth pushes out "A", the
  // oldest.
  for (const char* f : {"A", "B", "C", "D", "E"}) s.AddOutputFolder(f);
  EXPECT_EQ(s.RecentFolders(), (Folders{"E", "D", "C", "B"}));
  EXPECT_EQ(s.CurrentFolderIndex(), 0);
  EXPECT_EQ(s.CurrentFolder(), "E");

  AppSettings t = Fresh();
  for (const char* f : {"A", "B", "C"}) t.AddOutputFolder(f);
  // The list is C, B, A here, so index 2 selects "A". Choosing does not reorder the list.
  ASSERT_TRUE(t.ChooseOutputFolder(2));
  EXPECT_EQ(t.CurrentFolder(), "A");
  // Adding also resets the choice from index 2 to 0; otherwise the old index would still point at
  // "A".
  t.AddOutputFolder("B");  // exact match moves to the front
  EXPECT_EQ(t.RecentFolders(), (Folders{"B", "C", "A"}));
  EXPECT_EQ(t.CurrentFolderIndex(), 0);
  t.AddOutputFolder("b");  // case matters
  EXPECT_EQ(t.RecentFolders(), (Folders{"b", "B", "C", "A"}));
  // Four entries allow indexes 0 to 3. A refused call leaves the current choice alone, and -1 is
  // refused too: UseSourceFolders is the way to clear the choice.
  EXPECT_FALSE(t.ChooseOutputFolder(4));
  EXPECT_FALSE(t.ChooseOutputFolder(-1));
  EXPECT_EQ(t.CurrentFolderIndex(), 0);
  // Back to beside each movie: the list stays for the next choice.
  t.UseSourceFolders();
  EXPECT_EQ(t.CurrentFolderIndex(), -1);
  EXPECT_EQ(t.CurrentFolder(), "");
  EXPECT_EQ(t.RecentFolders(), (Folders{"b", "B", "C", "A"}));
}

TEST(AppSettings, SavedAndLoadedUnderTheStoreNames) {
  ScratchHome home;
  {
    AppSettings s = Fresh();
    SettingsStore store(home.SettingsFile());
    store.Load();
    s.SetEntry("DestinationFolder", "/out");
    s.SetEntry("LastTreeItem", "/movies/set 2");
    for (const char* f : {"/x", "/y", "/z"}) s.AddOutputFolder(f);
    // Picks "/y" from /z, /y, /x. The file must therefore hold LastFolder 1 with the order of the
    // list unchanged.
    ASSERT_TRUE(s.ChooseOutputFolder(1));
    std::string error;
    ASSERT_TRUE(s.Save(store, error)) << error;
  }
  const auto json = nlohmann::json::parse(ReadText(home.SettingsFile()));
  EXPECT_EQ(json["Options"]["DestinationFolder"], "/out");
  // Never set in this test, yet written as an empty text rather than left out.
  EXPECT_EQ(json["Options"]["LastSavedFile"], "");
  // Compares the whole object, so a surplus key fails as well as a wrong value; the order of keys
  // does not matter.
  EXPECT_EQ(
      json["OutputFolders"],
      nlohmann::json(
          {{"ItemCounts", 3}, {"Recent0", "/z"}, {"Recent1", "/y"}, {"Recent2", "/x"}, {"LastFolder", 1}}));

  AppSettings s = Fresh();
  SettingsStore store(home.SettingsFile());
  EXPECT_EQ(store.Load(), "");
  s.Load(store);
  EXPECT_EQ(s.Entry("DestinationFolder"), "/out");
  EXPECT_EQ(s.Entry("LastTreeItem"), "/movies/set 2");
  EXPECT_EQ(s.RecentFolders(), (Folders{"/z", "/y", "/x"}));
  EXPECT_EQ(s.CurrentFolder(), "/y");

  // A shorter list leaves no stale Recent values behind.
  std::string error;
  SettingsStore fresh(home.SettingsFile());
  // Loads the three-folder file first, so that Save has old Recent1 and Recent2 values to remove.
  fresh.Load();
  AppSettings one = Fresh();
  one.AddOutputFolder("/only");
  ASSERT_TRUE(one.Save(fresh, error)) << error;
  EXPECT_EQ(nlohmann::json::parse(ReadText(home.SettingsFile()))["OutputFolders"],
            nlohmann::json({{"ItemCounts", 1}, {"Recent0", "/only"}, {"LastFolder", 0}}));
}

struct FolderCase {
  const char* name;
  const char* outputFolders;
  Folders expected;
  int32_t index;
  const char* current;
};

TEST(AppSettings, LoadingSkipsEmptyAndUncountedFolders) {
  // Skipped folders close the gap: with Recent1 missing, "/c" moves to position 1, and LastFolder
  // 1 selects it. The wild count must not be used as the size of a loop or an allocation. Its
  // other keys show that Recent01 and Recent-1 are not accepted as numbered names, and that a
  // number as a folder or a text as LastFolder is ignored.
  const FolderCase cases[] = {
      {"empty Recent1",
       R"({"ItemCounts": 3, "Recent0": "/a", "Recent1": "", "Recent2": "/c", "LastFolder": 0})",
       {"/a", "/c"},
       0,
       "/a"},
      {"missing Recent1",
       R"({"ItemCounts": 3, "Recent0": "/a", "Recent2": "/c", "LastFolder": 1})",
       {"/a", "/c"},
       1,
       "/c"},
      {"beyond ItemCounts", R"({"ItemCounts": 1, "Recent0": "/a", "Recent1": "/b"})", {"/a"}, -1, ""},
      {"no ItemCounts", R"({"Recent0": "/a", "LastFolder": 0})", {}, 0, ""},
      {"index outside",
       R"({"ItemCounts": 2, "Recent0": "/a", "Recent1": "/b", "LastFolder": 7})",
       {"/a", "/b"},
       7,
       ""},
      {"wild count",
       R"({"ItemCounts": 2147483647, "Recent0": "/a", "Recent01": "/z", "Recent-1": "/n",
                         "Recent1": 5, "LastFolder": "0"})",
       {"/a"},
       -1,
       ""},
  };
  for (const FolderCase& c : cases) {
    // A new home for each case keeps one case's settings file from reaching the next.
    ScratchHome home;
    WriteText(home.SettingsFile(), std::string(R"({"OutputFolders": )") + c.outputFolders + "}");
    SettingsStore store(home.SettingsFile());
    ASSERT_EQ(store.Load(), "") << c.name;
    AppSettings s = Fresh();
    s.Load(store);
    EXPECT_EQ(s.RecentFolders(), c.expected) << c.name;
    // The stored index is kept even when it fits no folder: 7 stays 7 with two folders, and 0
    // stays 0 with none. CurrentFolder does the range check and returns an empty text, so callers
    // should not index RecentFolders with this value unchecked.
    EXPECT_EQ(s.CurrentFolderIndex(), c.index) << c.name;
    EXPECT_EQ(s.CurrentFolder(), c.current) << c.name;
  }
}

}  // namespace
}  // namespace kv
