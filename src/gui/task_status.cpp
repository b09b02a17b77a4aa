#include "gui/task_status.h"

#include <cstdio>

#include "optimize/run/optimization_task.h"

namespace kv {

namespace {

// A saving whose square is below this is no change worth a number (|r| < 0.01 %).
constexpr double kSameSquared = 0.0001;

std::string Percent(double value, std::string_view word) {
  char text[64];
  std::snprintf(text, sizeof text, "%2.2f%% ", value);
  return text + std::string(word);
}

}  // namespace

TaskState StateOf(const OptimizationTask& task) {
  return {task.percent.load(),      task.started.load(),         task.cancelled.load(), task.failed.load(),
          task.filtersAsked.load(), task.filtersAccepted.load(), task.saving.load()};
}

TaskStatus StatusOf(const TaskState& s, const std::function<std::string(std::string_view)>& translate) {
  using Kind = TaskStatus::Kind;
  // A file that failed before it started (its output was refused) still says so.
  if (!s.started && !s.failed) return {};
  if (s.filtersAsked && !s.filtersAccepted) return {Kind::kText, 0, translate("Ignored"), false};
  if (s.cancelled) return {Kind::kText, 0, translate("Stopped"), false};
  if (s.failed) return {Kind::kText, 0, translate("Error"), true};
  if (s.percent < 100) return {Kind::kBar, s.percent, std::to_string(s.percent) + "%", false};
  const double r = s.saving;
  if (r * r < kSameSquared) return {Kind::kText, 0, translate("almost the same"), false};
  if (r < 0) return {Kind::kText, 0, Percent(-r, translate("more")), true};
  return {Kind::kText, 0, Percent(r, translate("saved")), false};
}

}  // namespace kv
