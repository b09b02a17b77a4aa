/*
 * Checks how files dropped on the page are named and stored, and where downloads go. The names are
 * run through SafeDroppedPath alone first, then through DroppedFiles::Store, which puts a file
 * under the drops folder and the drop's own group. Contains is asked about paths inside and
 * outside that folder. The download folder is read under a ScratchHome whose user-dirs.dirs file
 * is rewritten for each case, so the cases run in order.
 */
#include "gui/dropped_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "analysis/scratch_dir.h"
#include "support/scratch_home.h"

namespace kv {
namespace {

using test::ScratchDir;
using test::ScratchHome;
using test::WriteText;

TEST(DroppedFiles, NamesFromThePageBecomeSafeRelativePaths) {
  const struct {
    std::string_view name;
    std::optional<std::string> path;
  } cases[] = {
      {"intro.swf", "intro.swf"},
      {"films/2024/intro.swf", "films/2024/intro.swf"},
      {"/films//intro.swf", "films/intro.swf"},
      {"../../etc/passwd", "etc/passwd"},
      {"films/../../x.swf", "films/x.swf"},
      {"./a/./b.swf", "a/b.swf"},
      {"a\\..\\b.swf", "a_.._b.swf"},
      {std::string_view("bad\nname\x01.swf"), "bad_name_.swf"},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"Über größe.SWF", "Über größe.SWF"},
  };
  for (const auto& c : cases) {
    const auto got = SafeDroppedPath(c.name);
    EXPECT_EQ(got.has_value(), c.path.has_value()) << c.name;
    // Both sides must hold a value before either is read; a mismatch has already been reported by
    // the line above.
    if (got && c.path) {
      EXPECT_EQ(got->string(), *c.path) << c.name;
    }
  }
  // A long part is cut to 200 bytes at a character's start and keeps its extension.
  std::string longName;
  // Each ü is two bytes, so the name is 300 bytes, or 304 with its extension, well over the limit.
  for (int i = 0; i < 150; ++i) longName += "\xC3\xBC";  // ü
  const auto cut = SafeDroppedPath(longName + ".swf");
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->string().size(), 200U);
  // A cut in the middle of a ü would leave a lone C3 byte before the extension and fail here.
  EXPECT_TRUE(cut->string().ends_with("\xC3\xBC.swf"));
}

TEST(DroppedFiles, StoredInsideTheDropsFolderOnly) {
  ScratchDir dir;
  DroppedFiles drops(dir.Path() / "drops");
  const std::string group = "0123456789abcdef";
  const auto stored = drops.Store(group, "../films/intro.swf", "FWS bytes");
  ASSERT_EQ(stored.refusal, DroppedFiles::Refusal::kNone) << stored.error;
  // The leading ".." is dropped while "films" is kept, so the file stays below its group's folder.
  EXPECT_EQ(stored.file, dir.Path() / "drops" / group / "films" / "intro.swf");
  EXPECT_EQ(stored.folder, dir.Path() / "drops" / group);
  std::ifstream in(stored.file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "FWS bytes");
  EXPECT_TRUE(drops.Contains(stored.file));
  EXPECT_FALSE(drops.Contains(dir.Path() / "elsewhere.swf"));
  // This path begins with the drops folder but leads out of it again, so comparing leading parts
  // alone would wrongly accept it.
  EXPECT_FALSE(drops.Contains(dir.Path() / "drops" / ".." / "x.swf"));
  // A drop's name is the page's hex, never a path.
  for (const std::string_view bad : {"../0123456789abcdef", "0123456789ABCDEF", "short", ""})
    EXPECT_EQ(drops.Store(bad, "a.swf", "x").refusal, DroppedFiles::Refusal::kName) << bad;
  EXPECT_EQ(drops.Store(group, "../..", "x").refusal, DroppedFiles::Refusal::kName);
  // Without a folder nothing is taken.
  EXPECT_EQ(DroppedFiles({}).Store(group, "a.swf", "x").refusal, DroppedFiles::Refusal::kName);
}

TEST(DroppedFiles, DownloadFolderFromTheUsersDirectories) {
  const ScratchHome home;
  const std::filesystem::path user = home.Root() / "home";
  // No user-dirs.dirs has been written yet, so this is the fallback.
  EXPECT_EQ(DownloadFolder(), user / "Downloads");
  const struct {
    std::string line;
    std::filesystem::path folder;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"", user / "Herunterladen"},
      {"XDG_DOWNLOAD_DIR=\"/srv/downloads\"", "/srv/downloads"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"", user / "Downloads"},
  };
  for (const auto& c : cases) {
    // The third case sets only the desktop's folder, so the answer must return to Downloads and
    // not stay at the /srv/downloads of the case before.
    WriteText(home.Config() / "user-dirs.dirs", "# written by xdg-user-dirs-update\n" + c.line + "\n");
    EXPECT_EQ(DownloadFolder(), c.folder) << c.line;
  }
}

}  // namespace
}  // namespace kv
