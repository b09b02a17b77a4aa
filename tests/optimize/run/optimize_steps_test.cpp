/*
 * Checks how a profile's options decide which of the 17 optimization steps run and with what
 * numbers. The first test reads the step table by step number and asks StepGateOpen about small
 * profiles; the second turns options into reduction, picture, sound and video parameters through
 * DeriveStepParameters. Both build their profiles with With, so an option a test leaves out keeps
 * the profile's default.
 */
#include "optimize/run/optimize_steps.h"

#include <gtest/gtest.h>

#include "core/kv_exception.h"

namespace kv {
namespace {

OptimizeProfile With(std::initializer_list<std::pair<std::string_view, OptionValue>> values) {
  OptimizeProfile p;
  for (const auto& [k, v] : values) p.SetOption(k, v, false);
  return p;
}

TEST(StepTable, NamesCodesAndGatesInOrder) {
  const auto steps = StepTable();
  // An assertion rather than an expectation: with a wrong count the numbering and lookups below
  // would mean little, so the test stops here.
  ASSERT_EQ(steps.size(), 17u);
  // Numbers are 1-based while the table index is 0-based: steps[0] is step 1 and steps[16] is step
  // 17.
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].number, static_cast<int>(i + 1));
  EXPECT_EQ(StepAt(kStepConvertDefineBits).name, "ConvertDefineBitsToDefineBitsJpeg2");
  EXPECT_EQ(StepAt(kStepTable).logText, "Creating SWF objects table");
  EXPECT_EQ(StepAt(kStepMergeStyles).logText, "Deleting zero-objects in shapes");
  EXPECT_EQ(StepAt(kStepZeroFonts).failureCode, ExceptionHelper::kErrZeroFonts);
  EXPECT_EQ(StepAt(kStepReduceShapes).failure, StepFailure::kDropped);
  EXPECT_EQ(StepAt(kStepInvisible).failure, StepFailure::kDropped);

  // Zero objects need both their option and ZeroEnabled; step 17 never runs; 1, 2, 4 always.
  const OptimizeProfile zeroOnly = With({{"Zero", OptionValue::Boolean(true)}});
  const OptimizeProfile both = With({{"Zero", OptionValue::Boolean(true)},
                                     {"ZeroEnabled", OptionValue::Boolean(true)},
                                     {"NotUsedTags", OptionValue::Boolean(true)}});
  EXPECT_FALSE(StepGateOpen(StepAt(kStepZeroShapes), zeroOnly));
  EXPECT_TRUE(StepGateOpen(StepAt(kStepZeroShapes), both));
  // The profile does switch NotUsedTags on, so this shows that the option alone cannot open the
  // gate.
  EXPECT_FALSE(StepGateOpen(StepAt(kStepNotUsedTags), both));
  EXPECT_TRUE(StepGateOpen(StepAt(kStepTable), OptimizeProfile()));
  EXPECT_FALSE(StepGateOpen(StepAt(kStepConvertDefineBits), OptimizeProfile()));
}

TEST(StepParameters, DerivedFromTheOptions) {
  EXPECT_DOUBLE_EQ(MapPercent(0, 40, 1), 1);
  EXPECT_DOUBLE_EQ(MapPercent(50, 1, 40), 20.5);
  EXPECT_DOUBLE_EQ(MapPercent(100, 0.00005, 0.001), 0.001);

  const StepParameters p = DeriveStepParameters(With({
      {"ReduceDeviationInShapes", OptionValue::Integer(100)},
      {"ReduceJoinAngleInShapes", OptionValue::Integer(100)},
      {"ReduceJoinAngleInFonts", OptionValue::Integer(0)},
      {"ReduceCutoffRatioInFonts", OptionValue::Integer(20)},
      {"ReduceTypeInFonts", OptionValue::Integer(2)},
      {"RatioInPictures", OptionValue::Integer(60)},
      {"JPEGQuality", OptionValue::Integer(75)},
      {"RemoveMetadata", OptionValue::Boolean(true)},
      {"KeepMetadataTag", OptionValue::Boolean(true)},
      {"SoundsMono", OptionValue::Boolean(true)},
      {"SoundsBitrate", OptionValue::Integer(48)},
      {"SoundsFrequency", OptionValue::Integer(1)},
      {"VideosBitrate", OptionValue::Integer(300)},
      {"VideosRatio", OptionValue::Integer(100)},
  }));
  EXPECT_DOUBLE_EQ(p.shapeReduction.deviation, 40);
  EXPECT_DOUBLE_EQ(p.shapeReduction.joinAngle, 1);  // 100 − 100 = 0 on 1..130
  // The angle runs against the option: 0 becomes 100 − 0 = 100, the upper end of 1..130.
  EXPECT_DOUBLE_EQ(p.fontReduction.joinAngle, 130);
  EXPECT_DOUBLE_EQ(p.fontReduction.cutoffRatio, 12);
  EXPECT_EQ(p.fontReduction.variant, 2);
  EXPECT_DOUBLE_EQ(p.images.ratio, 60);
  EXPECT_EQ(p.images.jpegQuality, 75);
  // RemoveMetadata is stored inverted, whereas KeepMetadataTag is carried over as it is.
  EXPECT_FALSE(p.images.keepMetadata);
  EXPECT_TRUE(p.images.keepMetadataTag);
  EXPECT_EQ(p.sounds.channels, 1);
  // 48 * 1000 for one channel. Without SoundsMono the factor is 2000, as the INT32_MAX check at
  // the end expects, so the product needs 64 bits.
  EXPECT_EQ(p.sounds.bitRate, 48000);
  EXPECT_EQ(p.sounds.sampleRate, 11025);
  EXPECT_EQ(p.video.bitRate, 300000);
  EXPECT_DOUBLE_EQ(p.video.scale, 0.01);  // 100 counts as 99

  struct Case {
    int32_t code;
    int32_t rate;
  };
  // Code 9 lies past the last listed rate and gets the same 44100 as code 3.
  for (const Case c : {Case{0, 5500}, Case{2, 22050}, Case{3, 44100}, Case{9, 44100}})
    EXPECT_EQ(
        DeriveStepParameters(With({{"SoundsFrequency", OptionValue::Integer(c.code)}})).sounds.sampleRate,
        c.rate);
  // The ratio is a reduction: 50 leaves 1 − 50/100 = 0.5 of the size. Both pairs must deduce the
  // same type, hence 1.0 and not 1.
  for (const auto& [ratio, scale] : {std::pair{0, 1.0}, std::pair{50, 0.5}})
    EXPECT_DOUBLE_EQ(DeriveStepParameters(With({{"VideosRatio", OptionValue::Integer(ratio)}})).video.scale,
                     scale);
  // A huge bit rate from a preset file does not overflow.
  EXPECT_EQ(DeriveStepParameters(With({{"SoundsBitrate", OptionValue::Integer(INT32_MAX)}})).sounds.bitRate,
            int64_t{INT32_MAX} * 2000);
}

}  // namespace
}  // namespace kv
