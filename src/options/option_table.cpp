#include "options/option_table.h"

#include <algorithm>

namespace kv {

namespace {

using enum OptionKind;
using enum LevelCategory;

constexpr OptionDef kOptions[] = {
    {"AllToSprite", kBoolean, kNone},
    {"AllToSpriteRatio", kInteger, kNone},
    {"CompressType", kInteger, kNone},
    {"Fonts", kBoolean, kNone},
    {"ForceJpeg", kBoolean, kPictures},
    {"HeuristicInFonts", kBoolean, kNone},
    {"HeuristicInMorphs", kBoolean, kNone},
    {"HeuristicInPictures", kBoolean, kNone},
    {"HeuristicInShapes", kBoolean, kNone},
    {"JPEGQuality", kInteger, kPictures},
    // The Metadata tag (the XMP packet authoring tools write) is dropped in every
    // option set unless this keeps it; players never read it.
    {"KeepMetadataTag", kBoolean, kNone},
    // Exact JPEG packings may be progressive (where smaller) in movies below SWF 8
    // too; from SWF 8 on they always may, as players there read whole image files.
    {"JpegProgressive", kBoolean, kNone},
    // Opaque lossless bitmaps as PNG inside DefineBitsJPEG2 (SWF 8 and later) when
    // smaller; opt-in, as few authoring tools ever wrote PNG into that tag.
    {"LosslessToPng", kBoolean, kNone},
    {"Morphs", kBoolean, kNone},
    {"NotUsedTags", kBoolean, kNone},
    {"Pictures", kBoolean, kNone},
    {"RatioInFonts", kInteger, kFonts},
    {"RatioInMorphs", kInteger, kShapes},
    {"RatioInPictures", kInteger, kPictures},
    {"RatioInShapes", kInteger, kShapes},
    {"UseReduceInFonts", kBoolean, kNone},
    {"AggregateReduceFonts", kInteger, kFonts},
    {"ReduceCutoffRatioInFonts", kInteger, kNone},
    {"ReduceRectifyToleranceInFonts", kInteger, kNone},
    {"ReduceDeviationInFonts", kInteger, kNone},
    {"ReduceJoinAngleInFonts", kInteger, kNone},
    {"UseReduceInShapes", kBoolean, kNone},
    {"AggregateReduceShapes", kInteger, kShapes},
    {"ReduceCutoffRatioInShapes", kInteger, kNone},
    {"ReduceDeviationInShapes", kInteger, kNone},
    {"ReduceJoinAngleInShapes", kInteger, kNone},
    {"ReduceRectifyToleranceInShapes", kInteger, kNone},
    {"ReduceTypeInFonts", kInteger, kNone},
    {"ReduceTypeInShapes", kInteger, kNone},
    {"RemoveMetadata", kBoolean, kPictures},
    {"Shapes", kBoolean, kNone},
    {"ShapesStyles", kBoolean, kNone},
    {"Sounds", kBoolean, kNone},
    {"SoundsBitrate", kInteger, kSounds},
    {"SoundsFrequency", kInteger, kSounds},
    {"SoundsMono", kBoolean, kSounds},
    {"SoundsStreaming", kBoolean, kSounds},
    {"UseZLib", kBoolean, kNone},
    {"Videos", kBoolean, kNone},
    {"VideosBitrate", kInteger, kVideo},
    {"VideosRatio", kInteger, kVideo},
    {"ZBuffer", kBoolean, kNone},
    {"Zero", kBoolean, kNone},
    {"ZeroInFont", kBoolean, kNone},
    {"ZeroEnabled", kBoolean, kNone},
    // Zopfli passes for the movie body and lossless bitmap data; 0 keeps zlib level 9.
    {"ZopfliIterations", kInteger, kNone},
    // Pixels an edge of the geometry steps may move at display size; "" takes
    // the budget that goes with the rescaling ratios, "0" turns the check off.
    {"FidelityBudget", kText, kNone},
    {kNameOptionKey, kText, kNone},
};

constexpr LevelDef kLevels[] = {
    {"GeneralPictures", "Pictures", kPictures}, {"GeneralVideo", "Videos", kVideo},
    {"GeneralFonts", "Fonts", kFonts},          {"GeneralSounds", "Sounds", kSounds},
    {"GeneralShapes", "Shapes", kShapes},
};

}  // namespace

std::span<const OptionDef> OptionTable() {
  return kOptions;
}
std::span<const LevelDef> LevelTable() {
  return kLevels;
}

const OptionDef* FindOptionDef(std::string_view key) {
  const auto* it =
      std::find_if(std::begin(kOptions), std::end(kOptions), [&](const auto& o) { return o.key == key; });
  return it == std::end(kOptions) ? nullptr : it;
}

const LevelDef* FindLevelByKey(std::string_view key) {
  const auto* it =
      std::find_if(std::begin(kLevels), std::end(kLevels), [&](const auto& l) { return l.key == key; });
  return it == std::end(kLevels) ? nullptr : it;
}

const LevelDef* FindLevelByCategory(std::string_view category) {
  const auto* it = std::find_if(std::begin(kLevels), std::end(kLevels),
                                [&](const auto& l) { return l.category == category; });
  return it == std::end(kLevels) ? nullptr : it;
}

const LevelDef& LevelOf(LevelCategory id) {
  const auto* it =
      std::find_if(std::begin(kLevels), std::end(kLevels), [&](const auto& l) { return l.id == id; });
  return it == std::end(kLevels) ? kLevels[0] : *it;
}

}  // namespace kv
