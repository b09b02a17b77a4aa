// Push values by type and movie version, both ways, including the property
// values that movies below version 5 push as floats.
#include "core/actions/push_values.h"

#include <gtest/gtest.h>

#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

// One Push body and the class ids its values must be read as, in order. There is no separate
// output field, because every body here must be written back exactly as it was read.
struct PushCase {
  const char* name;
  uint8_t version;
  const char* body;  // a Push body
  std::vector<int> classes;
};

// The type byte 01 is followed by a little-endian float: 00 00 40 41 is 0x41400000, or 12.0. Below
// version 5 a float that is exactly a property index becomes that property's class. Negative zero
// compares equal to 0.0, but as property 0 it would be written without its sign bit, so it has to
// stay a float. The NaN has a low payload bit set, which must survive too.
const PushCase kCases[] = {
    {"property index 12 in a version-4 movie", 4, "01 00 00 40 41", {kClassPopLoadedFrames}},
    {"the same float in a version-6 movie", 6, "01 00 00 40 41", {kClassPOFloat}},
    {"property 0 and 21 in version 4", 4, "01 00 00 00 00 01 00 00 a8 41", {kClassPopX, kClassPopYMouse}},
    {"property 16384 in version 4", 4, "01 00 00 80 46", {kClassPopWthIt}},
    {"22.0 is no property", 4, "01 00 00 b0 41", {kClassPOFloat}},
    {"0.5 is no property", 4, "01 00 00 00 3f", {kClassPOFloat}},
    {"negative zero is no property", 4, "01 00 00 00 80", {kClassPOFloat}},
    {"a NaN stays a float with its bits", 4, "01 01 00 c0 7f", {kClassPOFloat}},
    {"every other type",
     7,
     "00 68 69 00 02 03 04 05 05 01 06 00 00 f8 3f 00 00 00 00 07 78 56 34 12 08 03 09 04 01",
     {kClassPOString, kClassPONull, kClassPONone, kClassPOStoreRegister, kClassPOBoolean, kClassPODouble,
      kClassPOU32, kClassPODictionaryU8, kClassPODictionaryU16}},
    {"empty body", 7, "", {}},
};

TEST(PushValues, ReadByTypeAndVersionAndWriteBack) {
  for (const PushCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RecordingSink sink;
    auto movie = test::MovieOfVersion(c.version, &sink);
    CPushArrayItems values(movie.get(), 255);
    const auto bytes = Hex(c.body);
    ASSERT_TRUE(test::ReadFrom(values, bytes, &sink));
    std::vector<int> classes;
    for (const CSWFObject* e : values.Elements()) classes.push_back(e->GetClassId());
    EXPECT_EQ(classes, c.classes);
    EXPECT_EQ(HexOf(test::WriteOf(values)), HexOf(bytes));
    auto copy = CloneAs(values);
    EXPECT_EQ(HexOf(test::WriteOf(*copy)), HexOf(bytes));
    // No entry may cause a report, not even the NaN or the empty body.
    EXPECT_TRUE(sink.reports.empty());
  }
}

TEST(PushValues, FieldsOfEachType) {
  auto movie = test::MovieOfVersion(7, nullptr);
  CPushArrayItems values(movie.get(), 255);
  // The double is stored with its high half first, each half little-endian: 00 00 f8 3f is
  // 0x3FF80000 and the low half is zero, which makes 1.5. The 16-bit dictionary index 04 01 is
  // 0x0104.
  ASSERT_TRUE(test::ReadFrom(
      values,
      Hex("00 68 69 00 04 05 05 01 06 00 00 f8 3f 00 00 00 00 07 78 56 34 12 08 03 09 04 01 01 00 00 c0 3f"),
      nullptr));
  // The checks below fetch values by position, so the test stops here if the count is wrong.
  ASSERT_EQ(values.Count(), 8);
  EXPECT_EQ(values.GetAs<CPOString>(0)->value.GetText(), "hi");
  EXPECT_EQ(values.GetAs<CPOStoreRegister>(1)->value, 5);
  EXPECT_EQ(values.GetAs<CPOBoolean>(2)->value, 1);
  EXPECT_EQ(values.GetAs<CPODouble>(3)->value, 1.5);
  EXPECT_EQ(values.GetAs<CPOU32>(4)->value, 0x12345678u);
  EXPECT_EQ(values.GetAs<CPODictionaryU8>(5)->value, 3);
  EXPECT_EQ(values.GetAs<CPODictionaryU16>(6)->value, 0x0104);
  EXPECT_EQ(values.GetAs<CPOFloat>(7)->value, 1.5f);
}

// Property values are built without a movie and still write type 01 and their index as a float, 12
// as 00 00 40 41. The base class stands for no property and answers -1.
TEST(PushValues, PropertyValuesWriteTheFloatOfTheirIndex) {
  CPushArrayItems values;
  values.Append(std::make_unique<CPopLoadedFrames>());
  values.Append(std::make_unique<CPopWthIt>());
  EXPECT_EQ(HexOf(test::WriteOf(values)), "01 00 00 40 41 01 00 00 80 46");
  EXPECT_EQ(CPopAplha().PropertyIndex(), 6);
  EXPECT_EQ(CPushProperty().PropertyIndex(), -1);
}

// The flag decides whether the four value bytes follow the type byte. With it cleared, the 2.0 set
// above does not reach the output.
TEST(PushValues, FloatWithoutItsWriteFlagWritesOnlyTheType) {
  CPushArrayItems values;
  auto f = std::make_unique<CPOFloat>();
  f->value = 2.0f;
  f->writeValue = false;
  values.Append(std::move(f));
  EXPECT_EQ(HexOf(test::WriteOf(values)), "01");
}

TEST(PushValues, UnknownTypeAndCutValuesFail) {
  // In order: a type past the last known one, a double with two of its eight bytes, a string
  // without its terminating zero, a 16-bit index with one byte, and a float with two of its four
  // bytes.
  for (const char* body : {"0a 00", "06 00 00", "00 61", "09 01", "01 00 00"}) {
    SCOPED_TRACE(body);
    auto movie = test::MovieOfVersion(4, nullptr);
    CPushArrayItems values(movie.get(), 255);
    EXPECT_FALSE(test::ReadFrom(values, Hex(body), nullptr));
  }
}

// The two pairs of lookups must be inverses over their whole range: types 0 to 9, and property
// indices 0 to 21 plus 16384. Outside it they answer -1. A property class has no push type of its
// own in this table, although its value is written with type 01.
TEST(PushValues, TypeAndPropertyTables) {
  for (uint8_t t = 0; t <= 9; ++t) EXPECT_EQ(PushTypeForClass(PushClassForType(t)), t);
  EXPECT_EQ(PushClassForType(10), -1);
  EXPECT_EQ(PushTypeForClass(kClassPopX), -1);
  for (uint32_t i = 0; i <= 21; ++i)
    EXPECT_EQ(PropertyIndexForClass(PropertyClassForIndex(i)), static_cast<int>(i));
  EXPECT_EQ(PropertyClassForIndex(22), -1);
  EXPECT_EQ(PropertyIndexForClass(PropertyClassForIndex(16384)), 16384);
}

}  // namespace
}  // namespace kv
