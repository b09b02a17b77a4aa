// What the lossless geometry steps change on screen, over the corpus: every
// shape is drawn at its own size (20 twips a pixel) before and after each step,
// each step run alone on a fresh copy of the movie, for "Basic" and "Best".
// Invisible-portion removal, zero objects and style clean-up must change no
// pixel; shape rescaling may change only what rounding to whole twips at the
// new scale moves (the fractions are printed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "optimize/geometry/knifer.h"
#include "optimize/geometry/merge_styles.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/geometry/shape_raster.h"
#include "optimize/geometry/zero_shapes.h"
#include "options/builtin_presets.h"
#include "support/corpus.h"

namespace kv {
namespace {

constexpr double kPixelsPerTwip = 1.0 / 20;
constexpr int kMaxSide = 1200;  // larger shapes are drawn at this size instead

struct StepRow {
  const char* name;
  void (*run)(StepContext&);
  bool rescales;  // coordinates change scale: compare at the shape's new scale
};

constexpr StepRow kSteps[] = {
    {"invisible portions", &RemoveInvisiblePortions, false},
    {"zero objects", &DeleteZeroObjectsInShapes, false},
    {"style clean-up", &MergeShapeStyles, false},
    {"shape rescaling", &RescaleShapesStep, true},
};

struct Tally {
  int shapes = 0;
  int changedShapes = 0;
  int skipped = 0;
  int64_t changed = 0;
  int64_t covered = 0;
  double worst = 0;
  std::string worstWhere;
};

// Sample centres sit off the twip grid: a vertex exactly on a centre is a tie
// the one-sample rasterizer may break either way, which would show a joined
// pair of collinear edges as a changed pixel.
constexpr double kOffGrid = 0.37;

RasterView OwnSizeView(double x0, double y0, double x1, double y1) {
  const double side = std::max(x1 - x0, y1 - y0) * kPixelsPerTwip;
  RasterView v;
  if (side > kMaxSide) {
    v = FitView(x0, y0, x1, y1, kMaxSide);
  } else {
    v.scale = kPixelsPerTwip;
    v.originX = x0 - 2 / kPixelsPerTwip;
    v.originY = y0 - 2 / kPixelsPerTwip;
    v.width = static_cast<int>((x1 - x0) * kPixelsPerTwip) + 5;
    v.height = static_cast<int>((y1 - y0) * kPixelsPerTwip) + 5;
  }
  v.originX += kOffGrid;
  v.originY += kOffGrid;
  return v;
}

void Compare(const CShapeTag& before, const CShapeTag& after, bool rescaled, const std::string& where,
             Tally& t) {
  double x0, y0, x1, y1;
  if (!OutlineBox(before.shape.records, x0, y0, x1, y1)) return;
  const RasterView view = OwnSizeView(x0, y0, x1, y1);
  RasterDifference d;
  if (!rescaled) {
    d = CompareRasters(RasterizeShape(before, view), RasterizeShape(after, view));
  } else {
    // The factors are read back from the outline's extent (a stroke limit may
    // have raised them above the ratio's); a view has one scale, so shapes
    // whose placements scale the axes differently are left out.
    double n0, m0, n1, m1;
    if (!OutlineBox(after.shape.records, n0, m0, n1, m1) || x1 <= x0 || y1 <= y0) return;
    const double fx = (n1 - n0) / (x1 - x0), fy = (m1 - m0) / (y1 - y0);
    if (!(fx > 0) || std::abs(fx / fy - 1) > 0.01) {
      ++t.skipped;
      return;
    }
    RasterView afterView = view;
    afterView.originX *= fx;
    afterView.originY *= fx;
    afterView.scale /= fx;
    // Fills only, by style index: scaled bitmap matrices and line widths give
    // the styles new bytes, and strokes are held to a pixel at the new scale.
    const RasterOptions fills{false, false};
    const ShapeRaster a = RasterizeShape(before, view, fills);
    const ShapeRaster b = RasterizeShape(after, afterView, fills);
    for (size_t p = 0; p < a.pixels.size() && p < b.pixels.size(); ++p) {
      d.covered += (a.pixels[p] != 0 || b.pixels[p] != 0) ? 1 : 0;
      d.changed += a.pixels[p] != b.pixels[p] ? 1 : 0;
    }
  }
  ++t.shapes;
  t.changed += d.changed;
  t.covered += d.covered;
  t.changedShapes += d.changed > 0 ? 1 : 0;
  if (d.Fraction() > t.worst) {
    t.worst = d.Fraction();
    t.worstWhere = where;
  }
}

class StepFidelityCorpus : public testing::Test {
 protected:
  void SetUp() override {
    if (test::CorpusRoot().empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  }
};

TEST_F(StepFidelityCorpus, LosslessStepsChangeNoPixelAndRescalingOnlyRounds) {
  const std::vector<std::filesystem::path> files = test::CorpusMovies();
  const auto presets = MakeBuiltInPresets();
  for (const size_t preset : {size_t{0}, size_t{1}}) {
    const OptimizeProfile& options = presets[preset];
    const StepParameters params = DeriveStepParameters(options);
    for (const StepRow& step : kSteps) {
      Tally t;
      for (const auto& file : files) {
        const auto bytes = test::ReadFileBytes(file);
        bool ok = false;
        auto movie = ReadMovie(bytes, nullptr, &ok);
        if (!ok || !movie) continue;
        const CSWFTable& table = BuildTable(*movie);
        std::vector<std::pair<const CShapeTag*, std::unique_ptr<CSWFObject>>> kept;
        for (CSWFObject* e : table.Shapes())
          if (const CShapeTag* tag = ShapeTagOf(e)) kept.emplace_back(tag, tag->Clone());
        StepContext context{*movie, options, params, [](std::string_view) {}};
        step.run(context);
        for (const auto& [now, copy] : kept)
          Compare(static_cast<const CShapeTag&>(*copy), *now, step.rescales,
                  file.filename().string() + " #" + std::to_string(now->characterId), t);
      }
      std::printf(
          "[%s] %-18s %5d shapes (%d left out), %4d with changed pixels, %.4f %% of covered pixels, worst "
          "%.2f %% (%s)\n",
          std::string(kBuiltInPresetNames[preset]).c_str(), step.name, t.shapes, t.skipped, t.changedShapes,
          t.covered == 0 ? 0.0 : 100.0 * static_cast<double>(t.changed) / static_cast<double>(t.covered),
          100.0 * t.worst, t.worstWhere.c_str());
      if (!step.rescales) {
        EXPECT_EQ(t.changed, 0) << step.name << ", worst " << t.worstWhere;
      }
    }
  }
}

}  // namespace
}  // namespace kv
