// Whole optimization runs over the corpus: with every gate off and with the
// presets "Basic" and "Best", each with one job and with two. Reports the wall
// time, the bytes in and out, the failures by code, whether every output reads
// back, and whether both job counts give the same bytes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_runs.h"
#include "core/movie.h"
#include "optimize/run/optimize_manager.h"
#include "options/builtin_presets.h"
#include "options/option_table.h"

namespace {

namespace fs = std::filesystem;

using kv::bench::ReadFile;

// Optimizes the whole corpus with real batch runs and prints a summary for each preset. main calls
// Run twice per preset, with one job and with two, into separate scratch folders, and then
// compares the files the two runs wrote. Run sets up a fresh manager, makes one task per movie,
// waits for the batch and gathers the results into a Timing. The scratch folders must stay until
// the comparison has read them, so they are deleted at the end of each round.
struct Timing {
  double seconds = 0;
  int written = 0;
  uint64_t in = 0;
  uint64_t out = 0;
  std::vector<std::string> outputs;
  std::map<int32_t, int> failures;  // code → files
  int unreadable = 0;               // outputs that do not read back
};

// Preset index, or kGatesOff for a set with every Boolean option false.
constexpr int kGatesOff = -1;

Timing Run(const std::vector<fs::path>& movies, const fs::path& root, const fs::path& out, int jobs,
           int preset) {
  kv::optimize_manager m;
  if (preset == kGatesOff) {
    for (const auto& def : kv::OptionTable())
      if (def.kind == kv::OptionKind::kBoolean) m.SetOption(def.key, kv::OptionValue::Boolean(false), false);
  } else {
    m.SelectBuiltInPreset(preset);
  }
  const std::vector<kv::TaskRef> tasks = kv::bench::CorpusTasks(movies, root, out);
  kv::RunSettings s;
  s.jobs = jobs;
  m.SetRunSettings(s);
  const kv::bench::TimedRun run = kv::bench::RunTasks(m, tasks);
  Timing t;
  t.seconds = run.seconds;
  t.written = run.summary.filesWritten;
  for (const auto& task : tasks) {
    const auto r = task->GetResult();
    t.outputs.push_back(r.writtenPath);
    if (task->failed.load()) ++t.failures[r.failureCode];
    if (r.writtenPath.empty()) continue;
    bool ok = false;
    kv::ReadMovie(ReadFile(r.writtenPath), nullptr, &ok);
    if (!ok) ++t.unreadable;
    t.in += task->originalSize.load();
    t.out += task->optimizedSize.load();
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const auto found = kv::bench::CorpusRoot(argc, argv, KELVARA_CORPUS_DIR);
  if (!found) return 0;
  const fs::path& root = *found;
  const std::vector<fs::path> movies = kv::bench::MoviesUnder(root);
  const fs::path scratch = fs::temp_directory_path() / ("kv-pipeline-bench-" + std::to_string(::getpid()));
  for (int preset : {kGatesOff, 0, 1}) {
    const Timing one = Run(movies, root, scratch / "one", 1, preset);
    const Timing two = Run(movies, root, scratch / "two", 2, preset);
    bool same = one.outputs.size() == two.outputs.size();
    // Two empty paths count as equal, and the files are read only when both runs wrote one. The
    // loop ends at the first difference.
    for (size_t i = 0; same && i < one.outputs.size(); ++i)
      same = one.outputs[i].empty() == two.outputs[i].empty() &&
             (one.outputs[i].empty() || ReadFile(one.outputs[i]) == ReadFile(two.outputs[i]));
    // kGatesOff is -1 and must never reach the name table as an index.
    const std::string name =
        preset == kGatesOff ? "gates off" : std::string(kv::kBuiltInPresetNames[static_cast<size_t>(preset)]);
    // Byte counts come from the one-job run; x2.00 means that two jobs took half the time.
    std::printf(
        "%-9s %zu movies, %d written, %d unreadable, %llu -> %llu bytes (%.2f %% saved): 1 job %.2f s, "
        "2 jobs %.2f s (x%.2f), outputs %s\n",
        name.c_str(), movies.size(), one.written, one.unreadable, static_cast<unsigned long long>(one.in),
        static_cast<unsigned long long>(one.out),
        one.in > 0 ? 100.0 * (1.0 - static_cast<double>(one.out) / static_cast<double>(one.in)) : 0.0,
        one.seconds, two.seconds, two.seconds > 0 ? one.seconds / two.seconds : 0.0,
        same ? "identical" : "DIFFERENT");
    std::printf("          failed:");
    for (const auto& [code, n] : one.failures) std::printf(" %d x code %d", n, code);
    std::printf("%s\n", one.failures.empty() ? " none" : "");
    fs::remove_all(scratch);
  }
  return 0;
}
