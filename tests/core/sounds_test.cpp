// Sound tags and records: SOUNDINFO with and without envelope, loops and in/out
// points; stream heads with and without LatencySeek; event sounds and stream
// blocks with the sample bytes the sound step reads; hostile bodies.
#include "core/sounds.h"

#include <gtest/gtest.h>

#include <array>

#include "support/message_recorder.h"
#include "support/tag_fixtures.h"

namespace kv {
namespace {

using test::Bytes;
using test::Concat;
using test::U16;
using test::U32;

// --- SOUNDINFO through StartSound, both directions ---

struct InfoFields {
  uint32_t reserved = 0;
  // The flag byte holds, from the top, two reserved bits, then sync stop 0x20, no multiple 0x10,
  // envelope 0x08, loops 0x04, out point 0x02 and in point 0x01, so 0x14 means no multiple with
  // loops.
  bool syncStop = false, syncNoMultiple = false, hasLoops = false, hasInPoint = false, hasOutPoint = false;
  uint32_t inPoint = 0, outPoint = 0;
  uint16_t loopCount = 0;
  // Kept apart from the vector because an envelope can be present and yet hold no points.
  bool hasEnvelope = false;
  std::vector<std::array<uint32_t, 3>> envelope{};  // Pos44, left, right

  bool operator==(const InfoFields&) const = default;
};

// Flattens the item into plain values so that one comparison covers the flags, the optional values
// and the envelope points in order. Presence of the envelope is judged by the pointer alone, not
// by its point count.
InfoFields Extract(const CSoundInfoItem& i) {
  InfoFields f{
      i.reserved, i.syncStop,  i.syncNoMultiple,        i.hasLoops, i.hasInPoint, i.hasOutPoint, i.inPoint,
      i.outPoint, i.loopCount, i.Envelope() != nullptr, {}};
  if (const CSoundEnvelopeRecordsItem* env = i.Envelope()) {
    for (int k = 0; k < env->Count(); ++k) {
      const auto* p = env->GetAs<CSoundEnvelopeItem>(k);
      f.envelope.push_back({p->position, p->leftLevel, p->rightLevel});
    }
  }
  return f;
}

// The reverse of Extract: fills a fresh item from the expected fields. The early return means an
// envelope is only requested for cases that have one.
void Apply(const InfoFields& f, CSoundInfoItem& i) {
  i.reserved = f.reserved;
  i.syncStop = f.syncStop;
  i.syncNoMultiple = f.syncNoMultiple;
  i.hasLoops = f.hasLoops;
  i.hasInPoint = f.hasInPoint;
  i.hasOutPoint = f.hasOutPoint;
  i.inPoint = f.inPoint;
  i.outPoint = f.outPoint;
  i.loopCount = f.loopCount;
  if (!f.hasEnvelope) return;
  CSoundEnvelopeRecordsItem& env = i.MakeEnvelope();
  for (const auto& p : f.envelope) {
    // AppendNew returns the index of the new point, which GetAs then looks up. Points are appended
    // in table order, the order in which they must appear in the body.
    auto* e = env.GetAs<CSoundEnvelopeItem>(env.AppendNew(0));
    e->position = p[0];
    // The array holds 32-bit values for all three numbers, but levels are 16 bits wide on the
    // wire. The largest level in the table, 32768, fits.
    e->leftLevel = static_cast<uint16_t>(p[1]);
    e->rightLevel = static_cast<uint16_t>(p[2]);
  }
}

// One envelope point takes eight bytes, low byte first: Point(44100, 0, 32768) gives 44 AC 00 00,
// 00 00, 00 80.
Bytes Point(uint32_t pos, uint16_t l, uint16_t r) {
  return Concat({U32(pos), U16(l), U16(r)});
}

// Each row is checked along three paths that must end in the same bytes: read and written back,
// read and cloned and written, and built from the fields without any reading. The third path
// catches a writer that depends on something only the reader sets.
TEST(SoundInfo, FlagsPointsLoopsAndEnvelopeBothDirections) {
  struct Case {
    const char* name;
    Bytes info;
    InfoFields fields;
  };
  // In these rows optional values follow the flag byte in the order in point, out point, loop
  // count, envelope. For 0x07 that is four bytes for 44, four for 88100 and two for 65535, eleven
  // bytes with the flags. An envelope starts with a one-byte point count.
  const Case cases[] = {
      {"nothing set", {0x00}, {}},
      {"sync stop", {0x20}, {.syncStop = true}},
      {"no multiple, loops",
       Concat({{0x14}, U16(3)}),
       {.syncNoMultiple = true, .hasLoops = true, .loopCount = 3}},
      {"in point only", Concat({{0x01}, U32(1000)}), {.hasInPoint = true, .inPoint = 1000}},
      {"out point only", Concat({{0x02}, U32(5000)}), {.hasOutPoint = true, .outPoint = 5000}},
      // On the wire the in point comes first although its flag is the last bit.
      {"in, out and loops",
       Concat({{0x07}, U32(44), U32(88100), U16(65535)}),
       {.hasLoops = true,
        .hasInPoint = true,
        .hasOutPoint = true,
        .inPoint = 44,
        .outPoint = 88100,
        .loopCount = 65535}},
      {"envelope of two points",
       Concat({{0x08, 2}, Point(0, 32768, 0), Point(44100, 0, 32768)}),
       {.hasEnvelope = true, .envelope = {{0, 32768, 0}, {44100, 0, 32768}}}},
      {"everything",
       Concat({{0x3F}, U32(1), U32(2), U16(3), {1}, Point(7, 8, 9)}),
       {.syncStop = true,
        .syncNoMultiple = true,
        .hasLoops = true,
        .hasInPoint = true,
        .hasOutPoint = true,
        .inPoint = 1,
        .outPoint = 2,
        .loopCount = 3,
        .hasEnvelope = true,
        .envelope = {{7, 8, 9}}}},
      {"reserved bits kept", {0xC0}, {.reserved = 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // StartSound puts a 16-bit sound ID before the SOUNDINFO, so 12 is the same in each row and
    // only the info bytes differ.
    const Bytes body = Concat({U16(12), c.info});
    bool complete = false;
    test::MessageRecorder sink;
    auto read = test::ReadBody(kClassStartSoundTag, body, &complete, &sink);
    ASSERT_TRUE(complete);
    auto& start = *As<CStartSoundTag>(read.get());
    EXPECT_EQ(start.soundId, 12);
    EXPECT_EQ(Extract(start.Info()), c.fields);
    // Checks both directions: reserved bits must raise the message, and a row without them must
    // not. The bits are still kept, as 0xC0 reads as 3 and is written as 0xC0 again.
    EXPECT_EQ(sink.Count(kMsgInvalidReserved) > 0, c.fields.reserved != 0);
    EXPECT_EQ(test::WriteBody(start), body);
    EXPECT_EQ(test::WriteBody(*start.Clone()), body);

    CStartSoundTag made;
    made.soundId = 12;
    Apply(c.fields, made.Info());
    EXPECT_EQ(test::WriteBody(made), body);
  }
}

// The flag and a zero count are legal input but are not reproduced: the four bytes 01 00 08 00
// come back as 01 00 00, with the flag cleared and the count byte dropped. This is a deliberate
// exception to the byte-for-byte round trip checked above.
TEST(SoundInfo, AnEnvelopeWithoutPointsIsWrittenAsNoEnvelope) {
  bool complete = false;
  auto read = test::ReadBody(kClassStartSoundTag, Concat({U16(1), {0x08, 0x00}}), &complete);
  ASSERT_TRUE(complete);
  const auto& start = *As<CStartSoundTag>(read.get());
  // The reader still creates the envelope object for a count of zero, so callers must not take a
  // non-null pointer to mean that there are points.
  ASSERT_NE(start.Info().Envelope(), nullptr);
  EXPECT_EQ(test::WriteBody(*read), Concat({U16(1), {0x00}}));
}

// Here a zero-terminated class name stands where StartSound has its 16-bit ID, and the same
// SOUNDINFO follows: flag 0x04 for loops, then a count of 2.
TEST(SoundInfo, StartSound2NamesItsSoundByClass) {
  const Bytes body = Concat({{'S', 'n', 'd', 0}, {0x04}, U16(2)});
  bool complete = false;
  auto read = test::ReadBody(kClassStartSound2Tag, body, &complete);
  ASSERT_TRUE(complete);
  const auto& start = *As<CStartSound2Tag>(read.get());
  EXPECT_EQ(start.ClassName().GetText(), "Snd");
  EXPECT_EQ(start.Info().loopCount, 2);
  EXPECT_EQ(test::WriteBody(*read), body);
  EXPECT_EQ(test::WriteBody(*read->Clone()), body);
}

// --- stream heads ---

struct HeadFields {
  // The first byte packs four reserved bits, two rate bits, one size bit and one type bit. 0x5F is
  // therefore reserved 5, rate 3, size 1, type 1.
  uint8_t playRate, playSize, playType, playReserved;
  // The second byte has the same layout with the format in the top four bits: 0x2F is format 2,
  // rate 3, size 1, type 1.
  uint8_t format, rate, size, type;
  uint16_t count;
  // Signed on the wire: the bytes F0 FF read as -16.
  int16_t latency;
  // Marks an MP3 head that ended before LatencySeek. Without it such a head would look the same as
  // one that carries a zero, and the short form could not be written back.
  bool omitted;
  bool operator==(const HeadFields&) const = default;
};

// Gathers both halves of the head for a single comparison; the order must match HeadFields,
// because the values are placed by position.
HeadFields Extract(const CDefineSoundStreamHeadTag& h) {
  const auto& p = h.Playback();
  const auto& s = h.Stream();
  return {p.rate,
          p.size,
          p.type,
          static_cast<uint8_t>(p.reserved),
          s.format,
          s.rate,
          s.size,
          s.type,
          static_cast<uint16_t>(s.sampleCount),
          s.latencySeek,
          s.latencySeekOmitted};
}

// Format 2 is the only one here followed by the extra 16-bit field. Each row is read, written,
// cloned and then rebuilt from its fields, and has to give the same body each time.
TEST(SoundStreamHead, LatencySeekOnlyForMp3AndOnlyWhenTheHeadCarriesIt) {
  struct Case {
    const char* name;
    int classId;
    Bytes body;
    HeadFields fields;
    int report;  // a code expected, or 0
  };
  const Case cases[] = {
      {"MP3 44 kHz stereo with LatencySeek",
       kClassSoundStreamHeadTag,
       Concat({{0x0F, 0x2F}, U16(1152), U16(0xFFF0)}),
       {3, 1, 1, 0, 2, 3, 1, 1, 1152, -16, false},
       0},
      {"ADPCM 22 kHz mono: no LatencySeek",
       kClassSoundStreamHeadTag,
       Concat({{0x0A, 0x1A}, U16(1837)}),
       {2, 1, 0, 0, 1, 2, 1, 0, 1837, 0, false},
       0},
      // Some writers end an MP3 head before LatencySeek; it is read and written back short.
      {"MP3 without LatencySeek",
       kClassSoundStreamHeadTag,
       Concat({{0x0A, 0x2A}, U16(576)}),
       {2, 1, 0, 0, 2, 2, 1, 0, 576, 0, true},
       kMsgParameterMissing},
      {"Head2 PCM 8-bit",
       kClassSoundStreamHead2Tag,
       Concat({{0x00, 0x30}, U16(0)}),
       {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, false},
       0},
      {"Head2 MP3 11 kHz",
       kClassSoundStreamHead2Tag,
       Concat({{0x06, 0x26}, U16(576), U16(0)}),
       {1, 1, 0, 0, 2, 1, 1, 0, 576, 0, false},
       0},
      {"Head2 Nellymoser",
       kClassSoundStreamHead2Tag,
       Concat({{0x0E, 0x6E}, U16(256)}),
       {3, 1, 0, 0, 6, 3, 1, 0, 256, 0, false},
       0},
      {"playback reserved bits kept",
       kClassSoundStreamHeadTag,
       Concat({{0x5F, 0x3F}, U16(9)}),
       {3, 1, 1, 5, 3, 3, 1, 1, 9, 0, false},
       kMsgInvalidReserved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::MessageRecorder sink;
    bool complete = false;
    auto read = test::ReadBody(c.classId, c.body, &complete, &sink);
    ASSERT_TRUE(complete);
    // Both head classes are handled through this one type, so a single table serves the two class
    // IDs.
    const auto& head = *static_cast<CDefineSoundStreamHeadTag*>(read.get());
    EXPECT_EQ(Extract(head), c.fields);
    // A row with report 0 must stay silent, and any other row must report something; the exact
    // code is checked next.
    EXPECT_EQ(c.report != 0, !sink.reports.empty());
    if (c.report != 0) {
      EXPECT_GT(sink.Count(c.report), 0);
    }
    EXPECT_EQ(test::WriteBody(*read), c.body);
    EXPECT_EQ(test::WriteBody(*read->Clone()), c.body);

    // The class ID picks the concrete head class, so the fresh object matches the row.
    auto made = CreateObject(255, nullptr, c.classId);
    auto& fresh = *static_cast<CDefineSoundStreamHeadTag*>(made.get());
    const HeadFields& f = c.fields;
    fresh.Playback().rate = f.playRate;
    fresh.Playback().size = f.playSize;
    fresh.Playback().type = f.playType;
    fresh.Playback().reserved = f.playReserved;
    fresh.Stream().format = f.format;
    fresh.Stream().rate = f.rate;
    fresh.Stream().size = f.size;
    fresh.Stream().type = f.type;
    fresh.Stream().sampleCount = f.count;
    fresh.Stream().latencySeek = f.latency;
    // Needed for the short MP3 row: with the flag left false, an MP3 head is written with two more
    // bytes for LatencySeek, as the next test shows.
    fresh.Stream().latencySeekOmitted = f.omitted;
    EXPECT_EQ(test::WriteBody(fresh), c.body);
  }
}

// The four-byte PCM head grows to six bytes once its format changes. The reader did not mark
// LatencySeek as omitted, since PCM has none, so the writer adds it with the value zero.
TEST(SoundStreamHead, AHeadMadeMp3GainsLatencySeek) {
  // The sound step turns a PCM head into MP3: the standard form follows.
  bool complete = false;
  auto read = test::ReadBody(kClassSoundStreamHead2Tag, Concat({{0x00, 0x30}, U16(0)}), &complete);
  auto& head = *static_cast<CDefineSoundStreamHeadTag*>(read.get());
  head.Stream().format = kSoundMp3;
  head.Stream().sampleCount = 918;
  EXPECT_EQ(test::WriteBody(head), Concat({{0x00, 0x20}, U16(918), U16(0)}));
}

// --- event sounds and stream blocks ---

TEST(DefineSound, ParametersAndSamplesBothDirections) {
  // Compared as raw bytes only; the tag does not need to decode the frame.
  const Bytes mp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0x00, 0x01};
  struct Case {
    const char* name;
    uint8_t formatByte;
    uint32_t count;
    Bytes data;
    // Expected split of formatByte into four, two, one and one bits: 0x2E is format 2, rate 3,
    // size 1, type 0.
    uint8_t format, rate, size, type;
    // What is left once the codec's own header is skipped. For MP3 that is the 16-bit SeekSamples;
    // for the ADPCM and PCM rows it equals data.
    Bytes samples;
  };
  // The second row has one data byte where SeekSamples needs two. Samples is then empty, but the
  // byte itself is still kept and written back.
  const Case cases[] = {
      {"MP3 44 kHz mono", 0x2E, 44100, Concat({U16(0x0240), mp3Frame}), 2, 3, 1, 0, mp3Frame},
      {"MP3 shorter than SeekSamples", 0x2E, 0, {0x01}, 2, 3, 1, 0, {}},
      {"ADPCM 44 kHz stereo", 0x1F, 2, {0x12, 0x34, 0x56}, 1, 3, 1, 1, {0x12, 0x34, 0x56}},
      {"PCM little-endian 8-bit 5.5 kHz", 0x30, 3, {0x80, 0x81, 0x7F}, 3, 0, 0, 0, {0x80, 0x81, 0x7F}},
      {"no data", 0x00, 0, {}, 0, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes body = Concat({U16(31), {c.formatByte}, U32(c.count), c.data});
    bool complete = false;
    auto read = test::ReadBody(kClassDefineSoundTag, body, &complete);
    ASSERT_TRUE(complete);
    const auto& sound = *As<CDefineSoundTag>(read.get());
    const CSoundParametersItem& p = sound.Parameters();
    EXPECT_EQ(sound.soundId, 31);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.rate, c.rate);
    EXPECT_EQ(p.size, c.size);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.sampleCount, c.count);
    EXPECT_EQ(Bytes(sound.Samples().begin(), sound.Samples().end()), c.samples);
    EXPECT_EQ(test::WriteBody(*read), body);
    EXPECT_EQ(test::WriteBody(*read->Clone()), body);

    CDefineSoundTag made;
    made.soundId = 31;
    CSoundParametersItem& m = made.Parameters();
    m.format = c.format;
    m.rate = c.rate;
    m.size = c.size;
    m.type = c.type;
    m.sampleCount = c.count;
    // The stored sound is the whole data field including SeekSamples; passing c.samples instead
    // would lose two bytes in the first row.
    made.Audio().Sound().SetBytes(c.data);
    EXPECT_EQ(test::WriteBody(made), body);
  }
  // The two ends of the two-bit rate index; the lowest is taken as 5500 Hz.
  EXPECT_EQ(SoundRateHz(0), 5500u);
  EXPECT_EQ(SoundRateHz(3), 44100u);
}

// The block does not record its format, so the caller passes it to Samples. For MP3 a 16-bit
// sample count and 16-bit SeekSamples are skipped, leaving 5 of the 9 bytes; for ADPCM all 9 are
// returned.
TEST(SoundStreamBlock, TheWholeTagIsSampleDataAndMp3FramesFollowFourBytes) {
  const Bytes frames = {0xFF, 0xF3, 0x40, 0xC4, 0x00};
  const Bytes body = Concat({U16(576), U16(0), frames});
  bool complete = false;
  auto read = test::ReadBody(kClassSoundStreamBlockTag, body, &complete);
  ASSERT_TRUE(complete);
  const auto& block = *As<CSoundStreamBlockTag>(read.get());
  EXPECT_EQ(Bytes(block.Samples(kSoundMp3).begin(), block.Samples(kSoundMp3).end()), frames);
  EXPECT_EQ(block.Samples(kSoundAdpcm).size(), body.size());
  EXPECT_EQ(test::WriteBody(*read), body);

  CSoundStreamBlockTag made;
  made.Data().SetBytes(body);
  EXPECT_EQ(test::WriteBody(made), body);
}

// --- hostile bodies ---

TEST(SoundTags, HostileBodiesAreReportedAndCarriedThroughUnchanged) {
  struct Case {
    const char* name;
    // The tag code as stored in the movie, not a class ID: these bodies go through the full movie
    // reader instead of ReadBody.
    uint16_t code;
    Bytes body;
    int report;
  };
  // The first row promises 200 points, which would take 1600 bytes, but supplies eight. The others
  // stop inside or just before a required field, such as one byte out of four for the in point.
  const Case cases[] = {
      {"envelope count beyond the body", 15, Concat({U16(1), {0x08, 200}, Point(1, 2, 3)}),
       kMsgReadDataMoreThanFile},
      {"in point cut", 15, Concat({U16(1), {0x01, 0x10}}), kMsgCantRead},
      {"StartSound2 name without its end", 89, {'a', 'b', 'c'}, kMsgCantRead},
      {"DefineSound parameters cut", 14, Concat({U16(1), {0x2E, 0x44}}), kMsgCantRead},
      {"stream head of one byte", 18, {0x0F}, kMsgCantRead},
      {"StartSound without info", 15, U16(3), kMsgCantRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::MovieOf(9, {{c.code, c.body}});
    test::MessageRecorder sink;
    const auto r = test::RoundTripMovie(file, &sink);
    // A tag that cannot be parsed must not fail the movie around it.
    ASSERT_TRUE(r.readOk);
    EXPECT_GT(sink.Count(c.report), 0);
    // The broken tag falls back to the unknown class, which carries its body raw. That is why the
    // written file can equal the input even though the body was not understood.
    EXPECT_EQ(r.movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
    EXPECT_EQ(r.written, file);
  }
}

// Runs over real records when the corpus folder exists and skips otherwise, so a passing run
// without the corpus proves nothing. Only surplus is asserted; the identical and raw tallies are
// printed for a person to read.
TEST(SoundCorpus, EveryCorpusRecordWritesBackItsBody) {
  const test::CorpusTagTally t = test::CheckCorpusTagsWriteBack({14, 15, 18, 19, 45, 89});
  if (!t.corpusFound) GTEST_SKIP() << "corpus folder absent: skipped";
  EXPECT_EQ(t.surplus, 0);
  std::printf("[corpus] sound tags: %d records, %d written back identical, %d carried raw\n", t.tags,
              t.identical, t.raw);
}

}  // namespace
}  // namespace kv
