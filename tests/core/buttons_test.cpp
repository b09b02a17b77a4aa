// Buttons: records at levels 5 and 6, condition actions framed by their sizes,
// several colour transforms, short sound lists, and offsets the data cannot back.
#include "core/buttons.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/corpus.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

// Checks that the button tags of an SWF movie are parsed into the right fields and written back
// with the same bytes. A hand-written tag body is wrapped in a small movie by InMovie; the test
// then inspects the first tag and the reports in the sink, and in nearly every case writes the
// movie again and compares it as hex text. Bodies that cannot be parsed must come back as an
// unknown tag that still holds its bytes. One test builds a button from nothing, and the last
// compares the action parts of buttons from corpus files with their raw bytes.
constexpr uint16_t kDefineButton = 7;
constexpr uint16_t kDefineButtonSound = 17;
constexpr uint16_t kDefineButtonCxform = 23;
constexpr uint16_t kDefineButton2 = 34;

// The sink is declared before the movie so that it is destroyed after it, since the reader is
// handed its address. The tag pointer refers into the movie's tag list and is good only while
// movie lives.
struct InMovie {
  test::RecordingSink sink;
  std::unique_ptr<CSWF> movie;
  std::vector<uint8_t> file;
  CTag* tag = nullptr;
  InMovie(uint16_t code, const std::vector<uint8_t>& body) {
    // The tag under test comes first so that Get(0) finds it; the bodiless record with code 1
    // after it is a ShowFrame.
    file = test::MovieFile(8, 1, test::Concat({test::TagRecord(code, body), test::TagRecord(1, {})}));
    movie = test::ReadMovieFrom(file, &sink);
    tag = static_cast<CTag*>(movie->Tags().Get(0));
  }
  // Compares the whole file, not just the body, so a changed tag length or header fails too.
  bool WritesAsRead() { return HexOf(test::WriteMovie(*movie)) == HexOf(file); }
};

TEST(DefineButton, RecordsAtLevelFiveReadNoFilterList) {
  // HasFilterList and all states set; no filter list follows at level 5.
  InMovie m(kDefineButton, Hex("01 00 1f 02 00 01 00 00 00 07 00"));
  auto* b = As<CDefineButtonTag>(m.tag);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->records.Count(), 1);
  auto* r = b->records.GetAs<CButtonRecord>(0);
  EXPECT_EQ(r->GetLevel(), kButtonLevel);
  // The flags byte 1f is 0f for the four states plus 10 for the filter list. The flag has to
  // survive although nothing is read for it, or the byte would be written back as 0f.
  EXPECT_TRUE(r->hasFilterList);
  EXPECT_EQ(r->Filters(), nullptr);
  EXPECT_EQ(r->ColorTransform(), nullptr);
  // The body ends in 07 00: one action and the End byte, which is not counted as an action.
  EXPECT_EQ(b->actions.Count(), 1);
  EXPECT_TRUE(m.sink.reports.empty());
  EXPECT_TRUE(m.WritesAsRead());
}

// The body stops at the zero byte that closes the records, without an End action. The writer must
// not add one, or the tag would grow by a byte.
TEST(DefineButton, WithoutActionsStaysWithout) {
  InMovie m(kDefineButton, Hex("01 00 08 02 00 01 00 00 00"));
  ASSERT_NE(As<CDefineButtonTag>(m.tag), nullptr);
  EXPECT_TRUE(m.WritesAsRead());
}

// The entries field is the expected number of condition actions. Offsets in the bodies count from
// the offset field itself, at byte 3: 0a 00 means 3 + 10 = 13, which is 5 leading bytes, a 7-byte
// record and the closing zero byte.
struct Button2Case {
  const char* name;
  const char* body;
  int entries;
};

// Button ID 1, flags, offset; one record (all states, character 2, depth 1,
// identity matrix and colour transform); then the condition actions.
const Button2Case kButtons2[] = {
    {"no condition actions: offset 0", "01 00 00 00 00 0f 02 00 01 00 00 00 00", 0},
    {"two entries: the first its length + 2, the last 0",
     "01 00 00 0a 00 0f 02 00 01 00 00 00 00  06 00 08 00 07 00  00 00 04 00 06 00", 2},
    {"an entry without conditions keeps its actions",
     "01 00 00 0a 00 0f 02 00 01 00 00 00 00  06 00 00 00 07 00  00 00 04 00 06 00", 2},
    {"a last entry with a size",
     "01 00 00 0a 00 0f 02 00 01 00 00 00 00  06 00 08 00 07 00  06 00 04 00 06 00", 2},
    {"an entry with conditions and no actions", "01 00 00 0a 00 0f 02 00 01 00 00 00 00  00 00 00 01", 1},
    {"bytes between the records and the offset",
     "01 00 01 0c 00 0f 02 00 01 00 00 00 00 aa bb  00 00 08 00 07 00", 1},
    {"a record without a state flag", "01 00 00 00 00 20 02 00 01 00 00 00 05 00", 0},
    {"a record with filters and blend mode",
     "01 00 00 00 00 3f 02 00 01 00 00 00 01 01 00 00 02 00 00 00 02 00 08 03 00", 0},
    {"bytes after the End action of an entry",
     "01 00 00 0a 00 0f 02 00 01 00 00 00 00  00 00 08 00 07 00 99 02", 1},
};

TEST(DefineButton2, ReadAndWrittenAsRead) {
  for (const Button2Case& c : kButtons2) {
    SCOPED_TRACE(c.name);
    InMovie m(kDefineButton2, Hex(c.body));
    auto* b = As<CDefineButton2Tag>(m.tag);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->conditionActions.Count(), c.entries);
    // Only unreadable data is ruled out here; other reports would not fail the case.
    EXPECT_EQ(m.sink.Count(kMsgCantRead), 0);
    EXPECT_TRUE(m.WritesAsRead());
    // A clone has to carry over what the fields alone do not show, such as stray bytes and entry
    // sizes. WriteOf gives the body without a tag header, so it is compared with the case's own
    // bytes.
    EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(*b))), HexOf(Hex(c.body)));
  }
}

TEST(DefineButton2, FieldsOfRecordsAndConditions) {
  InMovie m(
      kDefineButton2,
      Hex("01 00 01 16 00 3f 02 00 01 00 00 00 01 01 00 00 02 00 00 00 02 00 08 03 00  00 00 04 1a 06 00"));
  auto* b = As<CDefineButton2Tag>(m.tag);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->trackAsMenu);
  auto* r = b->records.GetAs<CButtonRecord>(0);
  // The transform byte is 00, with no multiply or add terms, yet the object exists and has
  // hasAlpha set: in this tag the alpha form follows from the tag kind, not from the data.
  ASSERT_NE(r->ColorTransform(), nullptr);
  EXPECT_TRUE(r->ColorTransform()->hasAlpha);
  ASSERT_NE(r->Filters(), nullptr);
  EXPECT_EQ(r->blendMode, kBlendMultiply);
  auto* c = b->conditionActions.GetAs<CButtonCondActionItem>(0);
  EXPECT_EQ(c->conditions & kCondOverUpToOverDown, kCondOverUpToOverDown);
  // The condition bytes 04 1a form 0x1a04. The key code sits in the top seven bits, 0x1a04 >> 9 =
  // 13, and the low bits hold the transitions, so setting a key must leave those untouched.
  EXPECT_EQ(c->KeyCode(), 13);
  c->SetKeyCode(32);
  EXPECT_EQ(c->KeyCode(), 32);
  EXPECT_EQ(c->conditions & kCondOverUpToOverDown, kCondOverUpToOverDown);
}

// Nothing was read here, so the writer must work out the offset itself. It is 0 while there are no
// condition actions; with one entry it becomes 13 - 3 = 10. The entry is the last, so its size is
// written as 0, and the End byte after action 07 is supplied by the writer.
TEST(DefineButton2, NewConditionActionsGetTheOffset) {
  CDefineButton2Tag b;
  b.buttonId = 1;
  auto& rec = *static_cast<CButtonRecord*>(b.records.Get(b.records.AppendNew(0)));
  rec.stateUp = true;
  rec.characterId = 2;
  rec.placeDepth = 1;
  EXPECT_EQ(HexOf(test::WriteOf(b)), "01 00 00 00 00 01 02 00 01 00 00 00 00");
  auto& cond = *static_cast<CButtonCondActionItem*>(b.conditionActions.Get(b.conditionActions.AppendNew(0)));
  cond.conditions = kCondOverDownToOverUp;
  cond.actions.AppendNew(0x07);
  EXPECT_EQ(HexOf(test::WriteOf(b)), "01 00 00 0a 00 01 02 00 01 00 00 00 00 00 00 08 00 07 00");
}

// With the records starting at byte 5, offset 3 lands on byte 6, inside the first one. A size
// below 4 cannot cover the size and condition fields, two bytes each. In the cut actions, 96
// announces 65535 bytes that are not there.
const char* const kBadButtons2[] = {
    "01 00 00 03 00 0f 02 00 01 00 00 00 00 00 00 08 00",              // offset into the records
    "01 00 00 40 00 0f 02 00 01 00 00 00 00 00 00 08 00",              // offset past the body
    "01 00 00 0a 00 0f 02 00 01 00 00 00 00 02 00 08 00 00 00 08 00",  // size below 4
    "01 00 00 0a 00 0f 02 00 01 00 00 00 00 ff 00 08 00 07 00",        // size past the body
    "01 00 00 0a 00 0f 02 00 01 00 00 00 00 00 00 08 00 96 ff ff",     // actions cut
    "01 00 00 00 00 0f 02 00 01 00",                                   // records without their zero byte
    "01 00 00 00 00 1f 02 00 01 00 00 00 ff 01 00",                    // filter count past the body
};

TEST(DefineButton2, HostileBodiesAreReportedAndKeptAsRead) {
  for (const char* body : kBadButtons2) {
    SCOPED_TRACE(body);
    InMovie m(kDefineButton2, Hex(body));
    // One bad part makes the whole tag unknown; no half-read button is left, and the kept bytes
    // let the movie be written unchanged.
    EXPECT_EQ(m.tag->GetClassId(), kClassUnKnownTag);
    EXPECT_GT(m.sink.Count(kMsgCantRead), 0);
    EXPECT_TRUE(m.WritesAsRead());
  }
}

// The body has no count, so transforms are read until the bytes run out, each starting on a byte
// boundary. The second takes 6 + 3 * 9 = 33 bits, hence 5 bytes; the third takes 6 + 3 * 5 = 21
// bits, hence 3 bytes, with -10 stored as 10110.
TEST(DefineButtonCxform, SeveralTransformsAreKept) {
  // Identity, multiply 128 128 128, add 10 -10 0.
  const auto body = Hex("03 00 00 65 00 80 40 00 95 56 00");
  InMovie m(kDefineButtonCxform, body);
  auto* c = As<CDefineButtonCXFormTag>(m.tag);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->transforms.size(), 3u);
  EXPECT_TRUE(c->transforms[0].IsEmpty());
  EXPECT_EQ(c->transforms[1].multGreen, 128);
  EXPECT_EQ(c->transforms[2].addGreen, -10);
  EXPECT_FALSE(c->transforms[2].hasAlpha);
  EXPECT_TRUE(m.WritesAsRead());
  EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(*c))), HexOf(body));
}

// The byte 65 announces three 9-bit terms, which need 5 bytes, but 2 are left.
TEST(DefineButtonCxform, ACutTransformKeepsTheTagRaw) {
  InMovie m(kDefineButtonCxform, Hex("03 00 65 00"));
  EXPECT_EQ(m.tag->GetClassId(), kClassUnKnownTag);
  EXPECT_TRUE(m.WritesAsRead());
}

// The sound flags 04 announce a two-byte loop count, of which one byte is present.
TEST(DefineButtonSound, ACutSoundInfoKeepsTheTagRaw) {
  InMovie m(kDefineButtonSound, Hex("03 00 02 00 04 02"));
  EXPECT_EQ(m.tag->GetClassId(), kClassUnKnownTag);
  EXPECT_TRUE(m.WritesAsRead());
}

TEST(DefineButtonSound, FewerThanFourEntriesAreKept) {
  for (const char* body :
       {"01 00", "01 00 00 00", "01 00 00 00 00 00 00 00", "01 00 00 00 00 00 00 00 00 00"}) {
    SCOPED_TRACE(body);
    InMovie m(kDefineButtonSound, Hex(body));
    auto* s = As<CDefineButtonSoundTag>(m.tag);
    ASSERT_NE(s, nullptr);
    // A sound ID of 0 has no SOUNDINFO after it, so each entry is two bytes: 8 bytes of body give
    // (8 - 2) / 2 = 3. The count read must be kept, or the writer would fill the list up to four.
    EXPECT_EQ(s->entries, static_cast<int>((Hex(body).size() - 2) / 2));
    EXPECT_TRUE(m.WritesAsRead());
  }
}

TEST(DefineButtonSound, SoundsWithTheirSoundInfo) {
  // Sound 2 on IdleToOverUp with an empty SOUNDINFO, sound 2 on OverUpToOverDown
  // with two loops, none on the others.
  const auto body = Hex("03 00 00 00 02 00 00 02 00 14 02 00 00 00");
  InMovie m(kDefineButtonSound, body);
  auto* s = As<CDefineButtonSoundTag>(m.tag);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->entries, 4);
  EXPECT_EQ(s->sounds[1].soundId, 2);
  ASSERT_NE(s->sounds[2].info.get(), nullptr);
  // The flags byte 14 includes the loop bit 04, so the next two bytes, 02 00, are the loop count.
  EXPECT_TRUE(s->sounds[2].info->hasLoops);
  EXPECT_EQ(s->sounds[2].info->loopCount, 2);
  EXPECT_EQ(s->sounds[0].info.get(), nullptr);
  EXPECT_TRUE(m.WritesAsRead());
  EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(*s))), HexOf(body));
}

TEST(Buttons, CorpusActionsComeBackByteIdentical) {
  const auto files = test::CorpusFiles("real");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  int buttons = 0, entries = 0, withoutConditions = 0;
  std::string names;
  for (const auto& path : files) {
    const auto bytes = test::ReadFileBytes(path);
    auto movie = test::ReadMovieFrom(bytes, nullptr);
    bool named = false;
    test::ForEachTagWithBody(bytes, *movie, [&](const CTag& tag, std::span<const uint8_t> body) {
      SCOPED_TRACE(path.string());
      if (const auto* b = As<CDefineButtonTag>(&tag)) {
        ++buttons;
        const auto actions = test::WriteOf(const_cast<CActionsItem&>(b->actions));
        // Keeps the subtraction below from wrapping around. The actions are the tail of the body,
        // so their length tells where they start.
        ASSERT_LE(actions.size(), body.size());
        EXPECT_EQ(HexOf(actions), HexOf(body.subspan(body.size() - actions.size())));
      }
      if (const auto* b = As<CDefineButton2Tag>(&tag)) {
        ++buttons;
        // Without entries the offset is 0 and would point at itself rather than at actions. The
        // return leaves the lambda for this tag only.
        if (b->conditionActions.Count() == 0) return;
        const uint32_t offset = body[3] | (body[4] << 8);
        const auto conditions = test::WriteOf(const_cast<CButtonCondActionsItem&>(b->conditionActions));
        // The offset counts from its own field at byte 3, hence the 3 added.
        EXPECT_EQ(HexOf(conditions), HexOf(body.subspan(3 + offset)));
        for (const CSWFObject* e : b->conditionActions.Elements()) {
          ++entries;
          if (static_cast<const CButtonCondActionItem*>(e)->conditions == 0) {
            ++withoutConditions;
            // Lists a file once, however many such entries it has.
            if (!named) names += " " + path.filename().string();
            named = true;
          }
        }
      }
    });
  }
  std::printf("[corpus] %d buttons, %d condition actions (%d without conditions:%s)\n", buttons, entries,
              withoutConditions, names.c_str());
  EXPECT_GT(buttons, 0);
}

}  // namespace
}  // namespace kv
