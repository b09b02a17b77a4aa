/*
 * Drives the settings store through its file: one store sets values in sections and saves, and a
 * second store on the same path loads them, so only what reached the disk counts. Load answers
 * with an empty text when all is well and with a warning when the file is damaged. The last two
 * tests kill a child process during its saves and expect the file to hold one complete version.
 */
#include "options/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/scratch_home.h"

namespace kv {
namespace {

using test::ReadText;
using test::ScratchHome;
using test::WriteText;

TEST(SettingsStore, ValuesKeepTheirTypeThroughTheFile) {
  ScratchHome home;
  {
    SettingsStore store(home.SettingsFile());
    EXPECT_EQ(store.Load(), "");
    StoreKey options = store.Section(kStoreOptions);
    options.SetText("LastPreset", "Best");
    options.SetText("Digits", "12");
    options.SetNumber("LastPresetType", -1);
    StoreKey mine = store.Section(kStorePresets).CreateSubkey("Mine");
    mine.SetNumber("ProfileType", 1);
    std::string error;
    ASSERT_TRUE(store.Save(error)) << error;
  }
  SettingsStore store(home.SettingsFile());
  EXPECT_EQ(store.Load(), "");
  const auto options = store.OpenSection(kStoreOptions);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->GetText("LastPreset"), "Best");
  EXPECT_EQ(options->GetText("Digits"), "12");
  EXPECT_EQ(options->GetNumber("Digits"), std::nullopt);  // a text is not a number
  EXPECT_EQ(options->GetNumber("LastPresetType"), -1);
  EXPECT_EQ(options->GetText("LastPresetType"), std::nullopt);
  EXPECT_EQ(store.OpenSection(kStorePresets)->SubkeyNames(), std::vector<std::string>{"Mine"});
  EXPECT_FALSE(store.OpenSection(kStoreOutputFolders));
  EXPECT_FALSE(options->OpenSubkey("LastPreset"));  // a value is not a key
}

TEST(SettingsStore, ValuesOfOtherKindsReadAsNeitherNumberNorText) {
  ScratchHome home;
  // big is 2 to the power 32 and so beyond a 32-bit number, while max and min are the outermost
  // values that still read back.
  WriteText(home.SettingsFile(), R"({"Options": {"big": 4294967296, "real": 1.5, "flag": true, "list": [1],
                                     "none": null, "max": 2147483647, "min": -2147483648},
                                     "Presets": 7})");
  SettingsStore store(home.SettingsFile());
  EXPECT_EQ(store.Load(), "");
  const auto options = store.OpenSection(kStoreOptions);
  for (const char* name : {"big", "real", "flag", "list", "none"}) {
    EXPECT_EQ(options->GetNumber(name), std::nullopt) << name;
    EXPECT_EQ(options->GetText(name), std::nullopt) << name;
  }
  EXPECT_EQ(options->GetNumber("max"), 2147483647);
  EXPECT_EQ(options->GetNumber("min"), -2147483648LL);
  EXPECT_FALSE(store.OpenSection(kStorePresets));  // a value where a key belongs
  // Unknown content is carried through a save untouched.
  std::string error;
  ASSERT_TRUE(store.Save(error)) << error;
  // Parsed without the store, because GetNumber and GetText would not show the real number.
  const auto saved = nlohmann::json::parse(ReadText(home.SettingsFile()));
  EXPECT_EQ(saved["Options"]["real"], 1.5);
  EXPECT_EQ(saved["Presets"], 7);
}

TEST(SettingsStore, MissingFileIsAFirstStartAndLoadingCreatesNothing) {
  ScratchHome home;
  SettingsStore store(home.SettingsFile());
  EXPECT_EQ(store.Load(), "");
  EXPECT_TRUE(store.Root().SubkeyNames().empty());
  EXPECT_FALSE(std::filesystem::exists(home.Config()));
  std::string error;
  ASSERT_TRUE(store.Save(error)) << error;  // the folders are made on the first save
  EXPECT_TRUE(std::filesystem::is_regular_file(home.SettingsFile()));
  // The mask drops bits such as set-group-ID, leaving the nine permission bits to equal 0700: only
  // the owner may enter.
  EXPECT_EQ(std::filesystem::status(home.Config()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(SettingsStore, DamagedFileIsSetAsideWithOneWarningAndDefaultsAreUsed) {
  std::string nested = "{\"a\":";
  for (int i = 0; i < 100000; ++i) nested += "[";
  // Damaged in different ways: not JSON, cut short, a root that is no object, empty, nested 100000
  // deep, and a valid object that trailing spaces push past kMaxFileSize. An empty file counts as
  // damaged, although a missing one does not.
  const std::string cases[] = {
      "\x89PNG\r\n\x1a\n garbage",
      R"({"Options": {"LastPreset": "Best")",  // cut short
      "[1, 2, 3]",
      "\"just a text\"",
      "",
      nested,
      "{\"Options\": {}}" + std::string(SettingsStore::kMaxFileSize, ' '),
  };
  for (const std::string& bytes : cases) {
    ScratchHome home;
    // The .bad name is already taken, so setting aside has to work with an earlier damaged file in
    // place.
    WriteText(home.SettingsFile().string() + ".bad", "an older damaged file");
    WriteText(home.SettingsFile(), bytes);
    SettingsStore store(home.SettingsFile());
    const std::string warning = store.Load();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line";
    EXPECT_TRUE(store.Root().SubkeyNames().empty());
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile()));
    EXPECT_EQ(ReadText(store.SetAsidePath()), bytes) << "the damaged file is kept byte for byte";
    std::string error;
    store.Section(kStoreOptions).SetText("LastPreset", "Good");
    ASSERT_TRUE(store.Save(error)) << error;
    SettingsStore again(home.SettingsFile());
    EXPECT_EQ(again.Load(), "");
    EXPECT_EQ(again.OpenSection(kStoreOptions)->GetText("LastPreset"), "Good");
  }
}

TEST(SettingsStore, FileThatCanBeNeitherReadNorSetAsideIsNeverOverwritten) {
  ScratchHome home;
  WriteText(home.SettingsFile(), "{broken");
  WriteText(home.SettingsFile().string() + ".bad/keep", "x");  // a non-empty folder blocks the rename
  SettingsStore store(home.SettingsFile());
  EXPECT_NE(store.Load(), "");
  std::string error;
  // The broken text is the only copy while it still sits at this path, so Save refuses instead of
  // replacing it.
  EXPECT_FALSE(store.Save(error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadText(home.SettingsFile()), "{broken");
}

TEST(SettingsStore, TextsThatAreNotUtf8DoNotStopTheSave) {
  ScratchHome home;
  SettingsStore store(home.SettingsFile());
  // The byte E9 opens a three-byte sequence in UTF-8 but a dot follows, so the text is invalid.
  // Only its presence is checked after loading, not its exact bytes.
  store.Section(kStoreOptions).SetText("LastOpenedFile", "caf\xE9.swf");
  std::string error;
  ASSERT_TRUE(store.Save(error)) << error;
  SettingsStore again(home.SettingsFile());
  EXPECT_EQ(again.Load(), "");
  EXPECT_TRUE(again.OpenSection(kStoreOptions)->GetText("LastOpenedFile").has_value());
}

// Saves a store whose one text is `fill` bytes long.
void SaveFilled(const std::filesystem::path& file, char letter, size_t fill) {
  SettingsStore store(file);
  store.Section(kStoreOptions).SetText("LastTreeItem", std::string(fill, letter));
  std::string error;
  // _exit skips the exit handlers and stream buffers that a forked child inherits; status 3 cannot
  // be mistaken for death by signal.
  if (!store.Save(error)) _exit(3);
}

TEST(SettingsStore, CrashInTheMiddleOfASaveLeavesTheOldFileWhole) {
  ScratchHome home;
  SaveFilled(home.SettingsFile(), 'a', 100);
  const std::string before = ReadText(home.SettingsFile());
  ASSERT_FALSE(before.empty());

  // The child dies from SIGXFSZ partway through writing a 1 MiB store: a real
  // crash in the middle of the write, with no help from the code under test.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGXFSZ dumps core by default; a zero limit keeps the test from leaving a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // A file may grow to 64 KiB only, so writing 1 MiB of text crosses the limit and the kernel
    // sends the signal.
    const rlimit small{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    SaveFilled(home.SettingsFile(), 'b', 1 << 20);
    // Reached only if the save outlived the limit; the normal exit then fails the WIFSIGNALED
    // check.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to die while writing";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  EXPECT_EQ(ReadText(home.SettingsFile()), before);
  SettingsStore store(home.SettingsFile());
  EXPECT_EQ(store.Load(), "");
  EXPECT_EQ(store.OpenSection(kStoreOptions)->GetText("LastTreeItem"), std::string(100, 'a'));
}

TEST(SettingsStore, KilledAtAnyMomentOfRepeatedSavesTheFileIsAlwaysOneWholeVersion) {
  ScratchHome home;
  SaveFilled(home.SettingsFile(), 'a', 10);
  // The delays spread the kill over different moments, before the first save is done or inside a
  // later one. The file carries over from round to round.
  for (const int delayMs : {1, 5, 20, 60}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must not return into the test runner: this loop ends by SIGKILL or by the _exit
      // of a failed save.
      for (int i = 0;; ++i) SaveFilled(home.SettingsFile(), i % 2 == 0 ? 'b' : 'c', 2 << 20);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    // Once waitpid returns the child is gone and can no longer write while the file is loaded.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    SettingsStore store(home.SettingsFile());
    ASSERT_EQ(store.Load(), "") << "after " << delayMs << " ms";
    const std::string item = store.OpenSection(kStoreOptions)->GetText("LastTreeItem").value_or("");
    // Ten letters a remain valid as long as no save has finished; after that the item must be
    // 2097152 bytes of one letter, and another length or a mix means a torn write.
    const bool whole = item == std::string(10, 'a') || item == std::string(2 << 20, 'b') ||
                       item == std::string(2 << 20, 'c');
    EXPECT_TRUE(whole) << "after " << delayMs << " ms: " << item.size() << " bytes";
  }
}

}  // namespace
}  // namespace kv
