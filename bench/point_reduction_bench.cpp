// Point reduction over the corpus: shape, morph and font bytes of every movie
// before and after the shape step and the font step, with the parameters of
// "Basic" and "Best", the edges before and after, and the time each step took.
// With `--write DIR` the reduced movies are also written there (uncompressed
// originals beside them as NAME.a.swf / NAME.b.swf) for rendering comparisons.
//
//   kelvara_point_reduction_bench [CORPUS] [--write DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "bench_files.h"
#include "core/movie.h"
#include "core/statistics.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/geometry/point_reduction.h"
#include "options/builtin_presets.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

// Runs the shape step and then the font step on the corpus movies and adds up what each one saves.
// main reads every file anew for each preset, so no reduction carries over from one preset to the
// next. Measure is called three times per movie: before, after the shape step and after the font
// step. Both steps change the same movie object, so the last measurement holds the effect of both.
// The per-movie Sizes go into a PresetTotal, from which the rows are printed at the end of the
// preset.
struct Sizes {
  int64_t shapes = 0;
  int64_t morphs = 0;
  int64_t fonts = 0;
  int64_t file = 0;  // zlib container

  void Add(const Sizes& o) {
    shapes += o.shapes;
    morphs += o.morphs;
    fonts += o.fonts;
    file += o.file;
  }
};

// Writes the movie uncompressed for the category bytes, then with zlib for the
// file size. The container is put back as it was.
bool Measure(kv::CSWF& movie, Sizes& out, Bytes* uncompressed = nullptr) {
  // Write takes the container from the header, so the old value is remembered here and set again
  // after each of the two writes.
  const kv::Container was = movie.Header().GetContainer();
  movie.Header().SetContainer(kv::Container::kNone);
  kv::CSWFStream plain;
  const bool wrote = movie.Write(plain);
  movie.Header().SetContainer(was);
  // Tested after the container is restored, so a failed write leaves the header as it was found.
  if (!wrote) return false;
  kv::SWFStatistics stats;
  if (!kv::ScanStatistics(plain, stats)) return false;
  out.shapes = stats.bytes[kv::kStatShapes];
  out.morphs = stats.bytes[kv::kStatMorphs];
  out.fonts = stats.bytes[kv::kStatFonts];
  // Callers that do not need the bytes pass null and save the copy.
  if (uncompressed != nullptr) uncompressed->assign(plain.Data(), plain.Data() + plain.GetSize());
  movie.Header().SetContainer(kv::Container::kZlib);
  kv::CSWFStream packed;
  movie.Write(packed);
  movie.Header().SetContainer(was);
  out.file = packed.GetSize();
  return true;
}

// Result of one step over the movies of a preset; `after` is the size once the step has run, not
// the amount it saved.
struct StepTotal {
  Sizes after;
  kv::PointReductionStats stats;
  double seconds = 0;     // wall clock
  double cpuSeconds = 0;  // this process (the machine may be shared)
};

// std::clock counts the processor time of the whole process, so a step that used several threads
// could show more CPU time than wall time.
double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct PresetTotal {
  Sizes before;
  StepTotal shapes;  // after the shape step
  StepTotal fonts;   // after the shape step and the font step
  int movies = 0;
  int failures = 0;
};

// Adds field by field: a counter shows up in the totals only if it has a line here.
void AddStats(kv::PointReductionStats& to, const kv::PointReductionStats& s) {
  to.lists += s.lists;
  to.unchanged += s.unchanged;
  to.edgesBefore += s.edgesBefore;
  to.edgesAfter += s.edgesAfter;
  to.merges += s.merges;
  to.corners += s.corners;
}

// Saved share of the old size: 200 -> 150 gives 25, and growth is negative, 100 -> 110 gives -10.
// A zero `before` gives 0 instead of a division by zero.
double Percent(int64_t before, int64_t after) {
  return before == 0 ? 0.0 : 100.0 * static_cast<double>(before - after) / static_cast<double>(before);
}

void PrintRow(const char* what, int64_t before, int64_t after) {
  std::printf("  %-14s %12lld -> %12lld  (%6.2f %% saved)\n", what, static_cast<long long>(before),
              static_cast<long long>(after), Percent(before, after));
}

void WriteBytes(const std::filesystem::path& p, const Bytes& b) {
  // Binary mode keeps the platform from translating line ends inside the movie data.
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root = KELVARA_CORPUS_DIR;
  std::filesystem::path writeDir;
  for (int i = 1; i < argc; ++i) {
    // The inner ++i consumes the folder name, so the next turn does not take it for the corpus
    // root.
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
      writeDir = argv[++i];
    else
      root = argv[i];
  }
  if (!writeDir.empty()) std::filesystem::create_directories(writeDir);

  std::vector<std::filesystem::path> files;
  // With an error code the iterator starts at its end instead of throwing, so a corpus without one
  // of the two folders still runs.
  std::error_code ec;
  for (const char* sub : {"real", "generated"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  // Directory order is unspecified; sorting makes the order of movies the same on each run.
  std::sort(files.begin(), files.end());

  const auto presets = kv::MakeBuiltInPresets();
  for (const size_t index : {size_t{0}, size_t{1}}) {
    const kv::OptimizeProfile& preset = presets[index];
    const kv::StepParameters params = kv::DeriveStepParameters(preset);
    PresetTotal total;
    for (const auto& file : files) {
      const Bytes bytes = ReadFile(file);
      bool ok = false;
      auto movie = kv::ReadMovie(bytes, nullptr, &ok);
      // Unreadable files are skipped without being counted as failures, which stand for movies
      // that no longer write after a reduction.
      if (!ok || !movie) continue;
      kv::BuildTable(*movie);
      // Kept apart from the totals until both steps have been measured, so that the before and
      // after sums cover the same movies.
      Sizes before, shapes, fonts;
      Bytes original, reduced;
      if (!Measure(*movie, before, writeDir.empty() ? nullptr : &original)) continue;

      auto t0 = Clock::now();
      double c0 = CpuSeconds();
      // Called directly, so the step runs even where the preset has its gate closed; the gate's
      // state is only printed in the summary.
      const kv::PointReductionStats s = kv::ReduceShapePoints(*movie, params.shapeReduction);
      // The time is taken before Measure is called, which keeps writing and compressing the movie
      // out of the step's cost.
      total.shapes.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      total.shapes.cpuSeconds += CpuSeconds() - c0;
      const bool shapesOk = Measure(*movie, shapes);

      t0 = Clock::now();
      c0 = CpuSeconds();
      // Starts from the movie as the shape step left it, so the sizes measured next include both
      // reductions.
      const kv::PointReductionStats f = kv::ReduceFontPoints(*movie, params.fontReduction);
      total.fonts.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      total.fonts.cpuSeconds += CpuSeconds() - c0;
      const bool fontsOk = Measure(*movie, fonts, writeDir.empty() ? nullptr : &reduced);
      // Such a movie stays out of the byte and edge totals, while the seconds of both steps have
      // already been added.
      if (!shapesOk || !fontsOk) {
        ++total.failures;
        std::printf("  does not write after reduction: %s\n", file.string().c_str());
        continue;
      }
      ++total.movies;
      total.before.Add(before);
      total.shapes.after.Add(shapes);
      total.fonts.after.Add(fonts);
      AddStats(total.shapes.stats, s);
      AddStats(total.fonts.stats, f);
      // A pair is written only if the shape step removed edges; a movie in which nothing but
      // glyphs changed gets none. The second file shows the state after both steps.
      if (!writeDir.empty() && s.edgesAfter < s.edgesBefore) {
        // The preset's name in front keeps the pairs of the two presets apart, as in Basic-x.a.swf
        // and Best-x.a.swf.
        const std::string stem = std::string(preset.GetName()) + "-" + file.stem().string();
        WriteBytes(writeDir / (stem + ".a.swf"), original);
        WriteBytes(writeDir / (stem + ".b.swf"), reduced);
      }
    }

    std::printf("[%s] %d movies (%d failed to write); shape step %s, font step %s in this preset\n",
                std::string(preset.GetName()).c_str(), total.movies, total.failures,
                kv::StepGateOpen(kv::StepAt(kv::kStepReduceShapes), preset) ? "on" : "off",
                kv::StepGateOpen(kv::StepAt(kv::kStepReduceFonts), preset) ? "on" : "off");
    std::printf(
        " shape step: %.3f s (%.3f s CPU), %lld shapes (%lld left unchanged), edges %lld -> %lld, %lld "
        "merges, %lld "
        "corners\n",
        total.shapes.seconds, total.shapes.cpuSeconds, static_cast<long long>(total.shapes.stats.lists),
        static_cast<long long>(total.shapes.stats.unchanged),
        static_cast<long long>(total.shapes.stats.edgesBefore),
        static_cast<long long>(total.shapes.stats.edgesAfter),
        static_cast<long long>(total.shapes.stats.merges),
        static_cast<long long>(total.shapes.stats.corners));
    // These four rows compare the untouched movies with the state after the shape step alone.
    PrintRow("shape bytes", total.before.shapes, total.shapes.after.shapes);
    PrintRow("morph bytes", total.before.morphs, total.shapes.after.morphs);
    PrintRow("font bytes", total.before.fonts, total.shapes.after.fonts);
    PrintRow("zlib file", total.before.file, total.shapes.after.file);
    std::printf(
        " font step: %.3f s (%.3f s CPU), %lld glyphs (%lld left unchanged), edges %lld -> %lld, %lld "
        "merges, %lld "
        "corners\n",
        total.fonts.seconds, total.fonts.cpuSeconds, static_cast<long long>(total.fonts.stats.lists),
        static_cast<long long>(total.fonts.stats.unchanged),
        static_cast<long long>(total.fonts.stats.edgesBefore),
        static_cast<long long>(total.fonts.stats.edgesAfter),
        static_cast<long long>(total.fonts.stats.merges), static_cast<long long>(total.fonts.stats.corners));
    // The base here is the state after the shape step, so these two rows show what the font step
    // adds by itself.
    PrintRow("font bytes", total.shapes.after.fonts, total.fonts.after.fonts);
    PrintRow("zlib file", total.shapes.after.file, total.fonts.after.file);
    std::printf(" both steps:\n");
    // Measured from the untouched movies again. The percentages of the steps do not add up: 1000
    // -> 900 -> 810 is 10 % for each step but 19 % for both.
    PrintRow("shape+font", total.before.shapes + total.before.fonts,
             total.fonts.after.shapes + total.fonts.after.fonts);
    PrintRow("zlib file", total.before.file, total.fonts.after.file);
  }
  return 0;
}
