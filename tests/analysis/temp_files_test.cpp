// The process temporary folder and the temporary files made in it.
#include "analysis/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "analysis/scratch_dir.h"
#include "support/corpus.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::BytesOf;
using test::ScratchDir;
using test::WriteBytes;

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 drops the
// file type bits and keeps the permissions with the set-id and sticky bits. A path that can't be
// read gives 0, which fails the comparisons with 0700 and 0600 below.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(TempFiles, FolderIsANewPrivateKv2FolderUnderTheFirstUsableBase) {
  ScratchDir dir;
  // Numbers 0000 and 0001 are both occupied, one by a folder and one by a regular file, so the
  // first free name is Kv2-0002.
  fs::create_directories(dir / "base" / "Kv2-0000");  // taken by another process
  WriteBytes(dir / "base" / "Kv2-0001", BytesOf("a file"));
  fs::path folder;
  {
    TempFiles temp({dir / "does not exist", dir / "base"});
    // Copied out because temp is destroyed at the closing brace, while the path is still needed to
    // check that the folder has gone.
    folder = temp.Folder();
    EXPECT_EQ(folder, dir / "base" / "Kv2-0002");
    EXPECT_EQ(temp.Base(), dir / "base");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
  // Gone at the end with what it held; what others made stays.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_directory(dir / "base" / "Kv2-0000"));
  EXPECT_TRUE(fs::is_regular_file(dir / "base" / "Kv2-0001"));
}

TEST(TempFiles, AfterTwoThousandTakenNumbersTheNextBaseIsTried) {
  ScratchDir dir;
  fs::create_directories(dir / "full");
  fs::create_directories(dir / "next");
  // Names taken by links (planted ones are never followed) are as taken as folders.
  for (int n = 0; n < TempFiles::kFolderNumbers; ++n) {
    // "Kv2-" and four digits take 8 characters plus the ending zero, so 16 bytes leave room. The
    // padding matters: n = 7 must give "Kv2-0007" to block that number.
    char name[16];
    std::snprintf(name, sizeof name, "Kv2-%04d", n);
    // The first argument is the target, the second the link. The links point at a real folder, so
    // code that followed them would find a usable directory instead of a taken name.
    fs::create_directory_symlink(dir / "next", dir / "full" / name);
  }
  const TempFiles temp({dir / "full", dir / "next"});
  EXPECT_EQ(temp.Folder(), dir / "next" / "Kv2-0000");
  EXPECT_FALSE(fs::is_symlink(temp.Folder()));
}

TEST(TempFiles, WithoutAUsableBaseThereIsNoFolderAndNoFile) {
  ScratchDir dir;
  WriteBytes(dir / "plain file", BytesOf("x"));
  // Three ways for a base to be unusable: missing, a regular file, and an empty path. Joined with
  // a folder name, the empty path would give a relative path, which means the current folder.
  TempFiles temp({dir / "missing", dir / "plain file", fs::path()});
  EXPECT_TRUE(temp.Folder().empty());
  EXPECT_TRUE(temp.NewTempFilePath().empty());
  EXPECT_TRUE(temp.NextScratchFile().empty());
  // Nothing was written anywhere, the current folder included.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(TempFiles, BasesThroughLinksAndWithUnusualNamesWork) {
  ScratchDir dir;
  const fs::path real = dir / "Temp Ördner 時間";
  fs::create_directories(real);
  fs::create_directory_symlink(real, dir / "link");
  fs::path made;
  {
    // The inner scope makes the destructor run before the checks below it, which look at what is
    // left behind the link.
    const TempFiles viaLink({dir / "link"});
    ASSERT_FALSE(viaLink.Folder().empty());
    made = viaLink.NewTempFilePath();
    ASSERT_FALSE(made.empty());
    // Looked up through the real folder and not through the link, which proves that the file lies
    // in the link's target.
    EXPECT_TRUE(fs::is_regular_file(real / "Kv2-0000" / made.filename()));
  }
  EXPECT_FALSE(fs::exists(real / "Kv2-0000"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));  // the link itself is left alone
  EXPECT_TRUE(fs::is_directory(real));
}

TEST(TempFiles, FilesAreNewEmptyPrivateAndUnique) {
  ScratchDir dir;
  const TempFiles temp({dir.Path()});
  std::set<fs::path> seen;
  for (int i = 0; i < 20; ++i) {
    const fs::path p = temp.NewTempFilePath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.parent_path(), temp.Folder());
    const std::string name = p.filename().string();
    // 13 characters are "kv2" (3), a part that varies (6) and ".tmp" (4).
    EXPECT_EQ(name.size(), 13u) << name;
    EXPECT_EQ(name.substr(0, 3), "kv2");
    EXPECT_EQ(p.extension(), ".tmp");
    EXPECT_EQ(fs::file_size(p), 0u);
    EXPECT_EQ(ModeOf(p), 0600u);
    // The set refuses a path it already holds, so second is false as soon as a name comes back
    // twice.
    EXPECT_TRUE(seen.insert(p).second);
  }
}

TEST(TempFiles, ScratchFileEmptiesThePreviousOne) {
  ScratchDir dir;
  TempFiles temp({dir.Path()});
  const fs::path first = temp.NextScratchFile();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(temp.ScratchFile(), first);
  // Gives the first file some content, otherwise the size check at the end would hold without any
  // emptying.
  WriteBytes(first, BytesOf("a preview movie"));
  const fs::path second = temp.NextScratchFile();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_EQ(temp.ScratchFile(), second);
  // The earlier file is cut to zero bytes but not deleted, so its path still exists after the next
  // one is handed out.
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(fs::file_size(first), 0u);
}

TEST(TempFiles, RemovalDoesNotFollowLinksOutOfTheFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "precious");
  WriteBytes(dir / "precious" / "work.swf", BytesOf("FWS user's own movie"));
  fs::create_directories(dir / "base dir");
  fs::path folder;
  {
    const TempFiles temp({dir / "base dir"});
    folder = temp.Folder();
    ASSERT_FALSE(folder.empty());
    // One link to a folder and one to a file, since a recursive removal could go wrong on either:
    // by descending into the first or by deleting the target of the second.
    fs::create_directory_symlink(dir / "precious", folder / "to precious");
    fs::create_symlink(dir / "precious" / "work.swf", folder / "to work.swf");
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(test::ReadFileBytes(dir / "precious" / "work.swf"), BytesOf("FWS user's own movie"));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope. The old text is copied before the change
  // because setenv and unsetenv may invalidate the pointer from getenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  // No value means the variable was not set before, which is different from set but empty; the
  // destructor relies on this to choose between setenv and unsetenv.
  std::optional<std::string> old_;
};

TEST(TempFiles, DefaultBasesAreTmpdirThenTmp) {
  ScratchDir dir;
  {
    const ScopedEnv env("TMPDIR", dir.Path().c_str());
    EXPECT_EQ(TempFiles::DefaultBases(), (std::vector<fs::path>{dir.Path(), "/tmp"}));
    // Declared after env, so it is destroyed first and its folder is removed while TMPDIR still
    // names the scratch folder.
    const TempFiles temp;
    EXPECT_EQ(temp.Folder().parent_path(), dir.Path());
  }
  // An unset and an empty TMPDIR must give the same result. The cast gives both list elements the
  // type const char*, without which the loop's list has no single type.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const ScopedEnv env("TMPDIR", unset);
    EXPECT_EQ(TempFiles::DefaultBases(), std::vector<fs::path>{"/tmp"});
  }
}

}  // namespace
}  // namespace kv
