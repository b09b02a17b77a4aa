/*
 * Whole movies are built in memory with event or streaming sounds, run through the sound step, and
 * inspected as tags and often as written bytes. The helpers work from the inside out: ParamsByte
 * and PutLE make fields, DefineSound, StreamHead2 and Sprite make tags, and Movie parses them into
 * an object. StepRun then runs the event sounds before the streams and collects the log lines.
 * Sounds the step should convert are checked for rate, count and frame structure, and those it
 * should leave are compared byte for byte.
 */
#include "optimize/media/sound_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/control_tags.h"
#include "core/sounds.h"
#include "optimize/media/adpcm_decoder.h"
#include "optimize/media/mp3_encoder.h"
#include "optimize/media/mpeg_frames.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/media/sound_decoder.h"
#include "support/corpus.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Bytes;
using test::TagRecord;

constexpr uint16_t kCodeShowFrame = 1;
constexpr uint16_t kCodeDefineSound = 14;
constexpr uint16_t kCodeSoundStreamBlock = 19;
constexpr uint16_t kCodeDefineSprite = 39;
constexpr uint16_t kCodeSoundStreamHead2 = 45;

// The format takes the top four bits, the rate two, and size and type one each. Format 6, rate 1,
// size 1, type 0 gives 0x66. Nothing is masked, so an argument too large for its field would spill
// into the next.
uint8_t ParamsByte(int format, int rate, int size, int type) {
  return static_cast<uint8_t>(format << 4 | rate << 2 | size << 1 | type);
}

// The lowest byte goes first: 12345 is 0x3039, written in four bytes as 39 30 00 00.
void PutLE(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The sample count is written as given and not compared with the data, which lets a test declare a
// wrong one.
Bytes DefineSound(uint16_t id, uint8_t params, uint32_t count, const Bytes& data) {
  Bytes body;
  PutLE(body, id, 2);
  body.push_back(params);
  PutLE(body, count, 4);
  body.insert(body.end(), data.begin(), data.end());
  return TagRecord(kCodeDefineSound, body);
}

Bytes StreamHead2(uint8_t params, uint16_t count) {
  // The first byte describes playback and repeats only rate, size and type, as its upper four bits
  // are reserved. The second describes the stream and includes the format.
  Bytes body = {static_cast<uint8_t>(params & 0x0F), params};
  PutLE(body, count, 2);
  return TagRecord(kCodeSoundStreamHead2, body);
}

// 16-bit little-endian samples of a tone.
Bytes Pcm16(int rate, int channels, int frames, int offset = 0) {
  // The offset lets the tone go on where an earlier block stopped. Samples pass through int16_t
  // before uint16_t so that negative values keep their two's complement form.
  Bytes b;
  for (int i = offset; i < offset + frames; ++i)
    for (int c = 0; c < channels; ++c)
      PutLE(
          b,
          static_cast<uint16_t>(static_cast<int16_t>(9000 * std::sin(2 * std::numbers::pi * 330 * i / rate))),
          2);
  return b;
}

// A head, then one block and one ShowFrame per frame: a PCM stream at `rate` Hz
// played at 12 frames per second.
Bytes PcmStream(int rateCode, int rate, int frames) {
  // The division drops the fraction: 22050 / 12 gives 1837 samples a frame, and 44100 / 12 gives
  // 3675.
  const int perFrame = rate / 12;
  Bytes tags =
      StreamHead2(ParamsByte(kSoundPcmLittleEndian, rateCode, 1, 0), static_cast<uint16_t>(perFrame));
  // Each block stands before the ShowFrame of its own frame, the order the re-cut stream must
  // keep.
  for (int f = 0; f < frames; ++f) {
    const Bytes block = TagRecord(kCodeSoundStreamBlock, Pcm16(rate, 1, perFrame, f * perFrame));
    tags.insert(tags.end(), block.begin(), block.end());
    const Bytes show = TagRecord(kCodeShowFrame, {});
    tags.insert(tags.end(), show.begin(), show.end());
  }
  return tags;
}

Bytes Sprite(uint16_t id, uint16_t frames, const Bytes& tags) {
  Bytes body;
  PutLE(body, id, 2);
  PutLE(body, frames, 2);
  body.insert(body.end(), tags.begin(), tags.end());
  // Two zero bytes are the End tag that closes the sprite's own tag list.
  body.push_back(0);
  body.push_back(0);
  return TagRecord(kCodeDefineSprite, body);
}

std::unique_ptr<CSWF> Movie(const Bytes& tags, uint16_t rate = 0x0C00) {
  // The frame rate is 8.8 fixed point, so 0x0C00 means 12 frames per second. The frame count stays
  // 1 even when the tags contain more ShowFrame tags.
  test::MovieLayout layout;
  layout.frameCount = 1;
  layout.rate = rate;
  layout.tags = tags;
  // The movie's tag list needs its own End tag, apart from those inside sprites.
  layout.tags.push_back(0);
  layout.tags.push_back(0);
  bool ok = false;
  auto movie = test::ReadMovieFrom(test::MakeMovie(layout), nullptr, false, &ok);
  // A movie that does not read cleanly is reported here, so later failures are not mistaken for
  // faults of the sound step.
  EXPECT_TRUE(ok);
  return movie;
}

// Options: SoundsFrequency, SoundsMono, SoundsBitrate, SoundsStreaming.
SoundParams Options(int frequency, bool mono, int kbps, bool streaming = true) {
  SoundParams p;
  p.channels = mono ? 1 : 2;
  // The kbps argument is meant per channel: 64 in stereo gives 128000 bits per second, in mono
  // 64000.
  p.bitRate = int64_t{kbps} * 1000 * p.channels;
  p.frequencyCode = frequency;
  // Any frequency code other than 0, 1 or 2 gives 44100.
  p.sampleRate = frequency == 0 ? 5500 : frequency == 1 ? 11025 : frequency == 2 ? 22050 : 44100;
  p.streaming = streaming;
  return p;
}

// One instance gathers the log of its runs, and lines are never cleared, so each case makes a new
// one.
struct StepRun {
  std::vector<std::string> log;
  void Sounds(CSWF& movie, const SoundParams& params) {
    // The callback gets a view of the line and stores a copy. It also captures this object, which
    // outlives the context declared here.
    SoundStepContext context(movie, params, [this](std::string_view line) { log.emplace_back(line); });
    // Both passes share one context, the events first; the stream pass runs only if the options
    // ask for it.
    OptimizeEventSounds(context);
    if (params.streaming) OptimizeStreamSound(context);
  }
  bool Logged(std::string_view part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Lists the tags of one type in the given list alone and does not go down into sprites. The main
// timeline's blocks can therefore be counted apart from a sprite's. The pointers refer to tags of
// the movie, so the movie must stay alive while they are used.
template <class T>
std::vector<T*> TagsOf(CTagsItem& tags) {
  std::vector<T*> out;
  for (int i = 0; i < tags.Count(); ++i)
    if (auto* t = As<T>(tags.Get(i))) out.push_back(t);
  return out;
}

// The data must begin right at a frame header; a prefix has to be cut off by the caller.
MpegFrameInfo FirstFrame(std::span<const uint8_t> data) {
  MpegFrameInfo info;
  EXPECT_TRUE(ReadMpegFrameHeader(data, info));
  return info;
}

// --- choosing the output ---

TEST(ChooseSoundOutput, TableOfSourcesAndTargets) {
  struct Case {
    const char* name;
    SoundParams target;
    int format, rate, type, sourceBitRate;
    bool change;
    int outRate, outCode, outChannels, outBitRate;
  };
  // An MP3 source is left alone when the target does not lower its rate: 64 * 2 = 128 kbit/s
  // equals the source, while 48 * 2 = 96 does not. The sample rate is never raised, so ADPCM at
  // 22050 Hz stays there under a 44100 Hz target. The last case changes only the channels and
  // keeps 64000, as the target of 128000 would be higher.
  const Case cases[] = {
      {"128k stereo MP3 with a 128k target", Options(3, false, 64), kSoundMp3, 3, 1, 128000, false, 44100, 3,
       2, 128000},
      {"128k stereo MP3 with a 96k target", Options(3, false, 48), kSoundMp3, 3, 1, 128000, true, 44100, 3, 2,
       96000},
      {"ADPCM is always encoded", Options(3, true, 32), kSoundAdpcm, 2, 0, 0, true, 22050, 2, 1, 32000},
      {"44.1 kHz down to 11.025 kHz", Options(1, false, 64), kSoundPcmLittleEndian, 3, 0, 0, true, 11025, 1,
       1, 128000},
      {"MP3 made mono keeps its lower bit rate", Options(3, true, 128), kSoundMp3, 3, 1, 64000, true, 44100,
       3, 1, 64000},
  };
  CSWF movie;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new context, because the choice is written into its output fields.
    SoundStepContext context(movie, c.target, {});
    CSoundParametersItem source;
    source.format = static_cast<uint8_t>(c.format);
    source.rate = static_cast<uint8_t>(c.rate);
    source.size = 1;
    source.type = static_cast<uint8_t>(c.type);
    EXPECT_EQ(ChooseSoundOutput(context, c.sourceBitRate, source), c.change);
    EXPECT_EQ(context.outputRate, c.outRate);
    EXPECT_EQ(context.outputRateCode, c.outCode);
    EXPECT_EQ(context.outputChannels, c.outChannels);
    EXPECT_EQ(context.bitRate, c.outBitRate);
  }
  // A rate code of 0 is never touched.
  SoundStepContext context(movie, Options(1, true, 16), {});
  CSoundParametersItem source;
  EXPECT_FALSE(ChooseSoundOutput(context, 0, source));
  // When nothing is chosen, the output fields keep their initial zero.
  EXPECT_EQ(context.outputRate, 0);
}

// --- event sounds ---

TEST(OptimizeEventSounds, AdpcmBecomesMp3WithTheTrueSampleCount) {
  std::mt19937 random(3);
  // 22050 codes of 4 bits take 11025 bytes.
  Bytes adpcm(22050 * 4 / 8);  // about a second of 4-bit codes
  for (auto& b : adpcm) b = static_cast<uint8_t>(random());
  // The top two bits of SWF ADPCM data hold the code size less two. Setting them to binary 10
  // gives 4-bit codes and leaves the other six bits random.
  adpcm[0] = static_cast<uint8_t>(0x80 | (adpcm[0] & 0x3F));
  std::vector<int16_t> decoded;
  // The decoder's own result is the reference for the count, as the tag below declares 12345 on
  // purpose.
  DecodeSwfAdpcm(adpcm, 1, decoded);

  auto movie = Movie(DefineSound(7, ParamsByte(kSoundAdpcm, 2, 1, 0), 12345, adpcm));
  StepRun run;
  run.Sounds(*movie, Options(3, true, 32));
  const auto sounds = TagsOf<CDefineSoundTag>(movie->Tags());
  ASSERT_EQ(sounds.size(), 1u);
  const CSoundParametersItem& p = sounds[0]->Parameters();
  EXPECT_EQ(p.format, kSoundMp3);
  EXPECT_EQ(p.rate, 2);
  EXPECT_EQ(p.size, 1);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.sampleCount, decoded.size());
  const auto data = sounds[0]->Audio().Sound().Bytes();
  ASSERT_GT(data.size(), 6u);
  // An MP3 event sound begins with the 16-bit SeekSamples field, here 0, and the frames follow at
  // offset 2.
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0);
  const MpegFrameInfo f = FirstFrame(data.subspan(2));
  // The options allow 44100 Hz, but the source has only 22050 Hz and is not resampled upwards.
  EXPECT_EQ(f.sampleRate, 22050);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.bitRate, 32000);
  EXPECT_TRUE(run.Logged("Sound 7: encoded as MP3"));
}

TEST(OptimizeEventSounds, RateChangeWritesTheNewCountAndKeepsTheEnd) {
  auto movie =
      Movie(DefineSound(1, ParamsByte(kSoundPcmLittleEndian, 3, 1, 0), 44100, Pcm16(44100, 1, 44100)));
  StepRun run;
  // The source is one second long, so a quarter of the rate must leave a quarter of the count:
  // 44100 samples become 11025.
  run.Sounds(*movie, Options(1, true, 32));
  auto* sound = TagsOf<CDefineSoundTag>(movie->Tags()).at(0);
  EXPECT_EQ(sound->Parameters().rate, 1);
  EXPECT_EQ(sound->Parameters().sampleCount, 11025u);
  // Samples starts at the first frame header, whereas the bytes of Sound still carry the prefix.
  // That is why the decoder below is set up with kMp3EventPrefix.
  EXPECT_EQ(FirstFrame(sound->Samples()).sampleRate, 11025);
  // The new frames hold the whole second.
  SoundDecoder decoder;
  ASSERT_TRUE(decoder.SetUp(sound->Parameters(), kMp3EventPrefix));
  ASSERT_TRUE(decoder.DecodeSoundData(sound->Audio().Sound().Bytes()));
  EXPECT_GE(decoder.SampleFrames(), 11025u);

  // Written and read back, the tag says the same.
  const Bytes written = test::WriteMovie(*movie);
  // Reading the written file back shows that the new header fields and data also reach the file,
  // not just the objects in memory.
  auto again = test::ReadMovieFrom(written, nullptr);
  auto* back = TagsOf<CDefineSoundTag>(again->Tags()).at(0);
  EXPECT_EQ(back->Parameters().sampleCount, 11025u);
  EXPECT_EQ(test::HexOf(back->Audio().Sound().Bytes()), test::HexOf(sound->Audio().Sound().Bytes()));
}

TEST(OptimizeEventSounds, SoundsThatStayAsTheyWere) {
  // 128 kbit/s stereo MP3 at 44.1 kHz.
  auto encoder = Mp3Encoder::Create({44100, 2, 44100, 2, 128000});
  ASSERT_NE(encoder, nullptr);
  std::vector<int16_t> pcm;
  const Bytes tone = Pcm16(44100, 2, 22050);
  // Pcm16 gives bytes, low byte first, and the encoder takes samples, so each pair is joined
  // again.
  for (size_t i = 0; i + 1 < tone.size(); i += 2)
    pcm.push_back(static_cast<int16_t>(tone[i] | tone[i + 1] << 8));
  CSWFStream frames;
  // SeekSamples goes in before the frames, since EncodeMp3 appends to what the stream already
  // holds.
  frames.WriteUI16(0);
  ASSERT_TRUE(EncodeMp3(*encoder, pcm, 2, frames));
  const Bytes mp3(frames.Data(), frames.Data() + frames.GetSize());

  struct Case {
    const char* name;
    Bytes tag;
    SoundParams options;
    const char* logged;  // empty: nothing logged
  };
  // The single byte of sound 5 is half a 16-bit sample, so nothing is decoded. The 3000 bytes of
  // sound 8 start with the bits 00, meaning 2-bit codes, and hold nearly 12000 samples. At 11025
  // Hz that is about 1.09 seconds, which at 64 kbit/s would take some 8700 bytes, far more than
  // the source.
  const Case cases[] = {
      {"MP3 whose bit rate the target does not lower",
       DefineSound(1, ParamsByte(kSoundMp3, 3, 1, 1), 22050, mp3), Options(3, false, 64), ""},
      {"rate code 0", DefineSound(2, ParamsByte(kSoundPcmLittleEndian, 0, 1, 0), 5500, Pcm16(5500, 1, 5500)),
       Options(1, true, 16), ""},
      {"MP3 without sync", DefineSound(3, ParamsByte(kSoundMp3, 1, 1, 0), 1000, Bytes(700, 0x00)),
       Options(1, true, 16), "Sound 3: the sound data is damaged"},
      {"Nellymoser", DefineSound(4, ParamsByte(kSoundNellymoser, 1, 1, 0), 100, Bytes(64, 0x55)),
       Options(1, true, 16), "Sound 4: format 6 is not decoded"},
      {"no samples", DefineSound(5, ParamsByte(kSoundPcmLittleEndian, 1, 1, 0), 0, Bytes{0x01}),
       Options(1, true, 16), "Sound 5: no samples"},
      {"5.5 kHz asked: no MP3 has it",
       DefineSound(6, ParamsByte(kSoundPcmLittleEndian, 1, 1, 0), 1000, Pcm16(11025, 1, 11025)),
       Options(0, true, 16), "Sound 6: no MP3 encoder for 5500 Hz"},
      {"2-bit ADPCM would grow at 64 kbit/s",
       DefineSound(8, ParamsByte(kSoundAdpcm, 1, 1, 0), 0, Bytes(3000, 0x11)), Options(3, true, 64),
       "Sound 8: the new encoding would not be smaller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto movie = Movie(c.tag);
    auto* sound = TagsOf<CDefineSoundTag>(movie->Tags()).at(0);
    // The whole written tag is kept, so a changed header field would show as well as changed data.
    const Bytes before = test::WriteOf(*sound);
    StepRun run;
    run.Sounds(*movie, c.options);
    EXPECT_EQ(test::HexOf(test::WriteOf(*sound)), test::HexOf(before));
    if (*c.logged == '\0') {
      // The message after << is evaluated only if the check fails, so front is not called on an
      // empty log.
      EXPECT_TRUE(run.log.empty()) << run.log.front();
    } else {
      EXPECT_TRUE(run.Logged(c.logged)) << (run.log.empty() ? "" : run.log.front());
    }
  }

  // The same MP3 with a 96 kbit/s target is encoded again.
  auto movie = Movie(DefineSound(1, ParamsByte(kSoundMp3, 3, 1, 1), 22050, mp3));
  StepRun run;
  // Now 48 * 2 = 96 kbit/s lies below the source's 128, which is enough for a new encoding even
  // though rate and channels stay.
  run.Sounds(*movie, Options(3, false, 48));
  auto* sound = TagsOf<CDefineSoundTag>(movie->Tags()).at(0);
  const MpegFrameInfo f = FirstFrame(sound->Samples());
  EXPECT_EQ(f.bitRate, 96000);
  EXPECT_EQ(f.sampleRate, 44100);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(sound->Parameters().type, 1);
}

// --- streaming sounds ---

// Checks a re-cut stream: the head says MP3 at `rate`, every block holds its
// prefix and whole frames, and the blocks stay one per frame.
void ExpectRecut(CDefineSoundStreamHeadTag& head, const std::vector<CSoundStreamBlockTag*>& blocks,
                 int rateCode, int samplesPerBlock) {
  // The blocks must number at least two, because the last check subtracts two from an unsigned
  // size. A failed ASSERT inside the loop leaves only this helper, and the calling test goes on.
  EXPECT_EQ(head.Stream().format, kSoundMp3);
  EXPECT_EQ(head.Stream().rate, rateCode);
  EXPECT_EQ(head.Stream().sampleCount, static_cast<uint32_t>(samplesPerBlock));
  EXPECT_EQ(head.Playback().rate, rateCode);
  EXPECT_EQ(head.Playback().size, 1);
  int64_t total = 0;
  for (CSoundStreamBlockTag* block : blocks) {
    const auto bytes = block->Data().Bytes();
    ASSERT_GE(bytes.size(), 4u);
    // A block starts with its sample count and a seek value, two bytes each, so the frames begin
    // at offset 4.
    const int count = bytes[0] | bytes[1] << 8;
    total += count;
    size_t at = 4;
    int frameSamples = 0;
    // Walking by frame length shows that no frame is split between two blocks: the last one must
    // end exactly at the block's end.
    while (at < bytes.size()) {
      MpegFrameInfo info;
      ASSERT_TRUE(ReadMpegFrameHeader(bytes.subspan(at), info));
      at += static_cast<size_t>(info.frameLength);
      frameSamples += info.samplesPerFrame;
    }
    EXPECT_EQ(at, bytes.size());
    // The count in the prefix has to equal the samples of the frames that this block really holds.
    EXPECT_EQ(frameSamples, count);
  }
  // Every block's frame is covered but the first and the last.
  EXPECT_GE(total, static_cast<int64_t>(blocks.size() - 2) * samplesPerBlock);
}

TEST(OptimizeStreamSound, EachTimelineIsRecutIntoItsOwnBlocks) {
  // The main timeline's head, then sprites with streams of their own, then the
  // main timeline's blocks.
  const Bytes main = PcmStream(2, 22050, 24);
  // The body of this head is four bytes whatever its values, so an empty one measures the length
  // of the real one.
  const size_t headLength = StreamHead2(0, 0).size();
  Bytes tags(main.begin(), main.begin() + static_cast<ptrdiff_t>(headLength));
  // Three sprites with streams at another rate lie between the main head and its blocks. Samples
  // or settings carried over from one timeline to the next would spoil the counts below.
  for (const uint16_t id : {9, 10, 11}) {
    const Bytes sprite = Sprite(id, 12, PcmStream(3, 44100, 12));
    tags.insert(tags.end(), sprite.begin(), sprite.end());
  }
  tags.insert(tags.end(), main.begin() + static_cast<ptrdiff_t>(headLength), main.end());
  auto movie = Movie(tags);
  StepRun run;
  run.Sounds(*movie, Options(1, true, 32));

  auto* spriteTag = TagsOf<CDefineSpriteTag>(movie->Tags()).at(0);
  auto spriteBlocks = TagsOf<CSoundStreamBlockTag>(spriteTag->Tags());
  auto mainBlocks = TagsOf<CSoundStreamBlockTag>(movie->Tags());
  // Re-cutting must not add or drop blocks: 12 frames keep 12 blocks, and the main timeline keeps
  // its 24.
  ASSERT_EQ(spriteBlocks.size(), 12u);
  ASSERT_EQ(mainBlocks.size(), 24u);
  auto* mainHead = TagsOf<CSoundStreamHead2Tag>(movie->Tags()).at(0);
  auto* spriteHead = TagsOf<CSoundStreamHead2Tag>(spriteTag->Tags()).at(0);
  // At 12 frames per second, 11025 / 12 = 918.75 is cut to 918 samples a block. The sprites
  // started at 44100 Hz and the main timeline at 22050 Hz, but both end at the same rate.
  ExpectRecut(*mainHead, mainBlocks, 1, 918);
  ExpectRecut(*spriteHead, spriteBlocks, 1, 918);
  EXPECT_TRUE(run.Logged("Streaming sound of the main timeline: encoded as MP3 at 11025 Hz"));
  EXPECT_TRUE(run.Logged("Streaming sound of sprite 9: encoded as MP3 at 11025 Hz"));
  EXPECT_TRUE(run.Logged("Streaming sound of sprite 11: encoded as MP3 at 11025 Hz"));

  // Still one block before each ShowFrame, and the movie reads back as written.
  for (int i = 0; i + 1 < movie->Tags().Count(); ++i)
    if (movie->Tags().Get(i + 1)->GetClassId() == kClassShowFrameTag) {
      EXPECT_EQ(movie->Tags().Get(i)->GetClassId(), CSoundStreamBlockTag::kClassId);
    }
  auto again = test::ReadMovieFrom(test::WriteMovie(*movie), nullptr);
  auto* headBack = TagsOf<CSoundStreamHead2Tag>(again->Tags()).at(0);
  EXPECT_EQ(headBack->Stream().format, kSoundMp3);
  // A head for MP3 carries a latency field that the PCM head did not have, and it must be present
  // in the written file.
  EXPECT_FALSE(headBack->Stream().latencySeekOmitted);
  EXPECT_EQ(TagsOf<CSoundStreamBlockTag>(again->Tags()).size(), 24u);
}

TEST(OptimizeStreamSound, StreamsThatStayAsTheyWere) {
  struct Case {
    const char* name;
    Bytes tags;
    uint16_t frameRate;
    SoundParams options;
    const char* logged;
  };
  // With a frame rate of 0 there is no number of samples per frame to cut by. In the second case
  // StepRun does not start the stream pass at all. A head alone has no sound to encode, and a
  // count such as 1837, which is 22050 / 12, does not change that.
  const Case cases[] = {
      {"frame rate 0", PcmStream(2, 22050, 6), 0, Options(1, true, 32), "frame rate is 0"},
      {"not asked for", PcmStream(2, 22050, 6), 0x0C00, Options(1, true, 32, false), ""},
      {"a head without blocks", StreamHead2(ParamsByte(kSoundPcmLittleEndian, 2, 1, 0), 1837), 0x0C00,
       Options(1, true, 32), ""},
      {"a placeholder head", StreamHead2(ParamsByte(kSoundPcmNative, 0, 0, 0), 0), 0x0C00,
       Options(1, true, 32), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto movie = Movie(c.tags, c.frameRate);
    // Both sides of the comparison come from the same writer, so differences between the input
    // bytes and written ones play no part.
    const Bytes before = test::WriteMovie(*movie);
    StepRun run;
    run.Sounds(*movie, c.options);
    EXPECT_EQ(test::WriteMovie(*movie), before);
    if (*c.logged == '\0') {
      EXPECT_TRUE(run.log.empty());
    } else {
      EXPECT_TRUE(run.Logged(c.logged));
    }
  }
}

// Every small corpus movie with sounds, the damaged ones included, goes through
// the step and is written and read back with the same sound tags.
TEST(OptimizeSounds, CorpusMoviesStayWhole) {
  if (test::CorpusRoot().empty()) GTEST_SKIP() << "no corpus";
  int withSounds = 0;
  for (const char* folder : {"real", "generated", "broken"}) {
    for (const auto& path : test::CorpusFiles(folder)) {
      const auto bytes = test::ReadFileBytes(path);
      // Files that are empty or larger than 300000 bytes are passed over.
      if (bytes.empty() || bytes.size() > 300000) continue;
      auto movie = ReadMovie(bytes, nullptr);
      // Some damaged files give no movie at all and cannot be tested further.
      if (!movie) continue;
      // Counts event sounds and stream blocks in the main tag list only, leaving out those inside
      // sprites. The step may change their contents but not their number.
      const auto soundTags = [](CSWF& m) {
        int n = 0;
        for (int i = 0; i < m.Tags().Count(); ++i) {
          const int id = m.Tags().Get(i)->GetClassId();
          n += id == CDefineSoundTag::kClassId || id == CSoundStreamBlockTag::kClassId ? 1 : 0;
        }
        return n;
      };
      const int before = soundTags(*movie);
      // Movies without such tags would pass trivially, so they do not count towards withSounds.
      if (before == 0) continue;
      ++withSounds;
      SCOPED_TRACE(path.string());
      StepRun run;
      run.Sounds(*movie, Options(1, true, 16));
      bool ok = false;
      auto again = test::ReadMovieFrom(test::WriteMovie(*movie), nullptr, false, &ok);
      EXPECT_TRUE(ok);
      EXPECT_EQ(soundTags(*again), before);
    }
  }
  // Guards against a corpus in which nearly every file was skipped, where the loop would prove
  // nothing.
  EXPECT_GT(withSounds, 10);
}

// The step as the pipeline calls it.
TEST(OptimizeSounds, RegisteredForTheSoundStep) {
  // This shows only that an action is registered under the step's name; what it does is tested
  // above through StepRun.
  EXPECT_TRUE(static_cast<bool>(StepActions::BuiltIn().Get(kStepSounds)));
}

}  // namespace
}  // namespace kv
