// Point reduction over record lists and movies: runs rewritten in place between
// style changes, zero-length edges dropped, the one-twip corner at record level,
// hostile lists left alone, the preset parameters; and over the corpus: every
// movie still writes and reads back, every pen position at a style change stays
// put, the pixels each shape changes under "Basic" and "Best" stay within
// what the error budget allows (the fractions are printed), and with the
// fidelity budget of "Basic" every shape and glyph stays within its share of
// it, measured afresh, with its edges on the pixel grid still there.
#include "optimize/geometry/point_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/class_factory.h"
#include "core/fonts.h"
#include "core/movie.h"
#include "core/shapes.h"
#include "core/tag_catalogue.h"
#include "optimize/geometry/fidelity_budget.h"
#include "optimize/geometry/outline_distance.h"
#include "optimize/geometry/pixel_grid.h"
#include "optimize/geometry/shape_raster.h"
#include "optimize/run/optimize_steps.h"
#include "options/builtin_presets.h"
#include "support/corpus.h"

namespace kv {
namespace {

PointReductionParams Loose() {
  return {.deviation = 1000,
          .rectifyTolerance = 0.0005,
          .joinAngle = 130,
          .cutoffRatio = 10,
          .variant = kFitSimplex};
}

// The records of a list in a compact text form: "S" style change, "L dx dy", "C cx cy ax ay".
std::vector<std::string> Describe(const CShapeItem& list) {
  std::vector<std::string> out;
  for (const CSWFObject* e : list.Elements()) {
    char buf[96];
    if (const auto* s = As<CStraightedEdgeRecordItem>(e)) {
      std::snprintf(buf, sizeof buf, "L %d %d", s->dx, s->dy);
    } else if (const auto* c = As<CCurvedEdgeRecordItem>(e)) {
      std::snprintf(buf, sizeof buf, "C %d %d %d %d", c->controlDx, c->controlDy, c->anchorDx, c->anchorDy);
    } else {
      std::snprintf(buf, sizeof buf, "S");
    }
    out.emplace_back(buf);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(PointReduction, RunsAreRewrittenInPlaceBetweenStyleChanges) {
  struct Case {
    const char* name;
    std::function<void(CShapeItem&)> build;
    Lines expected;
  };
  const Case cases[] = {
      {"edges before the first style change, runs after moves and after plain changes",
       [](CShapeItem& r) {
         r.AddStraightEdge(100, 0);
         r.AddStraightEdge(100, 0);
         auto& a = r.AddStyleChange();
         a.MoveTo(1000, 1000);
         a.SelectFillStyle1(1);
         r.AddStraightEdge(50, 0);
         r.AddStraightEdge(0, 0);
         r.AddCurvedEdge(0, 0, 0, 0);
         r.AddStraightEdge(50, 0);
         r.AddStyleChange().SelectLineStyle(1);
         r.AddStraightEdge(0, 100);
         r.AddStraightEdge(0, 100);
       },
       {"L 200 0", "S", "L 100 0", "S", "L 0 200"}},
      {"zero-length edges alone leave an empty run",
       [](CShapeItem& r) {
         r.AddStyleChange().MoveTo(5, 5);
         r.AddStraightEdge(0, 0);
         r.AddStyleChange().SelectFillStyle0(1);
       },
       {"S", "S"}},
      {"a curve with its control point on the chord becomes straight",
       [](CShapeItem& r) {
         r.AddStyleChange().MoveTo(0, 0);
         r.AddCurvedEdge(100, 0, 100, 1);
       },
       {"S", "L 200 1"}},
      {"the one-twip corner",
       [](CShapeItem& r) {
         r.AddStyleChange().MoveTo(0, 0);
         r.AddStraightEdge(1000, 0);
         r.AddStraightEdge(1, 1);
         r.AddStraightEdge(0, 999);
       },
       {"S", "L 1001 0", "L 0 1000"}},
      {"a curve split in two comes back whole",
       [](CShapeItem& r) {
         r.AddStyleChange().MoveTo(-300, 40);
         r.AddCurvedEdge(200, 200, 200, 0);
         r.AddCurvedEdge(200, 0, 200, -200);
       },
       {"S", "C 400 400 400 -400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CShapeItem list;
    c.build(list);
    CReducer reducer(PointReductionParams{.deviation = 1000,
                                          .rectifyTolerance = 0.0005,
                                          .joinAngle = 130,
                                          .cutoffRatio = 10,
                                          .variant = kFitAreaLeastSquares});
    reducer.SetDeltaLimit(kEdgeDeltaLimit);
    PointReductionStats stats;
    ASSERT_TRUE(ReduceRecordList(list, reducer, stats));
    EXPECT_EQ(Describe(list), c.expected);
    EXPECT_EQ(stats.lists, 1);
    EXPECT_EQ(stats.unchanged, 0);
  }
}

// A movie with one shape whose records the test builds.
struct OneShapeMovie {
  std::unique_ptr<CSWF> movie = std::make_unique<CSWF>();
  CDefineShapeTag* tag = nullptr;
  OneShapeMovie() {
    auto t = std::make_unique<CDefineShapeTag>(movie.get());
    t->SetTagCode(2);
    t->characterId = 12;
    t->shape.fillStyles.AddStyle();
    tag = t.get();
    movie->Tags().Append(std::move(t));
    BuildTable(*movie);
  }
};

TEST(PointReduction, ShapesThatCannotBeRewrittenSafelyStayAsTheyAreWithALogLine) {
  struct Case {
    const char* name;
    std::function<void(CShapeItem&)> build;
  };
  const Case cases[] = {
      // Edges of 31 bits, as only a damaged or machine-made list can hold.
      {"edge beyond the record widths",
       [](CShapeItem& r) {
         r.AddStyleChange().MoveTo(0, 0);
         r.AddStraightEdge(2000000000, 0);
         r.AddStraightEdge(0, 5);
       }},
      {"curve beyond the record widths",
       [](CShapeItem& r) {
         r.AddStyleChange().SelectFillStyle1(1);
         r.AddCurvedEdge(100, 100, 100, -100);
         r.AddCurvedEdge(-2000000000, 7, 2000000000, -7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneShapeMovie m;
    c.build(m.tag->shape.records);
    const Lines before = Describe(m.tag->shape.records);
    std::vector<std::string> log;
    const PointReductionStats stats =
        ReduceShapePoints(*m.movie, Loose(), [&](std::string_view line) { log.emplace_back(line); });
    EXPECT_EQ(Describe(m.tag->shape.records), before);
    EXPECT_EQ(stats.unchanged, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Shape 12"), std::string::npos) << log[0];
  }
  // Without a character table nothing is walked.
  CSWF bare;
  EXPECT_EQ(ReduceShapePoints(bare, Loose()).lists, 0);
}

// Glyphs of DefineFont and DefineFont2 are reduced one glyph at a time; the
// finer grid of DefineFont3 is left alone.
TEST(PointReduction, FontGlyphsAreReducedExceptDefineFont3) {
  struct Case {
    const char* name;
    uint16_t code;
    bool reduced;
  };
  const Case cases[] = {
      {"DefineFont", kTagDefineFont, true},
      {"DefineFont2", kTagDefineFont2, true},
      {"DefineFont3", kTagDefineFont3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CDefineFontTag* font = AsFontTag(movie.Tags().TagAt(movie.Tags().AppendNew(c.code)));
    ASSERT_NE(font, nullptr);
    font->fontId = 4;
    for (int g = 0; g < 2; ++g) {
      font->glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
      CShapeItem& glyph = *font->Glyph(g);
      glyph.AddStyleChange().MoveTo(10 * g, 0);
      glyph.AddStraightEdge(100, 0);
      glyph.AddStraightEdge(100, 0);
      glyph.AddStraightEdge(0, 300);
    }
    BuildTable(movie);
    const PointReductionStats stats = ReduceFontPoints(movie, Loose());
    EXPECT_EQ(stats.lists, c.reduced ? 2 : 0);
    const Lines expected =
        c.reduced ? Lines{"S", "L 200 0", "L 0 300"} : Lines{"S", "L 100 0", "L 100 0", "L 0 300"};
    for (int g = 0; g < 2; ++g) EXPECT_EQ(Describe(*font->Glyph(g)), expected);
  }
}

TEST(PointReduction, PresetsMapOntoTheParameters) {
  const auto presets = MakeBuiltInPresets();
  struct Case {
    size_t preset;
    bool fonts;
    PointReductionParams expected;
  };
  const Case cases[] = {
      // "Basic": every shape and font parameter at 43.
      {0, false, {1 + 39 * 0.43, 0.00005 + 0.00095 * 0.43, 1 + 129 * 0.57, 10 + 90 * 0.43, kFitSimplex}},
      {0, true, {1 + 19 * 0.43, 0.00005 + 0.00495 * 0.43, 100 + 30 * 0.57, 5 + 35 * 0.43, kFitSimplex}},
      // "Best": shapes untouched (0), fonts at 100.
      {1, false, {1, 0.00005, 130, 10, kFitSimplex}},
      {1, true, {20, 0.005, 100, 40, kFitSimplex}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preset << (c.fonts ? " fonts" : " shapes"));
    const StepParameters all = DeriveStepParameters(presets[c.preset]);
    const PointReductionParams& p = c.fonts ? all.fontReduction : all.shapeReduction;
    EXPECT_NEAR(p.deviation, c.expected.deviation, 1e-9);
    EXPECT_NEAR(p.rectifyTolerance, c.expected.rectifyTolerance, 1e-12);
    EXPECT_NEAR(p.joinAngle, c.expected.joinAngle, 1e-9);
    EXPECT_NEAR(p.cutoffRatio, c.expected.cutoffRatio, 1e-9);
    EXPECT_EQ(p.variant, c.expected.variant);
  }
}

// ---------------------------------------------------------------------------
// Corpus

bool IsShape(const CSWFObject* e) {
  const int c = e->GetClassId();
  return c == kClassDefineShapeTag || c == kClassDefineShape2Tag || c == kClassDefineShape3Tag ||
         c == kClassDefineShape4Tag;
}

// The pen at every style change and at the end: a rewritten run must end where it did.
std::vector<ShapePoint> PenAtChanges(const CShapeItem& list) {
  std::vector<ShapePoint> out;
  ShapePoint pen;
  list.ForEachStep([&](const ShapeStep& s) {
    if (s.kind == kRecordStyleChange) out.push_back(s.from);
    pen = s.to;
  });
  out.push_back(pen);
  return out;
}

int EdgeCount(const CShapeItem& list) {
  int n = 0;
  for (const CSWFObject* e : list.Elements()) n += CShapeItem::KindOf(e) != kRecordStyleChange ? 1 : 0;
  return n;
}

// The length of every edge of a list, curves measured along 8 chords; and the
// area that writing its curves as straight edges may sweep (a curve within the
// relative tolerance `rectify` of its chord D bulges by at most D sqrt(3 rectify / 8)).
struct Outline {
  double length = 0;
  double rectifyArea = 0;
};

Outline MeasureOutline(const CShapeItem& list, double rectify) {
  Outline out;
  double& total = out.length;
  list.ForEachStep([&](const ShapeStep& s) {
    if (s.kind == kRecordStyleChange) return;
    const double x0 = s.from.x, y0 = s.from.y, x2 = s.to.x, y2 = s.to.y;
    if (s.kind != kRecordCurvedEdge) {
      total += std::hypot(x2 - x0, y2 - y0);
      return;
    }
    const double chord = std::hypot(x2 - x0, y2 - y0);
    out.rectifyArea += 2.0 / 3.0 * std::sqrt(3 * rectify / 8) * chord * chord;
    const double cx = s.control.x, cy = s.control.y;
    double px = x0, py = y0;
    for (int i = 1; i <= 8; ++i) {
      const double t = i / 8.0, u = 1 - t;
      const double qx = u * u * x0 + 2 * t * u * cx + t * t * x2,
                   qy = u * u * y0 + 2 * t * u * cy + t * t * y2;
      total += std::hypot(qx - px, qy - py);
      px = qx;
      py = qy;
    }
  });
  return out;
}

struct ShapeFidelity {
  std::string where;    // file and character ID
  double fraction = 0;  // changed pixels / covered pixels, at the test size
  int64_t covered = 0;
  int64_t changed = 0;
  double allowance = 0;       // changed pixels the error budget allows at the test size
  double nativeFraction = 0;  // the same fraction at the shape's own size (20 twips a pixel)
  double nativeSide = 0;      // the longer side of the outline's box at that size, in pixels
  bool strokesOnly = false;   // nothing is filled: every pixel belongs to a stroke
};

struct CorpusOutcome {
  int movies = 0;
  int shapes = 0;
  int64_t edgesBefore = 0;
  int64_t edgesAfter = 0;
  std::vector<std::string> structural;  // what went wrong, per movie
  std::vector<ShapeFidelity> fidelity;
};

constexpr int kDisplaySize = 256;
constexpr double kTwipsPerPixel = 20;

// The pixels a reduction may change in a shape drawn at `scale` pixels a unit:
// the error budget lets every run move its edges by `deviation` on average,
// rounding to whole twips adds up to one twip more, straightened curves sweep
// their bulge, and a stroke changes on both of its sides.
double Allowance(const PointReductionParams& p, const Outline& o, double scale) {
  return 2 * ((p.deviation + 1) * o.length + o.rectifyArea) * scale * scale;
}

// Reads every corpus movie, reduces its shapes with the preset's parameters
// (whether or not the preset switches the step on), renders each shape before
// and after, writes the movie and reads it back.
CorpusOutcome RunCorpus(size_t presetIndex) {
  CorpusOutcome out;
  const PointReductionParams params = DeriveStepParameters(MakeBuiltInPresets()[presetIndex]).shapeReduction;
  const std::vector<std::filesystem::path> files = test::CorpusMovies();
  for (const auto& file : files) {
    const auto bytes = test::ReadFileBytes(file);
    bool ok = false;
    auto movie = ReadMovie(bytes, nullptr, &ok);
    if (!ok || !movie) continue;
    ++out.movies;
    BuildTable(*movie);
    const CSWFTable* table = GetTable(*movie);
    std::vector<std::unique_ptr<CSWFObject>> before;
    std::vector<CShapeTag*> tags;
    for (CSWFObject* e : table->Shapes()) {
      if (e == nullptr || !IsShape(e)) continue;
      tags.push_back(static_cast<CShapeTag*>(e));
      before.push_back(e->Clone());
    }
    std::vector<std::string> log;
    const PointReductionStats stats =
        ReduceShapePoints(*movie, params, [&](std::string_view l) { log.emplace_back(l); });
    out.edgesBefore += stats.edgesBefore;
    out.edgesAfter += stats.edgesAfter;
    const std::string name = file.filename().string();
    for (const auto& l : log) out.structural.push_back(name + ": " + l);
    for (size_t i = 0; i < tags.size(); ++i) {
      const auto& old = static_cast<const CShapeTag&>(*before[i]);
      const CShapeTag& now = *tags[i];
      ++out.shapes;
      if (PenAtChanges(old.shape.records) != PenAtChanges(now.shape.records))
        out.structural.push_back(name + ": pen moved in shape " + std::to_string(now.characterId));
      if (EdgeCount(now.shape.records) > EdgeCount(old.shape.records))
        out.structural.push_back(name + ": more edges in shape " + std::to_string(now.characterId));
      double x0, y0, x1, y1;
      if (!OutlineBox(old.shape.records, x0, y0, x1, y1)) continue;
      const RasterView view = FitView(x0, y0, x1, y1, kDisplaySize);
      const RasterDifference d = CompareRasters(RasterizeShape(old, view), RasterizeShape(now, view));
      RasterView native = view;
      native.scale = 1 / kTwipsPerPixel;
      native.width = static_cast<int>(std::ceil((x1 - x0) * native.scale)) + 4;
      native.height = static_cast<int>(std::ceil((y1 - y0) * native.scale)) + 4;
      native.originX = x0 - 2 * kTwipsPerPixel;
      native.originY = y0 - 2 * kTwipsPerPixel;
      const RasterDifference n = CompareRasters(RasterizeShape(old, native), RasterizeShape(now, native));
      RasterOptions fills;
      fills.strokes = false;
      out.fidelity.push_back(
          {name + " #" + std::to_string(now.characterId), d.Fraction(), d.covered, d.changed,
           Allowance(params, MeasureOutline(old.shape.records, params.rectifyTolerance), view.scale),
           n.Fraction(), std::max(x1 - x0, y1 - y0) / kTwipsPerPixel,
           RasterizeShape(old, native, fills).Covered() == 0});
    }
    // The movie still writes, and reads back into the same shapes.
    CSWFStream written;
    if (!movie->Write(written)) {
      out.structural.push_back(name + ": does not write");
      continue;
    }
    const std::vector<uint8_t> again(written.Data(), written.Data() + written.GetSize());
    bool reread = false;
    auto back = ReadMovie(again, nullptr, &reread);
    if (!reread || !back) {
      out.structural.push_back(name + ": does not read back");
      continue;
    }
    std::vector<const CShapeTag*> backShapes;
    for (const CSWFObject* e : back->Tags().Elements())
      if (e != nullptr && IsShape(e)) backShapes.push_back(static_cast<const CShapeTag*>(e));
    std::vector<const CShapeTag*> nowShapes;
    for (const CSWFObject* e : movie->Tags().Elements())
      if (e != nullptr && IsShape(e)) nowShapes.push_back(static_cast<const CShapeTag*>(e));
    if (backShapes.size() != nowShapes.size()) {
      out.structural.push_back(name + ": shape count differs after reading back");
      continue;
    }
    for (size_t i = 0; i < nowShapes.size(); ++i)
      if (!(backShapes[i]->shape.records == nowShapes[i]->shape.records))
        out.structural.push_back(name + ": shape " + std::to_string(nowShapes[i]->characterId) +
                                 " reads back differently");
  }
  return out;
}

const CorpusOutcome& Outcome(size_t preset) {
  static std::map<size_t, CorpusOutcome> cache;
  auto it = cache.find(preset);
  if (it == cache.end()) it = cache.emplace(preset, RunCorpus(preset)).first;
  return it->second;
}

void Report(const char* preset, const CorpusOutcome& o) {
  std::vector<ShapeFidelity> f = o.fidelity;
  std::sort(f.begin(), f.end(),
            [](const ShapeFidelity& a, const ShapeFidelity& b) { return a.fraction > b.fraction; });
  double sum = 0, nativeSum = 0, nativeMax = 0;
  int unchanged = 0, over = 0, nativeOver = 0;
  for (const auto& s : f) {
    sum += s.fraction;
    unchanged += s.fraction == 0 ? 1 : 0;
    over += s.fraction > 0.01 ? 1 : 0;
    nativeSum += s.nativeFraction;
    nativeMax = std::max(nativeMax, s.nativeFraction);
    nativeOver += s.nativeFraction > 0.01 ? 1 : 0;
  }
  std::printf("[%s] %d movies, %d shapes, edges %lld -> %lld (%.1f %%)\n", preset, o.movies, o.shapes,
              static_cast<long long>(o.edgesBefore), static_cast<long long>(o.edgesAfter),
              o.edgesBefore == 0
                  ? 0.0
                  : 100.0 * static_cast<double>(o.edgesAfter) / static_cast<double>(o.edgesBefore));
  std::printf("[%s] changed pixels at %d px: mean %.4f %%, max %.4f %%, identical %d, above 1 %%: %d\n",
              preset, kDisplaySize, f.empty() ? 0.0 : 100.0 * sum / static_cast<double>(f.size()),
              f.empty() ? 0.0 : 100.0 * f.front().fraction, unchanged, over);
  std::printf("[%s] changed pixels at 20 twips a pixel: mean %.4f %%, max %.4f %%, above 1 %%: %d\n", preset,
              f.empty() ? 0.0 : 100.0 * nativeSum / static_cast<double>(f.size()), 100.0 * nativeMax,
              nativeOver);
  // Where the shapes above 1 % at their own size come from: an outline moved by
  // a fraction of a pixel changes a share of a small shape's pixels that a
  // large one never shows, and every pixel of a thin stroke.
  constexpr double kSides[] = {16, 32, 64, 128, 256, 512};
  int bySide[std::size(kSides) + 1] = {};
  int strokes = 0;
  for (const auto& s : f) {
    if (!(s.nativeFraction > 0.01)) continue;
    if (s.strokesOnly) {
      ++strokes;
      continue;
    }
    ++bySide[std::upper_bound(std::begin(kSides), std::end(kSides), s.nativeSide) - std::begin(kSides)];
  }
  std::printf("[%s]   above 1 %% at 20 twips a pixel: strokes only %d; filled, longer side", preset, strokes);
  for (size_t i = 0; i < std::size(kSides); ++i) std::printf(" <%g px %d,", kSides[i], bySide[i]);
  std::printf(" larger %d\n", bySide[std::size(kSides)]);
  for (size_t i = 0; i < f.size() && i < 5; ++i)
    std::printf("[%s]   %-60s %.4f %% of %lld px\n", preset, f[i].where.c_str(), 100.0 * f[i].fraction,
                static_cast<long long>(f[i].covered));
}

class PointReductionCorpus : public testing::Test {
 protected:
  void SetUp() override {
    if (test::CorpusRoot().empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  }
};

TEST_F(PointReductionCorpus, EveryMovieStillWritesAndReadsBackWithPensInPlace) {
  for (const size_t preset : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(kBuiltInPresetNames[preset]);
    const CorpusOutcome& o = Outcome(preset);
    EXPECT_GT(o.shapes, 0);
    EXPECT_LT(o.edgesAfter, o.edgesBefore);
    for (const auto& s : o.structural) ADD_FAILURE() << s;
  }
}

// What a shape may change is bounded by the run's error budget; a merge that
// measured its error wrongly (a bar folded onto itself) shows far beyond it.
TEST_F(PointReductionCorpus, ChangedPixelsStayWithinTheErrorBudget) {
  for (const size_t preset : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(kBuiltInPresetNames[preset]);
    const CorpusOutcome& o = Outcome(preset);
    Report(kBuiltInPresetNames[preset].data(), o);
    for (const auto& s : o.fidelity)
      EXPECT_LE(static_cast<double>(s.changed), s.allowance + 8)
          << s.where << ", " << s.changed << " of " << s.covered << " pixels";
  }
}

CShapeItem WithoutEmptyEdges(const CShapeItem& list) {
  CShapeItem out = list;
  for (int i = out.Count(); i-- > 0;) {
    const CSWFObject* e = out.Get(i);
    const auto* s = As<CStraightedEdgeRecordItem>(e);
    const auto* c = As<CCurvedEdgeRecordItem>(e);
    if ((s != nullptr && s->dx == 0 && s->dy == 0) ||
        (c != nullptr && c->controlDx == 0 && c->controlDy == 0 && c->anchorDx == 0 && c->anchorDy == 0))
      out.Elements().RemoveAt(i);
  }
  return out;
}

// The reducer checks each rewrite against the edges it replaces; measured
// afresh over whole outlines (both ways), no shape or glyph moves by more than
// its share of the budget at its display size, what the table records for it
// is at least that, and the lines of its edges on the pixel grid remain.
TEST_F(PointReductionCorpus, UnderTheBudgetEveryOutlineStaysWithinItsShare) {
  const StepParameters params = DeriveStepParameters(MakeBuiltInPresets()[0]);  // "Basic"
  const FidelityParams& fidelity = params.fidelity;
  // What must remain of the edges on the pixel grid.
  struct Pins {
    std::vector<int64_t> rows, columns;  // lines of horizontal and upright edges
    std::vector<ShapeStep> curves;       // curves whose extreme is on the grid
  };
  auto pinsOf = [](const CShapeItem& list, const PixelGrid& grid) {
    Pins out;
    list.ForEachStep([&](const ShapeStep& s) {
      const bool curved = s.kind == kRecordCurvedEdge;
      if (!curved && s.kind != kRecordStraightEdge) return;
      switch (grid.PinOf(s.from, curved ? s.control : s.to, s.to, curved)) {
        case EdgePin::kHorizontal:
          out.rows.push_back(s.from.y);
          break;
        case EdgePin::kVertical:
          out.columns.push_back(s.from.x);
          break;
        case EdgePin::kFixed:
          out.curves.push_back(s);
          break;
        case EdgePin::kFree:
          break;
      }
    });
    return out;
  };
  struct Item {
    std::string where;
    const CShapeItem* now;
    CShapeItem before;
    double units;  // the share of the budget in outline units
    double perPixel;
    int id;  // shapes: the character whose moves the table records
    Pins pins;
  };
  int checked = 0;
  double worst = 0;
  std::string worstWhere;
  for (const auto& file : test::CorpusMovies()) {
    const auto bytes = test::ReadFileBytes(file);
    bool ok = false;
    auto movie = ReadMovie(bytes, nullptr, &ok);
    if (!ok || !movie) continue;
    CSWFTable& table = BuildTable(*movie);
    std::vector<Item> items;
    const std::string name = file.filename().string();
    for (CSWFObject* e : table.Shapes()) {
      if (e == nullptr || !IsShape(e)) continue;
      const auto* tag = static_cast<const CShapeTag*>(e);
      const double left = 0.5 * BudgetLeft(table, tag->characterId, fidelity, FillsWithBitmap(*tag));
      const PixelGrid grid = PixelGrid::OfCharacter(table, tag->characterId, fidelity, left);
      items.push_back({name + " shape " + std::to_string(tag->characterId), &tag->shape.records,
                       tag->shape.records, left * UnitsPerPixel(table, tag->characterId),
                       UnitsPerPixel(table, tag->characterId), tag->characterId,
                       pinsOf(tag->shape.records, grid)});
    }
    for (CSWFObject* e : table.Fonts()) {
      const CDefineFontTag* font =
          e != nullptr && e->GetClassId() != kClassDefineFont3Tag ? AsFontTag(e) : nullptr;
      if (font == nullptr) continue;
      const double height = table.Scales().FontHeight(font->fontId);
      const double perPixel = height > 0 ? 20.0 * 1024.0 / height : 20.0;
      const double left = 0.5 * fidelity.textShare * BudgetLeft(table, font->fontId, fidelity, false);
      const PixelGrid grid = PixelGrid::OfFont(table, font->fontId, 1024.0, fidelity, left);
      for (int g = 0; g < font->GlyphCount(); ++g)
        if (const CShapeItem* glyph = font->Glyph(g))
          items.push_back({name + " font " + std::to_string(font->fontId) + " glyph " + std::to_string(g),
                           glyph, *glyph, left * perPixel, perPixel, -1, pinsOf(*glyph, grid)});
    }
    ReduceShapePoints(*movie, params.shapeReduction, {}, fidelity);
    ReduceFontPoints(*movie, params.fontReduction, {}, fidelity);
    for (const Item& item : items) {
      if (item.before == *item.now) continue;
      ++checked;
      // The measure errs on the large side by at most a 32nd of its reach; an
      // outline too long to measure that finely is measured more coarsely.
      // Edges of no length draw nothing (the reducer drops them) and would count as points.
      const CShapeItem before = WithoutEmptyEdges(item.before), now = WithoutEmptyEdges(*item.now);
      double reach = 2 * item.units;
      double d = OutlineDistance(before, now, reach);
      if (std::isinf(d)) d = OutlineDistance(before, now, reach = 16 * item.units);
      const double slack = reach / 32;
      EXPECT_LE(d, item.units + slack) << item.where;
      if (item.id >= 0) {
        EXPECT_GE(table.Moved(item.id) * item.perPixel, d - slack) << item.where;
      }
      if (d / item.units > worst) {
        worst = d / item.units;
        worstWhere = item.where;
      }
      // Every pinned line is still the line of an edge, every pinned curve still there.
      std::vector<int64_t> rows, columns;
      std::vector<ShapeStep> curves;
      item.now->ForEachStep([&](const ShapeStep& s) {
        if (s.kind == kRecordCurvedEdge) curves.push_back(s);
        if (s.kind != kRecordStraightEdge) return;
        if (s.from.y == s.to.y) rows.push_back(s.from.y);
        if (s.from.x == s.to.x) columns.push_back(s.from.x);
      });
      const auto has = [](const std::vector<int64_t>& in, int64_t v) {
        return std::find(in.begin(), in.end(), v) != in.end();
      };
      for (const int64_t y : item.pins.rows)
        EXPECT_TRUE(has(rows, y)) << item.where << ": no edge left on y = " << y;
      for (const int64_t x : item.pins.columns)
        EXPECT_TRUE(has(columns, x)) << item.where << ": no edge left on x = " << x;
      for (const ShapeStep& c : item.pins.curves)
        EXPECT_TRUE(std::any_of(
            curves.begin(), curves.end(),
            [&](const ShapeStep& s) { return s.from == c.from && s.control == c.control && s.to == c.to; }))
            << item.where << ": a curve on the grid changed";
    }
  }
  std::printf("[Basic budget] %d rewritten outlines measured, the farthest at %.3f of its share (%s)\n",
              checked, worst, worstWhere.c_str());
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kv
