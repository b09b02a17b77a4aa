// Font rescaling: the glyphs of DefineFont 1-3 get coordinates that need
// fewer bits, and the texts that use a font are given heights divided by the
// font's factor, so that they show at their former size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/movie_scripts.h"
#include "analysis/swf_table.h"
#include "core/control_tags.h"
#include "core/edit_text.h"
#include "core/fonts.h"
#include "core/movie.h"
#include "core/texts.h"
#include "optimize/geometry/fidelity_budget.h"
#include "optimize/geometry/rescale_geometry.h"
#include "optimize/geometry/rescale_steps.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

// A DefineFont shown by a text of this height keeps its full precision at
// factor 1; taller texts would let it grow, shorter ones shrink.
constexpr double kReferenceHeight = 700.0;
constexpr double kLargestHeight = 0xFFFF;

// Players flatten a glyph's curves in the font's own units and draw it scaled,
// so the same letters at another scale come out with other edges even where
// no point moves (a font scaled by exactly two, its heights halved, renders
// 39 dB apart in Ruffle). Below this budget fonts keep their scale.
constexpr double kLeastFontRescaleBudget = 0.1;

// Half a pixel at the movie's own scale.
constexpr double kLargestUnitTwips = 10.0;

// Glyph units to the em square: DefineFont3 draws on a grid 20 times finer.
double EmUnits(const CDefineFontTag& font) {
  return font.GetClassId() == kClassDefineFont3Tag ? 20480.0 : 1024.0;
}

bool IsFont2(const CDefineFontTag& font) {
  return font.GetClassId() == kClassDefineFont2Tag || font.GetClassId() == kClassDefineFont3Tag;
}

// The height a referring object shows the font at, or 0 when it sets none.
uint16_t HeightOf(const CSWFObject* ref) {
  if (const auto* style = As<CTextRecordType1Item>(ref); style && style->hasFont) return style->textHeight;
  if (const auto* field = As<CDefineEditTextTag>(ref); field && field->hasFont) return field->fontHeight;
  return 0;
}

// Fields whose font height follows the font's factor: drawn with the
// embedded outlines at the field's own height (HTML text sets sizes in its
// markup instead).
bool FollowsFont(const CDefineEditTextTag& field) {
  return field.hasFont && field.useOutlines && !field.html;
}

// The heights that follow the font: text style records that select it and
// fields drawn with it. Each object once, whatever the references repeat.
struct Followers {
  std::vector<CTextRecordType1Item*> styles;
  std::vector<CDefineEditTextTag*> fields;
  uint16_t tallest = 0;
  // An HTML field that draws with the font's outlines: its markup sizes the text.
  bool html = false;
};

Followers FollowersOf(const CSWFTable& table, uint16_t id) {
  Followers out;
  std::set<const CSWFObject*> seen;
  for (int k = 0; k < table.GetReferenceCount(id); ++k) {
    CSWFObject* ref = table.GetReference(id, k);
    if (ref == nullptr || !seen.insert(ref).second) continue;
    if (auto* style = As<CTextRecordType1Item>(ref); style && style->hasFont) {
      out.styles.push_back(style);
      out.tallest = std::max(out.tallest, style->textHeight);
    } else if (auto* field = As<CDefineEditTextTag>(ref)) {
      if (FollowsFont(*field)) {
        out.fields.push_back(field);
        out.tallest = std::max(out.tallest, field->fontHeight);
      } else if (field->hasFont && field->useOutlines && field->html) {
        out.html = true;
      }
    }
  }
  return out;
}

// The factor of the font's class: DefineFont follows the tallest text that
// shows it, DefineFont2 and DefineFont3 take the base factor.
double ClassFactor(const CSWFTable& table, const CDefineFontTag& font, uint16_t id, double base) {
  if (font.GetClassId() != kClassDefineFontTag) return base;
  uint16_t tallest = 0;
  for (int k = 0; k < table.GetReferenceCount(id); ++k)
    tallest = std::max(tallest, HeightOf(table.GetReference(id, k)));
  return tallest == 0 ? base : base * tallest / kReferenceHeight;
}

std::optional<uint16_t> Divided(uint16_t height, double k) {
  const double v = height / k;
  if (!std::isfinite(v) || v > kLargestHeight + 0.5) return std::nullopt;
  const int64_t h = Nearest(v);
  if (h < 0 || h > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(h);
}

// Font IDs that ExportAssets or SymbolClass name: other movies and scripts
// draw text with them at sizes this movie does not hold.
std::set<uint16_t> NamedIds(const CTagsItem& tags) {
  std::set<uint16_t> out;
  for (int i = 0; i < tags.Count(); ++i) {
    const CTag* tag = tags.TagAt(i);
    if (const auto* exports = As<CExportAssetsTag>(tag)) {
      for (int k = 0; k < exports->assets.Count(); ++k)
        if (const auto* asset = As<CAssetItem>(exports->assets.Get(k))) out.insert(asset->id);
    } else if (const auto* symbols = As<CSymbolClassTag>(tag)) {
      for (int k = 0; k < symbols->symbols.Count(); ++k)
        if (const auto* symbol = As<CIdNameRecordItem>(symbols->symbols.Get(k))) out.insert(symbol->id);
    }
  }
  return out;
}

template <class T>
bool ScaleValue(T& v, double k) {
  const int64_t s = ScaledCoordinate(k, v);
  if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) return false;
  v = static_cast<T>(s);
  return true;
}

// The layout is in glyph units: metrics, advances, glyph bounds and kerning
// adjustments scale with the glyphs, so text laid out from them keeps its place.
bool ScaleLayout(CDefineFont2Tag& font, double k) {
  if (!font.hasLayout) return true;
  if (!ScaleValue(font.ascent, k) || !ScaleValue(font.descent, k) || !ScaleValue(font.leading, k))
    return false;
  for (int i = 0; i < font.advances.EntryCount(); ++i) {
    int16_t a = font.advances.GetAdvance(i);
    if (!ScaleValue(a, k)) return false;
    font.advances.SetAdvance(i, a);
  }
  const ScaleFactors f{k, k};
  for (int i = 0; i < font.bounds.Count(); ++i) {
    CRectItem* r = font.bounds.RectAt(i);
    if (r == nullptr) continue;
    const auto scaled = ScaledBounds(*r, f);
    if (!scaled) return false;
    *r = *scaled;
  }
  for (int i = 0; i < font.kerning.Count(); ++i)
    if (CKerningRecordItem* pair = font.kerning.PairAt(i); pair && !ScaleValue(pair->adjustment, k))
      return false;
  return true;
}

// The font scaled by k as a new object, or null when a value would not fit.
std::unique_ptr<CDefineFontTag> ScaledFont(const CDefineFontTag& font, double k) {
  std::unique_ptr<CDefineFontTag> plan = CloneAs(font);
  const ScaleFactors f{k, k};
  for (int i = 0; i < plan->GlyphCount(); ++i) {
    CShapeItem* glyph = plan->Glyph(i);
    if (glyph == nullptr) continue;
    auto scaled = ScaledRecords(*glyph, f);
    if (!scaled) return nullptr;
    *glyph = std::move(*scaled);
  }
  if (IsFont2(*plan) && !ScaleLayout(static_cast<CDefineFont2Tag&>(*plan), k)) return nullptr;
  return plan;
}

void Commit(CDefineFontTag& font, CDefineFontTag& plan, double k) {
  font.glyphs = std::move(plan.glyphs);
  if (IsFont2(font)) {
    auto& to = static_cast<CDefineFont2Tag&>(font);
    auto& from = static_cast<CDefineFont2Tag&>(plan);
    to.ascent = from.ascent;
    to.descent = from.descent;
    to.leading = from.leading;
    to.advances = from.advances;
    to.bounds = from.bounds;
    to.kerning = from.kerning;
  }
  font.fontFactor = k;
}

// Text that a field lays out from the font's layout adds rounded values up,
// line after line and letter after letter: the rescaled font may shift its
// last line, or the end of a line, by no more than this.
constexpr double kLargestDriftPixels = 0.1;

// A layout value in stage twips at a text height: players place lines on whole
// twips, so both the exact value and its rounding must stay.
double LayoutTwips(double value, double height, double em) {
  return value * height / em;
}

double Drift(double before, double after) {
  return std::max(std::fabs(after - before), std::fabs(std::round(after) - std::round(before)));
}

// How far, in pixels, rounding the layout of `font` and the height of `field`
// at factor k moves the field's last line or the end of its longest line.
double LayoutDrift(const CDefineFont2Tag& font, const CDefineEditTextTag& field, double k, double em,
                   double displayScale) {
  const auto height = Divided(field.fontHeight, k);
  if (!height) return std::numeric_limits<double>::infinity();
  const double h = field.fontHeight, h2 = *height;
  auto scaled = [&](double v) { return static_cast<double>(ScaledCoordinate(k, static_cast<int64_t>(v))); };
  // Players differ on whether the font's own leading joins the field's: both sums count.
  const double body = font.ascent + font.descent, line = body + font.leading;
  const double body2 = scaled(font.ascent) + scaled(font.descent), line2 = body2 + scaled(font.leading);
  const double pitch = std::max(1.0, LayoutTwips(line, h, em) + field.leading);
  const double lines = std::max(1.0, std::floor((field.bounds.yMax - field.bounds.yMin) / pitch)) + 1;
  const double perLine = std::max(Drift(LayoutTwips(line, h, em), LayoutTwips(line2, h2, em)),
                                  Drift(LayoutTwips(body, h, em), LayoutTwips(body2, h2, em)));
  const double vertical =
      Drift(LayoutTwips(font.ascent, h, em), LayoutTwips(scaled(font.ascent), h2, em)) + lines * perLine;
  // Letters: the mean error of an advance over the letters a line of the field holds.
  double sum = 0, error = 0;
  int n = 0;
  for (int i = 0; i < font.advances.EntryCount(); ++i) {
    const double a = font.advances.GetAdvance(i);
    if (a <= 0) continue;
    sum += LayoutTwips(a, h, em);
    error += std::fabs(LayoutTwips(scaled(a), h2, em) - LayoutTwips(a, h, em));
    ++n;
  }
  double horizontal = 0;
  if (n > 0 && sum > 0) {
    const double letters = std::max(1.0, (field.bounds.xMax - field.bounds.xMin) / (sum / n));
    horizontal = letters * error / n;
  }
  return std::max(vertical, horizontal) * displayScale / 20.0;
}

// The largest drift over the fields that lay text out from the font's layout.
double FieldsDrift(const CSWFTable& table, const CDefineFontTag& font, const Followers& followers, double k) {
  if (!IsFont2(font) || !static_cast<const CDefineFont2Tag&>(font).hasLayout) return 0.0;
  double worst = 0;
  for (const CDefineEditTextTag* field : followers.fields)
    worst = std::max(worst, LayoutDrift(static_cast<const CDefineFont2Tag&>(font), *field, k, EmUnits(font),
                                        table.Scales().Of(field->characterId)));
  return worst;
}

// The most a letter's edge moves, in pixels at `shownTwips` (the tallest text
// on stage), when the heights of the font's texts are rounded at factor k:
// each height changes by its rounding error, which scales the whole em square.
double HeightRoundingPixels(const Followers& followers, double k, double shownTwips) {
  double worst = 0;
  const auto add = [&](uint16_t height) {
    if (height == 0) return;
    const std::optional<uint16_t> divided = Divided(height, k);
    if (!divided) return;
    worst = std::max(worst, std::abs(*divided * k - height) / height);
  };
  for (const CTextRecordType1Item* s : followers.styles) add(s->textHeight);
  for (const CDefineEditTextTag* f : followers.fields) add(f->fontHeight);
  return worst * shownTwips / 20.0;
}

// The smallest factor from k up at which `fits` holds, among those that turn
// the tallest height into a whole number of twips (which rounds it exactly).
std::optional<double> FactorWithinHeights(const Followers& followers, double k,
                                          const std::function<bool(double)>& fits) {
  const double tallest = followers.tallest;
  if (tallest <= 0) return std::nullopt;
  constexpr int kMostTrials = 4096;
  for (int n = static_cast<int>(std::floor(tallest / k)), trials = 0; n >= 1 && trials < kMostTrials;
       --n, ++trials) {
    const double f = tallest / n;
    if (f >= 1.0) break;
    if (f >= k && fits(f)) return f;
  }
  return std::nullopt;
}

std::string Factor(double k) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", k);
  return text;
}

}  // namespace

int RescaleFonts(CSWFTable& table, double ratio, const StepLog& log, const FidelityParams& fidelity) {
  const double base = BaseFactor(ratio);
  std::map<uint16_t, std::vector<CDefineFontTag*>> byId;
  for (int i = 0; i < table.Fonts().Count(); ++i)
    if (CDefineFontTag* font = AsFontTag(table.Fonts().Get(i))) byId[font->fontId].push_back(font);
  const std::set<uint16_t> named = NamedIds(table.GetMovieTags());
  // Scripts read and set the sizes of text fields in points: a field whose
  // height follows a rescaled font would report, or be given, another size.
  const bool scripted = fidelity.Enabled() && MovieHasScripts(table.GetMovieTags());
  int rescaled = 0;
  for (auto& [id, fonts] : byId) {
    // Texts refer to the ID: they can follow the font only while it still defines a font.
    const CDefineFontTag* defining = AsFontTag(table.GetDefinition(id));
    if (defining == nullptr || table.GetCategory(id) != kCategoryFont) continue;
    const std::string noun = "Font " + std::to_string(id);
    if (std::any_of(fonts.begin(), fonts.end(), [](const CDefineFontTag* f) { return f->keepScale != 0; })) {
      log(noun + " keeps its scale: an HTML text field with a layout uses it");
      continue;
    }
    if (named.contains(id)) {
      log(noun + " keeps its scale: it is exported for other movies or scripts");
      continue;
    }
    const Followers followers = FollowersOf(table, id);
    if (followers.html) {
      log(noun + " keeps its scale: an HTML text field draws with its outlines");
      continue;
    }
    if (scripted && !followers.fields.empty()) {
      log(noun + " keeps its scale: the movie's scripts can set the size of a text field that uses it");
      continue;
    }
    // A font no text of the movie draws with can only be used by name, by
    // scripts or by other movies, at sizes this movie does not hold.
    if (followers.styles.empty() && followers.fields.empty()) {
      log(noun + " keeps its scale: no text of the movie draws with it");
      continue;
    }
    double k = ClassFactor(table, *defining, id, base);
    if (!UsableFactors({k, k})) {
      log(noun + " keeps its scale: the factor " + Factor(k) + " cannot be used");
      continue;
    }
    // A larger factor would only cost bits: the glyphs are whole units already.
    if (k >= 1.0) continue;
    if (fidelity.Enabled() && fidelity.pixels < kLeastFontRescaleBudget) {
      log(noun +
          " keeps its scale: players draw letters from the font's own units, so a new scale shows along "
          "every edge; a budget of " +
          PixelText(kLeastFontRescaleBudget) + " or more allows it");
      continue;
    }
    // The factor goes no lower than two limits allow. Heights are 16-bit. And
    // coarser glyph units would break letters apart on screen: one unit may
    // span at most half a pixel at the tallest height the font is shown at.
    const double tallest = followers.tallest;
    const double fits16 = tallest / kLargestHeight;
    const double finest = tallest / (EmUnits(*defining) * kLargestUnitTwips);
    if (k < std::max(fits16, finest)) {
      const double raised = std::max(fits16, finest);
      log(noun + ": factor raised from " + Factor(k) + " to " + Factor(raised) +
          (fits16 >= finest ? " so that a text height of " + std::to_string(followers.tallest) +
                                  " twips still fits 16 bits"
                            : " so that a glyph unit stays within half a pixel at a text height of " +
                                  std::to_string(followers.tallest) + " twips"));
      k = raised;
      if (k >= 1.0) continue;
    }
    double moved = 0;
    if (fidelity.Enabled()) {
      // Glyph units show at the tallest text height on stage over the em square.
      const double shown = table.Scales().FontHeight(id);
      const double perPixel = shown > 0 ? 20.0 * EmUnits(*defining) / shown : 20.0;
      const double left = BudgetLeft(table, id, fidelity, false);
      const double within = FactorsWithin({k, k}, left, perPixel).x;
      if (within >= 1.0) {
        log(noun +
            " keeps its scale: rounding its glyphs to a coarser grid would move their edges by more than its "
            "budget of " +
            PixelText(left) + " at the tallest text that shows it");
        continue;
      }
      if (within > k) {
        log(noun + ": factor raised from " + Factor(k) + " to " + Factor(within) +
            " to keep its glyphs within " + PixelText(left) + " at the tallest text that shows it");
        k = within;
      }
      // The heights of its texts are rounded to whole twips at the new scale, which
      // resizes every letter a little: on large text that moves edges too.
      const auto total = [&](double f) {
        return RoundingPixels({f, f}, perPixel) + HeightRoundingPixels(followers, f, shown);
      };
      if (total(k) > left) {
        const double first = k;
        const std::optional<double> fitting =
            FactorWithinHeights(followers, k, [&](double f) { return total(f) <= left; });
        if (!fitting) {
          log(noun +
              " keeps its scale: rounding the heights of its texts would resize letters by more than its "
              "budget of " +
              PixelText(left));
          continue;
        }
        k = *fitting;
        log(noun + ": factor raised from " + Factor(first) + " to " + Factor(k) +
            " so that the heights of its texts round to whole twips within " + PixelText(left));
      }
      // Lines and letters laid out from the layout must not drift: the factor
      // rises until they stay in place, or the font keeps its scale.
      double drift = FieldsDrift(table, *defining, followers, k);
      if (drift > kLargestDriftPixels) {
        const double first = k;
        while (drift > kLargestDriftPixels && k < 1.0) {
          k = std::min(1.0, k * 1.02);
          drift = FieldsDrift(table, *defining, followers, k);
        }
        if (k >= 1.0) {
          log(noun + " keeps its scale: text fields laid out from it would drift by more than " +
              PixelText(kLargestDriftPixels));
          continue;
        }
        log(noun + ": factor raised from " + Factor(first) + " to " + Factor(k) +
            " so that the lines of its text fields stay within " + PixelText(kLargestDriftPixels));
      }
      moved = total(k);
    }
    bool fits = true;
    for (const CTextRecordType1Item* s : followers.styles)
      fits = fits && Divided(s->textHeight, k).has_value();
    for (const CDefineEditTextTag* f : followers.fields) fits = fits && Divided(f->fontHeight, k).has_value();
    std::vector<std::unique_ptr<CDefineFontTag>> plans;
    for (const CDefineFontTag* font : fonts) {
      if (!fits) break;
      plans.push_back(ScaledFont(*font, k));
      fits = plans.back() != nullptr;
    }
    if (!fits) {
      log(noun + " keeps its scale: its glyphs or the heights of its texts would not fit at the new scale");
      continue;
    }
    for (size_t i = 0; i < fonts.size(); ++i) Commit(*fonts[i], *plans[i], k);
    for (CTextRecordType1Item* s : followers.styles) s->textHeight = *Divided(s->textHeight, k);
    for (CDefineEditTextTag* f : followers.fields) f->fontHeight = *Divided(f->fontHeight, k);
    table.AddMoved(id, moved);
    ++rescaled;
  }
  return rescaled;
}

void RescaleFontsStep(StepContext& context) {
  if (CSWFTable* table = GetTable(context.movie))
    RescaleFonts(*table, context.params.fontRatio, context.log, context.params.fidelity);
}

}  // namespace kv
