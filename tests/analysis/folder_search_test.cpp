/*
 * Builds small folder trees in a scratch folder, runs SearchFolder over them and compares what it
 * reports with what the tree holds. Touch makes the files; Walk hands SearchFolder one callback
 * for folders and one for files, both recording into a Seen. The return value is checked apart
 * from the lists, since a file can be reported and still not be counted.
 */
#include "analysis/folder_search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "analysis/scratch_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first, because an ofstream does not create them.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream{p} << "FWS";
}

struct Seen {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// Paths are recorded relative to root, so root itself reads ".". Without take, each reported file
// counts.
int Walk(const fs::path& root, const fs::path& skip, const std::atomic<bool>* cancel, Seen& seen,
         std::function<bool(const fs::path&)> take = nullptr) {
  return SearchFolder(
      root, skip, cancel,
      {[&](const fs::path& f) { seen.folders.push_back(f.lexically_relative(root).string()); },
       [&](const fs::path& f) {
         seen.files.push_back(f.lexically_relative(root).string());
         return take ? take(f) : true;
       }});
}

TEST(FolderSearchTest, EveryFileOnceInNameOrderWithoutFollowingFolderLinks) {
  test::ScratchDir dir;
  const fs::path root = dir / "movies";
  for (const auto* name : {"b.swf", "a.swf", "sub/c.swf", "sub/deeper/d.swf", "temp/kv.swf"})
    Touch(root / name);
  // A link to a parent and one to a sibling folder: neither is followed.
  fs::create_directory_symlink(root, root / "sub" / "up");
  fs::create_directory_symlink(root / "sub" / "deeper", root / "again");
  // A link to a file is a file.
  fs::create_symlink(root / "a.swf", root / "z.swf");
  Seen seen;
  const int taken =
      Walk(root, root / "temp", nullptr, seen, [](const fs::path& f) { return f.filename() != "b.swf"; });
  EXPECT_EQ(seen.files,
            (std::vector<std::string>{"a.swf", "b.swf", "sub/c.swf", "sub/deeper/d.swf", "z.swf"}));
  // "temp" was passed as the folder to skip; neither it nor the two folder links reach the folder
  // callback.
  EXPECT_EQ(seen.folders, (std::vector<std::string>{".", "sub", "sub/deeper"}));
  // Five files are seen, but take refuses b.swf, which leaves 4.
  EXPECT_EQ(taken, 4);
}

TEST(FolderSearchTest, TheCancelFlagIsReadBeforeEachEntry) {
  test::ScratchDir dir;
  for (const auto* name : {"a.swf", "b.swf", "c.swf", "sub/d.swf"}) Touch(dir / name);
  std::atomic<bool> cancel{false};
  Seen seen;
  const int taken = Walk(dir.Path(), {}, &cancel, seen, [&](const fs::path& f) {
    // Set while b.swf is being handled: b.swf still counts, c.swf and sub are not reached.
    if (f.filename() == "b.swf") cancel = true;
    return true;
  });
  EXPECT_EQ(seen.files, (std::vector<std::string>{"a.swf", "b.swf"}));
  EXPECT_EQ(taken, 2);

  Seen none;
  // cancel is still true from the walk above, so this one ends before its first entry.
  EXPECT_EQ(Walk(dir.Path(), {}, &cancel, none), 0);
  EXPECT_TRUE(none.files.empty());
}

TEST(FolderSearchTest, AMissingFolderGivesNothing) {
  test::ScratchDir dir;
  Seen seen;
  EXPECT_EQ(Walk(dir / "gone", {}, nullptr, seen), 0);
  EXPECT_TRUE(seen.files.empty());
}

}  // namespace
}  // namespace kv
