// What each mode saves over the corpus, real/ and realworld/ apart: lossless
// mode, "Basic" and "Best", one job each. Prints the time, the bytes of the files
// before and after, the bytes per category before and after, the containers
// written, how many inputs were kept because the result was not smaller, and how
// many outputs are larger than their input (never any).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_runs.h"
#include "core/statistics.h"
#include "optimize/run/optimize_manager.h"
#include "options/builtin_presets.h"

namespace {

namespace fs = std::filesystem;

using kv::bench::ReadFile;

struct Mode {
  const char* name;
  int preset;  // built-in preset index
  bool lossless;
};

// The lossless row selects preset 0 as well and differs from "Basic" only in the flag.
constexpr Mode kModes[] = {{"lossless", 0, true}, {"Basic", 0, false}, {"Best", 1, false}};

void Measure(const std::vector<fs::path>& movies, const fs::path& root, const fs::path& out,
             const Mode& mode) {
  kv::optimize_manager m;
  m.SelectBuiltInPreset(mode.preset);
  const std::vector<kv::TaskRef> tasks = kv::bench::CorpusTasks(movies, root, out);
  kv::RunSettings s;
  s.jobs = 1;
  s.lossless = mode.lossless;
  m.SetRunSettings(s);
  const double seconds = kv::bench::RunTasks(m, tasks).seconds;

  std::array<int64_t, kv::kStatCategoryCount> before{}, after{};
  uint64_t in = 0, outBytes = 0;
  int written = 0, kept = 0, larger = 0, failed = 0;
  std::map<char, int> containers;
  for (const auto& t : tasks) {
    const auto r = t->GetResult();
    if (t->failed.load()) ++failed;
    if (r.writtenPath.empty()) continue;
    ++written;
    in += t->originalSize.load();
    outBytes += t->optimizedSize.load();
    kept += r.inputKept ? 1 : 0;
    larger += t->optimizedSize.load() > t->originalSize.load() ? 1 : 0;
    const auto bytes = ReadFile(r.writtenPath);
    if (!bytes.empty()) ++containers[static_cast<char>(bytes[0])];
    for (size_t c = 0; c < before.size(); ++c) {
      if (r.before) before[c] += r.before->bytes[c];
      if (r.after) after[c] += r.after->bytes[c];
    }
  }
  std::printf(
      "  %-9s %3d written, %d failed, %7.2f s: %llu -> %llu bytes (%.2f %% saved); inputs kept %d, larger %d;"
      " containers",
      mode.name, written, failed, seconds, static_cast<unsigned long long>(in),
      static_cast<unsigned long long>(outBytes),
      in > 0 ? 100.0 * (1.0 - static_cast<double>(outBytes) / static_cast<double>(in)) : 0.0, kept, larger);
  for (const auto& [c, n] : containers) std::printf(" %cWS %d", c, n);
  std::printf("\n            uncompressed bytes by category:");
  for (int c = 0; c < kv::kStatCategoryCount; ++c) {
    const std::string name(kv::StatCategoryName(c));
    std::printf(" %s %lld->%lld", name.c_str(), static_cast<long long>(before[static_cast<size_t>(c)]),
                static_cast<long long>(after[static_cast<size_t>(c)]));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const auto found = kv::bench::CorpusRoot(argc, argv, KELVARA_CORPUS_DIR);
  if (!found) return 0;
  const fs::path& root = *found;
  // The process ID keeps two benchmarks that run at the same time out of each other's folder.
  const fs::path scratch = fs::temp_directory_path() / ("kv-savings-bench-" + std::to_string(::getpid()));
  for (const char* sub : {"real", "realworld"}) {
    const std::vector<fs::path> movies = kv::bench::MoviesUnder(root / sub);
    std::printf("%s: %zu movies\n", sub, movies.size());
    for (const Mode& mode : kModes) {
      Measure(movies, root / sub, scratch, mode);
      fs::remove_all(scratch);
    }
  }
  return 0;
}
