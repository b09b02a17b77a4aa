// The Status column of a row of the batch task list: nothing, a progress bar
// with its percent, or a text (some in red), from the task's progress and result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

class OptimizationTask;

// What the column is drawn from; a copy, as the run changes the task meanwhile.
struct TaskState {
  uint8_t percent = 0;
  bool started = false;
  bool cancelled = false;
  bool failed = false;
  bool filtersAsked = false;
  bool filtersAccepted = false;
  double saving = 0;  // percent; negative when the result is larger
};

TaskState StateOf(const OptimizationTask& task);

struct TaskStatus {
  enum class Kind : uint8_t { kEmpty, kBar, kText };
  Kind kind = Kind::kEmpty;
  int percent = 0;   // the bar's filled part
  std::string text;  // the bar's "%d%%", or the text
  bool red = false;

  bool operator==(const TaskStatus&) const = default;
};

// `translate` gives the texts of the interface language ("Ignored", "Stopped",
// "Error", "almost the same", "more", "saved").
TaskStatus StatusOf(const TaskState& state, const std::function<std::string(std::string_view)>& translate);

}  // namespace kv
