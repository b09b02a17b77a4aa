// Invisible-portion removal over the corpus: shapes seen, what became of them,
// shape bytes before and after, time taken, and that every changed movie still
// writes and reads back. With an output folder, the changed movies are written
// there with a pairs.tsv (original, changed) for the renderer comparison.
// Arguments: [corpus [out-dir [margin-twips [ignore-colors]]]].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include "analysis/swf_table.h"
#include "bench_files.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/geometry/fixed_colors.h"
#include "optimize/geometry/knifer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

// The size is found by writing the tag to a scratch stream, so it reflects the tag as it stands
// now; main calls it on both sides of the cut.
int64_t TagBytes(kv::CSWFObject& tag) {
  kv::CSWFStream s;
  tag.Write(s);
  return s.GetSize();
}

// There is no default case, so a compiler that checks enum switches can point out a new outcome;
// "?" covers a value outside the list.
const char* OutcomeName(kv::KnifeOutcome o) {
  switch (o) {
    case kv::KnifeOutcome::kCut:
      return "cut";
    case kv::KnifeOutcome::kNothingCovered:
      return "nothing covered";
    case kv::KnifeOutcome::kNoLayers:
      return "no layer start";
    case kv::KnifeOutcome::kNotOpaque:
      return "not opaque";
    case kv::KnifeOutcome::kWindingRule:
      return "non-zero fill rule";
    case kv::KnifeOutcome::kStyleCarried:
      return "selection carried into new styles";
    case kv::KnifeOutcome::kOpenOutline:
      return "open outline";
  }
  return "?";
}

}  // namespace

// Arguments go by position: reaching ignore-colors means giving an output folder, which may be ""
// for none, and a margin.
int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : KELVARA_CORPUS_DIR;
  const std::filesystem::path out = argc > 2 ? argv[2] : "";
  // atof turns text that is not a number into 0, so a mistyped margin runs with 0 twips.
  const double margin = argc > 3 ? std::atof(argv[3]) : kv::CKnifer::kDefaultMargin;
  // Measurement only: what the cut would do in movies whose colours may change.
  const bool ignoreColors = argc > 4 && std::string_view(argv[4]) == "ignore-colors";
  const bool verbose = std::getenv("KELVARA_BENCH_VERBOSE") != nullptr;
  std::ofstream pairs;
  if (!out.empty()) {
    std::filesystem::create_directories(out);
    pairs.open(out / "pairs.tsv");
  }
  std::map<kv::KnifeOutcome, int> outcomes;
  // `before` and `after` cover the shapes that went through the knife, cut or not; `changedBefore`
  // covers just those that were cut.
  int64_t colorGated = 0, before = 0, after = 0, changedBefore = 0, movies = 0, changedMovies = 0,
          badWrites = 0;
  double seconds = 0;
  std::error_code ec;
  for (const char* sub : {"real", "generated"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec)) {
      if (!e.is_regular_file()) continue;
      const Bytes file = ReadFile(e.path());
      bool ok = false;
      auto movie = kv::ReadMovie(file, nullptr, &ok);
      if (!ok) continue;
      ++movies;
      const kv::CSWFTable& table = kv::BuildTable(*movie);
      // A movie stopped here is counted in `movies` and `colorGated`, but its shapes enter neither
      // the outcomes nor the byte sums.
      if (!ignoreColors && !kv::ShapeColorsFixed(table)) {
        ++colorGated;
        continue;
      }
      kv::CKnifer knifer(margin);
      bool changed = false;
      for (int i = 0; i < table.Shapes().Count(); ++i) {
        kv::CShapeTag* tag = kv::ShapeTagOf(table.Shapes().Get(i));
        if (tag == nullptr) continue;
        // Taken first because KnifeShape edits the tag in place.
        const int64_t b = TagBytes(*tag);
        kv::KnifeOutcome outcome{};
        // Just the cut is timed; measuring the sizes and writing the movie stay outside.
        const auto t0 = Clock::now();
        const bool cut = kv::KnifeShape(*tag, &table, knifer, &outcome);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++outcomes[outcome];
        const int64_t a = TagBytes(*tag);
        before += b;
        after += a;
        if (cut) {
          if (verbose)
            std::printf("  cut shape %u of %s: %lld -> %lld bytes\n", tag->characterId,
                        e.path().filename().string().c_str(), static_cast<long long>(b),
                        static_cast<long long>(a));
          changedBefore += b;
          changed = true;
        }
      }
      if (!changed) continue;
      ++changedMovies;
      kv::CSWFStream s;
      // Stays false when writing fails as well as when reading back fails, so one test below
      // counts both.
      bool readBack = false;
      if (movie->Write(s)) {
        const std::string_view v = s.View();
        const Bytes written(v.begin(), v.end());
        kv::ReadMovie(written, nullptr, &readBack);
        if (readBack && !out.empty()) {
          // The running number keeps files of the same name apart: a.swf from two folders may
          // become 3_a.swf and 7_a.swf. A movie that fails the read-back also uses up a number, so
          // gaps can occur.
          const auto name = out / (std::to_string(changedMovies) + "_" + e.path().filename().string());
          std::ofstream(name, std::ios::binary)
              .write(reinterpret_cast<const char*>(written.data()),
                     static_cast<std::streamsize>(written.size()));
          pairs << e.path().string() << '\t' << name.string() << '\n';
        }
      }
      if (!readBack) {
        ++badWrites;
        std::printf("does not write and read back: %s\n", e.path().string().c_str());
      }
    }
  }
  std::printf(
      "movies %lld, left alone for colours that may change %lld, changed %lld, failed write/read-back "
      "%lld; margin %.1f twips\n",
      static_cast<long long>(movies), static_cast<long long>(colorGated),
      static_cast<long long>(changedMovies), static_cast<long long>(badWrites), margin);
  for (const auto& [o, n] : outcomes) std::printf("  %-36s %6d shapes\n", OutcomeName(o), n);
  // The percentage is taken of the cut shapes alone. With 1000 bytes before, 900 after and 400 in
  // the shapes that were cut, it shows 100 of 400, or 25 %.
  std::printf("shape bytes %lld -> %lld (saved %lld; %.2f %% of the changed shapes' %lld)\n",
              static_cast<long long>(before), static_cast<long long>(after),
              static_cast<long long>(before - after),
              changedBefore > 0 ? 100.0 * (before - after) / changedBefore : 0.0,
              static_cast<long long>(changedBefore));
  std::printf("time in the step %.3f s\n", seconds);
  // A changed movie that does not survive the round trip fails the run, so a script can go by the
  // exit status.
  return badWrites == 0 ? 0 : 1;
}
