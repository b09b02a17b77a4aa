// Hostile objects through a whole "Best" run with pictures, sounds and video on:
// each is left exactly as it was, the run log says why, and the run goes on to
// write the movie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/movie_files.h"
#include "analysis/scratch_dir.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "optimize/run/optimize_manager.h"
#include "support/corpus.h"
#include "support/tag_fixtures.h"

namespace kv {
namespace {

using test::Bytes;
using test::Concat;
using test::U16;
using test::U32;

struct RunRecorder : RunObserver {
  void OnOptimizeProgress(const OptimizationTask&, const ProgressInfo&) override {}
  void OnOptimizeComplete(const RunSummary&) override {}
  void OnDebugText(std::string_view) override {}
  bool AskDropFilters(const OptimizationTask&, std::string_view) override { return true; }
};

struct HostileCase {
  const char* name;
  std::vector<std::pair<uint16_t, Bytes>> tags;  // the hostile object and what it needs
  uint16_t rate = 0x0C00;                        // frames per second, 8.8 fixed point
  const char* logged;                            // what the run log says about it
};

Bytes Zlib(const Bytes& raw) {
  return test::Deflate(raw, 9);
}

// Sound flags: format, rate code 3 (44 kHz), 16-bit, mono.
uint8_t SoundFlags(uint8_t format) {
  return static_cast<uint8_t>(format << 4 | 3 << 2 | 1 << 1);
}

// A 64 × 64 lossless bitmap (id 1) and a square shape (id 10) whose only fill
// draws it at scale 0.
std::vector<std::pair<uint16_t, Bytes>> BitmapAtZeroScale() {
  const Bytes shape =
      Concat({U16(10),
              {0x00},  // bounds: an empty RECT
              {0x01, 0x41},
              U16(1),
              // matrix: scale 0 in 2 bits, no rotation, no translation; no line styles
              {0x88, 0x00},
              {0x00},
              // 1 fill bit, 0 line bits; move to 0,0 with fill 1; edges (100, 0),
              // (0, 100), (−100, 0), (0, −100); end
              {0x10, 0x0C, 0x27, 0x6B, 0x20, 0x06, 0xD0, 0x06, 0x4D, 0xB3, 0x80, 0x1B, 0x40, 0x27, 0x00}});
  Bytes pixels;
  for (int i = 0; i < 64 * 64; ++i) pixels.insert(pixels.end(), {0xFF, uint8_t(i), uint8_t(i / 64), 0x40});
  return {{kTagDefineBitsLossless, Concat({U16(1), {5}, U16(64), U16(64), Zlib(pixels)})},
          {kTagDefineShape, shape}};
}

std::vector<HostileCase> Cases() {
  return {
      // 65535 × 65535 pixels of 4 bytes overflow 32 bits; a few bytes of data.
      {"LosslessOverflowingSize",
       {{kTagDefineBitsLossless, Concat({U16(1), {5}, U16(65535), U16(65535), Zlib(Bytes(64, 0xFF))})}},
       0x0C00,
       "Image 1 left as it is: the bitmap data is shorter than its size"},
      // A DefineBits image with no JPEGTables in the movie.
      {"JpegWithoutItsTables",
       {{kTagDefineBits, Concat({U16(2),
                                 {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
                                  0x12, 0x34, 0xFF, 0xD9}})}},
       0x0C00,
       "Image 2 left as it is: the movie has no JPEG tables for it"},
      // A JPEG cut after its start marker and a frame header claiming 0 × 0.
      {"JpegCutShort",
       {{kTagDefineBitsJPEG2, Concat({U16(3),
                                      {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01,
                                       0x01, 0x11, 0x00}})}},
       0x0C00,
       "Image 3 left as it is: the JPEG data does not decode"},
      // ADPCM claiming a billion samples, with one byte of data.
      {"AdpcmCountPastTheData",
       {{kTagDefineSound, Concat({U16(4), {SoundFlags(1)}, U32(1000000000), {0xC0}})}},
       0x0C00,
       "Sound 4: no samples could be decoded; kept as it is"},
      // MP3 with no frame header anywhere.
      {"Mp3WithoutFrames",
       {{kTagDefineSound, Concat({U16(5), {SoundFlags(2)}, U32(100000), U16(0), Bytes(600, 0x11)})}},
       0x0C00,
       "Sound 5: the sound data is damaged; kept as it is"},
      // A video stream whose picture size is 0 × 0.
      {"VideoWithoutAPictureSize",
       {{kTagDefineVideoStream, Concat({U16(6), U16(1), U16(0), U16(0), {0}, {2}})},
        {kTagVideoFrame, Concat({U16(6), U16(0), Bytes(40, 0x55)})}},
       0x0C00,
       "Video stream 6 has no picture size and is left as it is"},
      // Frames that are not Sorenson pictures at all.
      {"VideoFramesThatDoNotDecode",
       {{kTagDefineVideoStream, Concat({U16(7), U16(2), U16(64), U16(48), {0}, {2}})},
        {kTagVideoFrame, Concat({U16(7), U16(0), Bytes(40, 0x55)})},
        {kTagVideoFrame, Concat({U16(7), U16(1), Bytes(40, 0xAA)})}},
       0x0C00,
       "Video stream 7: frame 0 does not decode"},
      // A shape whose fill draws the bitmap at scale 0: no size to shrink it to.
      {"BitmapFillAtZeroScale", BitmapAtZeroScale(), 0x0C00, "Image 1: its fills draw it at a zero scale"},
      // A streaming sound in a movie whose frame rate is 0.
      {"StreamingSoundAtFrameRateZero",
       {{kTagSoundStreamHead, {0x0E, SoundFlags(3), U16(1000)[0], U16(1000)[1]}},
        {kTagSoundStreamBlock, Bytes(2000, 0x40)}},
       0x0000,
       "Streaming sounds kept as they are: the movie's frame rate is 0"},
  };
}

// A compressible payload so that the run's result is smaller and written.
Bytes Payload() {
  Bytes data = {0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
  data.resize(4000, 'k');
  return data;
}

// The run log's text with the HTML escapes undone.
std::string LogText(const std::filesystem::path& path) {
  const auto bytes = test::ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  for (const auto& [from, to] :
       {std::pair{"&#39;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, std::strlen(from), to);
  return text;
}

Bytes BodyOf(const CSWF& movie, uint16_t code) {
  for (int i = 0; i < movie.Tags().Count(); ++i) {
    CTag* tag = movie.Tags().TagAt(i);
    if (tag->GetTagCode() == code) return test::WriteBody(*tag);
  }
  return {};
}

class HostileObjects : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileObjects, AreLeftAsTheyWereWithALogLine) {
  const HostileCase& c = GetParam();
  auto tags = c.tags;
  tags.emplace_back(kTagDefineBinaryData, Payload());
  Bytes records;
  for (const auto& [code, body] : tags) {
    const Bytes r = test::TagRecord(code, body);
    records.insert(records.end(), r.begin(), r.end());
  }
  for (const uint16_t code : {kTagShowFrame, kTagEnd}) {
    const Bytes r = test::TagRecord(code, {});
    records.insert(records.end(), r.begin(), r.end());
  }
  const Bytes input = test::MakeMovie({.version = 8, .rate = c.rate, .tags = records});

  test::ScratchDir dir;
  const auto inPath = dir / "hostile.swf";
  test::WriteBytes(inPath, input);
  optimize_manager manager;
  ASSERT_TRUE(manager.SelectBuiltInPreset(1));  // Best
  for (const char* gate : {"Pictures", "Sounds", "SoundsStreaming", "Videos"})
    ASSERT_TRUE(manager.SetOption(gate, OptionValue::Boolean(true), false));
  RunSettings settings;
  settings.logPath = dir / "log.html";
  ASSERT_TRUE(manager.SetRunSettings(settings));
  const OutputName out = MakeOutputName(inPath.string());
  const auto task = std::make_shared<OptimizationTask>(inPath.string(), inPath.string(), "hostile.swf",
                                                       out.folder, out.name);
  RunRecorder recorder;
  ASSERT_TRUE(manager.StartSingleRun(task, false, &recorder));
  manager.WaitForRun();

  ASSERT_TRUE(task->done.load()) << task->GetResult().failureReason;
  EXPECT_FALSE(task->GetResult().inputKept) << "the run should have written its own result";
  const Bytes written = test::ReadFileBytes(task->OutputPath());
  bool ok = false;
  const auto before = ReadMovie(input, nullptr, &ok);
  ASSERT_TRUE(ok);
  const auto after = ReadMovie(written, nullptr, &ok);
  ASSERT_TRUE(ok);
  for (const auto& [code, body] : c.tags) {
    // The shape that carries a fill is the geometry steps' to change.
    if (code == kTagDefineShape) continue;
    EXPECT_EQ(BodyOf(*after, code), BodyOf(*before, code)) << "tag " << code << " changed";
  }
  const std::string text = LogText(dir / "log.html");
  EXPECT_NE(text.find(c.logged), std::string::npos) << "the run log does not say \"" << c.logged << "\"";
}

INSTANTIATE_TEST_SUITE_P(EveryDecoder, HostileObjects, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
