/*
 * Checks how the words of a command line become a job of movies, targets, preset and output
 * folder, and which words are handed back to the caller.
 */
#include "analysis/command_job.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Switches work in either letter case and with a slash or a dash, so -F does the same as /f. The
// second movie has no /t after it, so its target stays empty.
TEST(CommandLineJob, SwitchesFillTheJob) {
  const std::vector<std::string> args = {"/f",    "a.swf", "/t",   "/out/x.swf", "-F",
                                         "b.swf", "/O",    "Best", "/d",         "/res"};
  const CommandLineJob job = ParseCommandLineJob(args);
  ASSERT_EQ(job.movies.size(), 2u);
  EXPECT_EQ(job.movies[0].movie, "a.swf");
  EXPECT_EQ(job.movies[0].target, "/out/x.swf");
  EXPECT_EQ(job.movies[1].movie, "b.swf");
  EXPECT_EQ(job.movies[1].target, "");
  EXPECT_EQ(job.preset, "Best");
  EXPECT_EQ(job.outputFolder, "/res");
  const TargetParts parts = SplitTarget(job.movies[0].target);
  EXPECT_EQ(parts.folder, "/out/");
  EXPECT_EQ(parts.name, "x.swf");
  EXPECT_EQ(SplitTarget("x.swf").folder, "");
}

TEST(CommandLineJob, StrayTargetsUnknownSwitchesAndTheRest) {
  std::vector<std::string> rest;
  const std::vector<std::string> args = {"/t",      "lost.swf", "/x",  "file.swf", "-o",
                                         "out.swf", "-d",       "dir", "/f"};
  const CommandLineJob job = ParseCommandLineJob(args, JobSwitches::kAllButDashO, &rest);
  EXPECT_TRUE(job.movies.empty());  // "/t" before any "/f" is dropped; "/f" at the end takes nothing
  EXPECT_EQ(job.outputFolder, "dir");
  EXPECT_EQ(job.preset, "");
  // With kAllButDashO, -o and its value are handed back in their order, next to the unknown /x and
  // the word after it.
  EXPECT_EQ(rest, (std::vector<std::string>{"/x", "file.swf", "-o", "out.swf"}));
  // The GUI reads -o as the preset.
  EXPECT_EQ(ParseCommandLineJob(args).preset, "out.swf");
}

}  // namespace
}  // namespace kv
