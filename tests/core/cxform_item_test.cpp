// CXFORM and CXFORMWITHALPHA both ways: groups present only when they differ
// from the identity, Nbits the fewest that hold the terms.
#include "core/cxform_item.h"

#include <gtest/gtest.h>

#include <array>

#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

struct CxCase {
  const char* name;
  bool alpha;
  std::array<int32_t, 4> mult;
  std::array<int32_t, 4> add;
  const char* bytes;
};

const CxCase kCases[] = {
    {"identity", false, {256, 256, 256, 256}, {0, 0, 0, 0}, "00"},
    {"identity with alpha", true, {256, 256, 256, 256}, {0, 0, 0, 0}, "00"},
    // 256 needs 10 bits with its sign.
    {"multiply 256 256 256 128 with alpha", true, {256, 256, 256, 128}, {0, 0, 0, 0}, "69 00 40 10 02 00"},
    {"add terms without alpha", false, {256, 256, 256, 256}, {-1, 2, 0, 0}, "8f a0"},
    // The alpha terms count only with has-alpha.
    {"alpha terms ignored without alpha", false, {256, 256, 256, 7}, {0, 0, 0, 9}, "00"},
};

TEST(CXFormItem, TermsAndBytesBothWays) {
  for (const CxCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CCXFormItem cx;
    cx.hasAlpha = c.alpha;
    cx.multRed = c.mult[0];
    cx.multGreen = c.mult[1];
    cx.multBlue = c.mult[2];
    cx.multAlpha = c.mult[3];
    cx.addRed = c.add[0];
    cx.addGreen = c.add[1];
    cx.addBlue = c.add[2];
    cx.addAlpha = c.add[3];
    EXPECT_EQ(HexOf(test::WriteOf(cx)), c.bytes);
    CCXFormItem back;
    back.hasAlpha = c.alpha;
    ASSERT_TRUE(test::ReadFrom(back, Hex(c.bytes), nullptr));
    EXPECT_EQ(HexOf(test::WriteOf(back)), c.bytes);
    EXPECT_EQ(back.IsEmpty(), std::string(c.bytes) == "00");
  }
}

TEST(CXFormItem, ATransformReadWithoutMultiplyTermsIsWrittenWithoutThem) {
  CCXFormItem cx;
  cx.hasAlpha = true;
  // HasAddTerms only, Nbits 4: add 1 2 3 4.
  const auto bytes = Hex("90 48 d0");
  ASSERT_TRUE(test::ReadFrom(cx, bytes, nullptr));
  EXPECT_EQ(cx.multRed, CCXFormItem::kMultOne);
  EXPECT_EQ(cx.addAlpha, 4);
  EXPECT_EQ(HexOf(test::WriteOf(cx)), HexOf(bytes));
}

TEST(CXFormItem, ACutTransformFails) {
  CCXFormItem cx;
  cx.hasAlpha = true;
  EXPECT_FALSE(test::ReadFrom(cx, Hex("69 00"), nullptr));
}

}  // namespace
}  // namespace kv
