// Rescaling over the corpus: shape, morph and font bytes before and after each
// rescaling step at the ratios of the "Basic" (20) and "Best" (100) presets,
// and the time per step. With an output folder, the rescaled movies are written
// there (uncompressed) with a pairs list for swfshot's batch comparison.
//
//   kelvara_rescale_bench [corpus-folder] [--out DIR] [--ratio R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/swf_table.h"
#include "bench_files.h"
#include "core/core_messages.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "core/statistics.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/geometry/shape_raster.h"

namespace fs = std::filesystem;

namespace {

// Rescales the corpus movies at each ratio and reports both the bytes saved and how far the drawn
// fills moved. For every ratio main reads a movie afresh, measures it, keeps copies of its shapes,
// runs the steps of kSteps on one shared table and measures again. KeepShapes has to run before
// the steps, since CompareShapes needs the old outlines to draw against the new ones.
// CompareShapes follows the tags inside the movie, so it has to run while that movie still exists.
struct Totals {
  int64_t shapes = 0, morphs = 0, fonts = 0;
};

Totals Measure(kv::CSWF& movie) {
  kv::CSWFStream out;
  Totals t;
  // When the movie cannot be written or scanned the result is all zeros, so it adds nothing to
  // that side of the totals.
  if (!movie.Write(out)) return t;
  kv::SWFStatistics stats;
  if (!kv::ScanStatistics(out, stats)) return t;
  t.shapes = stats.bytes[kv::kStatShapes];
  t.morphs = stats.bytes[kv::kStatMorphs];
  t.fonts = stats.bytes[kv::kStatFonts];
  return t;
}

using kv::bench::ReadFile;

// The fills of a shape drawn at its displayed size (placement scale, 20 twips a
// pixel) before and after rescaling: pixels whose paint changed beyond the
// rounding of coordinates to twips at the new scale.
struct Fidelity {
  // Pixel sums over all compared shapes, so a large shape weighs more than a small one. `worst` is
  // the largest changed share of a single shape, from 0 to 1.
  int64_t changed = 0, covered = 0;
  int shapes = 0, over1 = 0;
  double worst = 0;
};

// `tag` is borrowed from the movie and shows the shape as the steps leave it; `copy` is owned and
// keeps the shape as it was. `view` fits the copy and has to be scaled before it is used for the
// tag.
struct ShapeBefore {
  const kv::CShapeTag* tag;
  std::unique_ptr<kv::CShapeTag> copy;
  kv::RasterView view;
};

// Longest side of a shape that is still compared. It bounds the work and memory per raster: with
// the margin added below, no side exceeds 1205 pixels.
constexpr int kMaxPixels = 1200;

bool ViewAtDisplaySize(const kv::CShapeTag& tag, double pixelsPerTwip, kv::RasterView& view) {
  double x0, y0, x1, y1;
  if (!kv::OutlineBox(tag.shape.records, x0, y0, x1, y1)) return false;
  const double w = (x1 - x0) * pixelsPerTwip, h = (y1 - y0) * pixelsPerTwip;
  // Shapes under one pixel on either side have too little to compare. The test also guarantees
  // that both extents are above zero, which the division in CompareShapes relies on.
  if (w < 1 || h < 1 || w > kMaxPixels || h > kMaxPixels) return false;
  // Leaves two pixels free around the outline: two on each side and one for the cut fraction make
  // the 5. At 0.05 pixels per twip a box from 0 to 1000 is 50 pixels wide, the origin becomes -40
  // and the width 55.
  view = {x0 - 2 / pixelsPerTwip, y0 - 2 / pixelsPerTwip, pixelsPerTwip, static_cast<int>(w) + 5,
          static_cast<int>(h) + 5};
  return true;
}

std::vector<ShapeBefore> KeepShapes(const kv::CSWFTable& table) {
  std::vector<ShapeBefore> out;
  for (int i = 0; i < table.Shapes().Count(); ++i) {
    const auto* tag = static_cast<const kv::CShapeTag*>(table.Shapes().Get(i));
    // Read from the table before the steps run, so it is the scale at which the original shape is
    // placed.
    const kv::ScaleFactors m = kv::PlacementScale(table, tag->characterId);
    kv::RasterView view;
    // The view has a single scale for both axes, so shapes placed with unequal factors are left
    // out. A placement scale of 1 gives 1 / 20 = 0.05 pixels per twip.
    if (m.x != m.y || !ViewAtDisplaySize(*tag, m.x / 20.0, view)) continue;
    // The steps change the tag in place; without the clone there would be nothing left to compare
    // with.
    out.push_back({tag, kv::CloneAs(*tag), view});
  }
  return out;
}

void CompareShapes(const std::vector<ShapeBefore>& kept, Fidelity& f) {
  const kv::RasterOptions fillsOnly{false, false};
  for (const ShapeBefore& b : kept) {
    if (b.tag->shape.records == b.copy->shape.records) continue;  // kept its scale
    // The view of the rescaled shape is the first one scaled by the shape's factor
    // (the stroke limit may have raised it: read it back from the outline's extent)
    double x0, y0, x1, y1, n0, m0, n1, m1;
    if (!kv::OutlineBox(b.copy->shape.records, x0, y0, x1, y1) ||
        !kv::OutlineBox(b.tag->shape.records, n0, m0, n1, m1))
      continue;
    // Taken along the longer side, where rounding to whole twips distorts the quotient least. A
    // width of 1000 that became 500 gives 0.5.
    const double factor = (x1 - x0) >= (y1 - y0) ? (n1 - n0) / (x1 - x0) : (m1 - m0) / (y1 - y0);
    kv::RasterView after = b.view;
    // Origin and scale move in opposite directions, so that pixel p shows the same spot of the
    // drawing in both rasters. With factor 0.5 the origin goes from -40 to -20 and the scale from
    // 0.05 to 0.1: pixel 10 starts at twip 160 before and at twip 80 after.
    after.originX *= factor;
    after.originY *= factor;
    after.scale /= factor;
    const kv::ShapeRaster r0 = kv::RasterizeRecords(b.copy->shape.records, &b.copy->shape.fillStyles,
                                                    &b.copy->shape.lineStyles, b.view, fillsOnly);
    const kv::ShapeRaster r1 = kv::RasterizeRecords(b.tag->shape.records, &b.tag->shape.fillStyles,
                                                    &b.tag->shape.lineStyles, after, fillsOnly);
    int64_t changed = 0, covered = 0;
    for (size_t p = 0; p < r0.pixels.size() && p < r1.pixels.size(); ++p) {
      // A pixel counts as covered if either raster paints it, so paint that vanished and paint
      // that appeared both enter the share.
      covered += (r0.pixels[p] != 0 || r1.pixels[p] != 0);
      changed += r0.pixels[p] != r1.pixels[p];
    }
    // Nothing painted in either raster: the share would divide by zero, and the shape is not
    // counted.
    if (covered == 0) continue;
    const double frac = static_cast<double>(changed) / static_cast<double>(covered);
    f.changed += changed;
    f.covered += covered;
    ++f.shapes;
    f.over1 += frac > 0.01;
    f.worst = std::max(f.worst, frac);
  }
}

using Step = int (*)(kv::CSWFTable&, double, const kv::StepLog&, const kv::FidelityParams&);

struct StepRow {
  const char* name;
  Step run;
};

// Run in this order, each step on the movie the one before has left. The position in the table
// also indexes `seconds` and `ids` in main, so rows can be added without touching the loops.
constexpr StepRow kSteps[] = {
    {"shapes", &kv::RescaleShapes},
    {"morphs", &kv::RescaleMorphs},
    {"fonts", &kv::RescaleFonts},
};

}  // namespace

int main(int argc, char** argv) {
  // A folder given on the command line replaces the whole path, "real" included.
  fs::path corpus = fs::path(KELVARA_CORPUS_DIR) / "real";
  fs::path outDir;
  std::vector<double> ratios{20, 100};
  for (int i = 1; i < argc; ++i) {
    // A view compares the text; comparing argv[i] itself with == would compare addresses.
    const std::string_view a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (a == "--ratio" && i + 1 < argc) {
      // Replaces both default ratios, so the run then covers this one alone.
      ratios = {std::stod(argv[++i])};
    } else {
      corpus = a;
    }
  }
  // The iterator below is created without an error code and would throw on a missing folder.
  if (!fs::exists(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.string().c_str());
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus))
    if (e.is_regular_file() && e.path().extension() == ".swf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (!outDir.empty()) fs::create_directories(outDir);

  for (const double ratio : ratios) {
    Totals before, after;
    double seconds[std::size(kSteps)] = {};
    int ids[std::size(kSteps)] = {};
    int skipped = 0;
    Fidelity fidelity;
    std::ofstream pairs;
    if (!outDir.empty()) pairs.open(outDir / ("pairs-" + std::to_string(static_cast<int>(ratio)) + ".tsv"));
    for (const auto& path : files) {
      // Read again for every ratio, because the steps alter the movie and the next ratio needs the
      // original.
      const auto bytes = ReadFile(path);
      kv::CLowCoreMessages sink;
      auto movie = kv::ReadMovie(bytes, &sink);
      if (!movie) continue;
      const Totals b = Measure(*movie);
      kv::CSWFTable& table = kv::BuildTable(*movie);
      const auto kept = KeepShapes(table);
      for (size_t s = 0; s < std::size(kSteps); ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        // The step's return value is summed as the count of rescaled IDs, while the callback
        // ignores the text and counts one for each message the step logs.
        ids[s] += kSteps[s].run(table, ratio, [&](std::string_view) { ++skipped; }, {});
        seconds[s] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      }
      // Taken after all three steps, so each byte row shows the joint outcome and not that of the
      // step with the same name.
      const Totals a = Measure(*movie);
      CompareShapes(kept, fidelity);
      before.shapes += b.shapes, before.morphs += b.morphs, before.fonts += b.fonts;
      after.shapes += a.shapes, after.morphs += a.morphs, after.fonts += a.fonts;
      if (!outDir.empty()) {
        kv::CSWFStream out;
        // The movie is already in the totals at this point; it just gets no output file and no
        // line in the pairs list.
        if (!movie->Write(out)) continue;
        const fs::path target =
            outDir / (std::to_string(static_cast<int>(ratio)) + "-" + path.filename().string());
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.Data()), out.GetSize());
        // Source and result separated by a tab, both absolute, so the list can be used from any
        // working folder.
        pairs << fs::absolute(path).string() << '\t' << fs::absolute(target).string() << '\n';
      }
    }
    std::printf("ratio %g over %zu movies (%d IDs kept at their scale)\n", ratio, files.size(), skipped);
    std::printf("  %-7s %12s %12s %8s\n", "kind", "before", "after", "saved");
    // Saved share of the old bytes: 2000 -> 1500 prints 25.0 %, growth prints a negative value,
    // and a kind without bytes prints 0.
    auto row = [](const char* kind, int64_t b, int64_t a) {
      std::printf("  %-7s %12lld %12lld %7.1f%%\n", kind, static_cast<long long>(b),
                  static_cast<long long>(a),
                  b > 0 ? 100.0 * static_cast<double>(b - a) / static_cast<double>(b) : 0.0);
    };
    row("shapes", before.shapes, after.shapes);
    row("morphs", before.morphs, after.morphs);
    row("fonts", before.fonts, after.fonts);
    std::printf(
        "  fills at displayed size: %d shapes, %.3f%% of covered pixels changed, %d shapes over 1%%, "
        "worst %.1f%%\n",
        fidelity.shapes,
        fidelity.covered
            ? 100.0 * static_cast<double>(fidelity.changed) / static_cast<double>(fidelity.covered)
            : 0.0,
        fidelity.over1, 100.0 * fidelity.worst);
    for (size_t s = 0; s < std::size(kSteps); ++s)
      std::printf("  step %-7s %6d IDs rescaled in %.3f s\n", kSteps[s].name, ids[s], seconds[s]);
  }
  return 0;
}
