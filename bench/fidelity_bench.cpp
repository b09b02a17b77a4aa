// The fidelity budget over the corpus: whole "Basic" and "Best" runs with the
// budget off (FidelityBudget 0) and at each preset's own budget, real/ and
// realworld/ apart. Reports the shape, morph and font bytes of the outputs, the
// whole files, and the wall time of each run, so the savings the budget takes
// back and the time its checks add can be read side by side.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_runs.h"
#include "core/input_file.h"
#include "core/statistics.h"
#include "core/swf_stream.h"
#include "optimize/run/optimize_manager.h"
#include "options/builtin_presets.h"

namespace {

namespace fs = std::filesystem;

struct Figures {
  double seconds = 0;
  int64_t in = 0;
  int64_t out = 0;
  int64_t shapes = 0;
  int64_t morphs = 0;
  int64_t fonts = 0;
};

Figures Run(const std::vector<fs::path>& movies, const fs::path& root, const fs::path& out, int preset,
            const char* budget) {
  kv::optimize_manager m;
  m.SelectBuiltInPreset(preset);
  m.SetOption("FidelityBudget", kv::OptionValue::Text(budget), false);
  const std::vector<kv::TaskRef> tasks = kv::bench::CorpusTasks(movies, root, out);
  Figures f;
  f.seconds = kv::bench::RunTasks(m, tasks).seconds;
  for (const auto& task : tasks) {
    const auto r = task->GetResult();
    if (r.writtenPath.empty()) continue;
    kv::CSWFStream s;
    kv::SWFStatistics st;
    std::string why;
    if (!kv::LoadInputFile(r.writtenPath, s, why) || !kv::ScanStatistics(s, st)) continue;
    f.in += task->originalSize.load();
    f.out += task->optimizedSize.load();
    f.shapes += st.bytes[kv::kStatShapes];
    f.morphs += st.bytes[kv::kStatMorphs];
    f.fonts += st.bytes[kv::kStatFonts];
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const auto found = kv::bench::CorpusRoot(argc, argv, KELVARA_CORPUS_DIR);
  if (!found) return 0;
  const fs::path& root = *found;
  const fs::path scratch = fs::temp_directory_path() / ("kv-fidelity-bench-" + std::to_string(::getpid()));
  for (const char* part : {"real", "realworld"}) {
    const std::vector<fs::path> movies = kv::bench::MoviesUnder(root / part);
    if (movies.empty()) continue;
    for (int preset : {0, 1}) {
      for (const char* budget : {"0", ""}) {
        const Figures f = Run(movies, root / part, scratch, preset, budget);
        std::printf(
            "%-9s %-5s budget %-7s %4zu movies  %10lld -> %10lld bytes  shapes %9lld  morphs %8lld  "
            "fonts %9lld  %7.2f s\n",
            part, std::string(kv::kBuiltInPresetNames[static_cast<size_t>(preset)]).c_str(),
            *budget == '\0' ? "preset" : "off", movies.size(), static_cast<long long>(f.in),
            static_cast<long long>(f.out), static_cast<long long>(f.shapes), static_cast<long long>(f.morphs),
            static_cast<long long>(f.fonts), f.seconds);
        fs::remove_all(scratch);
      }
    }
  }
  return 0;
}
