// Font and text tags of the corpus: every one is parsed (none falls back to
// raw bytes), none leaves bytes unread, and each written body reads back to
// the same body.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/class_factory.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "support/codec_cases.h"
#include "support/corpus.h"

namespace kv {
namespace {

// Tag codes of the font and text family, with their classes.
const std::map<int, int> kFamily = {
    {10, kClassDefineFontTag},      {11, kClassDefineTextTag},           {13, kClassDefineFontInfoTag},
    {33, kClassDefineText2Tag},     {37, kClassDefineEditTextTag},       {48, kClassDefineFont2Tag},
    {62, kClassDefineFontInfo2Tag}, {73, kClassDefineFontAlignZonesTag}, {74, kClassCSMTextSettings},
    {75, kClassDefineFont3Tag},     {88, kClassDefineFontNameTag},
};

struct Tally {
  std::map<int, int> parsed;
  std::map<int, int> raw;
  std::map<int, int> notStable;
};

void Walk(const CTagsItem& tags, Tally& tally) {
  for (const CSWFObject* e : tags.Elements()) {
    const auto* tag = static_cast<const CTag*>(e);
    if (const auto* sprite = As<CDefineSpriteTag>(e)) Walk(sprite->Tags(), tally);
    const auto it = kFamily.find(tag->GetTagCode());
    if (it == kFamily.end() || !IsModelled(it->second)) continue;
    if (tag->GetClassId() != it->second) {
      ++tally.raw[tag->GetTagCode()];
      continue;
    }
    ++tally.parsed[tag->GetTagCode()];
    // Written once and read again, the body is a fixed point of the codec.
    auto copy = tag->Clone();
    const test::Bytes once = test::WriteOf(*copy);
    auto again = CreateObject(255, nullptr, it->second);
    CSWFStream s = test::BodyStream(once);
    const bool ok = again->Read(s) && s.Remaining() == 0;
    if (!ok || test::WriteOf(*again) != once) ++tally.notStable[tag->GetTagCode()];
  }
}

TEST(FontsCorpus, EveryFontAndTextTagIsParsedAndStable) {
  const std::vector<std::filesystem::path> files = test::CorpusMovies();
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  Tally tally;
  std::map<std::string, int> surplus;  // 0x8001 reports by sender class
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    test::RecordingSink sink;
    bool ok = false;
    const auto bytes = test::ReadFileBytes(path);
    auto movie = ReadMovie(bytes, &sink, &ok);
    ASSERT_TRUE(ok);
    for (const auto& r : sink.reports)
      if (r.code == kMsgRestOfDataTooLarge) ++surplus[r.sender];
    Walk(movie->Tags(), tally);
  }
  for (const auto& [code, cls] : kFamily) {
    if (!IsModelled(cls)) continue;
    std::printf("[fonts corpus] tag %2d: %4d parsed, %d raw, %d not stable\n", code, tally.parsed[code],
                tally.raw[code], tally.notStable[code]);
    EXPECT_EQ(tally.raw[code], 0) << "tag " << code;
    EXPECT_EQ(tally.notStable[code], 0) << "tag " << code;
    EXPECT_EQ(surplus[std::string(CreateObject(255, nullptr, cls)->GetClassName())], 0)
        << "unread bytes in tag " << code;
  }
}

}  // namespace
}  // namespace kv
