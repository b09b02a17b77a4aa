// The object model: class ids and names, the factory, clones, collections,
// strings, dumps and core messages.
#include <gtest/gtest.h>

#include <set>

#include "core/class_factory.h"
#include "core/collections.h"
#include "core/dumps.h"
#include "core/movie.h"
#include "core/numbers.h"
#include "core/strings.h"
#include "support/message_recorder.h"

namespace kv {
namespace {

using test::MessageRecorder;

// The size is set first, since the loop writes straight into the buffer through an index. No read
// position is moved here, so a test reads from the first byte.
CSWFStream StreamOf(std::initializer_list<uint8_t> bytes) {
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(bytes.size()));
  size_t i = 0;
  for (uint8_t b : bytes) s.MutableData()[i++] = b;
  return s;
}

// Copies the whole buffer whatever the current position is, so it can follow a write without a
// rewind.
std::vector<uint8_t> BytesOf(const CSWFStream& s) {
  return {s.Data(), s.Data() + s.GetSize()};
}

TEST(ClassFactory, EveryConcreteIdCreatesItsClass) {
  // Ids for which the factory must return null. Every other id below kClassCount must create an
  // object, so a new id fails here until the factory knows it or it is listed as abstract.
  const std::set<int> abstract = {0, 1, 3, 284, 292, 293, 335};
  for (int id = 0; id < kClassCount; ++id) {
    auto obj = CreateObject(255, nullptr, id);
    if (abstract.count(id) != 0) {
      EXPECT_EQ(obj, nullptr) << id;
      continue;
    }
    ASSERT_NE(obj, nullptr) << id;
    EXPECT_EQ(obj->GetClassId(), id);
    EXPECT_EQ(obj->GetClassName(), ClassName(id));
    // The clone must keep the concrete class: a class that inherited its parent's clone would come
    // back with another id.
    auto copy = obj->Clone();
    ASSERT_NE(copy, nullptr) << id;
    EXPECT_EQ(copy->GetClassId(), id);
    EXPECT_NE(copy.get(), obj.get());
  }
  // The first id past either end of the range gives null as well.
  EXPECT_EQ(CreateObject(255, nullptr, kClassCount), nullptr);
  EXPECT_EQ(CreateObject(255, nullptr, -1), nullptr);
}

// The names are spelled out because the factory test only compares an object's name with the
// table; a change made to both would pass there.
TEST(ClassNames, TheThreeTableEntriesThatDifferFromTheirClass) {
  EXPECT_EQ(CSWF().GetClassName(), "CSWFClass");
  EXPECT_EQ(ClassName(kClassUnknownAction), "CUnknownAction");
  EXPECT_EQ(ClassName(kClassGradientFilter), "CGradientCFilter");
  EXPECT_EQ(ClassName(kClassEndTag), "CEndTag");
  EXPECT_EQ(ClassName(kClassShowFrameTag), "CShowFrameTag");
  EXPECT_EQ(ClassName(kClassUnKnownTag), "CUnKnownTag");
}

// Every class that draws a bitmap, and only those: the character table and the
// image step find a bitmap's users through these two tests.
TEST(ClassNames, BitmapFillClassesAreTheBitMapItems) {
  // The name's ending and its CMorph prefix decide the expected answer, so a bitmap class
  // satisfies exactly one of the two tests and any other class neither.
  for (int id = 0; id < kClassCount; ++id) {
    const std::string_view name = ClassName(id);
    const bool bitmap = name.ends_with("BitMapItem");
    EXPECT_EQ(IsBitmapFillClass(id), bitmap && !name.starts_with("CMorph")) << name;
    EXPECT_EQ(IsMorphBitmapFillClass(id), bitmap && name.starts_with("CMorph")) << name;
  }
}

TEST(CoreMessages, LineFormat) {
  struct Case {
    int code;
    uint8_t severity;
    const char* want;
  };
  // A line is the severity's prefix, a space, the code's text, then the data and the sender's
  // class. Code 0x9000 yields no text, so two spaces meet; severity 9 yields no prefix, so the
  // line starts with the space.
  const Case cases[] = {
      {0x8007, kSeverityError, " Error Invalid file header Data 3 class CSWFItem"},
      {0x9000, kSeverityWarning, "(Warning)  Data 3 class CSWFItem"},
      {0x8010, 9, " Found unknown tag Data 3 class CSWFItem"},
      {0x801C, kSeverityInternalError, "(:Internal error:) Data small read big Tag Data 3 class CSWFItem"},
  };
  for (const auto& c : cases) {
    // A new recorder for each case keeps the line count at one.
    MessageRecorder rec;
    CSWFItem sender;
    rec.Report(&sender, c.code, 3, c.severity, nullptr);
    ASSERT_EQ(rec.lines.size(), 1u);
    EXPECT_EQ(rec.lines[0], c.want);
    EXPECT_EQ(rec.LastCode(), c.code);
  }
  MessageRecorder rec;
  CSWFItem sender;
  // The formatted extra text goes after the class name and brings its own leading space. The 5 in
  // "Data 5" and the 5 in "New size 5" are separate arguments.
  rec.Report(&sender, 0x800A, 5, kSeverityWarning, " New size %d", 5);
  EXPECT_EQ(rec.lines.back(),
            "(Warning) The data in the memory dump was cut before reading Data 5 class CSWFItem New size 5");
  rec.NotifyFiltersFound();
  EXPECT_TRUE(rec.GetFiltersFound());
  EXPECT_EQ(rec.lines.back(), "Flash filter found");
}

TEST(Collections, CountFieldsAtTheirLimits) {
  struct Case {
    const char* name;
    int classId;
    uint8_t level;
    std::vector<uint8_t> head;  // count bytes written for 300 elements
  };
  // 300 is 0x012C. One byte keeps 300 - 256 = 44; a word is stored low byte first, 2C 01. The
  // byte-word form writes FF and then the word, but at level 1 it has no escape and wraps like a
  // byte. EncodedU32 stores seven bits at a time: 0x2C with the continuation bit is AC, then 300
  // >> 7 = 2.
  const Case cases[] = {
      {"byte count wraps", kClassSWFItemsByteCount, 255, {44}},
      {"word count", kClassSWFItemsWordCount, 255, {0x2C, 0x01}},
      {"byte-word escapes", kClassSWFItemsByteWordCount, 255, {0xFF, 0x2C, 0x01}},
      {"byte-word at level 1", kClassSWFItemsByteWordCount, 1, {44}},
      {"EncodedU32", kClassSWFItemsEncodedU32Count, 255, {0xAC, 0x02}},
  };
  for (const auto& c : cases) {
    auto obj = CreateObject(c.level, nullptr, c.classId);
    auto* list = static_cast<CSWFItems*>(obj.get());
    // The factory call names only the list's class, so the element class has to be set before
    // AppendNew can create elements.
    list->SetElementClass(kClassUInt8);
    for (int i = 0; i < 300; ++i) list->AppendNew(0);
    CSWFStream s;
    ASSERT_TRUE(list->Write(s)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(s.Data(), s.Data() + c.head.size()), c.head) << c.name;
    // Each element takes one byte, and all 300 are written even where the count field says 44.
    EXPECT_EQ(s.GetSize(), c.head.size() + 300) << c.name;
  }
}

TEST(Collections, CountableListShorterThanPromised) {
  MessageRecorder rec;
  CSWFItemsByteCount list(nullptr, 255, kClassUInt8);
  // The count promises five elements but only two bytes follow. Reading stops at the first element
  // that fails instead of adding all five.
  CSWFStream s = StreamOf({5, 10, 20});
  s.SetSink(&rec);
  EXPECT_FALSE(list.Read(s));
  EXPECT_EQ(list.Count(), 3);  // two read, the third kept partly read
  // Lower bounds: the test fixes which messages must appear, not how often.
  EXPECT_GE(rec.Count(kMsgCantRead), 1);
  EXPECT_GE(rec.Count(kMsgReadDataMoreThanFile), 1);
}

TEST(Collections, UncreatableElementsAreReported) {
  MessageRecorder rec;
  // The factory creates no object for this element class, so both promised elements are dropped
  // and the message carries the class id as its data. The result of Read is not checked.
  CSWFItemsByteCount list(nullptr, 255, kClassNumber);
  CSWFStream s = StreamOf({2, 1, 2});
  s.SetSink(&rec);
  list.Read(s);
  EXPECT_EQ(list.Count(), 0);
  ASSERT_NE(rec.Find(kMsgCantAllocate), nullptr);
  EXPECT_EQ(rec.Find(kMsgCantAllocate)->data, kClassNumber);
}

// Unlike a counted list, this one reads successfully when the bytes run out: it supplies the
// terminator itself, though the short read is still reported.
TEST(Collections, UncountableListWithoutTerminatorGetsOne) {
  MessageRecorder rec;
  CSWFItemsUnCountable list(nullptr, 255, kClassUInt8);
  CSWFStream s = StreamOf({7, 8});
  s.SetSink(&rec);
  EXPECT_TRUE(list.Read(s));
  EXPECT_EQ(list.Count(), 3);  // 7, 8 and the partly read third
  ASSERT_NE(list.GetTerminator(), nullptr);
  EXPECT_GE(rec.Count(kMsgReadDataMoreThanFile), 1);
  CSWFStream out;
  ASSERT_TRUE(list.Write(out));
  EXPECT_EQ(out.GetSize(), 4u);  // three elements and the terminator

  // An empty string is an empty element: it ends a list of strings.
  CSWFItemsUnCountable terminated(nullptr, 255, kClass0TrmStringItem);
  // 'a' and its zero form the one element; the next zero is the empty string that ends the list,
  // and it is not counted. The 'x' lies beyond the list.
  CSWFStream t = StreamOf({'a', 0, 0, 'x'});
  EXPECT_TRUE(terminated.Read(t));
  EXPECT_EQ(terminated.Count(), 1);
  EXPECT_TRUE(terminated.TerminatorWasRead());
}

TEST(Collections, CloneSharesNothing) {
  C0TrmStringsItem list;
  for (const char* t : {"one", "two"}) {
    const int i = list.AppendNew(0);
    list.GetAs<C0TrmStringItem>(i)->SetText(t);
  }
  auto copy = CloneAs(list);
  ASSERT_EQ(copy->Count(), 2);
  // Different addresses alone would not show that the text is separate, so the copy is changed and
  // the original read again.
  EXPECT_NE(copy->Get(0), list.Get(0));
  copy->GetAs<C0TrmStringItem>(0)->SetText("changed");
  EXPECT_EQ(list.GetAs<C0TrmStringItem>(0)->GetText(), "one");
  CSWFStream a, b;
  list.Write(a);
  // A fresh clone is needed here, because the first copy now holds other text.
  CloneAs(list)->Write(b);
  EXPECT_EQ(BytesOf(a), BytesOf(b));
}

TEST(Strings, ZeroTerminatedAndPascal) {
  C0TrmStringItem z;
  CSWFStream s1 = StreamOf({'a', 'b'});
  EXPECT_FALSE(z.Read(s1));  // no terminator: the bytes are kept
  EXPECT_EQ(z.GetText(), "ab");
  // The same object is read again: an empty stream counts as success and must clear the "ab" left
  // from before.
  CSWFStream s2 = StreamOf({});
  EXPECT_TRUE(z.Read(s2));
  EXPECT_EQ(z.GetText(), "");
  CSWFStream s3 = StreamOf({'h', 'i', 0, 'x'});
  EXPECT_TRUE(z.Read(s3));
  EXPECT_EQ(z.GetText(), "hi");
  // The terminator is consumed with the text, which leaves the position at 'x' for the next
  // reader.
  EXPECT_EQ(s3.Tell(), 3u);
  CSWFStream w;
  z.Write(w);
  EXPECT_EQ(BytesOf(w), (std::vector<uint8_t>{'h', 'i', 0}));

  CPascalStringItem p;
  // The first byte is the length, so the read ends after 'c' without needing a terminator.
  CSWFStream s4 = StreamOf({3, 'a', 'b', 'c', 'd'});
  EXPECT_TRUE(p.Read(s4));
  EXPECT_EQ(p.GetText(), "abc");
  CSWFStream w2;
  p.Write(w2);
  EXPECT_EQ(BytesOf(w2), (std::vector<uint8_t>{3, 'a', 'b', 'c'}));
}

TEST(Dumps, CutDumpReportsTheNewLength) {
  MessageRecorder rec;
  CDumpItem d;
  // The length is set by the caller before Read. Ten bytes are asked for and three exist, so the
  // length drops to 3, and the message reports that new length rather than the seven missing
  // bytes.
  d.SetLength(10);
  CSWFStream s = StreamOf({1, 2, 3});
  s.SetSink(&rec);
  d.Read(s);
  EXPECT_EQ(d.GetLength(), 3);
  ASSERT_NE(rec.Find(kMsgDumpCut), nullptr);
  EXPECT_EQ(rec.Find(kMsgDumpCut)->data, 3);
  EXPECT_EQ(std::vector<uint8_t>(d.Bytes().begin(), d.Bytes().end()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Dumps, ZlibDumpInflatesOnDemandAndNeedsItsExpectedSize) {
  std::vector<uint8_t> raw(1000, 42);
  CSWFStream packed;
  packed.WriteBytes(raw.data(), static_cast<uint32_t>(raw.size()));
  // Writing leaves the position at the end; the rewind makes all 1000 bytes the rest that is
  // packed.
  packed.Seek(0);
  packed.DeflateRest(packed.GetSize());
  const std::vector<uint8_t> compressed = BytesOf(packed);

  CZDumpItem z;
  // The length counts the compressed bytes to read, the expected size the bytes after inflating.
  z.SetLength(static_cast<int>(compressed.size()));
  z.SetExpectedSize(1000);
  packed.Seek(0);
  ASSERT_TRUE(z.Read(packed));
  EXPECT_FALSE(z.IsPacked());
  EXPECT_EQ(BytesOf(*z.GetData()), raw);
  CSWFStream out;
  ASSERT_TRUE(z.Write(out));
  // Inflating does not change what is stored: Write gives the same compressed bytes that were
  // read.
  EXPECT_EQ(BytesOf(out), compressed);

  // The stream has no sink in this half, so the dump's message reaches the recorder through its
  // owner.
  CSWF owner;
  MessageRecorder rec;
  owner.SetSink(&rec);
  CZDumpItem unknown(&owner, 255);
  unknown.SetLength(static_cast<int>(compressed.size()));
  out.Seek(0);
  unknown.Read(out);
  EXPECT_TRUE(unknown.IsPacked());
  unknown.GetData();  // no expected size: stays packed
  EXPECT_EQ(rec.Count(kMsgZlibOutEstimateNotSet), 1);
  EXPECT_TRUE(unknown.IsPacked());
}

TEST(Numbers, ValuesTravelBothWays) {
  CUInt8 a;
  a.SetValue(200);
  CDouble d;
  d.SetValue(-2.5);
  CFloat16 h;
  h.SetValue(1.0f);
  CSWFStream s;
  a.Write(s), d.Write(s), h.Write(s);
  // One byte, eight bytes and two bytes. The stream holds no type marks, so the values must be
  // read in the order they were written.
  EXPECT_EQ(s.GetSize(), 11u);
  s.Seek(0);
  CUInt8 a2;
  CDouble d2;
  CFloat16 h2;
  EXPECT_TRUE(a2.Read(s) && d2.Read(s) && h2.Read(s));
  EXPECT_EQ(a2.GetValue(), 200);
  // Exact comparison works because -2.5 and 1.0 have exact binary forms, 1.0 even in 16 bits.
  EXPECT_EQ(d2.GetValue(), -2.5);
  EXPECT_EQ(h2.GetValue(), 1.0f);
}

}  // namespace
}  // namespace kv
