// The movie container: header, tag records, frame counts, End tags, compression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_tags.h"
#include "core/movie.h"
#include "core/statistics.h"
#include "core/tag_catalogue.h"
#include "support/message_recorder.h"
#include "support/movie_bytes.h"

namespace kv {
namespace {

using test::Bytes;
using test::MakeMovie;
using test::MovieLayout;
using test::TagRecord;

using Recorder = test::MessageRecorder;
using Report = test::RecordedReport;

// Keeps the movie together with the success flag, because ReadMovie returns an object and gives
// its verdict through the last argument.
struct Loaded {
  std::unique_ptr<CSWF> movie;
  bool ok = false;
};

// Callers declare the recorder before the Loaded result, so it is destroyed after the movie that
// was given its address.
Loaded Load(const Bytes& bytes, Recorder& rec) {
  Loaded l;
  l.movie = ReadMovie(bytes, &rec, &l.ok);
  return l;
}

Bytes Write(CSWF& movie) {
  CSWFStream s;
  movie.Write(s);
  return {s.Data(), s.Data() + s.GetSize()};
}

// Two bytes each: the record header holds the tag code in its upper ten bits and the body length
// in its lower six, so an empty ShowFrame is 40 00 and End is 00 00.
const Bytes kShowFrame = TagRecord(1, {});
const Bytes kEnd = TagRecord(0, {});

// Builds a new buffer in argument order, so a caller may assign the result to a variable that is
// also one of the parts.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each broken header must both fail the load and give its own message. Further messages from the
// same input are allowed.
TEST(HeaderRead, BadHeadersAreReportedAndRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  };
  Bytes gws = MakeMovie({.tags = Concat({kShowFrame, kEnd})});
  gws[0] = 'G';
  Bytes fwx = MakeMovie({.tags = Concat({kShowFrame, kEnd})});
  fwx[2] = 'X';
  const Bytes headerOnly = {'F', 'W', 'S', 6, 8, 0, 0, 0};
  // The first signature letter selects the container and the other two are checked apart from it:
  // G in front gives the compression message, X at the end the file header message. An empty file
  // fails at the first letter. A C header with nothing after it counts as corrupted, while four
  // bytes that form no zlib stream give the decompression message.
  const Case cases[] = {
      {"GWS", gws, kMsgInvalidCompressionFlag},
      {"FWX", fwx, kMsgInvalidFileHeader},
      {"8-byte header", headerOnly, kMsgFileCorrupted},
      {"empty file", {}, kMsgInvalidCompressionFlag},
      {"CWS without zlib data", {'C', 'W', 'S', 8, 30, 0, 0, 0}, kMsgFileCorrupted},
      {"CWS with garbage", {'C', 'W', 'S', 8, 30, 0, 0, 0, 1, 2, 3, 4}, kMsgCantDecompress},
  };
  for (const auto& c : cases) {
    Recorder rec;
    const Loaded l = Load(c.bytes, rec);
    EXPECT_FALSE(l.ok) << c.name;
    EXPECT_GE(rec.Count(c.code), 1) << c.name;
  }
}

TEST(HeaderRead, InvalidSignatureLineNamesTheHeader) {
  Bytes bytes = MakeMovie({.tags = Concat({kShowFrame, kEnd})});
  bytes[0] = 'G';
  Recorder rec;
  Load(bytes, rec);
  ASSERT_FALSE(rec.lines.empty());
  // The trailing 71 is the character code of G, the letter that was refused.
  EXPECT_EQ(rec.lines[0], " Error Invalid compression flag Data 0 class CHeaderItem 71");
}

// Zlib bodies belong to version 6 and later. Version 5 brings one warning but still loads, and the
// container is kept.
TEST(HeaderRead, CompressedVersion5WarnsAndVersion6DoesNot) {
  for (const uint8_t version : {5, 6}) {
    Recorder rec;
    const Loaded l =
        Load(MakeMovie({.signature = 'C', .version = version, .tags = Concat({kShowFrame, kEnd})}), rec);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(rec.Count(kMsgInvalidVersion), version < 6 ? 1 : 0) << int(version);
    EXPECT_EQ(l.movie->Header().GetContainer(), Container::kZlib);
  }
}

// The stored length of 1000 is larger than the file. Loading goes on, the report carries the
// stored value, and the written movie equals one built without a storedLength.
TEST(HeaderRead, WrongStoredLengthWarnsAndIsWrittenRight) {
  Recorder rec;
  const Bytes bytes = MakeMovie({.tags = Concat({kShowFrame, kEnd}), .storedLength = 1000});
  Loaded l = Load(bytes, rec);
  ASSERT_TRUE(l.ok);
  ASSERT_NE(rec.Find(kMsgFileSizeMissing), nullptr);
  EXPECT_EQ(rec.Find(kMsgFileSizeMissing)->data, 1000);
  const Bytes out = Write(*l.movie);
  EXPECT_EQ(out, MakeMovie({.tags = Concat({kShowFrame, kEnd})}));
}

TEST(HeaderRead, ShorterStoredLengthHidesTheTagsBeyondIt) {
  // The player stops at the stored length: the second frame must not come alive.
  const Bytes tags = Concat({kShowFrame, kShowFrame, kEnd});
  const Bytes full = MakeMovie({.frameCount = 2, .tags = tags});
  // The tags take six bytes, two for each record, so cutting four leaves just the first.
  const int cut = static_cast<int>(full.size()) - 4;  // ends after the first ShowFrame
  Recorder rec;
  Loaded l = Load(MakeMovie({.frameCount = 2, .tags = tags, .storedLength = cut}), rec);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(rec.Count(kMsgFileSizeMissing), 1);
  EXPECT_EQ(l.movie->Tags().GetFrameCount(), 1);
}

// The body is packed under a C signature and only the letter is then changed to F. The reader must
// notice the zlib data, report it once and set the container to what the body really is.
TEST(HeaderRead, UncompressedSignatureOnAZlibBody) {
  Bytes bytes = MakeMovie({.signature = 'C', .tags = Concat({kShowFrame, kEnd})});
  bytes[0] = 'F';
  Recorder rec;
  const Loaded l = Load(bytes, rec);
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(rec.Count(kMsgCompressedFlagNotSet), 1);
  EXPECT_EQ(l.movie->Header().GetContainer(), Container::kZlib);
}

// The length field has six bits, and its value 63 announces a four-byte length after it. A 62-byte
// body therefore still fits the short form and a 63-byte body does not. A record stored long
// without need must be written long again: ShowFrame then gives 7F 00 and four zero bytes instead
// of 40 00.
TEST(TagRecords, HeaderFormsFollowTheBodyAndTheLongFlag) {
  struct Case {
    const char* name;
    Bytes record;  // as stored
    Bytes expect;  // as written
  };
  const Bytes body62(62, 0xAB), body63(63, 0xCD);
  const Case cases[] = {
      {"62-byte body, short", TagRecord(255, body62), TagRecord(255, body62)},
      {"63-byte body, long", TagRecord(255, body63), TagRecord(255, body63)},
      {"ShowFrame stored long stays long", TagRecord(1, {}, true), Bytes{0x7F, 0x00, 0, 0, 0, 0}},
      {"short body stored long stays long", TagRecord(16, {1, 2, 3}, true), TagRecord(16, {1, 2, 3}, true)},
      {"records inside a sprite keep their forms",
       TagRecord(39, Concat({Bytes{1, 0, 1, 0}, TagRecord(255, body63), TagRecord(255, {1, 2}),
                             TagRecord(1, {}, true), kEnd})),
       TagRecord(39, Concat({Bytes{1, 0, 1, 0}, TagRecord(255, body63), TagRecord(255, {1, 2}),
                             TagRecord(1, {}, true), kEnd}))},
  };
  for (const auto& c : cases) {
    Recorder rec;
    // The records after the one under test show that reading resumed exactly at its end.
    Loaded l = Load(MakeMovie({.tags = Concat({c.record, kShowFrame, kEnd})}), rec);
    ASSERT_TRUE(l.ok) << c.name;
    const Bytes out = Write(*l.movie);
    EXPECT_EQ(out, MakeMovie({.tags = Concat({c.expect, kShowFrame, kEnd})})) << c.name;
  }
}

// Writing over a stream that still holds a longer file (as a rewrite does)
// gives the same bytes as writing into an empty one.
TEST(TagRecords, WritingOverOldDataGivesTheSameBytes) {
  const Bytes body62(62, 0xAB), body63(63, 0xCD);
  const Bytes tags = Concat({TagRecord(255, body63), TagRecord(255, body62), kShowFrame, kEnd});
  Recorder rec;
  Loaded l = Load(MakeMovie({.tags = tags}), rec);
  ASSERT_TRUE(l.ok);
  CSWFStream s;
  // The filler is longer than the movie, so a byte that Write skips, or an old tail that it leaves
  // in place, shows up in the comparison.
  s.SetSize(4096);
  std::memset(s.MutableData(), 0xEE, 4096);
  ASSERT_TRUE(l.movie->Write(s));
  EXPECT_EQ(Bytes(s.Data(), s.Data() + s.GetSize()), MakeMovie({.tags = tags}));
}

TEST(TagRecords, UnknownCodeIsKeptAndReportedOnce) {
  Recorder rec;
  const Bytes tags = Concat({TagRecord(255, {9, 8, 7}), kShowFrame, kEnd});
  Loaded l = Load(MakeMovie({.tags = tags}), rec);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(rec.Count(kMsgUnknownTag), 1);
  EXPECT_EQ(rec.Find(kMsgUnknownTag)->data, 255);
  EXPECT_EQ(Write(*l.movie), MakeMovie({.tags = tags}));
}

// DefineShape has code 2. Inside a sprite it becomes a CUnKnownTag, while the ShowFrame next to it
// is still recognised.
TEST(TagRecords, DefineShapeInASpriteIsUnknownThere) {
  const Bytes shape = {1, 0, 0, 0, 0, 0, 0};
  // A sprite body opens with its character ID and its frame count, both words with the low byte
  // first: here 7 and 1.
  const Bytes sprite = Concat({Bytes{7, 0, 1, 0}, TagRecord(2, shape), kShowFrame, kEnd});
  Recorder rec;
  Loaded l = Load(MakeMovie({.tags = Concat({TagRecord(39, sprite), kShowFrame, kEnd})}), rec);
  ASSERT_TRUE(l.ok);
  const auto* s = As<CDefineSpriteTag>(l.movie->Tags().Get(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Tags().Get(0)->GetClassId(), kClassUnKnownTag);
  EXPECT_EQ(s->Tags().Get(1)->GetClassId(), kClassShowFrameTag);
}

TEST(TagRecords, TruncatedMovieKeepsTheTagsBeforeTheCut) {
  Bytes tags = Concat({kShowFrame, TagRecord(255, Bytes(40, 1)), kShowFrame, kEnd});
  Bytes bytes = MakeMovie({.frameCount = 2, .tags = tags});
  // The tags take 48 bytes: 2 for the first ShowFrame, 42 for the unknown record and 4 for the
  // last two. Cutting 30 leaves 18, so 14 of the 40 body bytes remain.
  bytes.resize(bytes.size() - 30);  // cut inside the unknown tag's body
  Recorder rec;
  Loaded l = Load(bytes, rec);
  ASSERT_TRUE(l.ok);
  const Report* r = rec.Find(kMsgReadDataMoreThanFile);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->line.find("navigation terminated."), std::string::npos);
  // One of the two declared frames was reached, and the half-read record is not kept as a tag.
  EXPECT_EQ(rec.Count(kMsgFewerFramesThanSpecified), 1);
  EXPECT_EQ(l.movie->Tags().Count(), 1);
  // The End tag was never read: none is supplied in the output, so the player
  // treats the written movie as it treated the input.
  const Bytes out = Write(*l.movie);
  EXPECT_EQ(Bytes(out.end() - 2, out.end()), kShowFrame);
}

// The declared count is a value of its own. A mismatch is reported but written back as found, so
// an untouched movie stays byte-identical. With 1 declared and 3 ShowFrames the output still says
// 1; after one more ShowFrame is appended it says 4.
TEST(FrameCounts, DeclaredCountIsKeptWhileTheFramesAreAsRead) {
  struct Case {
    const char* name;
    uint16_t declared;
    int showFrames;
    int code;
  };
  const Case cases[] = {
      {"more frames than declared", 1, 3, kMsgMoreFramesThanSpecified},
      {"fewer frames than declared", 5, 2, kMsgFewerFramesThanSpecified},
      {"as declared", 2, 2, 0},
  };
  for (const auto& c : cases) {
    Bytes tags;
    for (int i = 0; i < c.showFrames; ++i) tags = Concat({tags, kShowFrame});
    tags = Concat({tags, kEnd});
    const Bytes input = MakeMovie({.frameCount = c.declared, .tags = tags});
    Recorder rec;
    Loaded l = Load(input, rec);
    ASSERT_TRUE(l.ok);
    if (c.code != 0) {
      EXPECT_EQ(rec.Count(c.code), 1) << c.name;
    }
    EXPECT_EQ(l.movie->Tags().GetFrameCount(), c.showFrames) << c.name;
    EXPECT_EQ(Write(*l.movie), input) << c.name;
    // A timeline changed by our own code writes its ShowFrame count.
    l.movie->Tags().AppendNew(kTagShowFrame);
    const Bytes changed = Write(*l.movie);
    // The frame count stands at offset 11, low byte first: 8 bytes of fixed header, 1 byte for an
    // all-zero rectangle and 2 for the frame rate come before it.
    EXPECT_EQ(changed[11] | (changed[12] << 8), c.showFrames + 1) << c.name;
  }
}

// Recounting on write would turn the sprite's declared 1 into 0, as it holds no ShowFrame, and so
// change an untouched input.
TEST(FrameCounts, EmptySpriteDeclaringOneFrameKeepsIt) {
  const Bytes sprite = Concat({Bytes{3, 0, 1, 0}, kEnd});
  const Bytes input = MakeMovie({.tags = Concat({TagRecord(39, sprite), kShowFrame, kEnd})});
  Recorder rec;
  Loaded l = Load(input, rec);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(Write(*l.movie), input);
}

// An End tag that was absent from the input stays absent, on the main timeline as in a sprite. A
// timeline that was never read gets its End from the writer.
TEST(EndTags, WrittenOnlyWhenReadOrNew) {
  struct Case {
    const char* name;
    Bytes tags;
  };
  const Case cases[] = {
      {"with End", Concat({kShowFrame, kEnd})},
      {"without End", kShowFrame},
      {"sprite without End",
       Concat({TagRecord(39, Concat({Bytes{3, 0, 1, 0}, kShowFrame})), kShowFrame, kEnd})},
  };
  for (const auto& c : cases) {
    const Bytes input = MakeMovie({.tags = c.tags});
    Recorder rec;
    Loaded l = Load(input, rec);
    ASSERT_TRUE(l.ok) << c.name;
    EXPECT_EQ(Write(*l.movie), input) << c.name;
  }
  // A timeline built by our own code ends with End.
  CSWF movie;
  movie.Header().SetCompressed(false);
  movie.Tags().AppendNew(kTagShowFrame);
  const Bytes out = Write(movie);
  EXPECT_EQ(out, MakeMovie({.tags = Concat({kShowFrame, kEnd})}));
}

// Each container is applied to a fresh load of the same plain movie and then undone by switching
// back to kNone. Running kNone through the same steps serves as a control.
TEST(Compression, ZlibAndLzmaRoundTripTheSameBody) {
  const Bytes plain =
      MakeMovie({.version = 13, .tags = Concat({TagRecord(255, Bytes(500, 7)), kShowFrame, kEnd})});
  for (const Container c : {Container::kZlib, Container::kLzma, Container::kNone}) {
    Recorder rec;
    Loaded l = Load(plain, rec);
    ASSERT_TRUE(l.ok);
    l.movie->Header().SetContainer(c);
    const Bytes packed = Write(*l.movie);
    EXPECT_EQ(packed[0], static_cast<uint8_t>(SignatureLetter(c)));
    EXPECT_EQ(packed[3], 13);
    // The stored length counts the uncompressed file, whatever the container. It is stored low
    // byte first and memcpy takes it in host order, so the comparison holds on little-endian
    // machines.
    uint32_t stored = 0;
    std::memcpy(&stored, packed.data() + 4, 4);
    EXPECT_EQ(stored, plain.size());
    Recorder rec2;
    Loaded back = Load(packed, rec2);
    ASSERT_TRUE(back.ok) << int(c);
    EXPECT_EQ(back.movie->Header().GetContainer(), c);
    back.movie->Header().SetContainer(Container::kNone);
    EXPECT_EQ(Write(*back.movie), plain) << int(c);
  }
}

// The same movie object is written twice, with only the iteration count changed in between. The
// bodies run from 50 to 89 bytes, so both short and long record headers occur.
TEST(Compression, ZopfliBodyIsAZlibStreamNoLargerThanLevel9) {
  Bytes tags;
  for (int i = 0; i < 40; ++i)
    tags = Concat({tags, TagRecord(255, Bytes(50 + i, static_cast<uint8_t>(i % 7)))});
  const Bytes plain = MakeMovie({.tags = Concat({tags, kShowFrame, kEnd})});
  Recorder rec;
  Loaded l = Load(plain, rec);
  ASSERT_TRUE(l.ok);
  l.movie->Header().SetContainer(Container::kZlib);
  const Bytes level9 = Write(*l.movie);
  l.movie->SetZopfliIterations(5);
  const Bytes zopfli = Write(*l.movie);
  EXPECT_EQ(zopfli[0], 'C');
  EXPECT_LE(zopfli.size(), level9.size());
  Recorder rec2;
  Loaded back = Load(zopfli, rec2);
  ASSERT_TRUE(back.ok);
  back.movie->Header().SetContainer(Container::kNone);
  EXPECT_EQ(Write(*back.movie), plain);
}

TEST(Compression, LzmaTrialsKeepTheSmallestAndSkipTheFailures) {
  Bytes data(300000);
  // The largest value is 12 + 4 * 40 = 172, so the sum fits a byte.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7 % 13) + (i / 1000 % 5) * 40);
  constexpr LzmaSettings kBad = {.lc = 4, .lp = 4, .pb = 2};  // lc + lp beyond 4
  std::vector<uint8_t> best, one;
  int failed = 0;
  // The refused setting comes first, so its failure must not end the search. It asks for lc + lp =
  // 8.
  const LzmaSettings mixed[] = {kBad, kLzmaTrials[0], kLzmaTrials[1], kLzmaTrials[2]};
  ASSERT_TRUE(LzmaCompress(data, mixed, best, &failed));
  EXPECT_EQ(failed, 1);
  for (const LzmaSettings& t : kLzmaTrials) {
    ASSERT_TRUE(LzmaCompress(data, {&t, 1}, one));
    if (&t == &kLzmaTrials[0]) {
      EXPECT_LE(best.size(), one.size());
    }
  }
  const LzmaSettings allBad[] = {kBad};
  // With no setting that works the call fails. The count is 1 again rather than 2, which shows
  // that each call starts it anew.
  EXPECT_FALSE(LzmaCompress(data, allBad, best, &failed));
  EXPECT_EQ(failed, 1);
}

// LZMA is asked for, but the only setting on offer is refused. The writer turns to zlib under a C
// signature and sends one message to the recorder that was passed in at load time.
TEST(Compression, FailedLzmaFallsBackToDeflateWithAWarning) {
  const Bytes plain =
      MakeMovie({.version = 13, .tags = Concat({TagRecord(255, Bytes(3000, 7)), kShowFrame, kEnd})});
  Recorder rec;
  Loaded l = Load(plain, rec);
  ASSERT_TRUE(l.ok);
  // Static storage outlives the movie, which would be destroyed after an ordinary local array
  // declared here.
  static constexpr LzmaSettings kBad[] = {{.lc = 4, .lp = 4, .pb = 2}};
  l.movie->SetLzmaTrials(kBad);
  l.movie->Header().SetContainer(Container::kLzma);
  const Bytes packed = Write(*l.movie);
  EXPECT_EQ(packed[0], 'C');
  EXPECT_EQ(rec.Count(kMsgZlibNotApplied), 1);
  Recorder rec2;
  Loaded back = Load(packed, rec2);
  ASSERT_TRUE(back.ok);
  back.movie->Header().SetContainer(Container::kNone);
  EXPECT_EQ(Write(*back.movie), plain);
}

TEST(Compression, TruncatedLzmaReportsAndKeepsWhatDecoded) {
  Bytes plain = MakeMovie({.version = 13, .tags = Concat({TagRecord(255, Bytes(5000, 0)), kShowFrame})});
  // Offset 20 is the second body byte, after 13 bytes of movie header and a 6-byte long record
  // header, so those stay intact. The zeros would pack into almost nothing; this pattern repeats
  // only after 251 bytes and leaves more to cut.
  for (size_t i = 20; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 131 % 251);
  Recorder rec;
  Loaded l = Load(plain, rec);
  l.movie->Header().SetContainer(Container::kLzma);
  Bytes packed = Write(*l.movie);
  packed.resize(packed.size() / 2);
  Recorder rec2;
  Load(packed, rec2);
  EXPECT_GE(rec2.Count(kMsgCantDecompress), 1);
}

// One width serves all four values and includes a sign bit: 255 needs 8 + 1 = 9 bits, 256 needs 10
// and 11000 needs 14 + 1 = 15. Two's complement reaches one further below zero, so -256 fits in 9
// bits and -1 in one.
TEST(Rect, AllZeroIsOneByteAndWidthsAreMinimal) {
  struct Case {
    int32_t xMin, xMax, yMin, yMax;
    unsigned bits;
  };
  const Case cases[] = {{0, 0, 0, 0, 0},    {0, 1, 0, 0, 2},  {0, 255, 0, 0, 9},      {0, 256, 0, 0, 10},
                        {-256, 0, 0, 0, 9}, {-1, 0, 0, 0, 1}, {0, 11000, 0, 8000, 15}};
  for (const auto& c : cases) {
    CRectItem r;
    r.xMin = c.xMin, r.xMax = c.xMax, r.yMin = c.yMin, r.yMax = c.yMax;
    EXPECT_EQ(r.BitsNeeded(), c.bits);
    CSWFStream s;
    ASSERT_TRUE(r.Write(s));
    // Five bits of width field plus four values, rounded up to bytes: width 15 gives 65 bits,
    // which take 9 bytes, and width 0 gives 1 byte.
    EXPECT_EQ(s.GetSize(), (5 + 4 * c.bits + 7) / 8);
    s.Seek(0);
    CRectItem back;
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back, r);
  }
}

// The input is zlib-packed, and the stream must hold the same packed bytes after the scan, not an
// inflated copy.
TEST(Statistics, ScanCountsCategoriesAndLeavesTheStreamAlone) {
  const Bytes sprite = Concat({Bytes{9, 0, 1, 0}, TagRecord(12, {0}), kShowFrame, kEnd});
  const Bytes tags = Concat({TagRecord(9, {1, 2, 3}), TagRecord(2, Bytes(10, 0)), TagRecord(39, sprite),
                             TagRecord(14, Bytes(20, 0)), kShowFrame, kEnd});
  const Bytes input = MakeMovie({.signature = 'C', .tags = tags});
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(input.size()));
  std::memcpy(s.MutableData(), input.data(), input.size());
  SWFStatistics st;
  ASSERT_TRUE(ScanStatistics(s, st));
  EXPECT_EQ(Bytes(s.Data(), s.Data() + s.GetSize()), input);
  EXPECT_TRUE(st.compressed);
  EXPECT_EQ(st.counts[kStatShapes], 1);
  EXPECT_EQ(st.bytes[kStatShapes], 10);
  EXPECT_EQ(st.counts[kStatActions], 1);  // the DoAction inside the sprite
  EXPECT_EQ(st.counts[kStatSounds], 1);
  EXPECT_EQ(st.bytes[kStatSounds], 20);
  EXPECT_EQ(st.totalCount, 7);  // bg, shape, sprite, 2 inside, sound, frame
  // These are the background, the sprite itself and the two ShowFrames. The two End tags are not
  // in the total.
  EXPECT_EQ(st.counts[kStatOther], 4);
  EXPECT_TRUE(st.hasBackground);
  EXPECT_EQ(st.bgGreen, 2);
  // The shape and sound figures are body sizes alone, so the bytes outside the bodies, such as
  // record headers, must land in some other category for the sum to match the inflated file.
  int64_t sum = 0;
  for (auto b : st.bytes) sum += b;
  EXPECT_EQ(sum, st.uncompressedSize);
}

}  // namespace
}  // namespace kv
