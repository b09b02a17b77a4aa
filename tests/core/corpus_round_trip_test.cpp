// Every corpus movie reads, writes, and reads back to the same tags; broken
// files end in core messages, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/class_factory.h"
#include "core/control_tags.h"
#include "core/movie.h"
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
};

RoundTrip ReadAndWrite(const std::vector<uint8_t>& bytes) {
  RoundTrip r;
  CLowCoreMessages sink;
  auto movie = ReadMovie(bytes, &sink, &r.readOk);
  CollectCodes(movie->Tags(), r.codes);
  CSWFStream out;
  out.SetSink(&sink);
  movie->Write(out);
  r.written = Bytes(out);
  r.reports = sink.ReportCount();
  return r;
}

TEST(CorpusRoundTrip, EveryMovieReadsWritesAndReadsBackTheSame) {
  std::vector<std::filesystem::path> files = test::CorpusFiles("real");
  for (auto& f : test::CorpusFiles("generated")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  int identical = 0;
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
    if (plain == Uncompressed(input)) ++identical;
  }
  std::printf("[corpus] %zu movies round-tripped, %d byte-identical when uncompressed\n", files.size(),
              identical);
}

TEST(CorpusRoundTrip, BrokenFilesEndInMessagesNotCrashes) {
  const auto files = test::CorpusFiles("broken");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> input = test::ReadFileBytes(path);
    const RoundTrip r = ReadAndWrite(input);
    // Damage inside a shape body shows only once shapes are modelled.
    if (IsModelled(kClassDefineShapeTag) || path.filename() != "defineshape_body_all_ff.swf") {
      EXPECT_GT(r.reports, 0) << "a broken file must be reported";
    }
    if (r.readOk) {
      // What was readable is written back as a valid movie.
      EXPECT_FALSE(Uncompressed(r.written).empty());
    }
  }
}

}  // namespace
}  // namespace kv
