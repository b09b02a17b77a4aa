// Every corpus movie reads, writes, and reads back to the same tags; broken
// files end in core messages, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/class_factory.h"
#include "core/control_tags.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/rect_item.h"
#include "core/shapes.h"
#include "core/tag_catalogue.h"
#include "support/corpus.h"

namespace kv {
namespace {

void CollectCodes(const CTagsItem& tags, std::vector<int>& out) {
  for (const CSWFObject* e : tags.Elements()) {
    const auto* tag = static_cast<const CTag*>(e);
    out.push_back(tag->GetTagCode());
    if (const auto* sprite = As<CDefineSpriteTag>(e)) {
      out.push_back(-1);
      CollectCodes(sprite->Tags(), out);
      out.push_back(-2);
    }
  }
}

// Tags of the catalogue carried as raw bytes: for want of a class the factory
// makes (never allowed), or because the reader gave up on a damaged body (counted).
struct RawTally {
  int standIns = 0;
  int givenUp = 0;
};
void CountRawTags(const CTagsItem& tags, bool spriteTimeline, bool actionParsing, RawTally& tally) {
  for (const CSWFObject* e : tags.Elements()) {
    const auto* tag = static_cast<const CTag*>(e);
    const int cls = TagClassForCode(tag->GetTagCode(), spriteTimeline, actionParsing);
    if (cls != kClassUnKnownTag && !IsModelled(cls)) {
      ADD_FAILURE() << "tag code " << tag->GetTagCode() << " has no model";
      ++tally.standIns;
    } else if (cls != kClassUnKnownTag && tag->GetClassId() != cls) {
      ++tally.givenUp;
    }
    if (const auto* sprite = As<CDefineSpriteTag>(e))
      CountRawTags(sprite->Tags(), true, actionParsing, tally);
  }
}

std::vector<uint8_t> Bytes(const CSWFStream& s) {
  return {s.Data(), s.Data() + s.GetSize()};
}

// The uncompressed form of a movie file (header rewritten as FWS).
std::vector<uint8_t> Uncompressed(const std::vector<uint8_t>& file) {
  CSWF movie;
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(file.size()));
  if (!file.empty()) std::memcpy(s.MutableData(), file.data(), file.size());
  CHeaderItem header;
  if (!header.Read(s)) return {};
  std::vector<uint8_t> out = Bytes(s);
  if (out.size() >= 8) out[0] = 'F';
  return out;
}

struct RoundTrip {
  bool readOk = false;
  std::vector<uint8_t> written;
  std::vector<int> codes;
  int reports = 0;
  std::unique_ptr<CSWF> movie;  // as read, without its sink
};

RoundTrip ReadAndWrite(const std::vector<uint8_t>& bytes) {
  RoundTrip r;
  CLowCoreMessages sink;
  r.movie = ReadMovie(bytes, &sink, &r.readOk);
  CollectCodes(r.movie->Tags(), r.codes);
  CSWFStream out;
  out.SetSink(&sink);
  r.movie->Write(out);
  r.written = Bytes(out);
  r.reports = sink.ReportCount();
  r.movie->SetSink(nullptr);
  return r;
}

// Tag codes and bodies of the main timeline of an uncompressed movie, End excluded.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> RawTags(const std::vector<uint8_t>& plain) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
  CSWFStream s;
  s.Attach(plain.data(), static_cast<uint32_t>(plain.size()));
  s.Seek(8);
  CRectItem frame;
  uint16_t rate = 0, frames = 0;
  if (!frame.Read(s) || !s.ReadUI16(rate) || !s.ReadUI16(frames)) return out;
  for (;;) {
    uint16_t code = 0;
    bool longFlag = false;
    CSWFStream body;
    if (!s.ReadTagRecord(code, longFlag, body) || code == 0) break;
    out.emplace_back(code, Bytes(body));
  }
  return out;
}

// The shape and morph definition tags, compared as objects: the values, never the widths.
bool IsMorphDefinition(int classId) {
  return classId == kClassDefineMorphShapeTag || classId == kClassDefineMorphShape2Tag;
}
bool IsShapeDefinition(int classId) {
  switch (classId) {
    case kClassDefineShapeTag:
    case kClassDefineShape2Tag:
    case kClassDefineShape3Tag:
    case kClassDefineShape4Tag:
      return true;
    default:
      return IsMorphDefinition(classId);
  }
}
bool IsShapeDefinitionCode(uint16_t code) {
  return code == 2 || code == 22 || code == 32 || code == 83 || code == 46 || code == 84;
}

bool SameDefinition(const CSWFObject& a, const CSWFObject& b) {
  if (a.GetClassId() != b.GetClassId()) return false;
  if (IsMorphDefinition(a.GetClassId()))
    return static_cast<const CDefineMorphShapeTag&>(a) == static_cast<const CDefineMorphShapeTag&>(b);
  return static_cast<const CShapeTag&>(a) == static_cast<const CShapeTag&>(b);
}

// Shape and morph tags of a movie: parsed, equal as objects after the round trip, and
// written with widths no wider than the input's (the only change a rewrite makes).
struct DefinitionCheck {
  int parsed = 0;
  int morphs = 0;
  int rewritten = 0;
  int bytesSaved = 0;
};
void CheckDefinitions(const std::vector<uint8_t>& plainIn, const std::vector<uint8_t>& plainOut,
                      const CSWF& first, const CSWF& second, DefinitionCheck& check) {
  const auto rawIn = RawTags(plainIn);
  const auto rawOut = RawTags(plainOut);
  const CTagsItem& a = first.Tags();
  const CTagsItem& b = second.Tags();
  ASSERT_EQ(a.Count(), b.Count());
  const bool aligned =
      static_cast<int>(rawIn.size()) == a.Count() && static_cast<int>(rawOut.size()) == a.Count();
  for (int i = 0; i < a.Count(); ++i) {
    const CTag* ta = a.TagAt(i);
    if (IsShapeDefinitionCode(ta->GetTagCode())) {
      EXPECT_TRUE(IsShapeDefinition(ta->GetClassId())) << "tag " << i << " left raw";
    }
    if (!IsShapeDefinition(ta->GetClassId())) continue;
    ++check.parsed;
    if (IsMorphDefinition(ta->GetClassId())) ++check.morphs;
    EXPECT_TRUE(SameDefinition(*ta, *b.TagAt(i))) << "tag " << i;
    if (!aligned) continue;
    const auto& in = rawIn[static_cast<size_t>(i)].second;
    const auto& out = rawOut[static_cast<size_t>(i)].second;
    if (in == out) continue;
    ++check.rewritten;
    check.bytesSaved += static_cast<int>(in.size()) - static_cast<int>(out.size());
    EXPECT_LE(out.size(), in.size()) << "tag " << i << " written wider than read";
  }
}

TEST(CorpusRoundTrip, EveryMovieReadsWritesAndReadsBackTheSame) {
  const std::vector<std::filesystem::path> files = test::CorpusMovies();
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  int identical = 0;
  RawTally raw;
  DefinitionCheck shapes;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> input = test::ReadFileBytes(path);
    const RoundTrip first = ReadAndWrite(input);
    ASSERT_TRUE(first.readOk);
    ASSERT_GE(first.written.size(), 8u);
    // The written header is whole: signature kept, length field the uncompressed size.
    EXPECT_EQ(first.written[0], input[0]);
    const std::vector<uint8_t> plain = Uncompressed(first.written);
    ASSERT_FALSE(plain.empty());
    uint32_t storedLength = 0;
    std::memcpy(&storedLength, first.written.data() + 4, 4);
    EXPECT_EQ(storedLength, plain.size());

    const RoundTrip second = ReadAndWrite(first.written);
    ASSERT_TRUE(second.readOk);
    EXPECT_EQ(second.codes, first.codes);
    EXPECT_EQ(Uncompressed(second.written), plain);
    const std::vector<uint8_t> plainIn = Uncompressed(input);
    if (plain == plainIn) ++identical;
    CountRawTags(first.movie->Tags(), false, first.movie->GetActionParsing(), raw);
    CheckDefinitions(plainIn, plain, *first.movie, *second.movie, shapes);
  }
  std::printf(
      "[corpus] %zu movies round-tripped, %d byte-identical when uncompressed; raw tags: %d without a model, "
      "%d damaged\n",
      files.size(), identical, raw.standIns, raw.givenUp);
  std::printf(
      "[corpus] %d shape and morph tags (%d morphs) parsed and equal after the round trip; %d rewritten with "
      "narrower widths (%d bytes saved)\n",
      shapes.parsed, shapes.morphs, shapes.rewritten, shapes.bytesSaved);
}

TEST(CorpusRoundTrip, BrokenFilesEndInMessagesNotCrashes) {
  const auto files = test::CorpusFiles("broken");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> input = test::ReadFileBytes(path);
    const RoundTrip r = ReadAndWrite(input);
    EXPECT_GT(r.reports, 0) << "a broken file must be reported";
    if (r.readOk) {
      // What was readable is written back as a valid movie.
      EXPECT_FALSE(Uncompressed(r.written).empty());
    }
  }
}

}  // namespace
}  // namespace kv
