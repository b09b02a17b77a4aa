// Video tags: the stream definition with its flag bits, frames with their
// payloads, and hostile bodies.
#include "core/video.h"

#include <gtest/gtest.h>

#include "support/message_recorder.h"
#include "support/tag_fixtures.h"

namespace kv {
namespace {

using test::Bytes;
using test::Concat;
using test::U16;

// Checks that video tag bodies survive a read and a write byte for byte, and that tags built field
// by field write the same bytes. The well-formed cases list expected values beside the raw form,
// so a reader and writer that are wrong in matching ways still fail the field comparison, which
// for streams goes through this struct's defaulted equality. Bodies too short to parse must come
// back as raw tags with a message, and the last test covers real movies when they are present.
struct StreamFields {
  uint16_t id, frames, width, height;
  uint32_t reserved;
  uint8_t deblocking;
  bool smoothing;
  uint8_t codec;
  bool operator==(const StreamFields&) const = default;
};

TEST(DefineVideoStream, FieldsAndFlagBitsBothDirections) {
  struct Case {
    const char* name;
    uint8_t flags;
    StreamFields fields;
    bool warns;
  };
  const Case cases[] = {
      {"Sorenson H.263", 0x00, {1, 120, 320, 240, 0, 0, false, kVideoSorensonH263}, false},
      {"smoothing", 0x01, {2, 1, 160, 120, 0, 0, true, kVideoSorensonH263}, false},
      {"VP6 with deblocking 3", 0x06, {3, 36, 176, 144, 0, 3, false, kVideoVp6}, false},
      {"screen video, reserved 10101 kept", 0xA8, {4, 5, 64, 64, 0x15, 0, false, kVideoScreen}, true},
      {"VP6 alpha, every flag", 0xFF, {5, 65535, 65535, 1, 0x1F, 3, true, kVideoVp6Alpha}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StreamFields& f = c.fields;
    // The flags byte holds smoothing in bit 0, deblocking in bits 1-2 and reserved in the top
    // five: 0xA8 >> 3 is 0x15, with the low three bits zero.
    const Bytes body = Concat({U16(f.id), U16(f.frames), U16(f.width), U16(f.height), {c.flags, f.codec}});
    test::MessageRecorder sink;
    bool complete = false;
    auto read = test::ReadBody(kClassDefineVideoStreamTag, body, &complete, &sink);
    ASSERT_TRUE(complete);
    const auto& v = *As<CDefineVideoStreamTag>(read.get());
    EXPECT_EQ((StreamFields{v.characterId, v.frameCount, v.width, v.height, v.reserved, v.deblocking,
                            v.smoothing, v.codecId}),
              f);
    // Nonzero reserved bits are reported but not cleared, so the writes below must still reproduce
    // them.
    EXPECT_EQ(sink.Count(kMsgInvalidReserved) > 0, c.warns);
    EXPECT_EQ(test::WriteBody(*read), body);
    EXPECT_EQ(test::WriteBody(*read->Clone()), body);

    // A tag that was never read has no source bytes to replay, so this shows the writer packing
    // the flags from the fields.
    CDefineVideoStreamTag made;
    made.characterId = f.id;
    made.frameCount = f.frames;
    made.width = f.width;
    made.height = f.height;
    made.reserved = f.reserved;
    made.deblocking = f.deblocking;
    made.smoothing = f.smoothing;
    made.codecId = f.codec;
    EXPECT_EQ(test::WriteBody(made), body);
  }
}

TEST(VideoFrame, PayloadKeptExactlyAndReplaceable) {
  struct Case {
    const char* name;
    Bytes payload;
  };
  const Case cases[] = {
      {"H.263 picture", {0x00, 0x00, 0x84, 0x00, 0x05, 0x01, 0x58}},
      {"VP6 with its adjustment byte", {0x00, 0x46, 0x00, 0x01}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The payload has no length field and runs to the end of the body, so the empty case is a
    // valid four-byte body.
    const Bytes body = Concat({U16(7), U16(42), c.payload});
    bool complete = false;
    auto read = test::ReadBody(kClassVideoFrameTag, body, &complete);
    ASSERT_TRUE(complete);
    auto& frame = *As<CVideoFrameTag>(read.get());
    EXPECT_EQ(frame.streamId, 7);
    EXPECT_EQ(frame.frameNumber, 42);
    EXPECT_EQ(Bytes(frame.Payload().begin(), frame.Payload().end()), c.payload);
    EXPECT_EQ(test::WriteBody(frame), body);
    EXPECT_EQ(test::WriteBody(*frame.Clone()), body);

    CVideoFrameTag made;
    made.streamId = 7;
    made.frameNumber = 42;
    made.SetPayload(c.payload);
    EXPECT_EQ(test::WriteBody(made), body);
  }
}

TEST(VideoTags, HostileBodiesAreReportedAndCarriedThroughUnchanged) {
  struct Case {
    const char* name;
    uint16_t code;
    Bytes body;
  };
  // A stream body takes 10 bytes and a frame at least 4; these stop at 9, 3 and 3, the last
  // halfway through its frame number.
  const Case cases[] = {
      {"stream without its codec byte", 60, Concat({U16(1), U16(1), U16(8), U16(8), {0x00}})},
      {"stream of three bytes", 60, {0x01, 0x00, 0x02}},
      {"frame without its number", 61, {0x01, 0x00, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::MovieOf(7, {{c.code, c.body}});
    test::MessageRecorder sink;
    const auto r = test::RoundTripMovie(file, &sink);
    // One unreadable tag must not fail the whole movie.
    ASSERT_TRUE(r.readOk);
    EXPECT_GT(sink.Count(kMsgCantRead), 0);
    EXPECT_EQ(r.movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
    EXPECT_EQ(r.written, file);
  }
}

TEST(VideoCorpus, EveryCorpusRecordWritesBackItsBody) {
  const test::CorpusTagTally t = test::CheckCorpusTagsWriteBack({60, 61});
  if (!t.corpusFound) GTEST_SKIP() << "corpus folder absent: skipped";
  // Records carried raw are only printed, so a rise in their number does not fail the test.
  EXPECT_EQ(t.surplus, 0);
  std::printf("[corpus] video tags: %d records, %d written back identical, %d carried raw\n", t.tags,
              t.identical, t.raw);
}

}  // namespace
}  // namespace kv
