// Placements: members present exactly when their flag is set, PlaceObject3's
// bitmap cache, visibility and background bytes, and bodies the data cannot back.
#include "core/place_object.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/corpus.h"
#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

constexpr uint16_t kPlaceObject = 4;
constexpr uint16_t kPlaceObject2 = 26;
constexpr uint16_t kPlaceObject3 = 70;

// Reads one tag body inside a movie and writes the movie back.
struct InMovie {
  // Declared before the movie, so it is destroyed after the object that was given its address.
  test::RecordingSink sink;
  std::unique_ptr<CSWF> movie;
  std::vector<uint8_t> file;
  // Points into the movie, which owns the tag. The cast below is unchecked, so tests go through As
  // before they touch a concrete type.
  CTag* tag = nullptr;
  // The body becomes the first record, followed by a ShowFrame for the one declared frame, so the
  // tag under test is at index 0.
  InMovie(uint8_t version, uint16_t code, const std::vector<uint8_t>& body) {
    file = test::MovieFile(version, 1, test::Concat({test::TagRecord(code, body), test::TagRecord(1, {})}));
    movie = test::ReadMovieFrom(file, &sink);
    tag = static_cast<CTag*>(movie->Tags().Get(0));
  }
  // Writes the whole movie, so comparing it with the input also covers the record header and the
  // tag that follows.
  std::string Written() { return HexOf(test::WriteMovie(*movie)); }
};

// The body is character 5, depth 1, a one-byte identity matrix and a one-byte identity colour
// transform. The transform changes nothing and is optional in this tag, so it reads as absent and
// the written body is one byte shorter.
TEST(PlaceObject, IdentityTransformAfterTheMatrixIsDropped) {
  InMovie m(4, kPlaceObject, Hex("05 00 01 00 00 00"));
  auto* p = As<CPlaceObjectTag>(m.tag);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->characterId, 5);
  EXPECT_EQ(p->ColorTransform(), nullptr);
  EXPECT_EQ(HexOf(test::WriteOf(*p)), "05 00 01 00 00");
}

TEST(PlaceObject, ATransformAfterTheMatrixIsKept) {
  // Add terms 1 2 3 in 3 bits.
  const auto body = Hex("05 00 01 00 00 8c a6");
  InMovie m(4, kPlaceObject, body);
  auto* p = As<CPlaceObjectTag>(m.tag);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->ColorTransform(), nullptr);
  EXPECT_FALSE(p->ColorTransform()->hasAlpha);
  EXPECT_EQ(p->ColorTransform()->addBlue, 3);
  EXPECT_EQ(m.Written(), HexOf(m.file));
}

// The older form names a character and a depth, here 5 and 2. The newer one holds the depth alone.
TEST(RemoveObject, BothFormsBothWays) {
  InMovie one(4, 5, Hex("05 00 02 00"));
  ASSERT_NE(As<CReMoveObjectTag>(one.tag), nullptr);
  EXPECT_EQ(As<CReMoveObjectTag>(one.tag)->depth, 2);
  EXPECT_EQ(one.Written(), HexOf(one.file));
  InMovie two(6, 28, Hex("07 00"));
  ASSERT_NE(As<CReMoveObject2Tag>(two.tag), nullptr);
  EXPECT_EQ(As<CReMoveObject2Tag>(two.tag)->depth, 7);
  EXPECT_EQ(two.Written(), HexOf(two.file));
}

TEST(PlaceObject2, EveryMemberWithItsFlag) {
  // All eight flags: clip actions, clip depth, name, ratio, colour transform,
  // matrix, character, move.
  const auto body =
      Hex("ff 03 00 07 00 0c a5 80 69 00 40 10 02 00 01 00 6d 63 00 09 00"
          " 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00");
  InMovie m(8, kPlaceObject2, body);
  auto* p = As<CPlaceObject2Tag>(m.tag);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->move && p->hasCharacter && p->hasRatio && p->hasClipDepth);
  EXPECT_EQ(p->depth, 3);
  EXPECT_EQ(p->characterId, 7);
  ASSERT_NE(p->Matrix(), nullptr);
  // The matrix has six-bit translate values, 010100 and 101100. The second has its sign bit set,
  // so it is 44 - 64 = -20.
  EXPECT_EQ(p->Matrix()->translateY, -20);
  ASSERT_NE(p->ColorTransform(), nullptr);
  EXPECT_TRUE(p->ColorTransform()->hasAlpha);
  // The transform has multiply terms only, ten bits wide: 256, which is a factor of one, for each
  // colour and 128 for alpha.
  EXPECT_EQ(p->ColorTransform()->multAlpha, 128);
  EXPECT_EQ(p->ratio, 1);
  ASSERT_NE(p->Name(), nullptr);
  EXPECT_EQ(p->Name()->GetText(), "mc");
  EXPECT_EQ(p->clipDepth, 9);
  ASSERT_NE(p->ClipActions(), nullptr);
  EXPECT_EQ(p->ClipActions()->records.Count(), 1);
  EXPECT_TRUE(m.sink.reports.empty());
  EXPECT_EQ(m.Written(), HexOf(m.file));
  EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(*p))), HexOf(body));
}

// For matrix, name and colour transform the flag byte is made from the members that exist when
// writing, so editing code sets no flag. Matrix 0x04 and name 0x20 give 24; with the matrix
// swapped for a transform, 0x08, it is 28. Move and character are plain fields, and 0x01 with 0x02
// gives 03.
TEST(PlaceObject2, FlagsFollowTheMembers) {
  CPlaceObject2Tag p;
  p.depth = 1;
  EXPECT_EQ(HexOf(test::WriteOf(p)), "00 01 00");
  p.CreateMatrix().translateX = 20;
  p.CreateName().SetText("a");
  EXPECT_EQ(HexOf(test::WriteOf(p)), "24 01 00 0c a0 00 61 00");
  p.RemoveMatrix();
  // As a signed value 1 needs two bits, so the transform takes 6 + 4 * 2 = 14 bits and is written
  // as 89 00.
  p.CreateColorTransform().addRed = 1;
  EXPECT_EQ(HexOf(test::WriteOf(p)), "28 01 00 89 00 61 00");
  p.RemoveColorTransform();
  p.RemoveName();
  p.hasCharacter = true;
  p.characterId = 2;
  p.move = true;
  EXPECT_EQ(HexOf(test::WriteOf(p)), "03 01 00 02 00");
}

// PlaceObject3 pieces: first flag byte (character and matrix), depth, character,
// identity matrix.
struct Po3Flags {
  const char* name;
  uint8_t flags2;     // cache 0x04, visible 0x20, opaque background 0x40
  const char* after;  // what follows the blend mode: bitmap cache, visible, colour
};

// The last row fixes the order of the three members when they meet: cache byte, visible byte, then
// red, green, blue and alpha.
const Po3Flags kPo3Flags[] = {
    {"bitmap cache", 0x04, "01"},
    {"visible", 0x20, "00"},
    {"opaque background", 0x40, "11 22 33 ff"},
    {"all three", 0x64, "01 01 11 22 33 ff"},
};

// One filter with id 1, a blur: two 16.16 values of 2.0, then a byte whose upper five bits hold
// the number of passes, here 1.
const char* const kFilterList = "01 01 00 00 02 00 00 00 02 00 08";
// A reserved word, the combined event flags, one record with its own flags, a size of 2 and two
// action bytes, then four zero bytes as the end mark. Event flags take four bytes each, as they do
// from version 6 on.
const char* const kClipActions = "00 00 01 00 00 00 01 00 00 00 02 00 00 00 07 00 00 00 00 00";

TEST(PlaceObject3, CacheVisibleAndBackgroundBytesWithFiltersAndClipActions) {
  // Four rows, each with and without filters and clip actions, make 16 bodies. The bytes under
  // test stand between two optional lists, so a misread byte would shift whatever follows.
  for (const Po3Flags& f : kPo3Flags) {
    for (const bool filters : {false, true}) {
      for (const bool clip : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << f.name << (filters ? " + filters" : "") << (clip ? " + clip actions" : ""));
        // Character 0x02 and matrix 0x04 are set in each body, and 0x80 adds clip actions. Filters
        // are 0x01 in the second flag byte.
        const uint8_t flags1 = clip ? 0x86 : 0x06;
        const uint8_t flags2 = static_cast<uint8_t>(f.flags2 | (filters ? 0x01 : 0));
        const auto body = test::Concat({{flags1, flags2},
                                        Hex("01 00 05 00 00"),
                                        filters ? Hex(kFilterList) : Hex(""),
                                        Hex(f.after),
                                        clip ? Hex(kClipActions) : Hex("")});
        InMovie m(10, kPlaceObject3, body);
        auto* p = As<CPlaceObject3Tag>(m.tag);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->hasCacheAsBitmap, (f.flags2 & 0x04) != 0);
        EXPECT_EQ(p->bitmapCache, p->hasCacheAsBitmap ? 1 : 0);
        EXPECT_EQ(p->hasVisible, (f.flags2 & 0x20) != 0);
        EXPECT_EQ(p->Background() != nullptr, (f.flags2 & 0x40) != 0);
        if (p->Background() != nullptr) {
          EXPECT_EQ(p->Background()->blue, 0x33);
          EXPECT_EQ(p->Background()->alpha, 0xff);
        }
        EXPECT_EQ(p->Filters() != nullptr, filters);
        EXPECT_EQ(p->ClipActions() != nullptr, clip);
        // Stopping early would leave a rest in the body and reading too far would run out of data.
        // Neither message may appear.
        EXPECT_EQ(m.sink.Count(kMsgRestOfDataTooLarge), 0);
        EXPECT_EQ(m.sink.Count(kMsgCantRead), 0);
        EXPECT_EQ(m.Written(), HexOf(m.file));
        EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(*p))), HexOf(body));
      }
    }
  }
}

TEST(PlaceObject3, BackgroundAndVisibilityMadeInMemory) {
  CPlaceObject3Tag p;
  p.depth = 2;
  p.hasVisible = true;
  p.visible = 1;
  auto& bg = p.CreateBackground();
  bg.red = 1;
  bg.green = 2;
  bg.blue = 3;
  bg.alpha = 4;
  // Visible 0x20 and background 0x40 give 60. Depth 2, the visible byte and the four colour bytes
  // follow.
  EXPECT_EQ(HexOf(test::WriteOf(p)), "00 60 02 00 01 01 02 03 04");
  p.RemoveBackground();
  p.hasVisible = false;
  EXPECT_EQ(HexOf(test::WriteOf(p)), "00 00 02 00");
}

// The body ends right after the one-byte matrix although flag 0x04 is set. hasBitmapCacheByte
// records that absence, so the tag is written back with the flag and without the byte.
TEST(PlaceObject3, CacheFlagAtTheEndOfTheBodyMayHaveNoByte) {
  const auto body = Hex("06 04 01 00 05 00 00");
  InMovie m(8, kPlaceObject3, body);
  auto* p = As<CPlaceObject3Tag>(m.tag);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->hasCacheAsBitmap);
  EXPECT_FALSE(p->hasBitmapCacheByte);
  EXPECT_EQ(m.Written(), HexOf(m.file));
  // Anything after it needs the byte in its place.
  p->hasVisible = true;
  // If the cache byte were still left out, a reader would take the visible byte for it. Both are
  // written, as the last two zeros, and 0x20 turns the second flag byte from 04 into 24.
  EXPECT_EQ(HexOf(test::WriteOf(*p)), "06 24 01 00 05 00 00 00 00");
}

// The name stands between the depth and the character ID. It is present when 0x08 is set, or when
// 0x10 is set and there is no character: with flags 04 10 the bytes 43 6c 73 00 are read as the
// name before the matrix.
TEST(PlaceObject3, ClassNameWithImageAndNoCharacter) {
  struct Row {
    const char* name;
    const char* body;
    const char* className;
  };
  const Row rows[] = {
      {"HasImage without HasCharacter implies the name", "04 10 01 00 43 6c 73 00 00", "Cls"},
      {"HasClassName with HasImage and a character", "06 18 01 00 43 00 05 00 00", "C"},
      {"HasClassName alone", "00 08 01 00 41 00", "A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InMovie m(10, kPlaceObject3, Hex(r.body));
    auto* p = As<CPlaceObject3Tag>(m.tag);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->ClassName(), nullptr);
    EXPECT_EQ(p->ClassName()->GetText(), r.className);
    EXPECT_EQ(m.Written(), HexOf(m.file));
  }
}

// The second flag byte 82 is the reserved bit 0x80 together with blend mode 0x02. The reserved bit
// is reported but kept, so that the bytes come back as read.
TEST(PlaceObject3, BlendModeAndTheReservedBitAsRead) {
  InMovie m(8, kPlaceObject3, Hex("02 82 01 00 05 00 0c"));
  auto* p = As<CPlaceObject3Tag>(m.tag);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->reserved, 1u);
  EXPECT_TRUE(p->hasBlendMode);
  EXPECT_EQ(p->blendMode, kBlendErase);
  EXPECT_EQ(m.sink.Count(kMsgInvalidReserved), 1);
  EXPECT_EQ(m.Written(), HexOf(m.file));
}

struct Hostile {
  const char* name;
  uint16_t code;
  const char* body;
};

// In the matrix rows cd begins 1 10011: a scale with 19 bits per value, 38 in all, while 10 bits
// remain. The size ff ff 00 00 is stored low byte first and has six bytes behind it. The other
// rows end inside a member or hold a count or id that the filter list reader cannot follow.
const Hostile kHostile[] = {
    {"name without its zero byte", kPlaceObject2, "22 01 00 05 00 6d 63"},
    {"matrix cut short", kPlaceObject2, "04 01 00 cd 00"},
    {"clip actions whose record claims 65535 bytes", kPlaceObject2,
     "82 01 00 05 00 00 00 01 00 00 00 01 00 00 00 ff ff 00 00 07 00 00 00 00 00"},
    {"filter list counting 255 filters in a few bytes", kPlaceObject3,
     "00 01 01 00 ff 01 00 00 02 00 00 00 02 00 08"},
    {"unknown filter id", kPlaceObject3, "00 01 01 00 01 09 00 00 02 00"},
    {"background colour cut short", kPlaceObject3, "00 40 01 00 11 22"},
    {"character ID missing", kPlaceObject2, "02 01 00"},
    {"PlaceObject matrix cut short", kPlaceObject, "05 00 01 00 cd 00"},
};

// A body that cannot be read through becomes a CUnKnownTag with its raw bytes, so nothing
// half-read reaches the output. The message is the only trace of the failure.
TEST(Placements, HostileBodiesAreReportedAndKeptAsRead) {
  for (const Hostile& c : kHostile) {
    SCOPED_TRACE(c.name);
    InMovie m(10, c.code, Hex(c.body));
    EXPECT_EQ(m.tag->GetClassId(), kClassUnKnownTag);
    EXPECT_GT(m.sink.Count(kMsgCantRead), 0);
    EXPECT_EQ(m.Written(), HexOf(m.file));
  }
}

// The body with its matrix written the shortest way: the only bytes our writer
// may change in a placement it did not touch.
std::vector<uint8_t> WithShortestMatrix(std::span<const uint8_t> body, bool three) {
  CSWFStream s;
  s.Attach(body.data(), static_cast<uint32_t>(body.size()));
  uint8_t f = 0, f2 = 0;
  // No offsets are stored, so what stands before the matrix has to be read in order: flags, depth,
  // the class name under the same condition as in the tag itself, and the character ID.
  s.ReadUI8(f);
  if (three) s.ReadUI8(f2);
  uint16_t v = 0;
  s.ReadUI16(v);
  if (three && ((f2 & 0x08) != 0 || ((f2 & 0x10) != 0 && (f & 0x02) == 0))) {
    C0TrmStringItem name;
    name.Read(s);
  }
  if ((f & 0x02) != 0) s.ReadUI16(v);
  if ((f & 0x04) == 0) return {body.begin(), body.end()};
  const uint32_t start = s.Tell();
  CMatrixItem m;
  m.Read(s);
  const auto shortest = test::WriteOf(m);
  std::vector<uint8_t> out(body.begin(), body.begin() + start);
  out.insert(out.end(), shortest.begin(), shortest.end());
  // Reading the matrix moved the position past its padding bits to the next whole byte, so the
  // rest of the body can be copied from there unchanged.
  out.insert(out.end(), body.begin() + s.Tell(), body.end());
  return out;
}

TEST(PlaceObject3, CorpusCacheVisibleBackgroundAndImageBodiesRoundTrip) {
  const auto files = test::CorpusFiles("real");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  int tags = 0;
  std::string names;
  for (const auto& path : files) {
    const auto bytes = test::ReadFileBytes(path);
    test::RecordingSink sink;
    auto movie = test::ReadMovieFrom(bytes, &sink);
    bool named = false;
    test::ForEachTagWithBody(bytes, *movie, [&](const CTag& tag, std::span<const uint8_t> body) {
      // 0x74 selects cache 0x04, image 0x10, visible 0x20 and background 0x40 in the second flag
      // byte. The size check stands before the access to body[1].
      if (tag.GetTagCode() != kPlaceObject3 || body.size() < 2 || (body[1] & 0x74) == 0) return;
      SCOPED_TRACE(path.string());
      const auto* p = As<CPlaceObject3Tag>(&tag);
      // A failed assertion inside the lambda leaves this callback only, not the whole test.
      ASSERT_NE(p, nullptr) << "kept raw";
      ++tags;
      if (!named) names += " " + path.filename().string();
      named = true;
      CSWFStream out;
      // Write is called on a non-const tag. The cast is allowed because the movie being walked is
      // not const itself.
      const_cast<CPlaceObject3Tag*>(p)->Write(out);
      EXPECT_EQ(HexOf({out.Data(), out.GetSize()}), HexOf(WithShortestMatrix(body, true)));
    });
    for (const auto& r : sink.reports)
      EXPECT_FALSE(r.code == kMsgRestOfDataTooLarge && r.sender == "CPlaceObject3Tag") << path.string();
  }
  std::printf("[corpus] %d PlaceObject3 tags with cache, visible, background or image flags:%s\n", tags,
              names.c_str());
  EXPECT_GT(tags, 0);
}

TEST(PlaceObject2, CorpusClipActionsComeBackByteIdentical) {
  const auto files = test::CorpusFiles("real");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  int placements = 0, records = 0;
  for (const auto& path : files) {
    const auto bytes = test::ReadFileBytes(path);
    auto movie = test::ReadMovieFrom(bytes, nullptr);
    test::ForEachTagWithBody(bytes, *movie, [&](const CTag& tag, std::span<const uint8_t> body) {
      // Exact class ids are compared, so a placement kept raw as a CUnKnownTag is passed over
      // rather than cast. CPlaceObject3Tag is handled through CPlaceObject2Tag, which gives access
      // to the clip actions of both.
      const auto* p = (tag.GetClassId() == kClassPlaceObject2Tag || tag.GetClassId() == kClassPlaceObject3Tag)
                          ? static_cast<const CPlaceObject2Tag*>(&tag)
                          : nullptr;
      if (p == nullptr || p->ClipActions() == nullptr) return;
      SCOPED_TRACE(path.string());
      ++placements;
      records += p->ClipActions()->records.Count();
      // The clip actions as written stand in the body as they were read (which
      // may go on with bytes after them that no player reads).
      const auto clip = test::WriteOf(*p->ClipActions());
      EXPECT_NE(std::search(body.begin(), body.end(), clip.begin(), clip.end()), body.end());
    });
  }
  std::printf("[corpus] %d placements with clip actions, %d clip action records compared\n", placements,
              records);
}

}  // namespace
}  // namespace kv
