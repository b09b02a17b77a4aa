// Runs one rescaling step over a freshly built character table of a movie and
// keeps the step's log lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "optimize/geometry/rescale_steps.h"

namespace kv::test {

struct RescaleRun {
  std::vector<std::string> log;
  int rescaled = 0;  // IDs the step rescaled
};

using RescaleStep = int (*)(CSWFTable&, double, const StepLog&, const FidelityParams&);

// Without a fidelity budget unless one is given.
inline RescaleRun RunRescale(CSWF& movie, RescaleStep step, double ratio, const FidelityParams& fidelity = {}) {
  RescaleRun run;
  CSWFTable& table = BuildTable(movie);
  run.rescaled = step(table, ratio, [&](std::string_view line) { run.log.emplace_back(line); }, fidelity);
  return run;
}

}  // namespace kv::test
