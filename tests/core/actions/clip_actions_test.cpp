// Clip actions: event flags by movie version, record sizes recomputed with the
// key code counted, and records the data cannot back.
#include "core/actions/clip_actions.h"

#include <gtest/gtest.h>

#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

// One row of the flags table. Reading bytes must give mask, and writing that must give written.
// The two byte strings are kept apart because reading can drop bits, so what is written need not
// equal what was read.
struct FlagsCase {
  uint8_t version;
  const char* bytes;
  uint32_t mask;
  const char* written;
};

// The flags are little-endian: "00 80" is 0x8000, bit 15, and "00 00 06 00" is 0x00060000, bits 17
// and 18. With nineteen events the mask is 0x7FFFF, which is written as "ff ff 07 00".
const FlagsCase kFlags[] = {
    {5, "01 00", 1u << kClipEventLoad, "01 00"},
    {5, "00 80", 1u << kClipEventDragOver, "00 80"},
    {6, "01 00 00 00", 1u << kClipEventLoad, "01 00 00 00"},
    {6, "00 00 06 00", (1u << kClipEventKeyPress) | (1u << kClipEventConstruct), "00 00 06 00"},
    // The bits above the nineteen events are dropped.
    {6, "ff ff ff ff", kClipEventMask, "ff ff 07 00"},
    {8, "00 00 00 00", 0, "00 00 00 00"},
};

TEST(ClipEventFlags, TwoBytesBeforeVersionSixAndFourFromIt) {
  for (const FlagsCase& c : kFlags) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " " << c.bytes);
    auto movie = test::MovieOfVersion(c.version, nullptr);
    CClipEventFlagsItem flags(movie.get(), 255);
    ASSERT_TRUE(test::ReadFrom(flags, Hex(c.bytes), nullptr));
    EXPECT_EQ(flags.GetMask(), c.mask);
    EXPECT_EQ(flags.IsEmpty(), c.mask == 0);
    EXPECT_EQ(HexOf(test::WriteOf(flags)), c.written);
  }
}

TEST(ClipEventFlags, FlagsAndMaskStayInStep) {
  CClipEventFlagsItem flags;
  flags.Set(kClipEventRelease, true);
  flags.Set(kClipEventConstruct, true);
  // The bit numbers are spelled out here, so renumbering the event constants fails this line even
  // if reading and writing still agree with each other.
  EXPECT_EQ(flags.GetMask(), (1u << 11) | (1u << 18));
  EXPECT_TRUE(flags.Has(kClipEventRelease));
  flags.SetMask(0xFFFFFFFF);
  EXPECT_EQ(flags.GetMask(), kClipEventMask);
  flags.Set(kClipEventLoad, false);
  EXPECT_FALSE(flags.Has(kClipEventLoad));
}

// Shared by the table of clip actions that must survive a round trip and the table of those that
// must fail to read.
struct ClipCase {
  const char* name;
  uint8_t version;
  const char* bytes;  // whole clip actions
};

// Each entry holds two reserved bytes, the combined event flags, the records and a terminator of
// all-zero flags. A record is flags, a four-byte size and that many bytes. In the first entry size
// 5 covers an empty Push (96 00 00), 07 and the End action 00. In the key press entry size 3
// covers the key code 0d, then 06 and 00. Version 5 shortens only the flags and the terminator,
// not the size.
const ClipCase kClips[] = {
    {"version 6: load and enter frame", 6,
     "00 00 03 00 00 00"
     "01 00 00 00 05 00 00 00 96 00 00 07 00"
     "02 00 00 00 01 00 00 00 00"
     "00 00 00 00"},
    {"version 5 flags of two bytes", 5,
     "00 00 01 00"
     "01 00 02 00 00 00 07 00"
     "00 00"},
    {"key press with its key code counted in the size", 6,
     "00 00 00 00 02 00"
     "00 00 02 00 03 00 00 00 0d 06 00"
     "00 00 00 00"},
    {"bytes after the End action of a record", 6,
     "00 00 01 00 00 00"
     "01 00 00 00 03 00 00 00 07 00 aa"
     "00 00 00 00"},
};

TEST(ClipActions, ReadAndWriteBack) {
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.name);
    auto movie = test::MovieOfVersion(c.version, nullptr);
    CClipActionsItem clip(movie.get(), 255);
    const auto bytes = Hex(c.bytes);
    ASSERT_TRUE(test::ReadFrom(clip, bytes, nullptr));
    EXPECT_TRUE(clip.records.TerminatorWasRead());
    EXPECT_EQ(HexOf(test::WriteOf(clip)), HexOf(bytes));
    // The clone is written as well, so it must carry everything the original does, including the
    // aa byte behind the End action.
    EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(clip))), HexOf(bytes));
  }
}

TEST(ClipActions, SizesAreRecomputedWithTheKeyCode) {
  auto movie = test::MovieOfVersion(6, nullptr);
  CClipActionsItem clip(movie.get(), 255);
  ASSERT_TRUE(
      test::ReadFrom(clip, Hex("00 00 00 00 02 00 00 00 02 00 03 00 00 00 0d 06 00 00 00 00 00"), nullptr));
  auto* record = clip.records.GetAs<CClipActionsRecordItem>(0);
  EXPECT_EQ(record->keyCode, 0x0d);
  record->actions.AppendNew(0x07);
  // The End action is not an element of the list: the list holds 06, then 06 07 after the append,
  // and 07 06 after the move. The size then grows from 3 to 4.
  record->actions.Elements().Move(1, 0);
  // Key code, Stop, Play, End.
  EXPECT_EQ(HexOf(test::WriteOf(clip)), "00 00 00 00 02 00 00 00 02 00 04 00 00 00 0d 07 06 00 00 00 00 00");
}

TEST(ClipActions, ReservedFieldIsReportedAsAHintAndWrittenAsZero) {
  test::RecordingSink sink;
  auto movie = test::MovieOfVersion(6, &sink);
  CClipActionsItem clip(movie.get(), 255);
  ASSERT_TRUE(test::ReadFrom(clip, Hex("05 00 00 00 00 00 00 00 00 00"), &sink));
  // This has to be an ASSERT, because the next line dereferences the report it finds.
  ASSERT_NE(sink.Find(kMsgInvalidReserved), nullptr);
  EXPECT_EQ(sink.Find(kMsgInvalidReserved)->severity, kSeverityHint);
  EXPECT_EQ(HexOf(test::WriteOf(clip)), "00 00 00 00 00 00 00 00 00 00");
}

// The owner's read fails in turn, and the tag list keeps the placement raw.
const ClipCase kBroken[] = {
    {"size beyond the data", 6, "00 00 01 00 00 00 01 00 00 00 ff ff 00 00 07 00 00 00 00 00"},
    {"terminator cut to three bytes", 6, "00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00"},
    {"no terminator", 6, "00 00 01 00 00 00 01 00 00 00 01 00 00 00 00"},
    {"key press without its key code", 6, "00 00 00 00 02 00 00 00 02 00 00 00 00 00 00 00 00 00"},
    {"actions cut inside a record", 6, "00 00 01 00 00 00 01 00 00 00 03 00 00 00 96 05 00 00 00 00 00"},
    {"nothing after the reserved field", 6, "00 00"},
};

// Each entry breaks one rule. For example, a size of 0xFFFF has only six bytes behind it, a key
// press record of size 0 has no room for its key code, and a Push announces five body bytes in a
// record that ends right after its header.
TEST(ClipActions, BrokenRecordsFailTheRead) {
  for (const ClipCase& c : kBroken) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    auto movie = test::MovieOfVersion(c.version, &sink);
    CClipActionsItem clip(movie.get(), 255);
    EXPECT_FALSE(test::ReadFrom(clip, Hex(c.bytes), &sink));
  }
}

}  // namespace
}  // namespace kv
