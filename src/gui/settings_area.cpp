/*
 * Builds the settings pages from two constant tables and turns clicks and slider releases into
 * option writes. SettingsState computes values, ranges and enabling anew from the OptionManager at
 * each call, so no copy of a control's state is kept here that could go stale. The ControlKind of
 * a row selects both how ControlValue reads its options and how ClickControl or ReleaseSlider
 * writes them, so a new kind needs a case on both sides. Mono, frequency and bit rate are tied
 * together through one range helper, shared by reading and writing.
 */
#include "gui/settings_area.h"

#include <algorithm>
#include <array>

#include "options/category_levels.h"
#include "options/option_manager.h"
#include "options/option_table.h"

namespace kv {

namespace {

using K = ControlKind;
using L = LabelFormat;
using Keys = std::array<std::string_view, 1>;

// The pages appear in the JSON in this order. The first column is what kControls refers to; a
// control whose page matches no id here would be left out of SettingsState without any error.
constexpr PageDef kPages[] = {
    {"main", "Main settings", "Choose objects to compress", 0},
    {"shapes", "Shapes && Morphs", "", 3},
    {"fonts", "Fonts", "", 3},
    {"images", "Images", "", 2},
    {"sounds", "Sounds", "", 4},
    {"video", "Video", "", 5},
    {"format", "Format", "Compress zero objects", 1},
};

// ControlDef keeps only a span of its keys, so each list, even of a single key, needs an array
// that lives as long as the table.
constexpr Keys kPictures{"Pictures"}, kVideos{"Videos"}, kSounds{"Sounds"}, kUseZLib{"UseZLib"};
// Category names, not option keys: they go to FindLevelByCategory and SetCategoryLevel, even where
// an option is spelled the same.
constexpr Keys kCatPictures{"Pictures"}, kCatVideos{"Videos"}, kCatSounds{"Sounds"}, kCatShapes{"Shapes"},
    kCatFonts{"Fonts"};
constexpr std::array<std::string_view, 4> kShapesBox{"Shapes", "Morphs", "UseReduceInShapes", "ZBuffer"};
constexpr std::array<std::string_view, 2> kFontsBox{"Fonts", "UseReduceInFonts"};
// ZeroEnabled is the master switch. The other three are repeated in kZeroThree, which decides
// between checked and mixed, so a key added here has to be added there for the box to reflect it.
constexpr std::array<std::string_view, 4> kZeroBox{"ZeroEnabled", "Zero", "ZeroInFont", "ShapesStyles"};
constexpr Keys kUseReduceInShapes{"UseReduceInShapes"}, kAggregateReduceShapes{"AggregateReduceShapes"},
    kShapes{"Shapes"}, kRatioInShapes{"RatioInShapes"}, kMorphs{"Morphs"}, kRatioInMorphs{"RatioInMorphs"},
    kZBuffer{"ZBuffer"}, kUseReduceInFonts{"UseReduceInFonts"}, kAggregateReduceFonts{"AggregateReduceFonts"},
    kFonts{"Fonts"}, kRatioInFonts{"RatioInFonts"}, kRatioInPictures{"RatioInPictures"},
    kJPEGQuality{"JPEGQuality"}, kRemoveMetadata{"RemoveMetadata"}, kForceJpeg{"ForceJpeg"},
    kSoundsBitrate{"SoundsBitrate"}, kSoundsFrequency{"SoundsFrequency"}, kSoundsStreaming{"SoundsStreaming"},
    kSoundsMono{"SoundsMono"}, kVideosBitrate{"VideosBitrate"}, kVideosRatio{"VideosRatio"}, kZero{"Zero"},
    kZeroInFont{"ZeroInFont"}, kShapesStyles{"ShapesStyles"};

// `levels` is false unless a row asks for it, as the metadata, JPEG, streaming and mono rows do.
constexpr ControlDef Box(std::string_view page, std::string_view id, std::string_view caption,
                         ControlKind kind, std::span<const std::string_view> keys, bool levels = false,
                         std::string_view enabledBy = {}) {
  return {page, id, caption, kind, keys, levels, enabledBy, 0, 1, L::kNone};
}
// A category slider sets the level itself, so it is the one slider kind that does not ask for the
// levels to be updated after an option write.
constexpr ControlDef Slider(std::string_view page, std::string_view id, std::string_view caption,
                            ControlKind kind, std::span<const std::string_view> keys,
                            std::string_view enabledBy, int32_t min, int32_t max, LabelFormat label) {
  return {page, id, caption, kind, keys, kind != K::kCategory, enabledBy, min, max, label};
}

// Controls are listed within their page in table order. Ids are unique only within a page: "zero"
// and "zlib" occur on both "main" and "format". An `enabledBy` must name a row of the same page,
// because SettingsState looks it up there and relies on finding it. The 16 to 160 of the sounds
// bit rate are not the ends the slider shows; those come from CurrentBitrateRange.
const ControlDef kControls[] = {
    Box("main", "images", "Images", K::kCheck, kPictures),
    Slider("main", "images-level", "", K::kCategory, kCatPictures, "images", 0, 100, L::kPercent),
    Box("main", "video", "Video", K::kCheck, kVideos),
    Slider("main", "video-level", "", K::kCategory, kCatVideos, "video", 0, 100, L::kPercent),
    Box("main", "sounds", "Sounds", K::kCheck, kSounds),
    Slider("main", "sounds-level", "", K::kCategory, kCatSounds, "sounds", 0, 100, L::kPercent),
    Box("main", "shapes", "Shapes", K::kTriState, kShapesBox),
    Slider("main", "shapes-level", "", K::kCategory, kCatShapes, "shapes", 0, 100, L::kPercent),
    Box("main", "fonts", "Fonts", K::kTriState, kFontsBox),
    Slider("main", "fonts-level", "", K::kCategory, kCatFonts, "fonts", 0, 100, L::kPercent),
    Box("main", "zlib", "Apply ZLib compression", K::kCheck, kUseZLib),
    Box("main", "zero", "Compress zero objects", K::kTriZero, kZeroBox),

    Box("shapes", "reduce", "Delete unnecessary points", K::kCheck, kUseReduceInShapes),
    Slider("shapes", "reduce-ratio", "", K::kSlider, kAggregateReduceShapes, "reduce", 0, 100, L::kPercent),
    Box("shapes", "shapes", "Compress shapes", K::kCheck, kShapes),
    Slider("shapes", "shapes-ratio", "", K::kSlider, kRatioInShapes, "shapes", 0, 100, L::kPercent),
    Box("shapes", "morphs", "Compress morphs", K::kCheck, kMorphs),
    Slider("shapes", "morphs-ratio", "", K::kSlider, kRatioInMorphs, "morphs", 0, 100, L::kPercent),
    Box("shapes", "zbuffer", "Delete invisible shapes", K::kCheck, kZBuffer),

    Box("fonts", "reduce", "Delete unnecessary points", K::kCheck, kUseReduceInFonts),
    Slider("fonts", "reduce-ratio", "", K::kSlider, kAggregateReduceFonts, "reduce", 0, 100, L::kPercent),
    Box("fonts", "fonts", "Compress", K::kCheck, kFonts),
    Slider("fonts", "fonts-ratio", "", K::kSlider, kRatioInFonts, "fonts", 0, 100, L::kPercent),

    Box("images", "pictures", "Compress images", K::kCheck, kPictures),
    Slider("images", "ratio", "Ratio", K::kSlider, kRatioInPictures, "pictures", 0, 100, L::kPercent),
    Slider("images", "quality", "Quality", K::kSlider, kJPEGQuality, "pictures", 0, 100, L::kPercent),
    Box("images", "metadata", "Delete metadata", K::kCheck, kRemoveMetadata, true, "pictures"),
    Box("images", "jpeg", "Force to JPEG", K::kCheck, kForceJpeg, true, "pictures"),

    Box("sounds", "sounds", "Compress sounds", K::kCheck, kSounds),
    Slider("sounds", "bitrate", "Bitrate", K::kBitrate, kSoundsBitrate, "sounds", 16, 160, L::kKbps),
    Slider("sounds", "frequency", "Frequency", K::kFrequency, kSoundsFrequency, "sounds", 1, 3, L::kKhz),
    Box("sounds", "streaming", "Optimize streaming sounds", K::kCheck, kSoundsStreaming, true, "sounds"),
    Box("sounds", "mono", "Convert to mono", K::kMono, kSoundsMono, true, "sounds"),

    Box("video", "videos", "Compress video", K::kCheck, kVideos),
    Slider("video", "bitrate", "Bitrate", K::kSlider, kVideosBitrate, "videos", 10, 200, L::kKbps),
    Slider("video", "ratio", "Ratio", K::kSlider, kVideosRatio, "videos", 0, 100, L::kPercent),

    Box("format", "zero", "Zero points optimization", K::kZeroBox, kZero),
    Box("format", "zero-fonts", "Zero points in fonts optimization", K::kZeroBox, kZeroInFont),
    Box("format", "styles", "Shapes styles optimization", K::kZeroBox, kShapesStyles),
    Box("format", "zlib", "Zlib compression", K::kCheck, kUseZLib),
};

// ZeroEnabled is left out on purpose of the count: it gates the box, while these three tell
// unchecked, mixed and checked apart.
constexpr std::array<std::string_view, 3> kZeroThree{"Zero", "ZeroInFont", "ShapesStyles"};
constexpr std::string_view kKhzLabels[] = {"11 kHz", "22 kHz", "44 kHz"};

// These numbers reach the page as the "value" of a box, so they are part of the JSON format.
enum : int { kUnchecked = 0, kChecked = 1, kMixed = 2 };

bool Bool(const OptionManager& m, std::string_view key) {
  return m.GetOption(key).AsBool();
}

int CountTrue(const OptionManager& m, std::span<const std::string_view> keys) {
  return static_cast<int>(std::count_if(keys.begin(), keys.end(), [&](auto k) { return Bool(m, k); }));
}

// With four options, none set gives unchecked, four give checked and one to three give mixed. Zero
// is tested first, so an empty list reads as unchecked.
int TriValue(int count, size_t of) {
  return count == 0 ? kUnchecked : count == static_cast<int>(of) ? kChecked : kMixed;
}

// Depends on the mono and frequency options as they are now, so a caller that changes either must
// ask again after the write.
SoundBitrateRange CurrentBitrateRange(const OptionManager& m) {
  return SoundsBitrateRange(Bool(m, "SoundsMono"), m.GetOption("SoundsFrequency").AsInt());
}

// Gives the position to show and writes nothing. If the range were 20 to 80, a stored 160 would
// read as 80 while the option kept 160.
int32_t BitratePosition(const OptionManager& m) {
  const SoundBitrateRange r = CurrentBitrateRange(m);
  return std::clamp(m.GetOption("SoundsBitrate").AsInt(), r.min, r.max);
}

// The box's state: 0 unchecked, 1 checked, 2 mixed; sliders give their position.
int32_t ControlValue(const OptionManager& m, const ControlDef& c) {
  switch (c.kind) {
    case K::kCheck:
    case K::kMono:
    case K::kZeroBox:
      return Bool(m, c.keys[0]) ? kChecked : kUnchecked;
    case K::kTriState:
      return TriValue(CountTrue(m, c.keys), c.keys.size());
    case K::kTriZero:
      // With ZeroEnabled off the box reads unchecked whatever the other three hold, although their
      // own boxes on the "format" page still show them set.
      return Bool(m, "ZeroEnabled") ? TriValue(CountTrue(m, kZeroThree), kZeroThree.size()) : kUnchecked;
    case K::kCategory:
      // Levels are read by their own key, found through the category name; the name must exist in
      // the level table, as the result is used at once.
      return m.GetCategoryLevel(FindLevelByCategory(c.keys[0])->key);
    case K::kSlider:
    case K::kFrequency:
      // Clamped for the display only; a stored value outside the row's range stays as it is until
      // something writes it.
      return std::clamp(m.GetOption(c.keys[0]).AsInt(), c.min, c.max);
    case K::kBitrate:
      return BitratePosition(m);
  }
  return 0;
}

std::string Label(const ControlDef& c, int32_t value, const TranslateFn& translate) {
  switch (c.label) {
    case L::kNone:
      return {};
    case L::kPercent:
      return std::to_string(value) + "%";
    case L::kKbps:
      return std::to_string(value) + " " + translate("kbps");
    case L::kKhz:
      // The clamp keeps the index within the three labels: 2 gives index 1, "22 kHz", and a stray
      // 0 gives the first label.
      return translate(kKhzLabels[std::clamp(value, 1, 3) - 1]);
  }
  return {};
}

bool IsSlider(ControlKind k) {
  return k == K::kCategory || k == K::kSlider || k == K::kFrequency || k == K::kBitrate;
}

}  // namespace

std::span<const PageDef> SettingsPages() {
  return kPages;
}

std::span<const ControlDef> SettingsControls() {
  return kControls;
}

// Both parts must match, since ids repeat across pages. The pointer leads into the constant table
// and stays valid; null means no such row.
const ControlDef* FindControl(std::string_view page, std::string_view id) {
  for (const auto& c : kControls)
    if (c.page == page && c.id == id) return &c;
  return nullptr;
}

std::string TabCaption(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    out += caption[i];
    // The first ampersand is already copied, so its twin is skipped: "Shapes && Morphs" becomes
    // "Shapes & Morphs", four in a row become two, and a single one is kept.
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
  }
  return out;
}

nlohmann::json SettingsState(const OptionManager& m, const TranslateFn& translate) {
  nlohmann::json pages = nlohmann::json::array();
  for (const auto& p : kPages) {
    nlohmann::json controls = nlohmann::json::array();
    for (const auto& c : kControls) {
      if (c.page != p.id) continue;
      const int32_t value = ControlValue(m, c);
      nlohmann::json j = {
          {"id", c.id}, {"caption", translate(c.caption)}, {"value", value}, {"enabled", true}};
      if (!c.enabledBy.empty()) {
        j["enabledBy"] = c.enabledBy;
        // A mixed box counts as on, so the slider under a partly set box stays usable. Only the
        // direct box is asked, not one that enables that box in turn.
        j["enabled"] = ControlValue(m, *FindControl(c.page, c.enabledBy)) != kUnchecked;
      }
      if (IsSlider(c.kind)) {
        j["type"] = "slider";
        int32_t min = c.min, max = c.max;
        // The same range that BitratePosition clamps to, so the value sent lies between the min
        // and max sent with it.
        if (c.kind == K::kBitrate) {
          const SoundBitrateRange r = CurrentBitrateRange(m);
          min = r.min;
          max = r.max;
        }
        j["min"] = min;
        j["max"] = max;
        j["label"] = Label(c, value, translate);
        // Indexed by LabelFormat, so the order must follow that enum.
        static constexpr const char* kFormats[] = {"", "percent", "kbps", "khz"};
        j["format"] = kFormats[static_cast<int>(c.label)];
      } else {
        j["type"] = c.kind == K::kTriState || c.kind == K::kTriZero ? "tri" : "check";
      }
      controls.push_back(std::move(j));
    }
    // Translation comes first, so it is the translated caption whose doubled ampersands are
    // reduced.
    pages.push_back({{"id", p.id},
                     {"caption", TabCaption(translate(p.caption))},
                     {"heading", translate(p.heading)},
                     {"help", p.helpScreen},
                     {"controls", std::move(controls)}});
  }
  return pages;
}

// A mixed box is cleared first: with two of four options set, one click writes false to all four,
// and the next click writes true to all four.
bool ClickControl(OptionManager& m, const ControlDef& c) {
  const bool on = ControlValue(m, c) == kUnchecked;  // a click checks an unchecked box, else unchecks it
  const OptionValue v = OptionValue::Boolean(on);
  switch (c.kind) {
    case K::kCheck:
      return m.SetOption(c.keys[0], v, c.levels);
    case K::kZeroBox: {
      if (!m.SetOption(c.keys[0], v, c.levels)) return false;
      // Derived after the write because CountTrue reads the manager: setting the first of the
      // three turns ZeroEnabled on, clearing the last turns it off.
      m.SetOption("ZeroEnabled", OptionValue::Boolean(CountTrue(m, kZeroThree) > 0), false);
      return true;
    }
    case K::kMono: {
      // Read before mono changes, because the range changes with it. The rate the slider showed is
      // carried over, then clamped into the new range.
      const int32_t position = BitratePosition(m);
      if (!m.SetOption(c.keys[0], v, true)) return false;
      const SoundBitrateRange r = CurrentBitrateRange(m);
      m.SetOption("SoundsBitrate", OptionValue::Integer(std::clamp(position, r.min, r.max)), true);
      return true;
    }
    case K::kTriState: {
      bool any = false;
      // SetOption stands left of the `||` so that an earlier success cannot skip the remaining
      // keys. One accepted write is enough for true.
      for (const auto key : c.keys) any = m.SetOption(key, v, false) || any;
      return any;
    }
    // Stops at the first refusal; as ZeroEnabled leads the list, a refusal there leaves the other
    // three untouched.
    case K::kTriZero:
      for (const auto key : c.keys)
        if (!m.SetOption(key, v, false)) return false;
      return true;
    default:
      return false;
  }
}

// Every slider kind clamps `position` before writing, so 130 on a percent slider is stored as 100.
// Box kinds are refused.
bool ReleaseSlider(OptionManager& m, const ControlDef& c, int32_t position) {
  switch (c.kind) {
    case K::kCategory:
      return m.SetCategoryLevel(c.keys[0], std::clamp(position, c.min, c.max));
    case K::kSlider:
      return m.SetOption(c.keys[0], OptionValue::Integer(std::clamp(position, c.min, c.max)), true);
    case K::kBitrate: {
      // Limits are taken at the moment of release, so a position from a page drawn before mono or
      // the frequency changed still ends up in the present range.
      const SoundBitrateRange r = CurrentBitrateRange(m);
      return m.SetOption(c.keys[0], OptionValue::Integer(std::clamp(position, r.min, r.max)), true);
    }
    case K::kFrequency: {
      if (!m.SetOption(c.keys[0], OptionValue::Integer(std::clamp(position, c.min, c.max)), true))
        return false;
      // The slider shows the bit rate clamped into the new range; the run must use what it shows.
      const int32_t clamped = BitratePosition(m);
      // A rate that still fits is not written again. The frequency has changed by now, so the
      // answer is true either way.
      if (clamped != m.GetOption("SoundsBitrate").AsInt())
        m.SetOption("SoundsBitrate", OptionValue::Integer(clamped), true);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kv
