// MATRIX both ways: the fewest bits that hold each pair, the identity as one
// byte, and a stored identity pair kept while its values stay as read.
#include "core/matrix_item.h"

#include <gtest/gtest.h>

#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;

struct MatrixCase {
  const char* name;
  float scaleX, scaleY, skew0, skew1;
  int32_t tx, ty;
  const char* bytes;
};

// Values -> bytes -> the same values.
const MatrixCase kMatrices[] = {
    {"identity", 1, 1, 0, 0, 0, 0, "00"},
    // 2.0 is 0x20000: 18 bits and a sign bit.
    {"scale 2.0 and 2.0 with NScaleBits 19", 2, 2, 0, 0, 0, 0, "cd 00 00 20 00 00 00"},
    {"translation (20, -20) with NTranslateBits 6", 1, 1, 0, 0, 20, -20, "0c a5 80"},
    // -1.0 is -0x10000: 17 bits hold it in two's complement.
    {"scale -1.0 in 17 bits", -1, -1, 0, 0, 0, 0, "c6 00 01 00 00 00"},
    {"rotation only", 1, 1, 0.5f, -0.5f, 1, 1, "62 80 00 c0 00 09 40"},
};

TEST(MatrixItem, ValuesAndBytesBothWays) {
  for (const MatrixCase& c : kMatrices) {
    SCOPED_TRACE(c.name);
    CMatrixItem m;
    m.scaleX = c.scaleX;
    m.scaleY = c.scaleY;
    m.rotateSkew0 = c.skew0;
    m.rotateSkew1 = c.skew1;
    m.translateX = c.tx;
    m.translateY = c.ty;
    EXPECT_EQ(HexOf(test::WriteOf(m)), c.bytes);
    CMatrixItem back;
    ASSERT_TRUE(test::ReadFrom(back, Hex(c.bytes), nullptr));
    EXPECT_TRUE(back == m);
    EXPECT_EQ(HexOf(test::WriteOf(*CloneAs(back))), c.bytes);
  }
}

TEST(MatrixItem, AStoredIdentityScaleIsKeptWhileUnchanged) {
  // HasScale with 1.0 and 1.0 in 18 bits, as the Flash authoring tool writes it.
  const auto bytes = Hex("c9 00 00 40 00 00");
  CMatrixItem m;
  ASSERT_TRUE(test::ReadFrom(m, bytes, nullptr));
  EXPECT_TRUE(m.IsIdentity());
  EXPECT_EQ(HexOf(test::WriteOf(m)), HexOf(bytes));
  // Changed values take the shortest form again; so does a cleared matrix.
  m.scaleX = 2.0f;
  m.scaleY = 2.0f;
  EXPECT_EQ(HexOf(test::WriteOf(m)), "cd 00 00 20 00 00 00");
  m.scaleX = m.scaleY = 1.0f;
  m.Clear();
  EXPECT_EQ(HexOf(test::WriteOf(m)), "00");
}

TEST(MatrixItem, AStoredZeroSkewIsKeptWhileUnchanged) {
  // HasRotate with 0 and 0 in no bits.
  const auto bytes = Hex("40 00");
  CMatrixItem m;
  ASSERT_TRUE(test::ReadFrom(m, bytes, nullptr));
  EXPECT_EQ(HexOf(test::WriteOf(m)), "40 00");
  m.rotateSkew0 = 0.25f;
  m.rotateSkew0 = 0.0f;
  EXPECT_EQ(HexOf(test::WriteOf(m)), "40 00");
}

TEST(MatrixItem, ACutMatrixFails) {
  CMatrixItem m;
  EXPECT_FALSE(test::ReadFrom(m, Hex("cc 80"), nullptr));
  EXPECT_FALSE(test::ReadFrom(m, {}, nullptr));
}

}  // namespace
}  // namespace kv
