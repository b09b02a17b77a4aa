// Bitmap tags: JPEG images with and without tables and alpha, lossless bitmaps
// in formats 3, 4 and 5, the accessors the image step uses, hostile bodies, and
// every bitmap of the corpus.
#include "core/bitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/control_tags.h"
#include "support/corpus.h"
#include "support/message_recorder.h"
#include "support/tag_fixtures.h"

namespace kv {
namespace {

using test::Bytes;
using test::Concat;
using test::U16;
using test::U32;

// A small baseline JPEG skeleton: SOI, one table segment, a 3x2 frame header, a
// scan header with two entropy bytes, EOI.
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x11, 0x22, 0xFF, 0xC0, 0x00, 0x0B,
                     0x08, 0x00, 0x02, 0x00, 0x03, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00,
                     0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9};
// An end-of-image marker followed by a start-of-image marker. Placed in front of a JPEG it makes
// the stream open with its end.
const Bytes kErroneousHeader = {0xFF, 0xD9, 0xFF, 0xD8};
// The PNG signature and an IHDR chunk without its checksum, which is enough to read the size.
// Width and height are big-endian: 0x012C is 300 and 0x21 is 33.
const Bytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                    'R',  0,   0,   1,   0x2C, 0,    0,    0,    0x21, 8, 6, 0,  0,   0};

// Makes repeatable test data: each byte is 7 more than the last, wrapping at 256. Pattern(3, 1)
// gives 1, 8, 15. Different first values give different data, so one plane can't be mistaken for
// another.
Bytes Pattern(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i * 7);
  return b;
}

// --- JPEG tags: one table, read and write and clone ---

struct JpegFields {
  // These pointers lead into the tag they were taken from and own nothing, so they are valid only
  // while that tag lives. The id stays null for JPEGTables, which has none.
  uint16_t* id = nullptr;
  CDumpItem* image = nullptr;
  // Null for every tag but JPEG3, the only one of the four with an alpha part.
  CZDumpItem* alpha = nullptr;
};

// Gives the four JPEG tag classes one shape, so a single loop can test them all. An object of
// another class gives null pointers throughout, which the test catches by asserting the image
// pointer.
JpegFields FieldsOf(CSWFObject& o) {
  if (auto* t = As<CDefineBitsTag>(&o)) return {&t->characterId, &t->Jpeg(), nullptr};
  if (auto* t = As<CDefineBitsJPEG2Tag>(&o)) return {&t->characterId, &t->Jpeg(), nullptr};
  if (auto* t = As<CDefineBitsJPEG3Tag>(&o)) return {&t->characterId, &t->Jpeg(), &t->Alpha()};
  if (auto* t = As<CJPEGTablesTag>(&o)) return {nullptr, &t->Jpeg(), nullptr};
  return {};
}

// A tag body beside the fields it splits into. The row is used in both directions: reading body
// must give the fields, and setting the fields on a new tag must give body.
struct JpegCase {
  const char* name;
  int classId;
  Bytes body;
  uint16_t id;
  Bytes image;
  Bytes alpha;
};

TEST(JpegTags, ReadWriteAndCloneAgreeWithTheBytes) {
  const Bytes alpha = test::Deflate(Pattern(6, 1), 1);
  const Bytes errImage = Concat({kErroneousHeader, kJpeg});
  // A JPEG3 body is the id, a four-byte image length, the image, and whatever is left as alpha. In
  // the last entry the length says 4 while 35 image bytes follow, so the image gets 4 bytes and
  // the alpha the other 31.
  const JpegCase cases[] = {
      {"DefineBits", kClassDefineBitsTag, Concat({U16(7), kJpeg}), 7, kJpeg, {}},
      {"JPEGTables", kClassJPEGTablesTag, kJpeg, 0, kJpeg, {}},
      {"JPEGTables empty", kClassJPEGTablesTag, {}, 0, {}, {}},
      {"JPEG2 erroneous header kept", kClassDefineBitsJPEG2Tag, Concat({U16(9), errImage}), 9, errImage, {}},
      {"JPEG2 PNG payload", kClassDefineBitsJPEG2Tag, Concat({U16(3), kPng}), 3, kPng, {}},
      {"JPEG3 with alpha", kClassDefineBitsJPEG3Tag,
       Concat({U16(4), U32(uint32_t(kJpeg.size())), kJpeg, alpha}), 4, kJpeg, alpha},
      {"JPEG3 without alpha",
       kClassDefineBitsJPEG3Tag,
       Concat({U16(5), U32(uint32_t(kJpeg.size())), kJpeg}),
       5,
       kJpeg,
       {}},
      // An offset short of the real image hands the rest to the alpha, and is written back the same.
      {"JPEG3 short offset", kClassDefineBitsJPEG3Tag, Concat({U16(6), U32(4), kJpeg}), 6,
       Bytes(kJpeg.begin(), kJpeg.begin() + 4), Bytes(kJpeg.begin() + 4, kJpeg.end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool complete = false;
    auto read = test::ReadBody(c.classId, c.body, &complete);
    ASSERT_TRUE(complete);
    JpegFields f = FieldsOf(*read);
    ASSERT_NE(f.image, nullptr);
    // JPEGTables has no id to compare; its id of 0 in the table is only a filler.
    if (f.id != nullptr) {
      EXPECT_EQ(*f.id, c.id);
    }
    EXPECT_EQ(Bytes(f.image->Bytes().begin(), f.image->Bytes().end()), c.image);
    if (f.alpha != nullptr) {
      EXPECT_EQ(Bytes(f.alpha->Bytes().begin(), f.alpha->Bytes().end()), c.alpha);
    }
    EXPECT_EQ(test::WriteBody(*read), c.body);
    EXPECT_EQ(test::WriteBody(*read->Clone()), c.body);

    // Fields to bytes.
    auto made = CreateObject(255, nullptr, c.classId);
    // Only the id, image and alpha are set on the new tag. The JPEG3 length field is never given,
    // so a matching body shows that it is worked out from the image bytes when the tag is written.
    JpegFields m = FieldsOf(*made);
    if (m.id != nullptr) *m.id = c.id;
    m.image->SetBytes(c.image);
    if (m.alpha != nullptr) m.alpha->SetBytes(c.alpha);
    EXPECT_EQ(test::WriteBody(*made), c.body);
  }
}

TEST(JpegTags, DataItemsAreTheirOwnClasses) {
  CDefineBitsTag bits;
  CDefineBitsJPEG2Tag jpeg2;
  // DefineBits and JPEG2 hold their images in different item classes, and the class id is what
  // tells them apart.
  EXPECT_EQ(bits.Jpeg().GetClassId(), kClassJPEGDataItem);
  EXPECT_EQ(jpeg2.Jpeg().GetClassId(), kClassJPEGDataWithTableItem);
  EXPECT_TRUE(IsModelled(kClassDefineBitsJPEG3Tag));
  EXPECT_TRUE(IsModelled(kClassJPEGDataWithTableItem));
}

// --- what the image bytes are, and the stream a decoder accepts ---

TEST(EmbeddedImages, FormatAndSizeFromTheFirstBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    EmbeddedImageFormat format;
    uint32_t width, height;
    bool erroneous;
  };
  // Start of image, one table segment and end of image, with no frame header. The segment length
  // of 3 counts its own two bytes and one byte of data.
  const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xD9};
  // A JPEG frame header stores height before width, so 00 02 00 03 is 3 wide and 2 high. GIF sizes
  // are little-endian: 10 00 is 16. The erroneous flag is about the start of the stream only: the
  // same four bytes at the seam between tables and image leave it false. The cut entry ends after
  // the first height byte, so the format is known but the size stays 0 by 0.
  const Case cases[] = {
      {"JPEG", kJpeg, EmbeddedImageFormat::kJpeg, 3, 2, false},
      {"JPEG behind the erroneous header", Concat({kErroneousHeader, kJpeg}), EmbeddedImageFormat::kJpeg, 3,
       2, true},
      {"tables glued to an image",
       Concat({Bytes(tables.begin(), tables.end() - 2), kErroneousHeader,
               Bytes(kJpeg.begin() + 2, kJpeg.end())}),
       EmbeddedImageFormat::kJpeg, 3, 2, false},
      {"tables only", tables, EmbeddedImageFormat::kJpeg, 0, 0, false},
      {"PNG", kPng, EmbeddedImageFormat::kPng, 300, 33, false},
      {"GIF89a",
       {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x00, 0x20, 0x00},
       EmbeddedImageFormat::kGif,
       16,
       32,
       false},
      {"nothing known", {0x00, 0x01, 0x02}, EmbeddedImageFormat::kUnknown, 0, 0, false},
      {"empty", {}, EmbeddedImageFormat::kUnknown, 0, 0, false},
      {"cut inside the frame header", Bytes(kJpeg.begin(), kJpeg.begin() + 14), EmbeddedImageFormat::kJpeg, 0,
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EmbeddedImageInfo info = InspectEmbeddedImage(c.bytes);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.erroneousHeader, c.erroneous);
  }
}

TEST(EmbeddedImages, DecodableJpegDropsEoiSoiPairsBeforeTheFrameOnly) {
  // The end-of-image marker is left off, so that adding the pair and an image without its start
  // marker builds a seam exactly as if two whole streams had been joined.
  const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00};
  const Bytes image = Bytes(kJpeg.begin() + 2, kJpeg.end());  // without its SOI
  // After the frame header the same four bytes are image data and stay.
  const Bytes tail = Concat({kJpeg, kErroneousHeader});
  struct Case {
    const char* name;
    Bytes in, out;
  };
  // Every pair ahead of the frame header goes, wherever it stands, and the "both" entry has two of
  // them. A stream that is not a JPEG comes back as it was.
  const Case cases[] = {
      {"plain", kJpeg, kJpeg},
      {"erroneous header", Concat({kErroneousHeader, kJpeg}), kJpeg},
      {"seam of tables and image", Concat({tables, kErroneousHeader, image}), Concat({tables, image})},
      {"both", Concat({kErroneousHeader, tables, kErroneousHeader, image}), Concat({tables, image})},
      {"pair behind the frame stays", tail, tail},
      {"not a JPEG", kPng, kPng},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodableJpeg(c.in), c.out);
  }
  // The raw bytes of a tag are not touched by asking.
  CDefineBitsJPEG2Tag tag;
  tag.Jpeg().SetBytes(Concat({kErroneousHeader, kJpeg}));
  EXPECT_EQ(tag.Jpeg().Decodable(), kJpeg);
  // The stored bytes still hold the four-byte pair that the decodable copy lost, so writing the
  // tag would keep it.
  EXPECT_EQ(tag.Jpeg().Bytes().size(), kJpeg.size() + 4);
}

TEST(JpegTags, AlphaPlaneInflatesWithoutChangingTheStoredBytes) {
  // One alpha byte for each pixel of the 3 by 2 picture in kJpeg. The plane has no row padding.
  const Bytes plane = Pattern(6, 40);  // 3 x 2
  const Bytes packed = test::Deflate(plane, 1);
  const Bytes body = Concat({U16(1), U32(uint32_t(kJpeg.size())), kJpeg, packed});
  bool complete = false;
  auto tag = test::ReadBody(kClassDefineBitsJPEG3Tag, body, &complete);
  ASSERT_TRUE(complete);
  auto& jpeg3 = *As<CDefineBitsJPEG3Tag>(tag.get());
  std::vector<uint8_t> got;
  ASSERT_TRUE(jpeg3.AlphaPlane(got));
  EXPECT_EQ(got, plane);
  // Asking for the plane must not unpack or repack what is stored, so the body is still the
  // original one here.
  EXPECT_EQ(test::WriteBody(jpeg3), body);

  // A new plane is compressed when written and reads back the same.
  const Bytes next = Pattern(6, 90);
  jpeg3.SetAlphaPlane(next);
  // The new plane is read back through a second tag rather than compared as bytes, since only the
  // inflated content is fixed and not how it was compressed.
  auto again = test::ReadBody(kClassDefineBitsJPEG3Tag, test::WriteBody(jpeg3), &complete);
  ASSERT_TRUE(complete);
  ASSERT_TRUE(As<CDefineBitsJPEG3Tag>(again.get())->AlphaPlane(got));
  EXPECT_EQ(got, next);

  // No plane for a PNG payload, or for alpha shorter than the picture.
  CDefineBitsJPEG3Tag png;
  // The alpha data itself is good here, so the refusal comes from the image not being a JPEG.
  png.Jpeg().SetBytes(kPng);
  png.Alpha().SetBytes(packed);
  EXPECT_FALSE(png.AlphaPlane(got));
  CDefineBitsJPEG3Tag shortAlpha;
  shortAlpha.Jpeg().SetBytes(kJpeg);
  // Five alpha bytes can't cover six pixels. The buffer held a six-byte plane from the read above,
  // so the last check also shows that a refusal leaves no old plane in it.
  shortAlpha.Alpha().SetBytes(test::Deflate(Pattern(5, 0), 9));
  EXPECT_FALSE(shortAlpha.AlphaPlane(got));
  EXPECT_TRUE(got.empty());
}

// --- lossless bitmaps ---

struct LosslessCase {
  const char* name;
  int classId;
  uint8_t format;
  uint16_t width, height;
  // The value stored in the file, one less than the number of colours: 255 means 256 entries and 0
  // means one.
  uint8_t colors;
  uint64_t expected;  // inflated bytes: colour table plus padded rows
  uint32_t stride;
};

// Format 3 uses one byte a pixel and format 4 two, with rows padded to a multiple of four. At
// width 5, format 3 has rows of 8 bytes, so two rows and 256 RGB entries make 16 + 768 = 784. At
// width 3, format 4 needs 6 bytes and pads to 8. Format 5 at 5 by 20 is 20 * 20 = 400. Table
// entries take three bytes in the first tag and four in the second, which has alpha.
const LosslessCase kLossless[] = {
    {"fmt3 w5 RGB table", kClassDefineBitsLossLessTag, 3, 5, 2, 255, 8 * 2 + 3 * 256, 8},
    {"fmt3 w5 RGBA table", kClassDefineBitsLossLess2Tag, 3, 5, 2, 255, 8 * 2 + 4 * 256, 8},
    {"fmt3 w1 one colour", kClassDefineBitsLossLessTag, 3, 1, 1, 0, 4 + 3, 4},
    {"fmt3 w7", kClassDefineBitsLossLess2Tag, 3, 7, 3, 1, 8 * 3 + 4 * 2, 8},
    {"fmt4 w3", kClassDefineBitsLossLessTag, 4, 3, 2, 0, 4 * 2 * 2, 8},
    {"fmt4 w4", kClassDefineBitsLossLessTag, 4, 4, 1, 0, 8, 8},
    // Four bytes a pixel need no padding, with or without alpha.
    {"fmt5 w3 RGB", kClassDefineBitsLossLessTag, 5, 3, 1, 0, 12, 12},
    {"fmt5 w3 ARGB", kClassDefineBitsLossLess2Tag, 5, 3, 1, 0, 12, 12},
    {"fmt5 w5 h20 RGB", kClassDefineBitsLossLessTag, 5, 5, 20, 0, 400, 20},
    {"fmt5 empty", kClassDefineBitsLossLessTag, 5, 0, 0, 0, 0, 0},
};

// Builds the bytes in front of the compressed data: id, format, width and height make seven, and
// format 3 adds an eighth for the colour table size. The other formats have no such byte, so
// adding it would shift the compressed data by one.
Bytes LosslessHeader(const LosslessCase& c) {
  Bytes h = Concat({U16(0x55), {c.format}, U16(c.width), U16(c.height)});
  if (c.format == 3) h.push_back(c.colors);
  return h;
}

TEST(LosslessBitmaps, HeaderSizesAndPixelsRoundTripByteForByte) {
  for (const auto& c : kLossless) {
    SCOPED_TRACE(c.name);
    const Bytes pixels = Pattern(c.expected, c.format);
    // Packed at level 1: writing the bytes back unchanged is visible, recompressing is not.
    const Bytes body = Concat({LosslessHeader(c), test::Deflate(pixels, 1)});
    bool complete = false;
    auto read = test::ReadBody(c.classId, body, &complete);
    ASSERT_TRUE(complete);
    // The cast is unchecked. It holds because every class id in the table is one of the two
    // lossless tags, which are both used through this base.
    auto* tag = static_cast<CBitsLossLessTag*>(read.get());
    const CBitsLossLessItem& bitmap = tag->Bitmap();
    EXPECT_EQ(tag->characterId, 0x55);
    EXPECT_EQ(bitmap.format, c.format);
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.height, c.height);
    // Formats 4 and 5 have no table size in their header, so the field must stay 0.
    EXPECT_EQ(bitmap.colorTableSize, c.format == 3 ? c.colors : 0);
    EXPECT_EQ(bitmap.HasAlpha(), c.classId == kClassDefineBitsLossLess2Tag);
    EXPECT_EQ(bitmap.ExpectedSize(), c.expected);
    EXPECT_EQ(bitmap.RowStride(), c.stride);
    EXPECT_EQ(bitmap.Data().GetExpectedSize(), static_cast<int>(c.expected));
    std::vector<uint8_t> got;
    // The pixels are fetched before the tag is written, so the byte comparison that follows also
    // proves that inflating them left the stored stream alone.
    ASSERT_TRUE(bitmap.Pixels(got));
    EXPECT_EQ(got, pixels);
    EXPECT_EQ(test::WriteBody(*read), body);
    EXPECT_EQ(test::WriteBody(*read->Clone()), body);

    // Fields to bytes: new pixels are packed when written, never larger than zlib level 9 packs them.
    auto made = CreateObject(255, nullptr, c.classId);
    auto* fresh = static_cast<CBitsLossLessTag*>(made.get());
    fresh->characterId = 0x55;
    ASSERT_TRUE(fresh->Bitmap().SetPixels(c.format, c.width, c.height, c.colors, pixels));
    const Bytes written = test::WriteBody(*made);
    const Bytes header = LosslessHeader(c);
    // The comparison below reads as many bytes from written as the header has, so a shorter result
    // has to stop the test first.
    ASSERT_GE(written.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), written.begin()));
    EXPECT_LE(written.size(), header.size() + test::Deflate(pixels, 9).size());
    auto back = test::ReadBody(c.classId, written, &complete);
    ASSERT_TRUE(complete);
    ASSERT_TRUE(static_cast<CBitsLossLessTag*>(back.get())->Bitmap().Pixels(got));
    EXPECT_EQ(got, pixels);
  }
}

// The level belongs to the class, 1 for the first tag and 3 for the second. Neither SetVersion nor
// the version handed to Clone may change it.
TEST(LosslessBitmaps, FixedLevelsHoldWhateverTheListSays) {
  CDefineBitsLossLessTag one;
  CDefineBitsLossLess2Tag two;
  one.SetVersion(3);
  two.SetVersion(1);
  EXPECT_EQ(one.GetLevel(), 1);
  EXPECT_EQ(two.GetLevel(), 3);
  EXPECT_EQ(one.Clone(nullptr, 3)->GetLevel(), 1);
  EXPECT_EQ(two.Clone(nullptr, 255)->GetLevel(), 3);
}

TEST(LosslessBitmaps, SetPixelsRefusesDataOfTheWrongSize) {
  CDefineBitsLossLess2Tag tag;
  CBitsLossLessItem& b = tag.Bitmap();
  ASSERT_TRUE(b.SetPixels(5, 2, 2, 0, Pattern(16, 0)));
  // Format 5 at 3 by 2 needs 3 * 4 * 2 = 24 bytes and gets 16.
  EXPECT_FALSE(b.SetPixels(5, 3, 2, 0, Pattern(16, 0)));
  EXPECT_FALSE(b.SetPixels(3, 2, 2, 0, Pattern(16, 0)));  // 8 + 4: the table needs one RGBA entry
  // Refused calls must leave the bitmap as the last accepted one made it, still 2 wide and in
  // format 5.
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.format, 5);
  // A colour-table size is meaningless beside direct pixels and is dropped.
  ASSERT_TRUE(b.SetPixels(4, 2, 1, 77, Pattern(4, 0)));
  EXPECT_EQ(b.colorTableSize, 0);
}

// --- hostile bodies: a message, no crash, and the movie written back unchanged ---

// Whether the image data of a bitmap tag can be had (pixels, or the alpha plane).
bool ImageDataAvailable(CSWFObject& tag) {
  // The buffer is only a place for the result to go; the caller wants to know whether the data
  // could be had. Any other class, such as a tag kept raw, answers false.
  std::vector<uint8_t> buf;
  if (auto* j3 = As<CDefineBitsJPEG3Tag>(&tag)) return j3->AlphaPlane(buf);
  if (tag.GetClassId() == kClassDefineBitsLossLessTag || tag.GetClassId() == kClassDefineBitsLossLess2Tag)
    return static_cast<CBitsLossLessTag&>(tag).Bitmap().Pixels(buf);
  return false;
}

TEST(BitmapTags, HostileBodiesAreReportedAndCarriedThroughUnchanged) {
  struct Case {
    const char* name;
    uint16_t code;
    Bytes body;
    // One message id serves both kinds of entry. With askData false it must appear while the movie
    // is read; with askData true it must be absent then and appear once the data is requested.
    int report;      // expected at reading, or (askData) when the image data is asked for
    int classAfter;  // the class the tag is held as
    bool askData;
  };
  const Bytes notZlib = {0x12, 0x34, 0x56};
  // Begins with a valid zlib header, 78 9C, so a look at the header finds nothing wrong. The next
  // byte, 0xFF, announces a block type that deflate does not have, which shows only on inflating.
  // The bytes of notZlib already fail at the header.
  const Bytes damaged = {0x78, 0x9C, 0xFF, 0xFF, 0x00, 0x13, 0x37};
  const Bytes whole = test::Deflate(Pattern(64 * 64 * 4, 1), 9);
  // Half of a good stream: it starts to inflate and then runs out of input before its end.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  const Bytes jpeg3Head = Concat({U16(1), U32(uint32_t(kJpeg.size())), kJpeg});
  // Damage to a tag's own fields, such as a cut header or an impossible length, leaves it held as
  // an unknown tag. Damage confined to the compressed data keeps the tag's class, because the
  // fields around that data could still be read.
  const Case cases[] = {
      {"JPEG3 image length beyond the tag", 35, Concat({U16(1), U32(0xFFFFFF00u), kJpeg}),
       kMsgReadDataMoreThanFile, kClassUnKnownTag, false},
      {"JPEG3 length field cut", 35, Concat({U16(1), {0x10, 0x00}}), kMsgCantRead, kClassUnKnownTag, false},
      {"JPEG3 alpha that is not zlib", 35, Concat({jpeg3Head, notZlib}), kMsgCantDecompress,
       kClassDefineBitsJPEG3Tag, false},
      {"JPEG3 alpha that does not inflate", 35, Concat({jpeg3Head, damaged}), kMsgCantDecompress,
       kClassDefineBitsJPEG3Tag, true},
      {"lossless data that is not zlib", 20, Concat({U16(2), {5}, U16(3), U16(1), notZlib}),
       kMsgCantDecompress, kClassDefineBitsLossLessTag, false},
      {"lossless zlib that does not inflate", 20, Concat({U16(2), {5}, U16(3), U16(1), damaged}),
       kMsgCantDecompress, kClassDefineBitsLossLessTag, true},
      {"lossless zlib cut short", 36, Concat({U16(2), {5}, U16(64), U16(64), cut}), kMsgCantDecompress,
       kClassDefineBitsLossLess2Tag, true},
      {"lossless header cut", 20, Concat({U16(2), {3}, U16(3)}), kMsgCantRead, kClassUnKnownTag, false},
      {"DefineBits without an id", 6, {0x01}, kMsgCantRead, kClassUnKnownTag, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::MovieOf(8, {{c.code, c.body}});
    // Declared before the result so that it outlives the movie, which still reports to it when the
    // image data is asked for further down.
    test::MessageRecorder sink;
    const auto r = test::RoundTripMovie(file, &sink);
    ASSERT_TRUE(r.readOk);
    // Compares two truths: the message must have been seen if this entry expects it at reading,
    // and must not have been seen if it is due only later.
    EXPECT_EQ(sink.Count(c.report) > 0, !c.askData);
    ASSERT_GE(r.movie->Tags().Count(), 1);
    CSWFObject& tag = *r.movie->Tags().Get(0);
    EXPECT_EQ(tag.GetClassId(), c.classAfter);
    // Whatever class the tag ended up in, the whole file must be written back byte for byte.
    EXPECT_EQ(r.written, file);
    if (c.askData) {
      // The order matters: this request is what triggers the message counted on the next line.
      EXPECT_FALSE(ImageDataAvailable(tag));
      EXPECT_GT(sink.Count(c.report), 0);
    }
  }
}

TEST(LosslessBitmaps, HugeDimensionsCostNothingAndGiveNoPixels) {
  // 65535 x 65535 ARGB promises 17 GB; the data is a few bytes.
  const Bytes body = Concat({U16(9), {5}, U16(0xFFFF), U16(0xFFFF), test::Deflate(Pattern(4, 0), 9)});
  test::MessageRecorder sink;
  bool complete = false;
  auto tag = test::ReadBody(kClassDefineBitsLossLess2Tag, body, &complete, &sink);
  ASSERT_TRUE(complete);
  const CBitsLossLessItem& b = static_cast<CBitsLossLessTag*>(tag.get())->Bitmap();
  // The first factor is made 64-bit so that the product, 17179344900, is not worked out in int,
  // where it would overflow.
  EXPECT_EQ(b.ExpectedSize(), uint64_t{65535} * 65535 * 4);
  // The dump's expected size is an int, which can't hold that product, so it reads -1 instead of a
  // wrapped number.
  EXPECT_EQ(b.Data().GetExpectedSize(), -1);
  std::vector<uint8_t> got;
  EXPECT_FALSE(b.Pixels(got));
  EXPECT_EQ(test::WriteBody(*tag), body);
}

TEST(LosslessBitmaps, AskingForTheDumpOfDamagedDataKeepsItsBytes) {
  // The dump's own inflated form is refused for data that does not inflate completely.
  const Bytes whole = test::Deflate(Pattern(400, 3), 9);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  const Bytes body = Concat({U16(1), {5}, U16(5), U16(20), cut});
  auto tag = test::ReadBody(kClassDefineBitsLossLessTag, body);
  CZDumpItem& data = static_cast<CBitsLossLessTag*>(tag.get())->Bitmap().Data();
  // The result is ignored on purpose; what counts is the state the call leaves behind. The data
  // must still be packed, or the tag would no longer write the bytes it was read from.
  data.GetData();
  EXPECT_TRUE(data.IsPacked());
  EXPECT_EQ(test::WriteBody(*tag), body);
}

// --- the corpus: every lossless bitmap gives its pixels, every JPEG its size ---

void ForEachTag(const CTagsItem& tags, const std::function<void(const CSWFObject&)>& visit) {
  // Visits each tag before the tags inside it and goes down into sprites at any depth, so bitmaps
  // nested in a sprite are checked too. Null entries in the list are skipped.
  for (const CSWFObject* e : tags.Elements()) {
    if (e == nullptr) continue;
    visit(*e);
    if (const auto* sprite = As<CDefineSpriteTag>(e)) ForEachTag(sprite->Tags(), visit);
  }
}

TEST(BitmapCorpus, LosslessPixelsJpegSizesAndAlphaPlanes) {
  const auto files = test::CorpusFiles("real");
  if (files.empty()) GTEST_SKIP() << "corpus folder absent: skipped";
  // A crash test of players: 62525 x 17173 pixels promised by four bytes.
  const std::string hugeImage = "image__crash-0.6.4-huge-image-8.swf";
  int lossless = 0, jpegs = 0, alphas = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    // Made anew for each file, so the count checked at the end of the loop belongs to this file
    // alone.
    test::MessageRecorder sink;
    bool ok = false;
    auto movie = ReadMovie(test::ReadFileBytes(path), &sink, &ok);
    const bool huge = path.filename() == hugeImage;
    ForEachTag(movie->Tags(), [&](const CSWFObject& e) {
      std::vector<uint8_t> buf;
      const int id = e.GetClassId();
      if (id == kClassDefineBitsLossLessTag || id == kClassDefineBitsLossLess2Tag) {
        const auto* l = static_cast<const CBitsLossLessTag*>(&e);
        ++lossless;
        // Every bitmap must give its pixels, except those in the one huge-image file, which must
        // refuse.
        EXPECT_EQ(l->Bitmap().Pixels(buf), !huge) << "character " << l->characterId;
      } else if (const auto* j3 = As<CDefineBitsJPEG3Tag>(&e)) {
        const EmbeddedImageInfo info = j3->Jpeg().Inspect();
        // Leaves the visitor for this tag only and the walk goes on. PNG and GIF payloads are
        // skipped here and in the JPEG2 branch, so neither is counted as a JPEG.
        if (info.format != EmbeddedImageFormat::kJpeg) return;
        ++jpegs;
        EXPECT_GT(info.width * info.height, 0u) << "character " << j3->characterId;
        ++alphas;
        EXPECT_TRUE(j3->AlphaPlane(buf)) << "character " << j3->characterId;
      } else if (const auto* j2 = As<CDefineBitsJPEG2Tag>(&e)) {
        const EmbeddedImageInfo info = j2->Jpeg().Inspect();
        if (info.format != EmbeddedImageFormat::kJpeg) return;
        ++jpegs;
        EXPECT_GT(info.width * info.height, 0u) << "character " << j2->characterId;
        // Real files may carry the erroneous header; the copy meant for a decoder must not start
        // with it.
        const Bytes decodable = j2->Jpeg().Decodable();
        EXPECT_FALSE(InspectEmbeddedImage(decodable).erroneousHeader);
      }
    });
    // This holds for the huge-image file as well, so its pixels have to be refused without a
    // decompression message.
    EXPECT_EQ(sink.Count(kMsgCantDecompress), 0);
  }
  std::printf("[corpus] %d lossless bitmaps, %d JPEG images, %d alpha planes\n", lossless, jpegs, alphas);
}

TEST(BitmapCorpus, EveryCorpusRecordWritesBackItsBody) {
  // The six codes are those of the bitmap tags: DefineBits 6, JPEGTables 8, JPEG2 21 and JPEG3 35,
  // and the two lossless tags 20 and 36. A new bitmap tag needs its code added here to be covered.
  const test::CorpusTagTally t = test::CheckCorpusTagsWriteBack({6, 8, 20, 21, 35, 36});
  if (!t.corpusFound) GTEST_SKIP() << "corpus folder absent: skipped";
  EXPECT_EQ(t.surplus, 0);
  std::printf("[corpus] bitmap tags: %d records, %d written back identical, %d carried raw\n", t.tags,
              t.identical, t.raw);
}

}  // namespace
}  // namespace kv
