// The presets command, run as the real binary against a scratch home.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "options/builtin_presets.h"
#include "options/option_manager.h"
#include "options/preset_file.h"
#include "options/settings_store.h"
#include "support/scratch_home.h"

namespace kv {
namespace {

using test::ReadText;
using test::ScratchHome;

struct Outcome {
  // The exit code when the program ended by itself; -1 when it could not be started or was ended
  // by a signal, so a crash cannot match an expected 0, 1 or 2.
  int status;
  std::string output;  // standard output and error together
};

// Runs through the shell, which splits args into words, so a caller puts single quotes around a
// preset name or path that contains a space.
Outcome Kelvara(const std::string& args) {
  Outcome r{-1, {}};
  std::FILE* p = popen((std::string("'") + KELVARA_BINARY + "' " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  // The output is read to its end before this wait; the other way round, a child that fills the
  // pipe would block and never exit.
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A user preset saved the way the GUI saves it at exit.
void SaveUserPreset(const ScratchHome& home, std::string_view name, int32_t quality) {
  SettingsStore store(home.SettingsFile());
  store.Load();
  OptionManager m(&store, home.PresetsFolder());
  m.LoadAllPresets();
  // The value is set before SavePresetAs, because the tests expect to find it under the new name.
  m.SetOption("JPEGQuality", OptionValue::Integer(quality), true);
  m.SavePresetAs(name);
  m.SaveAllPresets();
}

TEST(PresetsCommand, ListsBuiltInAndUserPresets) {
  ScratchHome home;
  Outcome r = Kelvara("presets");
  EXPECT_EQ(r.status, 0) << r.output;
  // One search string with the line breaks in it checks the order too: a name added between two of
  // these fails the test.
  EXPECT_NE(r.output.find("  Basic\n  Best\n  Good\n  Medium\n  Sprite\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("user presets:\n  (none)\n"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(home.Config())) << "listing writes nothing";

  SaveUserPreset(home, "Night shift", 35);
  r = Kelvara("presets list");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("user presets:\n  Night shift\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("selected at start: Night shift"), std::string::npos) << r.output;
}

TEST(PresetsCommand, ShowsEveryValueOfOnePreset) {
  ScratchHome home;
  SaveUserPreset(home, "Night shift", 35);
  Outcome r = Kelvara("presets show Sprite");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Sprite (built-in preset)\n"), std::string::npos) << r.output;
  // The run of spaces is part of the check: names are padded so that the values start in one
  // column.
  EXPECT_NE(r.output.find("  UseZLib                          false\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  GeneralPictures                  5\n"), std::string::npos) << r.output;

  r = Kelvara("presets show 'night SHIFT'");  // user presets in any letter case
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("  JPEGQuality                      35\n"), std::string::npos) << r.output;

  r = Kelvara("presets show sprite");  // built-in names are exact
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no preset named \"sprite\""), std::string::npos) << r.output;
}

TEST(PresetsCommand, ExportWritesAPresetFileThatReadsBackTheSame) {
  ScratchHome home;
  SaveUserPreset(home, "Night shift", 35);
  const auto file = home.Root() / "out dir" / "night.plist";
  // The folder has to exist first, since export does not create it; the "missing" case below
  // relies on that. The space in its name exercises the quoting.
  std::filesystem::create_directories(file.parent_path());
  Outcome r = Kelvara("presets export 'Night shift' '" + file.string() + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  OptimizeProfile back;
  ASSERT_TRUE(ReadPresetFile(back, file));
  EXPECT_EQ(back.GetName(), "Night shift");
  EXPECT_EQ(back.GetOption("JPEGQuality"), OptionValue::Integer(35));

  r = Kelvara("presets export Best '" + file.string() + "'");  // replaces the file whole
  ASSERT_EQ(r.status, 0) << r.output;
  // Index 1 has to stay Best in the built-in list. Comparing the whole text would also show any
  // remains of the Night shift export.
  EXPECT_EQ(ReadText(file), PresetFileText(MakeBuiltInPresets()[1]));

  r = Kelvara("presets export Best '" + (home.Root() / "missing" / "x.plist").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(home.Root() / "missing"));
  // An unknown preset name must not leave an empty file behind.
  r = Kelvara("presets export Nothing '" + (home.Root() / "x.plist").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(home.Root() / "x.plist"));
}

TEST(PresetsCommand, WrongArgumentsShowTheUsage) {
  ScratchHome home;
  // In turn: no preset name, no target file, one argument too many, and an unknown subcommand. All
  // give 2, while a well-formed command that fails gives 1.
  for (const char* args :
       {"presets show", "presets export Best", "presets list extra", "presets remove Best"}) {
    const Outcome r = Kelvara(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find("usage: kelvara presets"), std::string::npos) << args;
  }
}

TEST(PresetsCommand, DamagedStoreWarnsOnceAndStillLists) {
  ScratchHome home;
  // The JSON stops after a key, so the file exists but cannot be parsed.
  test::WriteText(home.SettingsFile(), "{\"Presets\": ");
  const Outcome r = Kelvara("presets list");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("damaged"), std::string::npos) << r.output;
  // The first and last positions are equal only if the word occurs once; the line above rules out
  // that both are npos.
  EXPECT_EQ(r.output.find("damaged"), r.output.rfind("damaged")) << r.output;
  EXPECT_NE(r.output.find("  Basic\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kv
