/*
 * Runs a table of paths and size limits through ReadBoundedFile in a scratch folder and checks the
 * result, the reason and the missing flag for each.
 */
#include "core/bounded_read.h"

#include <gtest/gtest.h>

#include "analysis/scratch_dir.h"

namespace kv {
namespace {

TEST(BoundedRead, WholeFilesWithinTheBoundAndAReasonForEverythingElse) {
  test::ScratchDir dir;
  test::WriteBytes(dir / "four", test::BytesOf("abcd"));
  test::WriteBytes(dir / "empty", {});
  struct Case {
    const char* name;
    uint64_t limit;
    bool read;
    std::string_view why;  // a part of the reason
    bool missing;
  };
  // The limit is inclusive: four bytes pass at 4 and fail at 3.
  const Case kCases[] = {
      {"four", 4, true, "", false},
      {"empty", 0, true, "", false},
      {"four", 3, false, "larger than 3 bytes", false},
      {"absent", 100, false, "No such file", true},
      {"absent/below", 100, false, "No such file", true},
      {"four/below", 100, false, "Not a directory", true},
      {".", 100, false, "Is a directory", false},
  };
  for (const auto& c : kCases) {
    // The text already there must survive, since a read appends to it.
    std::string bytes = "kept:", why;
    // Starts as the opposite of the expected value, so a call that never sets it fails.
    bool missing = !c.missing;
    EXPECT_EQ(ReadBoundedFile(dir / c.name, c.limit, bytes, why, &missing), c.read) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(missing, c.missing) << c.name;
    if (c.read) {
      EXPECT_EQ(bytes, c.name == std::string_view("four") ? "kept:abcd" : "kept:") << c.name;
    }
  }
}

}  // namespace
}  // namespace kv
