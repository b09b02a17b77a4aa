// DoAction and DoInitAction: parsed with action parsing on, carried raw with it
// off, and every action body of the corpus written back byte for byte.
#include "core/actions/action_tags.h"

#include <gtest/gtest.h>

#include "core/control_tags.h"
#include "support/corpus.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

TEST(ActionTags, ParsedWhenActionParsingIsOnAndRawWhenOff) {
  // A Push of the string "ab" (4 body bytes), the one-byte actions 0x1c and 0x07, then End.
  // Count() below is 3 because End is not held as a record.
  const auto doAction = Hex("96 04 00 00 61 62 00 1c 07 00");
  // The sprite ID comes first, low byte first, so 05 00 is 5; the list is 0x06 and End.
  const auto doInit = Hex("05 00 06 00");
  const auto file = test::MovieFile(
      6, 1,
      test::Concat({test::TagRecord(12, doAction), test::TagRecord(59, doInit), test::TagRecord(1, {})}));
  for (const bool parsing : {true, false}) {
    SCOPED_TRACE(parsing ? "parsing on" : "parsing off");
    test::RecordingSink sink;
    bool ok = false;
    auto movie = test::ReadMovieFrom(file, &sink, parsing, &ok);
    ASSERT_TRUE(ok);
    if (parsing) {
      auto* a = As<CDoActionTag>(movie->Tags().Get(0));
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->actions.Count(), 3);
      auto* init = As<CDoInitActionsTag>(movie->Tags().Get(1));
      ASSERT_NE(init, nullptr);
      EXPECT_EQ(init->spriteId, 5);
      EXPECT_EQ(sink.Count(kMsgUnknownTag), 0);
    } else {
      EXPECT_EQ(movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
      EXPECT_EQ(movie->Tags().Get(1)->GetClassId(), kClassUnKnownTag);
      // With parsing off both action tags are reported as unknown, one report for each; the tag
      // with code 1 adds none.
      EXPECT_EQ(sink.Count(kMsgUnknownTag), 2);
    }
    // Holds for both settings: the parsed and the raw form must give the same file.
    EXPECT_EQ(HexOf(test::WriteMovie(*movie)), HexOf(file));
  }
}

TEST(ActionTags, ACutListKeepsTheTagRaw) {
  // A Push claiming 65535 bytes inside a 6-byte body.
  const auto body = Hex("07 96 ff ff 00 02");
  // The tag's own length is right and only the list inside it is broken, so the movie can go on to
  // the next tag.
  const auto file = test::MovieFile(6, 1, test::Concat({test::TagRecord(12, body), test::TagRecord(1, {})}));
  test::RecordingSink sink;
  auto movie = test::ReadMovieFrom(file, &sink);
  // The leading 0x07 action could be read, but a partly read list is not kept: the whole tag falls
  // back to its raw bytes, which is what makes the exact write possible.
  EXPECT_EQ(movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
  EXPECT_GT(sink.Count(kMsgReadDataMoreThanFile), 0);
  EXPECT_GT(sink.Count(kMsgCantRead), 0);
  EXPECT_EQ(HexOf(test::WriteMovie(*movie)), HexOf(file));
}

TEST(ActionTags, CutDoInitActionKeepsItsSpriteIdAndBytes) {
  // The body is one byte, while the sprite ID alone needs two, so reading fails before the action
  // list starts.
  const auto file =
      test::MovieFile(6, 1, test::Concat({test::TagRecord(59, Hex("01")), test::TagRecord(1, {})}));
  test::RecordingSink sink;
  auto movie = test::ReadMovieFrom(file, &sink);
  EXPECT_EQ(movie->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
  EXPECT_EQ(HexOf(test::WriteMovie(*movie)), HexOf(file));
}

// Pairs the tags of a movie read with parsing on and off.
void CompareActionBodies(const CTagsItem& parsed, const CTagsItem& raw, int& tags, int& actions) {
  // Both trees must have the same shape because tags are paired by index. A failed ASSERT returns
  // from this call only, so a caller higher up the recursion carries on.
  ASSERT_EQ(parsed.Count(), raw.Count());
  for (int i = 0; i < parsed.Count(); ++i) {
    CSWFObject* p = parsed.Get(i);
    CSWFObject* r = raw.Get(i);
    // Sprites hold tag lists of their own in both readings, so the comparison goes down into them
    // and shares the two counters.
    if (auto* sprite = As<CDefineSpriteTag>(p)) {
      CompareActionBodies(sprite->Tags(), As<CDefineSpriteTag>(r)->Tags(), tags, actions);
      continue;
    }
    const auto* tag = static_cast<const CTag*>(p);
    // Only DoAction (12) and DoInitAction (59) differ between the two readings; other tags are
    // passed over.
    if (tag->GetTagCode() != 12 && tag->GetTagCode() != 59) continue;
    ++tags;
    auto* rawTag = As<CUnKnownTag>(r);
    ASSERT_NE(rawTag, nullptr);
    if (auto* a = As<CDoActionTag>(p)) actions += a->actions.Count();
    if (auto* a = As<CDoInitActionsTag>(p)) actions += a->actions.Count();
    // The raw tag holds the body without its record header, and WriteOf gives the parsed tag in
    // that same form, so the two can be compared directly.
    EXPECT_EQ(HexOf(test::WriteOf(*p)), HexOf(rawTag->Body().Bytes())) << "tag " << i;
  }
}

TEST(ActionTags, EveryCorpusActionBodyComesBackByteIdentical) {
  const auto files = test::CorpusFiles("real");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  int tags = 0, actions = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const auto bytes = test::ReadFileBytes(path);
    test::RecordingSink sink;
    // The same bytes are read twice. The raw reading is the reference, so a difference points to
    // the action code and not to the rest of the movie.
    auto parsed = test::ReadMovieFrom(bytes, &sink, true);
    auto raw = test::ReadMovieFrom(bytes, nullptr, false);
    CompareActionBodies(parsed->Tags(), raw->Tags(), tags, actions);
  }
  std::printf("[corpus] %d action tags, %d action records compared\n", tags, actions);
  // Without this, a corpus that holds no actions would pass although nothing was compared.
  EXPECT_GT(actions, 0);
}

}  // namespace
}  // namespace kv
