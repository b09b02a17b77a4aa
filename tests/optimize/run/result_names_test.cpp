/*
 * Checks how output paths are kept apart when several results would land on one name or on an
 * input. NumberedName builds a single candidate, and NumberClashingOutputs picks a free path for
 * each planned one in order, comparing paths through a key function supplied by the caller.
 */
#include "optimize/run/result_names.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The number goes before the last dot of the file name. A dot in a folder name, or one that starts
// the file name, does not begin an extension, so there the number goes at the end.
TEST(ResultNamesTest, NumberedNames) {
  const struct {
    std::string_view path;
    int n;
    std::string_view numbered;
  } cases[] = {
      {"out/intro_opt.swf", 2, "out/intro_opt-2.swf"},
      {"intro_opt.swf", 12, "intro_opt-12.swf"},
      {"out.d/intro_opt", 2, "out.d/intro_opt-2"},
      {"out/.swf", 3, "out/.swf-3"},
      {"a.b.swf", 2, "a.b-2.swf"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberedName(c.path, c.n), c.numbered) << c.path;
}

// Numbering starts at 2 and climbs until the name is free. Earlier entries win: in the last case
// the second file takes i_opt-2, so the third, planned under that name, gets its own suffix and
// becomes i_opt-2-2.
TEST(ResultNamesTest, LaterClashesAreNumbered) {
  const auto same = [](const std::string& p) { return p; };
  const struct {
    std::string_view what;
    std::vector<std::string> planned;
    std::set<std::string> inputs;
    std::vector<std::string> chosen;
  } cases[] = {
      {"no clash", {"o/a_opt.swf", "o/b_opt.swf"}, {"a.swf", "b.swf"}, {"o/a_opt.swf", "o/b_opt.swf"}},
      {"two same names",
       {"o/i_opt.swf", "o/i_opt.swf", "o/i_opt.swf"},
       {},
       {"o/i_opt.swf", "o/i_opt-2.swf", "o/i_opt-3.swf"}},
      {"an input in the way",
       {"o/i_opt.swf", "o/i_opt.swf"},
       {"o/i_opt.swf"},
       {"o/i_opt-2.swf", "o/i_opt-3.swf"}},
      {"a numbered name planned later",
       {"o/i_opt.swf", "o/i_opt.swf", "o/i_opt-2.swf"},
       {},
       {"o/i_opt.swf", "o/i_opt-2.swf", "o/i_opt-2-2.swf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberClashingOutputs(c.planned, c.inputs, same), c.chosen) << c.what;
}

TEST(ResultNamesTest, PathsAreComparedByTheirKeys) {
  // Two spellings of one file clash.
  const auto key = [](const std::string& p) { return p.starts_with("./") ? p.substr(2) : p; };
  // Both keys are i_opt.swf, so the second path is numbered, yet it keeps its own "./" spelling
  // because keys serve for comparison alone.
  const std::vector<std::string> planned = {"i_opt.swf", "./i_opt.swf"};
  EXPECT_EQ(NumberClashingOutputs(planned, {}, key),
            (std::vector<std::string>{"i_opt.swf", "./i_opt-2.swf"}));
}

}  // namespace
}  // namespace kv
