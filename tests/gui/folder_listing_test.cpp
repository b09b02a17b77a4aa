#include "gui/folder_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "analysis/scratch_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Folders and the files the filter takes, by name; hidden entries and links
// to nowhere are not listed; a folder that is not there reads as not ok.
TEST(FolderListing, FoldersAndTakenFilesSortedHiddenLeftOut) {
  test::ScratchDir dir;
  const fs::path root = dir / "movies";
  for (const auto* f : {"b.swf", "A.SWF", "c.txt", ".hidden.swf", "sub/x.swf"}) {
    fs::create_directories((root / f).parent_path());
    std::ofstream{root / f} << "FWS";
  }
  fs::create_directories(root / "other");
  fs::create_directories(root / ".git");
  fs::create_symlink(root / "gone.swf", root / "dangling.swf");

  const FolderListing all = ListFolder(root, [](const fs::path&) { return true; });
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(all.folders, (Names{"other", "sub"}));
  EXPECT_EQ(all.files, (Names{"A.SWF", "b.swf", "c.txt"}));

  const FolderListing swf = ListFolder(root, [](const fs::path& p) { return p.extension() == ".swf"; });
  EXPECT_EQ(swf.files, (Names{"b.swf"}));

  const FolderListing none = ListFolder(root / "not-there", [](const fs::path&) { return true; });
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(none.folders.empty() && none.files.empty());
}

}  // namespace
}  // namespace kv
