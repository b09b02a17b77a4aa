// Font rescaling: glyphs and layout scaled by the font factor, the heights of
// the texts that draw with the font divided by it, fonts that keep their scale
// left alone, factors raised so that heights keep fitting their 16 bits, and
// hostile factors refused. Over the corpus: movies still write and read back,
// and each glyph drawn at the size its texts show it changes no more than the
// rounding to whole units of the new scale (with the same figures for point
// reduction in fonts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/class_factory.h"
#include "core/control_tags.h"
#include "core/edit_text.h"
#include "core/fonts.h"
#include "core/movie.h"
#include "core/swf_stream.h"
#include "core/tag_catalogue.h"
#include "core/texts.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/geometry/point_reduction.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/geometry/shape_raster.h"
#include "options/builtin_presets.h"
#include "support/corpus.h"
#include "support/rescale_run.h"

namespace kv {
namespace {

template <class T>
T& AddTag(CTagsItem& tags, uint16_t code) {
  T* tag = As<T>(tags.TagAt(tags.AppendNew(code)));
  EXPECT_NE(tag, nullptr) << code;
  return *tag;
}

CDefineFontTag& AddFont(CTagsItem& tags, uint16_t code, uint16_t id) {
  CDefineFontTag* font = AsFontTag(tags.TagAt(tags.AppendNew(code)));
  EXPECT_NE(font, nullptr) << code;
  font->fontId = id;
  return *font;
}

// One glyph: a triangle from (0, 0) through (400, 0) and (0, -700).
void AddGlyph(CDefineFontTag& font) {
  font.glyphs.Append(CreateObject(255, nullptr, kClassShapeItem));
  CShapeItem& glyph = *font.Glyph(font.GlyphCount() - 1);
  CStyleChangeRecordItem& start = glyph.AddStyleChange();
  start.MoveTo(0, 0);
  start.SelectFillStyle1(1);
  glyph.AddStraightEdge(400, 0);
  glyph.AddStraightEdge(-400, -700);
  glyph.AddStraightEdge(0, 700);
}

std::vector<ShapePoint> GlyphPoints(const CDefineFontTag& font) {
  std::vector<ShapePoint> out;
  font.Glyph(0)->ForEachStep([&](const ShapeStep& s) { out.push_back(s.to); });
  return out;
}

CTextRecordType1Item& AddTextStyle(CTagsItem& tags, uint16_t textId, uint16_t fontId, uint16_t height) {
  auto& text = AddTag<CDefineTextTag>(tags, kTagDefineText);
  text.characterId = textId;
  auto style = std::make_unique<CTextRecordType1Item>(text.GetOwner(), text.GetLevel());
  style->hasFont = true;
  style->fontId = fontId;
  style->textHeight = height;
  CTextRecordType1Item& ref = *style;
  text.records.Append(std::move(style));
  return ref;
}

CDefineEditTextTag& AddField(CTagsItem& tags, uint16_t id, uint16_t fontId, uint16_t height) {
  auto& field = AddTag<CDefineEditTextTag>(tags, kTagDefineEditText);
  field.characterId = id;
  field.hasFont = true;
  field.fontId = fontId;
  field.fontHeight = height;
  field.useOutlines = true;
  field.hasLayout = true;
  field.leftMargin = 40;
  field.rightMargin = 60;
  field.indent = -20;
  field.leading = -40;
  return field;
}

test::RescaleRun Rescale(CSWF& movie, double ratio) {
  return test::RunRescale(movie, &RescaleFonts, ratio);
}

// DefineFont follows the tallest height among the texts and fields that select
// it: b x H / 700. A factor of 1 or more leaves it alone, since growing the
// glyphs would only cost bits; a font no text draws with may be used by name
// from scripts at sizes the movie does not hold, and keeps its scale too.
TEST(RescaleFonts, DefineFontFactorFollowsItsTallestText) {
  struct Case {
    const char* name;
    double ratio;
    uint16_t textHeight;   // 0: no text
    uint16_t fieldHeight;  // 0: no field; the field draws with a device font
    double factor;
    std::vector<ShapePoint> glyph;
    uint16_t textAfter;
    bool logged = false;
  };
  const std::vector<ShapePoint> whole{{0, 0}, {400, 0}, {0, -700}, {0, 0}};
  const Case cases[] = {
      {"text 350 at b = 1/2: a quarter", 1, 350, 0, 0.25, {{0, 0}, {100, 0}, {0, -175}, {0, 0}}, 1400},
      {"no text: kept", 1, 0, 0, 1.0, whole, 0, true},
      {"a device-font field sets the height, keeps its own",
       1,
       350,
       700,
       0.5,
       {{0, 0}, {200, 0}, {0, -350}, {0, 0}},
       700},
      {"a factor of 2 leaves the font as it is", 0, 1400, 0, 1.0, whole, 1400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag& font = AddFont(tags, kTagDefineFont, 1);
    AddGlyph(font);
    CTextRecordType1Item* style = c.textHeight != 0 ? &AddTextStyle(tags, 2, 1, c.textHeight) : nullptr;
    CDefineEditTextTag* field = nullptr;
    if (c.fieldHeight != 0) {
      field = &AddField(tags, 3, 1, c.fieldHeight);
      field->useOutlines = false;
    }
    const test::RescaleRun run = Rescale(movie, c.ratio);
    EXPECT_EQ(run.log.size(), c.logged ? 1u : 0u);
    EXPECT_EQ(run.rescaled, c.factor < 1 ? 1 : 0);
    EXPECT_DOUBLE_EQ(font.fontFactor, c.factor);
    EXPECT_EQ(GlyphPoints(font), c.glyph);
    if (style != nullptr) {
      EXPECT_EQ(style->textHeight, c.textAfter);
    }
    if (field != nullptr) {
      EXPECT_EQ(field->fontHeight, c.fieldHeight);
    }
  }
}

TEST(RescaleFonts, DefineFont2GlyphsLayoutAndTheTextsThatUseIt) {
  for (const uint16_t code : {kTagDefineFont2, kTagDefineFont3}) {
    SCOPED_TRACE(code);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    auto& font = static_cast<CDefineFont2Tag&>(AddFont(tags, code, 1));
    AddGlyph(font);
    font.hasLayout = true;
    font.ascent = 901;
    font.descent = 211;
    font.leading = -41;
    font.advances.ResizeEntries(1);
    font.advances.SetAdvance(0, -501);
    font.bounds.ResizeRects(1);
    font.bounds.RectAt(0)->xMax = 401;
    font.bounds.RectAt(0)->yMin = -701;
    auto* pair = As<CKerningRecordItem>(font.kerning.Get(font.kerning.AppendNew(0)));
    ASSERT_NE(pair, nullptr);
    pair->adjustment = -31;
    // The tallest text does not choose the factor of DefineFont2 and DefineFont3.
    CTextRecordType1Item& style = AddTextStyle(tags, 2, 1, 2400);
    CDefineEditTextTag& field = AddField(tags, 3, 1, 300);
    CDefineEditTextTag& device = AddField(tags, 4, 1, 300);
    device.useOutlines = false;  // drawn with a device font: its height stays
    CDefineEditTextTag& bare = AddField(tags, 5, 1, 300);
    bare.hasLayout = false;
    CDefineEditTextTag& fontless = AddField(tags, 6, 1, 300);
    fontless.hasFont = false;  // names no font: nothing follows

    const test::RescaleRun run = Rescale(movie, 1);
    ASSERT_EQ(run.rescaled, 1);
    EXPECT_TRUE(run.log.empty());
    EXPECT_DOUBLE_EQ(font.fontFactor, 0.5);
    const std::vector<ShapePoint> half{{0, 0}, {200, 0}, {0, -350}, {0, 0}};
    EXPECT_EQ(GlyphPoints(font), half);
    // Metrics in glyph units scale with the glyphs; halves go away from zero.
    EXPECT_EQ(font.ascent, 451);
    EXPECT_EQ(font.descent, 106);
    EXPECT_EQ(font.leading, -21);
    EXPECT_EQ(font.advances.GetAdvance(0), -251);
    // Bounds round outwards so that they still hold the glyph.
    EXPECT_EQ(font.bounds.RectAt(0)->xMax, 201);
    EXPECT_EQ(font.bounds.RectAt(0)->yMin, -351);
    EXPECT_EQ(font.kerning.PairAt(0)->adjustment, -16);
    EXPECT_EQ(style.textHeight, 4800);
    EXPECT_EQ(field.fontHeight, 600);
    EXPECT_EQ(bare.fontHeight, 600);
    EXPECT_EQ(device.fontHeight, 300);
    EXPECT_EQ(fontless.fontHeight, 300);
    // Margins, indent and leading of a field are stage twips: they stay.
    for (const CDefineEditTextTag* f : {&field, &device}) {
      EXPECT_EQ(f->leftMargin, 40);
      EXPECT_EQ(f->rightMargin, 60);
      EXPECT_EQ(f->indent, -20);
      EXPECT_EQ(f->leading, -40);
    }
    // The font writes and reads back as scaled.
    CSWFStream out;
    ASSERT_TRUE(movie.Write(out));
    auto back = ReadMovie({out.Data(), out.GetSize()}, nullptr);
    ASSERT_NE(back, nullptr);
    const CDefineFontTag* again = AsFontTag(back->Tags().TagAt(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GlyphPoints(*again), half);
    EXPECT_EQ(static_cast<const CDefineFont2Tag*>(again)->ascent, 451);
  }
}

// HTML fields size their text in their markup: a font they draw with keeps
// its scale, and so do the texts that use it.
TEST(RescaleFonts, FontsOfHtmlFieldsKeepTheirScaleWithTheirTexts) {
  struct Case {
    const char* name;
    bool layout;
    bool outlines;
    bool kept;
  };
  const Case cases[] = {
      {"with layout: marked by the character table", true, true, true},
      {"without layout, drawn with the outlines", false, true, true},
      {"drawn with a device font: the outlines are free to change", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag& font = AddFont(tags, kTagDefineFont3, 1);
    AddGlyph(font);
    CTextRecordType1Item& style = AddTextStyle(tags, 2, 1, 240);
    CDefineEditTextTag& field = AddField(tags, 3, 1, 300);
    field.html = true;
    field.hasLayout = c.layout;
    field.useOutlines = c.outlines;
    const auto before = GlyphPoints(font);
    const test::RescaleRun run = Rescale(movie, 1);
    EXPECT_EQ(run.rescaled, c.kept ? 0 : 1);
    EXPECT_DOUBLE_EQ(font.fontFactor, c.kept ? 1.0 : 0.5);
    EXPECT_EQ(GlyphPoints(font) == before, c.kept);
    EXPECT_EQ(style.textHeight, c.kept ? 240 : 480);
    // The HTML field's own height never follows the font.
    EXPECT_EQ(field.fontHeight, 300);
    EXPECT_EQ(field.leftMargin, 40);
    if (c.kept) {
      ASSERT_EQ(run.log.size(), 1u);
      EXPECT_NE(run.log[0].find("Font 1 keeps its scale"), std::string::npos) << run.log[0];
    }
  }
}

// Fonts that ExportAssets or SymbolClass name are drawn by other movies and
// by scripts at sizes this movie does not hold: they keep their scale.
TEST(RescaleFonts, FontsNamedForOtherMoviesOrScriptsKeepTheirScale) {
  for (const uint16_t code : {kTagExportAssets, kTagSymbolClass, kTagShowFrame}) {
    SCOPED_TRACE(code);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag& font = AddFont(tags, kTagDefineFont2, 7);
    AddGlyph(font);
    CTextRecordType1Item& style = AddTextStyle(tags, 2, 7, 240);
    if (code == kTagExportAssets) {
      auto& exports = AddTag<CExportAssetsTag>(tags, code);
      auto* asset = As<CAssetItem>(exports.assets.Get(exports.assets.AppendNew(0)));
      ASSERT_NE(asset, nullptr);
      asset->id = 7;
    } else if (code == kTagSymbolClass) {
      auto& symbols = AddTag<CSymbolClassTag>(tags, code);
      auto* symbol = As<CIdNameRecordItem>(symbols.symbols.Get(symbols.symbols.AppendNew(0)));
      ASSERT_NE(symbol, nullptr);
      symbol->id = 7;
    } else {
      tags.AppendNew(code);  // nothing names the font
    }
    const bool named = code != kTagShowFrame;
    const test::RescaleRun run = Rescale(movie, 1);
    EXPECT_EQ(run.rescaled, named ? 0 : 1);
    EXPECT_DOUBLE_EQ(font.fontFactor, named ? 1.0 : 0.5);
    EXPECT_EQ(style.textHeight, named ? 240 : 480);
    if (named) {
      ASSERT_EQ(run.log.size(), 1u);
      EXPECT_NE(run.log[0].find("Font 7 keeps its scale: it is exported"), std::string::npos) << run.log[0];
    }
  }
}

// Heights are 16-bit: where dividing by the factor would pass 65535, the
// factor is raised so that the tallest height just fits, with a log line.
TEST(RescaleFonts, TheFactorStopsWhereTheTallestHeightStillFits) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  // DefineFont3: its fine grid keeps a unit within half a pixel down to this factor.
  CDefineFontTag& font = AddFont(tags, kTagDefineFont3, 1);
  AddGlyph(font);
  CTextRecordType1Item& tall = AddTextStyle(tags, 2, 1, 5000);
  CTextRecordType1Item& small = AddTextStyle(tags, 3, 1, 100);
  CDefineEditTextTag& field = AddField(tags, 4, 1, 2000);
  const test::RescaleRun run = Rescale(movie, 100);
  ASSERT_EQ(run.rescaled, 1);
  // 1/101 would give 505000; the factor stops at 5000 / 65535.
  const double k = 5000.0 / 65535.0;
  EXPECT_DOUBLE_EQ(font.fontFactor, k);
  EXPECT_EQ(tall.textHeight, 65535);
  EXPECT_EQ(small.textHeight, 1311);
  EXPECT_EQ(field.fontHeight, 26214);
  EXPECT_EQ(GlyphPoints(font)[1], (ShapePoint{ScaledCoordinate(k, 400), 0}));
  ASSERT_EQ(run.log.size(), 1u);
  EXPECT_NE(run.log[0].find("Font 1: factor raised"), std::string::npos) << run.log[0];
  EXPECT_NE(run.log[0].find("5000"), std::string::npos) << run.log[0];
}

// Letters must not break apart: the factor goes no lower than keeps one glyph
// unit within half a pixel (10 twips) at the tallest height, with a log line.
TEST(RescaleFonts, TheFactorKeepsAGlyphUnitWithinHalfAPixel) {
  struct Case {
    const char* name;
    uint16_t code;
    uint16_t height;
    double factor;
    uint16_t heightAfter;
    bool raised;
  };
  const Case cases[] = {
      {"DefineFont2 at 1024 twips: 1/101 raised to 1/10", kTagDefineFont2, 1024, 0.1, 10240, true},
      // b x H / 700 would give 240/70700 and a height of 70700.
      {"DefineFont at 240 twips", kTagDefineFont, 240, 240.0 / 10240.0, 10240, true},
      {"DefineFont3 at 240 twips keeps 1/101", kTagDefineFont3, 240, 1.0 / 101.0, 24240, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSWF movie;
    CDefineFontTag& font = AddFont(movie.Tags(), c.code, 1);
    AddGlyph(font);
    CTextRecordType1Item& text = AddTextStyle(movie.Tags(), 2, 1, c.height);
    const test::RescaleRun run = Rescale(movie, 100);
    ASSERT_EQ(run.rescaled, 1);
    EXPECT_DOUBLE_EQ(font.fontFactor, c.factor);
    EXPECT_EQ(text.textHeight, c.heightAfter);
    ASSERT_EQ(run.log.size(), c.raised ? 1u : 0u);
    if (c.raised) {
      EXPECT_NE(run.log[0].find("within half a pixel"), std::string::npos) << run.log[0];
    }
  }
}

// Ratios that give no usable factor leave every font and text as it is.
TEST(RescaleFonts, HostileRatiosLeaveFontsAlone) {
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(), 1e12, -1, -0.5,
                          std::numeric_limits<double>::infinity()};
  for (const double ratio : cases) {
    SCOPED_TRACE(ratio);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag& font = AddFont(tags, kTagDefineFont2, 1);
    AddGlyph(font);
    CTextRecordType1Item& style = AddTextStyle(tags, 2, 1, 240);
    const auto before = GlyphPoints(font);
    const test::RescaleRun run = Rescale(movie, ratio);
    EXPECT_EQ(run.rescaled, 0);
    EXPECT_DOUBLE_EQ(font.fontFactor, 1.0);
    EXPECT_EQ(GlyphPoints(font), before);
    EXPECT_EQ(style.textHeight, 240);
    CSWFStream out;
    EXPECT_TRUE(movie.Write(out));
  }
}

// A font ID that a later definition takes over is not the font texts see:
// neither the font nor its texts change.
TEST(RescaleFonts, OnlyIdsThatStillDefineAFont) {
  CSWF movie;
  CTagsItem& tags = movie.Tags();
  CDefineFontTag& font = AddFont(tags, kTagDefineFont2, 1);
  AddGlyph(font);
  CTextRecordType1Item& style = AddTextStyle(tags, 1, 1, 240);  // the text takes ID 1 over
  EXPECT_EQ(Rescale(movie, 1).rescaled, 0);
  EXPECT_DOUBLE_EQ(font.fontFactor, 1.0);
  EXPECT_EQ(style.textHeight, 240);
}

// ---------------------------------------------------------------------------
// Corpus

constexpr double kTwipsPerPixel = 20;
constexpr double kNominalHeight = 240;  // a 12-pixel text, for fonts no text shows

// Glyph units per em: DefineFont3 draws on a grid 20 times finer.
// Scripts read and set the size of a field in points. With the budget on, a
// font that fields use keeps its scale in a movie that runs scripts; the
// texts of a movie without scripts still follow the font.
TEST(RescaleFonts, WithTheBudgetFieldsOfScriptedMoviesKeepTheirFontsScale) {
  struct Case {
    bool scripted;
    bool budget;
    int rescaled;
  };
  for (const Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{true, false, 1}}) {
    SCOPED_TRACE(std::string(c.scripted ? "scripts" : "no scripts") +
                 (c.budget ? ", budget" : ", no budget"));
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag& font = AddFont(tags, kTagDefineFont2, 1);
    AddGlyph(font);
    AddField(tags, 2, 1, 240);
    if (c.scripted) tags.AppendNew(kTagDoAction);
    FidelityParams fidelity;
    fidelity.pixels = 5.0;  // generous: only the scripts may hold the font back
    const auto run = test::RunRescale(movie, &RescaleFonts, 20, c.budget ? fidelity : FidelityParams{});
    EXPECT_EQ(run.rescaled, c.rescaled);
    if (c.rescaled == 0) {
      ASSERT_FALSE(run.log.empty());
      EXPECT_NE(run.log.back().find("scripts"), std::string::npos) << run.log.back();
    }
  }
}

// On stage a glyph point sits at point x height / em, times the text's
// magnification. Both the points and the text heights are rounded at the new
// scale; together they move no point by more than the budget.
TEST(RescaleFonts, GlyphPointsOnStageMoveWithinTheBudget) {
  FidelityParams fidelity;
  fidelity.pixels = 0.2;
  int rescaled = 0;
  for (const float magnified : {1.0f, 4.0f, 10.0f}) {
    for (const uint16_t height : {uint16_t{41}, uint16_t{173}, uint16_t{401}, uint16_t{1001}}) {
      SCOPED_TRACE(std::to_string(height) + " twips x " + std::to_string(magnified));
      CSWF movie;
      CTagsItem& tags = movie.Tags();
      CDefineFontTag& font = AddFont(tags, kTagDefineFont2, 1);
      AddGlyph(font);
      const std::vector<ShapePoint> before = GlyphPoints(font);
      CTextRecordType1Item& style = AddTextStyle(tags, 2, 1, height);
      auto& text = static_cast<CDefineTextTag&>(*tags.TagAt(tags.Count() - 1));
      text.matrix.scaleX = text.matrix.scaleY = magnified;
      const auto run = test::RunRescale(movie, &RescaleFonts, 20, fidelity);
      rescaled += run.rescaled;
      const std::vector<ShapePoint> after = GlyphPoints(font);
      ASSERT_EQ(before.size(), after.size());
      const double pxBefore = height * magnified / 1024.0 / 20.0,
                   pxAfter = style.textHeight * magnified / 1024.0 / 20.0;
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_LE(std::hypot(after[i].x * pxAfter - before[i].x * pxBefore,
                             after[i].y * pxAfter - before[i].y * pxBefore),
                  fidelity.pixels)
            << "point " << i << ": height " << style.textHeight << ", factor " << font.fontFactor;
    }
  }
  EXPECT_GT(rescaled, 0);
}

double EmOf(const CDefineFontTag& font) {
  return font.GetClassId() == kClassDefineFont3Tag ? 20480.0 : 1024.0;
}

// The tallest height at which the movie's texts show a font, 0 when none does.
uint16_t ShownHeight(const CSWFTable& table, uint16_t id) {
  uint16_t tallest = 0;
  for (int k = 0; k < table.GetReferenceCount(id); ++k) {
    const CSWFObject* ref = table.GetReference(id, k);
    if (const auto* s = As<CTextRecordType1Item>(ref); s && s->hasFont)
      tallest = std::max(tallest, s->textHeight);
    if (const auto* f = As<CDefineEditTextTag>(ref); f && f->hasFont && f->useOutlines)
      tallest = std::max(tallest, f->fontHeight);
  }
  return tallest;
}

double OutlineLength(const CShapeItem& list) {
  double total = 0;
  list.ForEachStep([&](const ShapeStep& s) {
    if (s.kind == kRecordStyleChange) return;
    total += std::hypot(static_cast<double>(s.to.x - s.from.x), static_cast<double>(s.to.y - s.from.y));
  });
  return total;
}

struct GlyphFidelity {
  std::string where;
  int64_t changed = 0;
  int64_t covered = 0;
  double allowance = 0;
  bool rescaled = false;  // its font changed scale
};

struct CorpusOutcome {
  int movies = 0;
  int fonts = 0;
  int rescaled = 0;
  int glyphs = 0;
  std::vector<std::string> structural;
  std::vector<std::string> log;
  std::vector<GlyphFidelity> fidelity;
};

enum class FontStep { kRescale, kReduce };

// Reads every corpus movie, runs one font step with the preset's parameters,
// draws each glyph before and after at the pixel size its tallest text shows
// it (12 pixels for fonts no text shows), writes the movie and reads it back.
CorpusOutcome RunCorpus(size_t presetIndex, FontStep step) {
  CorpusOutcome out;
  const StepParameters params = DeriveStepParameters(MakeBuiltInPresets()[presetIndex]);
  const std::vector<std::filesystem::path> files = test::CorpusMovies();
  for (const auto& file : files) {
    bool ok = false;
    auto movie = ReadMovie(test::ReadFileBytes(file), nullptr, &ok);
    if (!ok || !movie) continue;
    CSWFTable& table = BuildTable(*movie);
    if (table.Fonts().Count() == 0) continue;
    ++out.movies;
    const std::string name = file.filename().string();
    struct Before {
      CDefineFontTag* font;
      std::unique_ptr<CDefineFontTag> copy;
      double height;
    };
    std::vector<Before> before;
    for (CSWFObject* e : table.Fonts()) {
      CDefineFontTag* font = AsFontTag(e);
      if (font == nullptr) continue;
      const uint16_t shown = ShownHeight(table, font->fontId);
      before.push_back({font, CloneAs(*font), shown != 0 ? shown : kNominalHeight});
    }
    const StepLog log = [&](std::string_view l) { out.log.push_back(name + ": " + std::string(l)); };
    if (step == FontStep::kRescale)
      out.rescaled += RescaleFonts(table, params.fontRatio, log);
    else
      ReduceFontPoints(*movie, params.fontReduction, log);
    for (const Before& b : before) {
      ++out.fonts;
      const CDefineFontTag& old = *b.copy;
      const CDefineFontTag& now = *b.font;
      if (old.GlyphCount() != now.GlyphCount()) {
        out.structural.push_back(name + ": glyph count of font " + std::to_string(now.fontId) + " changed");
        continue;
      }
      const double k = now.fontFactor;
      const double em = EmOf(now);
      // Pixels per glyph unit before, and after with the height divided by k.
      const double s = b.height / (em * kTwipsPerPixel);
      const double s2 = k == 1.0 ? s : static_cast<double>(Nearest(b.height / k)) / (em * kTwipsPerPixel);
      for (int g = 0; g < old.GlyphCount(); ++g) {
        double x0, y0, x1, y1;
        if (old.Glyph(g) == nullptr || now.Glyph(g) == nullptr || !OutlineBox(*old.Glyph(g), x0, y0, x1, y1))
          continue;
        ++out.glyphs;
        RasterView view;
        view.scale = s;
        view.originX = x0 - 2 / s;
        view.originY = y0 - 2 / s;
        view.width = static_cast<int>(std::ceil((x1 - x0) * s)) + 4;
        view.height = static_cast<int>(std::ceil((y1 - y0) * s)) + 4;
        RasterView after = view;
        after.scale = s2;
        after.originX = view.originX * (s / s2);
        after.originY = view.originY * (s / s2);
        const RasterOptions fills{.strokes = false};
        const RasterDifference d =
            CompareRasters(RasterizeRecords(*old.Glyph(g), nullptr, nullptr, view, fills),
                           RasterizeRecords(*now.Glyph(g), nullptr, nullptr, after, fills));
        // Every point moves by at most half a new unit on each axis (0.71 of
        // one along the normal), which sweeps that band along the outline;
        // sampling at pixel centres adds up to a pixel along it.
        const double lengthPx = OutlineLength(*old.Glyph(g)) * s;
        const double allowance = lengthPx * (0.71 * s2 + 1) + 8;
        out.fidelity.push_back({name + " font " + std::to_string(now.fontId) + " glyph " + std::to_string(g),
                                d.changed, d.covered, allowance, k != 1.0});
      }
    }
    CSWFStream written;
    if (!movie->Write(written)) {
      out.structural.push_back(name + ": does not write");
      continue;
    }
    bool reread = false;
    auto back = ReadMovie({written.Data(), written.GetSize()}, nullptr, &reread);
    if (!reread || !back) {
      out.structural.push_back(name + ": does not read back");
      continue;
    }
    const CSWFTable& table2 = BuildTable(*back);
    if (table2.Fonts().Count() != table.Fonts().Count()) {
      out.structural.push_back(name + ": font count differs after reading back");
      continue;
    }
    for (int i = 0; i < table.Fonts().Count(); ++i) {
      const CDefineFontTag* a = AsFontTag(table.Fonts().Get(i));
      const CDefineFontTag* b = AsFontTag(table2.Fonts().Get(i));
      if (a == nullptr || b == nullptr || a->GlyphCount() != b->GlyphCount()) {
        out.structural.push_back(name + ": font " + std::to_string(i) + " differs after reading back");
        continue;
      }
      for (int g = 0; g < a->GlyphCount(); ++g)
        if (a->Glyph(g) && b->Glyph(g) && !(*a->Glyph(g) == *b->Glyph(g)))
          out.structural.push_back(name + ": glyph " + std::to_string(g) + " of font " +
                                   std::to_string(a->fontId) + " reads back differently");
    }
    CSWFStream again;
    if (!back->Write(again) || !(again.View() == written.View()))
      out.structural.push_back(name + ": writes different bytes the second time");
  }
  return out;
}

const CorpusOutcome& Outcome(size_t preset, FontStep step) {
  static std::map<std::pair<size_t, FontStep>, CorpusOutcome> cache;
  const auto key = std::make_pair(preset, step);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, RunCorpus(preset, step)).first;
  return it->second;
}

void Report(const char* what, const char* preset, const CorpusOutcome& o) {
  std::vector<GlyphFidelity> f = o.fidelity;
  auto fraction = [](const GlyphFidelity& g) {
    return g.covered == 0 ? 0.0 : static_cast<double>(g.changed) / static_cast<double>(g.covered);
  };
  std::sort(f.begin(), f.end(),
            [&](const GlyphFidelity& a, const GlyphFidelity& b) { return fraction(a) > fraction(b); });
  int64_t changed = 0, covered = 0;
  double sum = 0;
  int unchanged = 0;
  for (const auto& g : f) {
    changed += g.changed;
    covered += g.covered;
    sum += fraction(g);
    unchanged += g.changed == 0 ? 1 : 0;
  }
  std::printf("[%s %s] %d movies with fonts, %d fonts (%d IDs rescaled), %d glyphs drawn\n", what, preset,
              o.movies, o.fonts, o.rescaled, o.glyphs);
  std::printf(
      "[%s %s] changed pixels at text size: all glyphs %.2f %% (%lld of %lld), mean per glyph %.2f %%, "
      "max %.2f %%, identical %d\n",
      what, preset, covered == 0 ? 0.0 : 100.0 * static_cast<double>(changed) / static_cast<double>(covered),
      static_cast<long long>(changed), static_cast<long long>(covered),
      f.empty() ? 0.0 : 100.0 * sum / static_cast<double>(f.size()), f.empty() ? 0.0 : 100.0 * fraction(f[0]),
      unchanged);
  int64_t changedScaled = 0, coveredScaled = 0;
  int scaledGlyphs = 0;
  for (const auto& g : f) {
    if (!g.rescaled) continue;
    ++scaledGlyphs;
    changedScaled += g.changed;
    coveredScaled += g.covered;
  }
  if (scaledGlyphs > 0)
    std::printf("[%s %s] glyphs of rescaled fonts only: %d glyphs, %.2f %% (%lld of %lld)\n", what, preset,
                scaledGlyphs,
                coveredScaled == 0
                    ? 0.0
                    : 100.0 * static_cast<double>(changedScaled) / static_cast<double>(coveredScaled),
                static_cast<long long>(changedScaled), static_cast<long long>(coveredScaled));
  for (size_t i = 0; i < f.size() && i < 3; ++i)
    std::printf("[%s %s]   %-70s %.2f %% of %lld px\n", what, preset, f[i].where.c_str(),
                100.0 * fraction(f[i]), static_cast<long long>(f[i].covered));
  for (size_t i = 0; i < o.log.size() && i < 8; ++i)
    std::printf("[%s %s]   log: %s\n", what, preset, o.log[i].c_str());
}

class RescaleFontsCorpus : public testing::Test {
 protected:
  void SetUp() override {
    if (test::CorpusRoot().empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  }
};

TEST_F(RescaleFontsCorpus, EveryMovieStillWritesAndReadsBack) {
  for (const FontStep step : {FontStep::kRescale, FontStep::kReduce}) {
    for (const size_t preset : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(kBuiltInPresetNames[preset]);
      const CorpusOutcome& o = Outcome(preset, step);
      EXPECT_GT(o.fonts, 0);
      if (step == FontStep::kRescale) {
        EXPECT_GT(o.rescaled, 0);
      }
      for (const auto& s : o.structural) ADD_FAILURE() << s;
    }
  }
}

// A glyph drawn at its text's size changes no more than the rounding of its
// points to whole units of the new scale; a wrong factor, a height divided
// the wrong way or a misplaced glyph shows far beyond it.
TEST_F(RescaleFontsCorpus, GlyphsChangeNoMoreThanRoundingAtTheNewScale) {
  for (const size_t preset : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(kBuiltInPresetNames[preset]);
    const CorpusOutcome& o = Outcome(preset, FontStep::kRescale);
    Report("rescale", kBuiltInPresetNames[preset].data(), o);
    for (const auto& g : o.fidelity)
      EXPECT_LE(static_cast<double>(g.changed), g.allowance)
          << g.where << ", " << g.changed << " of " << g.covered;
  }
}

// The same figures for point reduction in fonts, for comparison.
TEST_F(RescaleFontsCorpus, PointReductionGlyphFidelityAtTextSize) {
  for (const size_t preset : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(kBuiltInPresetNames[preset]);
    const CorpusOutcome& o = Outcome(preset, FontStep::kReduce);
    Report("reduce", kBuiltInPresetNames[preset].data(), o);
    EXPECT_GT(o.glyphs, 0);
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A field that shows twenty lines of a font laid out from its layout: the
// baseline of every line and the end of a line of forty letters, in stage
// twips, as players place them (each from the layout values in em units and
// the field's height; the font's leading counted, as some players do).
struct FieldLayout {
  std::vector<double> baselines;
  double lineEnd = 0;
};

FieldLayout LayOut(const CDefineFont2Tag& font, const CDefineEditTextTag& field, double em) {
  const double h = field.fontHeight;
  FieldLayout out;
  const double pitch = (font.ascent + font.descent + font.leading) * h / em + field.leading;
  for (int i = 0; i < 20; ++i) out.baselines.push_back(font.ascent * h / em + i * pitch);
  for (int i = 0; i < 40; ++i)
    out.lineEnd += font.advances.GetAdvance(i % font.advances.EntryCount()) * h / em;
  return out;
}

// The largest distance, in twips, between two layouts of the field, also after
// each position is rounded to whole twips.
double LayoutShift(const FieldLayout& a, const FieldLayout& b) {
  double worst =
      std::max(std::fabs(a.lineEnd - b.lineEnd), std::fabs(std::round(a.lineEnd) - std::round(b.lineEnd)));
  for (size_t i = 0; i < a.baselines.size(); ++i)
    worst = std::max({worst, std::fabs(a.baselines[i] - b.baselines[i]),
                      std::fabs(std::round(a.baselines[i]) - std::round(b.baselines[i]))});
  return worst;
}

// Dynamic text in a field used to drift line after line once its font was
// rescaled: the rounded ascent, descent and leading of the layout add up over
// the lines (and the rounded advances along a line). With the fidelity budget
// every line and the end of a long line stay within a tenth of a pixel (2
// twips), for DefineFont2 and DefineFont3, with or without leading; fonts
// without a layout rescale freely, fonts of HTML fields keep their scale.
TEST(RescaleFonts, TextInFieldsStaysInPlaceLineForLine) {
  struct Case {
    const char* name;
    uint16_t code;
    bool layout;
    int16_t leading;
    bool html;
  };
  const Case cases[] = {
      {"DefineFont2, layout, leading", kTagDefineFont2, true, 87, false},
      {"DefineFont2, layout, no leading", kTagDefineFont2, true, 0, false},
      {"DefineFont3, layout, leading", kTagDefineFont3, true, 87 * 20, false},
      {"DefineFont3, layout, no leading", kTagDefineFont3, true, 0, false},
      {"DefineFont2, no layout", kTagDefineFont2, false, 0, false},
      {"DefineFont3, no layout", kTagDefineFont3, false, 0, false},
      {"DefineFont2, layout, HTML field", kTagDefineFont2, true, 87, true},
  };
  // Best's budget: at Basic's, fonts keep their scale (see below).
  FidelityParams fidelity;
  fidelity.pixels = 0.35;
  bool driftedWithoutBudget = false;
  for (const Case& c : cases) {
    for (const bool budget : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (budget ? ", with the budget" : ", without"));
      CSWF movie;
      CTagsItem& tags = movie.Tags();
      auto& font = static_cast<CDefineFont2Tag&>(AddFont(tags, c.code, 1));
      const int unit = c.code == kTagDefineFont3 ? 20 : 1;
      for (int g = 0; g < 3; ++g) AddGlyph(font);
      font.hasLayout = c.layout;
      if (c.layout) {
        font.ascent = static_cast<uint16_t>(905 * unit);
        font.descent = static_cast<uint16_t>(213 * unit);
        font.leading = c.leading;
        font.advances.ResizeEntries(3);
        const int16_t advances[] = {512, 231, 777};
        for (int g = 0; g < 3; ++g) font.advances.SetAdvance(g, static_cast<int16_t>(advances[g] * unit));
        font.bounds.ResizeRects(3);
      }
      CDefineEditTextTag& field = AddField(tags, 2, 1, 250);
      field.html = c.html;
      field.multiline = true;
      field.leading = 40;
      field.bounds.xMax = 6000;
      field.bounds.yMax = 20 * 340;
      const CDefineFont2Tag before = font;  // the layout values only: sliced to the DefineFont2 part
      const CDefineEditTextTag fieldBefore = field;
      const auto run = test::RunRescale(movie, &RescaleFonts, 20, budget ? fidelity : FidelityParams{});
      if (c.html) {
        EXPECT_EQ(run.rescaled, 0);
        continue;
      }
      if (!c.layout) {
        EXPECT_EQ(run.rescaled, 1) << "nothing to drift: the font rescales";
        continue;
      }
      const double em = c.code == kTagDefineFont3 ? 20480.0 : 1024.0;
      const double shift = LayoutShift(LayOut(before, fieldBefore, em), LayOut(font, field, em));
      if (budget) {
        EXPECT_LE(shift, 2.0) << "a line moved by " << shift << " twips";
      } else if (shift > 2.0) {
        driftedWithoutBudget = true;
      }
    }
  }
  EXPECT_TRUE(driftedWithoutBudget) << "the fixture no longer shows the drift it guards against";
}

// Players draw letters from the font's own units: another scale shows along
// every edge even where no point moves, so below 0.1 px fonts keep their scale.
TEST(RescaleFonts, BelowATenthOfAPixelFontsKeepTheirScale) {
  struct Case {
    double budget;
    int rescaled;
  };
  for (const Case c :
       {Case{kBasicFidelityBudget, 0}, Case{0.099, 0}, Case{0.1, 1}, Case{0.35, 1}, Case{0, 1}}) {
    SCOPED_TRACE(c.budget);
    CSWF movie;
    CTagsItem& tags = movie.Tags();
    CDefineFontTag& font = AddFont(tags, kTagDefineFont2, 1);
    AddGlyph(font);
    AddTextStyle(tags, 2, 1, 240);
    FidelityParams fidelity;
    fidelity.pixels = c.budget;
    const auto run = test::RunRescale(movie, &RescaleFonts, 20, fidelity);
    EXPECT_EQ(run.rescaled, c.rescaled);
    if (c.rescaled == 0) {
      ASSERT_FALSE(run.log.empty());
      EXPECT_NE(run.log.back().find("keeps its scale"), std::string::npos) << run.log.back();
    }
  }
}

}  // namespace
}  // namespace kv
