/*
 * Checks how the progress and outcome of a task become what its status column shows: a bar while
 * it runs, a text once it has ended. Each case feeds one state and a translator to StatusOf and
 * compares the four fields of the result.
 */
#include "gui/task_status.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Kind = TaskStatus::Kind;

// Translates one word, so that "gespart" in a result proves the text went through the translator;
// other texts stay English.
std::string German(std::string_view english) {
  return english == "saved" ? "gespart" : std::string(english);
}

TEST(TaskStatusTest, TheColumnAsDrawn) {
  // A negative saving means a larger result: -1.5 gives "1.50% more" in red. A change of 0.005
  // either way counts as almost the same. A failure wins over progress and shows even if the task
  // never started.
  const struct {
    std::string_view what;
    TaskState state;
    TaskStatus status;
  } cases[] = {
      {"not started", {}, {}},
      {"running", {.percent = 42, .started = true}, {Kind::kBar, 42, "42%", false}},
      {"just started", {.percent = 0, .started = true}, {Kind::kBar, 0, "0%", false}},
      {"1.5 % larger",
       {.percent = 100, .started = true, .saving = -1.5},
       {Kind::kText, 0, "1.50% more", true}},
      {"0.005 % smaller",
       {.percent = 100, .started = true, .saving = 0.005},
       {Kind::kText, 0, "almost the same", false}},
      {"0.005 % larger",
       {.percent = 100, .started = true, .saving = -0.005},
       {Kind::kText, 0, "almost the same", false}},
      {"a saving",
       {.percent = 100, .started = true, .saving = 37.256},
       {Kind::kText, 0, "37.26% gespart", false}},
      {"filters question declined",
       {.percent = 100, .started = true, .filtersAsked = true, .filtersAccepted = false},
       {Kind::kText, 0, "Ignored", false}},
      {"filters question accepted",
       {.percent = 100, .started = true, .filtersAsked = true, .filtersAccepted = true, .saving = 10},
       {Kind::kText, 0, "10.00% gespart", false}},
      {"failed", {.percent = 30, .started = true, .failed = true}, {Kind::kText, 0, "Error", true}},
      {"refused before it started", {.failed = true}, {Kind::kText, 0, "Error", true}},
      {"stopped while it ran",
       {.percent = 30, .started = true, .cancelled = true},
       {Kind::kText, 0, "Stopped", false}},
  };
  for (const auto& c : cases) {
    const TaskStatus got = StatusOf(c.state, German);
    EXPECT_EQ(got.kind, c.status.kind) << c.what;
    EXPECT_EQ(got.text, c.status.text) << c.what;
    EXPECT_EQ(got.red, c.status.red) << c.what;
    // The percentage belongs to the bar: a task that failed at 30 reports 0 here.
    EXPECT_EQ(got.percent, c.status.percent) << c.what;
  }
}

}  // namespace
}  // namespace kv
