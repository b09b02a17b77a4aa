// Control and definition tags with simple bodies, read and written through whole
// movies so the tag table, the version and the reports all take part.
#include "core/control_tags.h"

#include <gtest/gtest.h>

#include "core/movie.h"
#include "support/message_recorder.h"
#include "support/movie_bytes.h"

namespace kv {
namespace {

using test::Bytes;
using test::MakeMovie;
using test::MessageRecorder;
using test::TagRecord;

// Runs small tag bodies through a whole movie and checks the class chosen, the bytes written back
// and the report raised. Each Case gives a version, tag code and body; RoundTrip builds the movie,
// reads it, writes it and cuts the first tag's body out of the output. An empty written field
// stands for the input body, and a reportCode of 0 means that no report at all is allowed. A
// separate test turns action parsing off before reading and expects action tags to stay raw.
struct Case {
  const char* name;
  uint8_t version;
  uint16_t code;
  Bytes body;
  int classId;
  Bytes written;  // the body written back (empty: as read)
  int reportCode = 0;
  int reportData = 0;
};

// Reads one tag inside a movie and returns the movie and the body written back.
std::pair<std::unique_ptr<CSWF>, Bytes> RoundTrip(const Case& c, MessageRecorder& rec) {
  const Bytes tags = [&] {
    Bytes t = TagRecord(c.code, c.body);
    const Bytes end = TagRecord(1, {});
    t.insert(t.end(), end.begin(), end.end());
    // The record above has code 1, a ShowFrame; these two zero bytes are the End tag, code 0 with
    // length 0.
    t.push_back(0), t.push_back(0);
    return t;
  }();
  bool ok = false;
  auto movie = ReadMovie(MakeMovie({.version = c.version, .tags = tags}), &rec, &ok);
  EXPECT_TRUE(ok) << c.name;
  CSWFStream s;
  movie->Write(s);
  // Skip the header (8), RECT (1), rate and count (4) and the tag header (2 or 6).
  const uint32_t head = 13 + ((s.Data()[13] & 0x3F) == 0x3F ? 6 : 2);
  const uint32_t len =
      (s.Data()[13] & 0x3F) == 0x3F ? s.Data()[15] | (s.Data()[16] << 8) : s.Data()[13] & 0x3F;
  // The body is copied out because the stream's buffer ends with this function.
  return {std::move(movie), Bytes(s.Data() + head, s.Data() + head + len)};
}

TEST(ControlTags, BodiesTable) {
  // The version counts: the same FrameLabel body keeps its anchor byte in version 6 and loses it
  // in version 5. FreeCharacter uses 4 of its 5 bytes, so the odd one is reported and dropped. In
  // the scene data, 81 01 is a variable-length number, 1 + 1 * 128 = 129.
  const Case cases[] = {
      {"FileAttributes plain", 9, 69, {0x11, 0, 0, 0}, kClassFileAttributesTag, {}},
      {"FileAttributes AS3", 9, 69, {0x19, 0, 0, 0}, kClassFileAttributesTag, {}},
      {"FileAttributes reserved bit kept",
       9,
       69,
       {0x80, 0, 0, 0},
       kClassFileAttributesTag,
       {},
       kMsgInvalidReserved,
       4},
      {"FreeCharacter odd byte dropped",
       6,
       3,
       {1, 0, 2, 0, 9},
       kClassFreeCharacterTag,
       {1, 0, 2, 0},
       kMsgRestOfDataTooLarge,
       1},
      {"ImportAssets2 reserved 2 kept",
       8,
       71,
       {'u', 0, 2, 0, 1, 0, 5, 0, 'n', 0},
       kClassImportAssets2Tag,
       {},
       kMsgInvalidReserved,
       2},
      {"BinaryData reserved kept",
       9,
       87,
       {1, 0, 0, 0, 0, 1, 0xAA, 0xBB},
       kClassDefineBinaryDataTag,
       {},
       kMsgInvalidReserved,
       1},
      {"Metadata one terminator", 9, 77, {'<', 'x', '/', '>', 0}, kClassMetadataTag, {}},
      {"FrameLabel anchor in v6 kept", 6, 43, {'a', 0, 1}, kClassFrameLabelTag, {}},
      {"FrameLabel anchor in v5 dropped",
       5,
       43,
       {'a', 0, 1},
       kClassFrameLabelTag,
       {'a', 0},
       kMsgInvalidParameter,
       1},
      {"ExportAssets", 6, 56, {2, 0, 1, 0, 'a', 0, 2, 0, 'b', 'c', 0}, kClassExportAssetsTag, {}},
      {"ImportAssets", 6, 57, {'u', 'r', 'l', 0, 1, 0, 3, 0, 'n', 0}, kClassImportAssetsTag, {}},
      {"ScriptLimits", 7, 65, {0xE8, 0x03, 0x0F, 0}, kClassScriptLimitsTag, {}},
      {"SetTabIndex", 7, 66, {1, 0, 2, 0}, kClassSetTabIndex, {}},
      {"SymbolClass", 9, 76, {1, 0, 0, 0, 'M', 'a', 'i', 'n', 0}, kClassSymbolClassTag, {}},
      {"ScalingGrid", 8, 78, {4, 0, 0x00}, kClassDefineScalingGridTag, {}},
      {"DoABC2", 9, 82, {1, 0, 0, 0, 'x', 0, 0x10, 0x00, 0x2E, 0x00}, kClassDoAbc2Tag, {}},
      {"DoABC raw", 9, 72, {0x10, 0x00, 0x2E, 0x00, 1}, kClassDoAbcTag, {}},
      {"Scenes and labels",
       9,
       86,
       {1, 0, 'S', 0, 1, 0x81, 0x01, 'L', 0},
       kClassDefineSceneAndFrameLabelDataTag,
       {}},
      {"Protect raw", 5, 24, {0xDE, 0xAD}, kClassProtectTag, {}},
      {"Background without alpha", 6, 9, {1, 2, 3}, kClassSetBackGroundColorTag, {}},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so reports of one case cannot count for the next; it is
    // declared before the movie and so outlives it.
    MessageRecorder rec;
    auto [movie, written] = RoundTrip(c, rec);
    ASSERT_GT(movie->Tags().Count(), 0) << c.name;
    EXPECT_EQ(movie->Tags().Get(0)->GetClassId(), c.classId) << c.name;
    EXPECT_EQ(written, c.written.empty() ? c.body : c.written) << c.name;
    if (c.reportCode != 0) {
      const auto* r = rec.Find(c.reportCode);
      // Stops the test here, as r is dereferenced next.
      ASSERT_NE(r, nullptr) << c.name;
      EXPECT_EQ(r->data, c.reportData) << c.name;
    } else {
      EXPECT_EQ(rec.reports.size(), 0u) << c.name << ": " << (rec.lines.empty() ? "" : rec.lines[0]);
    }
  }
}

TEST(ControlTags, ActionTagsStayRawWhenActionParsingIsOff) {
  const Bytes body = {0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x00};
  Bytes tags = TagRecord(12, body);
  for (const Bytes& t : {TagRecord(59, {1, 0, 0}), TagRecord(1, {}), Bytes{0, 0}})
    tags.insert(tags.end(), t.begin(), t.end());
  const Bytes input = MakeMovie({.tags = tags});
  MessageRecorder rec;
  CSWF movie;
  movie.SetSink(&rec);
  // Must come before Read, since the class of each tag is settled while reading. This is why the
  // movie is built by hand here instead of through ReadMovie.
  movie.SetActionParsing(false);
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(input.size()));
  std::copy(input.begin(), input.end(), s.MutableData());
  ASSERT_TRUE(movie.Read(s));
  EXPECT_EQ(movie.Tags().Get(0)->GetClassId(), kClassUnKnownTag);
  EXPECT_EQ(movie.Tags().Get(1)->GetClassId(), kClassUnKnownTag);
  // One report for the DoAction tag and one for the DoInitAction tag; the ShowFrame adds none.
  EXPECT_EQ(rec.Count(kMsgUnknownTag), 2);
  CSWFStream out;
  // The output has to be uncompressed to be compared byte for byte with the input.
  movie.Header().SetContainer(Container::kNone);
  movie.Write(out);
  EXPECT_EQ(Bytes(out.Data(), out.Data() + out.GetSize()), input);
}

}  // namespace
}  // namespace kv
