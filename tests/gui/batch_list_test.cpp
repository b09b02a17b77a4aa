/*
 * Builds small files in a scratch folder and runs them through a BatchList, checking the refusal
 * for each file, the text of its row and what removal leaves behind. A few leading bytes are
 * enough content for a movie to be accepted. The tests depend on order, since a list remembers the
 * paths it holds and refuses them until their rows are removed.
 */
#include "gui/batch_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "analysis/scratch_dir.h"
#include "analysis/temp_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> Texts(const BatchList& list) {
  std::vector<std::string> out;
  for (const auto& r : list.Rows()) out.push_back(r.text);
  return out;
}

TEST(BatchListTest, AddingChecksTheFileAndNamesTheRow) {
  test::ScratchDir dir;
  Write(dir / "a.SWF", "FWS\x08");
  Write(dir / "a.swf.bak", "FWS\x08");
  Write(dir / "fake.swf", "GIF89a");
  Write(dir / "plain.exe", "MZ no movie here");
  Write(dir / "sub" / "b.swf", "CWS\x0a");
  fs::create_symlink(dir / "a.SWF", dir / "link.swf");
  TempFiles temp({dir.Path()});
  BatchList list(&temp);
  // The cases share one list and run in order: a.SWF is accepted first, so its second entry, the
  // path through ".." and the symbolic link are all duplicates of it.
  const struct {
    fs::path file;
    fs::path searched;
    Refusal refusal;
  } cases[] = {
      {dir / "a.SWF", {}, Refusal::kNone},
      {dir / "a.swf.bak", {}, Refusal::kWrongEnding},
      {dir / "fake.swf", {}, Refusal::kNotMovie},
      {dir / "plain.exe", {}, Refusal::kNotProjector},
      {dir / "missing.swf", {}, Refusal::kNotRegular},
      {dir / "a.SWF", {}, Refusal::kDuplicate},
      {dir / "sub" / ".." / "a.SWF", {}, Refusal::kDuplicate},
      {dir / "link.swf", {}, Refusal::kDuplicate},
      {dir / "sub" / "b.swf", dir.Path(), Refusal::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(list.Add(c.file, c.searched), c.refusal) << c.file;
  // A file found by searching a folder is shown relative to that folder; one added directly shows
  // its name alone.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a.SWF", "sub/b.swf"}));
  const auto rows = list.Rows();
  EXPECT_EQ(rows[0].task->OutputName(), "a_opt.swf");
  EXPECT_EQ(rows[1].task->OutputFolder(), (dir / "sub").string());
  EXPECT_NE(rows[0].id, rows[1].id);
}

TEST(BatchListTest, RemovingFreesThePathAndChangesTheGeneration) {
  test::ScratchDir dir;
  for (const auto* n : {"a.swf", "b.swf", "c.swf"}) Write(dir / n, "FWS\x08");
  BatchList list(nullptr);
  int64_t a = 0, b = 0;
  ASSERT_EQ(list.Add(dir / "a.swf", {}, &a), Refusal::kNone);
  ASSERT_EQ(list.Add(dir / "b.swf", {}, &b), Refusal::kNone);
  ASSERT_EQ(list.Add(dir / "c.swf", {}), Refusal::kNone);
  const uint64_t g = list.Generation();
  // An id that belongs to no row is ignored and not counted, so the result is 1.
  const int64_t ids[] = {a, 12345};
  EXPECT_EQ(list.Remove(ids), 1u);
  EXPECT_NE(list.Generation(), g);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"b.swf", "c.swf"}));
  EXPECT_EQ(list.Add(dir / "a.swf", {}), Refusal::kNone);

  EXPECT_FALSE(list.AnyFinished());
  list.Task(b)->done = true;
  EXPECT_TRUE(list.AnyFinished());
  EXPECT_EQ(list.RemoveFinished(), 1u);
  // The freed path was added again as a new row at the end, so a.swf now follows c.swf.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"c.swf", "a.swf"}));
  EXPECT_EQ(list.Rows(1).size(), 1u);
  EXPECT_EQ(list.RemoveAll(), 2u);
  EXPECT_EQ(list.Size(), 0u);
  EXPECT_EQ(list.Add(dir / "c.swf", {}), Refusal::kNone);
}

}  // namespace
}  // namespace kv
