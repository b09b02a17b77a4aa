// Fonts over the corpus: the bytes of the DefineFont, DefineFont2 and
// DefineFont3 tag bodies before and after point reduction in fonts and font
// rescaling, run in the order of the run (reduction, then rescaling) and each
// alone, with the parameters of the "Basic" and "Best" presets, and the time
// of each step (wall clock and CPU time of the process, since the machine may
// be shared). With an output folder, the movies whose fonts rescaling alone
// changed are written there (uncompressed) with a pairs list for swfshot's
// batch comparison.
//
//   kelvara_font_bench [corpus-folder] [--out DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/swf_table.h"
#include "bench_files.h"
#include "core/core_messages.h"
#include "core/fonts.h"
#include "core/movie.h"
#include "core/swf_stream.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/geometry/point_reduction.h"
#include "optimize/geometry/rescale_steps.h"
#include "options/builtin_presets.h"

namespace fs = std::filesystem;

namespace {

using kv::bench::ReadFile;

// The bytes of every font tag body of the character table, sprites included.
int64_t FontBytes(const kv::CSWFTable& table) {
  int64_t total = 0;
  for (int i = 0; i < table.Fonts().Count(); ++i) {
    kv::CSWFObject* font = table.Fonts().Get(i);
    if (font == nullptr) continue;
    kv::CSWFStream body;
    if (font->Write(body)) total += static_cast<int64_t>(body.GetSize());
  }
  return total;
}

struct Clock {
  double wall = 0, cpu = 0;
  template <class F>
  void Time(F&& f) {
    const auto w0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    f();
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
};

struct Totals {
  int movies = 0, fonts = 0, glyphs = 0, rescaledIds = 0, keptIds = 0;
  int64_t before = 0, reduced = 0, reducedRescaled = 0, rescaledOnly = 0;
  // Movies whose fonts rescaling alone changed (the others keep their scale).
  int changedMovies = 0;
  int64_t changedBefore = 0, changedAfter = 0;
  Clock reduce, rescale;
};

double Saved(int64_t before, int64_t after) {
  return before > 0 ? 100.0 * static_cast<double>(before - after) / static_cast<double>(before) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path corpus = fs::path(KELVARA_CORPUS_DIR);
  fs::path outDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--out" && i + 1 < argc)
      outDir = argv[++i];
    else
      corpus = a;
  }
  if (!fs::exists(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.string().c_str());
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus))
    if (e.is_regular_file() && e.path().extension() == ".swf" &&
        e.path().string().find("/broken/") == std::string::npos)
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (!outDir.empty()) fs::create_directories(outDir);
  const auto presets = kv::MakeBuiltInPresets();
  for (const size_t preset : {size_t{0}, size_t{1}}) {
    const kv::StepParameters params = kv::DeriveStepParameters(presets[preset]);
    const std::string presetName(kv::kBuiltInPresetNames[preset]);
    std::ofstream pairs;
    if (!outDir.empty()) pairs.open(outDir / ("pairs-" + presetName + ".tsv"));
    Totals t;
    const kv::StepLog count = [&](std::string_view) { ++t.keptIds; };
    for (const auto& path : files) {
      const auto bytes = ReadFile(path);
      kv::CLowCoreMessages sink;
      // The run's order: point reduction in fonts, then font rescaling.
      auto movie = kv::ReadMovie(bytes, &sink);
      if (!movie) continue;
      kv::CSWFTable& table = kv::BuildTable(*movie);
      if (table.Fonts().Count() == 0) continue;
      ++t.movies;
      t.fonts += table.Fonts().Count();
      for (int i = 0; i < table.Fonts().Count(); ++i)
        if (const kv::CDefineFontTag* f = kv::AsFontTag(table.Fonts().Get(i))) t.glyphs += f->GlyphCount();
      const int64_t original = FontBytes(table);
      t.before += original;
      t.reduce.Time([&] { kv::ReduceFontPoints(*movie, params.fontReduction); });
      t.reduced += FontBytes(table);
      t.rescale.Time([&] { t.rescaledIds += kv::RescaleFonts(table, params.fontRatio, count); });
      t.reducedRescaled += FontBytes(table);
      // Rescaling alone, on a fresh copy.
      auto alone = kv::ReadMovie(bytes, &sink);
      if (!alone) continue;
      kv::CSWFTable& table2 = kv::BuildTable(*alone);
      kv::RescaleFonts(table2, params.fontRatio, [](std::string_view) {});
      const int64_t alone2 = FontBytes(table2);
      t.rescaledOnly += alone2;
      if (alone2 != original) {
        ++t.changedMovies;
        t.changedBefore += original;
        t.changedAfter += alone2;
        kv::CSWFStream out;
        if (pairs.is_open() && alone->Write(out)) {
          const fs::path target = outDir / (presetName + "-" + path.filename().string());
          std::ofstream(target, std::ios::binary)
              .write(reinterpret_cast<const char*>(out.Data()), out.GetSize());
          pairs << fs::absolute(path).string() << '\t' << fs::absolute(target).string() << '\n';
        }
      }
    }
    const char* name = kv::kBuiltInPresetNames[preset].data();
    std::printf("[%s] RatioInFonts %g, %d movies with fonts, %d font tags, %d glyphs\n", name,
                params.fontRatio, t.movies, t.fonts, t.glyphs);
    std::printf("[%s] font tag bytes: before %lld\n", name, static_cast<long long>(t.before));
    std::printf("[%s]   after point reduction            %10lld  (%.1f %% saved)\n", name,
                static_cast<long long>(t.reduced), Saved(t.before, t.reduced));
    std::printf("[%s]   after reduction then rescaling   %10lld  (%.1f %% saved)\n", name,
                static_cast<long long>(t.reducedRescaled), Saved(t.before, t.reducedRescaled));
    std::printf("[%s]   after rescaling alone            %10lld  (%.1f %% saved)\n", name,
                static_cast<long long>(t.rescaledOnly), Saved(t.before, t.rescaledOnly));
    std::printf("[%s]   rescaling alone, the %d movies it changes: %lld -> %lld  (%.1f %% saved)\n", name,
                t.changedMovies, static_cast<long long>(t.changedBefore),
                static_cast<long long>(t.changedAfter), Saved(t.changedBefore, t.changedAfter));
    std::printf("[%s] rescaling: %d font IDs rescaled, %d log lines (kept or raised)\n", name, t.rescaledIds,
                t.keptIds);
    std::printf("[%s] time: point reduction %.3f s (CPU %.3f s), rescaling %.3f s (CPU %.3f s)\n", name,
                t.reduce.wall, t.reduce.cpu, t.rescale.wall, t.rescale.cpu);
  }
  return 0;
}
