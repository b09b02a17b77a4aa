// Wall time of whole optimization runs over the corpus with one job and with
// two, and whether the outputs are the same bytes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "optimize/optimize_manager.h"
#include "options/builtin_presets.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Timing {
  double seconds = 0;
  int written = 0;
  uint64_t in = 0;
  uint64_t out = 0;
  std::vector<std::string> outputs;
};

class Waiter : public kv::RunObserver {
 public:
  void OnOptimizeComplete(const kv::RunSummary& s) override { summary = s; }
  kv::RunSummary summary;
};

Timing Run(const std::vector<fs::path>& movies, const fs::path& root, const fs::path& out, int jobs, int preset) {
  kv::optimize_manager m;
  m.SelectBuiltInPreset(preset);
  std::vector<kv::TaskRef> tasks;
  for (const auto& p : movies) {
    const fs::path folder = out / p.lexically_relative(root).parent_path();
    fs::create_directories(folder);
    tasks.push_back(std::make_shared<kv::OptimizationTask>(p.string(), p.string(), p.filename().string(),
                                                           folder.string(), p.stem().string() + "_opt.swf"));
  }
  kv::RunSettings s;
  s.jobs = jobs;
  m.SetRunSettings(s);
  Waiter w;
  const auto start = std::chrono::steady_clock::now();
  m.StartBatchRun(tasks, &w);
  m.WaitForRun();
  Timing t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.written = w.summary.filesWritten;
  for (const auto& task : tasks) {
    const auto r = task->GetResult();
    t.outputs.push_back(r.writtenPath);
    if (r.writtenPath.empty()) continue;
    t.in += task->originalSize.load();
    t.out += task->optimizedSize.load();
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("KELVARA_CORPUS");
  const fs::path root = argc > 1 ? fs::path(argv[1]) : env != nullptr ? fs::path(env) : fs::path(KELVARA_CORPUS_DIR);
  if (!fs::is_directory(root)) {
    std::printf("corpus not found at %s; nothing measured\n", root.c_str());
    return 0;
  }
  std::vector<fs::path> movies;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".swf") movies.push_back(e.path());
  std::sort(movies.begin(), movies.end());
  const fs::path scratch = fs::temp_directory_path() / ("kv-pipeline-bench-" + std::to_string(::getpid()));
  for (int preset : {0, 1}) {
    const Timing one = Run(movies, root, scratch / "one", 1, preset);
    const Timing two = Run(movies, root, scratch / "two", 2, preset);
    bool same = one.outputs.size() == two.outputs.size();
    for (size_t i = 0; same && i < one.outputs.size(); ++i)
      same = one.outputs[i].empty() == two.outputs[i].empty() &&
             (one.outputs[i].empty() || Bytes(one.outputs[i]) == Bytes(two.outputs[i]));
    std::printf("%-6s %zu movies, %d written, %llu -> %llu bytes: 1 job %.2f s, 2 jobs %.2f s (x%.2f), outputs %s\n",
                std::string(kv::kBuiltInPresetNames[static_cast<size_t>(preset)]).c_str(), movies.size(), one.written,
                static_cast<unsigned long long>(one.in), static_cast<unsigned long long>(one.out), one.seconds,
                two.seconds, two.seconds > 0 ? one.seconds / two.seconds : 0.0, same ? "identical" : "DIFFERENT");
    fs::remove_all(scratch);
  }
  return 0;
}
