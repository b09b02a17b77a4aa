/*
 * Converts between the single level of a category and the options behind it, in both directions.
 * ComputeCategoryLevel reads the options of a profile and condenses them into a level;
 * CategoryLevelWrites returns the option values for a level and leaves applying them to the
 * caller. The formulas of the two directions belong together, so a change to one usually calls for
 * a change to the other. Sums are made in 64 bits or in double and then limited to 32 bits, so
 * extreme option values cannot overflow.
 */
#include "options/category_levels.h"

#include <cmath>
#include <limits>

#include "options/optimize_profile.h"

namespace kv {

namespace {

// Truncates toward zero; out-of-range values (from hand-edited presets) saturate instead of overflowing.
int32_t TruncToInt(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  constexpr double kLo = std::numeric_limits<int32_t>::min();
  constexpr double kHi = std::numeric_limits<int32_t>::max();
  if (v <= kLo) return std::numeric_limits<int32_t>::min();
  if (v >= kHi) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t Saturate(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int64_t Int(const OptimizeProfile& p, std::string_view key) {
  return p.GetOption(key).AsInt();
}
bool Bool(const OptimizeProfile& p, std::string_view key) {
  return p.GetOption(key).AsBool();
}

// Mirrors the written pair: level 60 sets ratio 60 and quality 40, and (60 - 40 + 100) / 2 is 60
// again.
int32_t PicturesLevel(const OptimizeProfile& p) {
  return Saturate((Int(p, "RatioInPictures") - Int(p, "JPEGQuality") + 100) / 2);
}

// Each half drops its remainder before the sum, so 43 and 43 give 42.
int32_t FontsLevel(const OptimizeProfile& p) {
  return Saturate(Int(p, "AggregateReduceFonts") / 2 + Int(p, "RatioInFonts") / 2);
}

// The mean of three options, rounded up and capped at 100: 43, 20 and 20 give 27.67, so 28.
int32_t ShapesLevel(const OptimizeProfile& p) {
  // Summed as thirds in double precision, as the sliders always have been; ceil can land one
  // above the exact third when the thirds do not add up exactly (7, 1, 1 gives 4).
  const double x = static_cast<double>(Int(p, "AggregateReduceShapes")) / 3.0 +
                   static_cast<double>(Int(p, "RatioInShapes")) / 3.0 +
                   static_cast<double>(Int(p, "RatioInMorphs")) / 3.0;
  const double c = std::ceil(x);
  return c > 100 ? 100 : TruncToInt(c);
}

// Bit rate and ratio give up to 50 each in the usual range: a bit rate of 10 counts 50, and 200 or
// more counts 0. Bit rate 60 with ratio 10 gives 36 + 5 = 41.
int32_t VideoLevel(const OptimizeProfile& p) {
  double a = 50.0 - static_cast<double>(Int(p, "VideosBitrate") - 10) / 1.9 * 0.5;
  if (a <= 0) a = 0;
  const double part = std::trunc(a);
  double c = std::ceil(static_cast<double>(Int(p, "VideosRatio")) * 0.5);
  if (c > 50) c = 50;
  return TruncToInt(part + c);
}

// The bit rate's place in its range gives up to 80 while it stays inside, and streaming and mono
// add 10 each. Mono at frequency 3 with bit rate 32 and streaming: (80 - 32) / 0.64 * 0.8 = 60,
// plus 20 is 80.
int32_t SoundsLevel(const OptimizeProfile& p) {
  const bool mono = Bool(p, "SoundsMono");
  const SoundBitrateRange r = SoundsBitrateRange(mono, p.GetOption("SoundsFrequency").AsInt());
  const double step = (r.max - r.min) / 100.0;
  const double level = static_cast<double>(r.max - Int(p, "SoundsBitrate")) / step * 0.8 +
                       (Bool(p, "SoundsStreaming") ? 10 : 0) + (mono ? 10 : 0);
  return TruncToInt(level);
}

}  // namespace

// The stereo limits are twice the mono ones, and frequency 3 doubles the lower limit. Both
// directions use this range, so they agree on its ends.
SoundBitrateRange SoundsBitrateRange(bool mono, int32_t frequency) {
  if (mono) return {frequency == 3 ? 16 : 8, 80};
  return {frequency == 3 ? 32 : 16, 160};
}

int32_t ComputeCategoryLevel(LevelCategory category, const OptimizeProfile& profile) {
  switch (category) {
    case LevelCategory::kPictures:
      return PicturesLevel(profile);
    case LevelCategory::kFonts:
      return FontsLevel(profile);
    case LevelCategory::kShapes:
      return ShapesLevel(profile);
    case LevelCategory::kVideo:
      return VideoLevel(profile);
    case LevelCategory::kSounds:
      return SoundsLevel(profile);
    case LevelCategory::kNone:
      break;
  }
  return 0;
}

std::vector<std::pair<std::string_view, OptionValue>> CategoryLevelWrites(LevelCategory category,
                                                                          int32_t level) {
  const auto I = OptionValue::Integer;
  const auto B = OptionValue::Boolean;
  switch (category) {
    case LevelCategory::kPictures:
      return {{"RatioInPictures", I(level)},
              {"JPEGQuality", I(Saturate(100 - static_cast<int64_t>(level)))},
              {"RemoveMetadata", B(level > 70)},
              {"ForceJpeg", B(level > 50)}};
    case LevelCategory::kShapes:
      return {{"RatioInShapes", I(level)},
              {"RatioInMorphs", I(level)},
              {"AggregateReduceShapes", I(level)},
              {"ReduceCutoffRatioInShapes", I(level)},
              {"ReduceDeviationInShapes", I(level)},
              {"ReduceJoinAngleInShapes", I(level)},
              {"ReduceRectifyToleranceInShapes", I(level)}};
    case LevelCategory::kSounds: {
      const bool mono = level > 50;
      // Levels 0 to 29 give 3, 30 to 59 give 2 and 60 to 89 give 1. From 90 the division would
      // give 0, so 1 is kept.
      const int32_t frequency = level >= 90 ? 1 : 3 - level / 30;
      const SoundBitrateRange r = SoundsBitrateRange(mono, frequency);
      // Level 40 is stereo at frequency 2, range 16 to 160: 160 - 50 * 1.44 = 88.
      int32_t bitrate = TruncToInt(r.max - (level / 0.8) * ((r.max - r.min) / 100.0));
      // Above level 80 the formula falls below the range: level 100 gives 80 - 90 = -10, raised to
      // 8.
      if (bitrate < r.min) bitrate = r.min;
      return {{"SoundsMono", B(mono)},
              {"SoundsStreaming", B(level > 70)},
              {"SoundsFrequency", I(frequency)},
              {"SoundsBitrate", I(bitrate)}};
    }
    case LevelCategory::kVideo:
      // The level is halved as an integer, so 40 and 41 both give 200 - 76 = 124. Level 0 gives
      // 200 and level 100 gives 10, the two ends that VideoLevel counts from.
      return {{"VideosBitrate", I(Saturate(200 - static_cast<int64_t>(TruncToInt((level / 2) * 3.8))))},
              {"VideosRatio", I(level)}};
    case LevelCategory::kFonts:
      return {{"RatioInFonts", I(level)},           {"AggregateReduceFonts", I(level)},
              {"ReduceDeviationInFonts", I(level)}, {"ReduceRectifyToleranceInFonts", I(level)},
              {"ReduceJoinAngleInFonts", I(level)}, {"ReduceCutoffRatioInFonts", I(level)}};
    case LevelCategory::kNone:
      break;
  }
  return {};
}

}  // namespace kv
