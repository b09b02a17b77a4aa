/*
 * Exercises the byte and bit cursor of CSWFStream, on which reading and writing of the format's
 * values rest. The tests fill a stream with known bytes or write into an empty one, then compare
 * values, buffer contents and the cursor, which is a byte position plus the bits left in that
 * byte. Bit fields run from the most significant bit down, while multi-byte integers are
 * little-endian even when they start inside a byte. Further tests cover failure at the end of
 * data, borrowed buffers that cannot grow, gaps opened or closed at the cursor, and zlib
 * compression in place.
 */
#include "core/swf_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kv {
namespace {

// Sizes the buffer before filling it, since MutableData gives access only to bytes that already
// exist. The fill bypasses the cursor, so tests start reading at byte 0 without a Seek.
CSWFStream FromBytes(std::vector<uint8_t> bytes) {
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) s.MutableData()[i] = bytes[i];
  return s;
}

// Copies the whole buffer whatever the cursor position, so it can be used straight after writing.
std::vector<uint8_t> Bytes(const CSWFStream& s) {
  return {s.Data(), s.Data() + s.GetSize()};
}

TEST(SWFStreamBits, ZeroBitReadConsumesNothingAndLeavesOutput) {
  CSWFStream s = FromBytes({0xFF});
  uint32_t u = 77;
  EXPECT_TRUE(s.ReadBits(0, u));
  EXPECT_EQ(u, 77u);
  EXPECT_EQ(s.Tell(), 0u);
  EXPECT_EQ(s.BitsLeft(), 8);
}

// After the last whole byte is used up, the cursor stands at the end with BitsLeft back at 8, not
// 0. A failed read leaves the output at 5 and makes both Shortfall and Remaining negative.
TEST(SWFStreamBits, SixteenBitsAtTheEndThenOneMoreFails) {
  CSWFStream s = FromBytes({0x12, 0x34});
  uint32_t u = 0;
  ASSERT_TRUE(s.ReadBits(16, u));
  EXPECT_EQ(u, 0x1234u);
  EXPECT_EQ(s.Tell(), 2u);
  EXPECT_EQ(s.BitsLeft(), 8);
  u = 5;
  EXPECT_FALSE(s.ReadBits(1, u));
  EXPECT_EQ(u, 5u);
  EXPECT_LT(s.Shortfall(), 0);
  EXPECT_LT(s.Remaining(), 0);
}

// ReadUI16 does not align first. Three bits plus sixteen make nineteen, so the cursor ends in byte
// 2 with five bits left.
TEST(SWFStreamBits, UI16AcrossThreeBytesWhenFiveBitsRemain) {
  CSWFStream s = FromBytes({0b11100101, 0xAB, 0xCD});
  uint32_t skip = 0;
  ASSERT_TRUE(s.ReadBits(3, skip));
  uint16_t v = 0;
  ASSERT_TRUE(s.ReadUI16(v));
  // bits: 00101 10101011 110 -> low byte 00101101 (0x2D), high byte 01011110 (0x5E)
  EXPECT_EQ(v, 0x5E2D);
  EXPECT_EQ(s.Tell(), 2u);
  EXPECT_EQ(s.BitsLeft(), 5);
}

// The top bit of the field is its sign: 10000 in five bits is 16 - 32 = -16, and a one-bit field
// holding 1 is -1.
TEST(SWFStreamBits, SignedFields) {
  struct Case {
    unsigned n;
    uint8_t byte;  // the field in the top bits
    int32_t want;
  };
  const Case cases[] = {
      {5, 0b10000000, -16}, {5, 0b01111000, 15}, {1, 0b10000000, -1}, {8, 0xFF, -1}, {8, 0x7F, 127}};
  for (const auto& c : cases) {
    CSWFStream s = FromBytes({c.byte});
    int32_t v = 0;
    ASSERT_TRUE(s.ReadSignedBits(c.n, v));
    EXPECT_EQ(v, c.want) << "n=" << c.n;
  }
}

// At a byte boundary Align does nothing, so calling it twice cannot skip a byte; after three bits
// it drops the other five.
TEST(SWFStreamBits, AlignMovesOnlyInsideAByte) {
  CSWFStream s = FromBytes({0xFF, 0x00});
  s.Align();
  EXPECT_EQ(s.Tell(), 0u);
  uint32_t u = 0;
  s.ReadBits(3, u);
  s.Align();
  EXPECT_EQ(s.Tell(), 1u);
  EXPECT_EQ(s.BitsLeft(), 8);
}

// 101 followed by 00001 gives 10100001, which is 0xA1.
TEST(SWFStreamBits, WriteBitsPacksMostSignificantFirst) {
  CSWFStream s;
  ASSERT_TRUE(s.WriteBits(3, 5));
  ASSERT_TRUE(s.WriteBits(5, 1));
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xA1}));
}

TEST(SWFStreamBits, WriteThenReadManyWidths) {
  CSWFStream s;
  // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined. The widths add
  // up to 528 bits, exactly 66 bytes.
  for (unsigned n = 1; n <= 32; ++n) s.WriteBits(n, n == 32 ? 0xDEADBEEFu : ((1u << n) - 1u) & 0x5A5A5A5Au);
  s.Seek(0);
  s.ResetBits();
  for (unsigned n = 1; n <= 32; ++n) {
    uint32_t u = 0;
    ASSERT_TRUE(s.ReadBits(n, u));
    EXPECT_EQ(u, n == 32 ? 0xDEADBEEFu : ((1u << n) - 1u) & 0x5A5A5A5Au) << n;
  }
}

// Fields of every width at every bit offset, against a packer of single bits:
// short fields take the 32-bit window, long ones and those near the end the
// byte-wise path, and both must agree.
TEST(SWFStreamBits, FieldsAtEveryOffsetMatchABitByBitPacker) {
  std::vector<std::pair<unsigned, uint32_t>> fields;
  // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
  uint32_t x = 12345;
  for (int i = 0; i < 600; ++i) {
    x = x * 1103515245u + 12345u;
    // Gives widths from 1 to 32. The low bits of such a generator repeat after short periods,
    // hence the shift.
    const unsigned n = 1 + (x >> 8) % 32;
    // The value is not masked to n bits, so the writer must ignore the bits above the field.
    fields.emplace_back(n, x * 2654435761u);
  }
  std::vector<bool> bits;
  for (const auto& [n, v] : fields)
    for (unsigned b = n; b-- > 0;) bits.push_back(((v >> b) & 1u) != 0);
  // Rounds up to whole bytes; unused bits at the end stay zero, and the stream has to leave them
  // zero too.
  std::vector<uint8_t> expected((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) expected[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));

  CSWFStream s;
  for (const auto& [n, v] : fields) ASSERT_TRUE(s.WriteBits(n, v));
  ASSERT_EQ(Bytes(s), expected);
  s.Seek(0);
  s.ResetBits();
  for (const auto& [n, v] : fields) {
    const uint32_t mask = n == 32 ? ~0u : (1u << n) - 1u;
    int32_t signedValue = 0;
    ASSERT_TRUE(s.ReadSignedBits(n, signedValue));
    const uint32_t low = v & mask;
    // For 32 bits the final cast already gives the sign. Below that the sign is applied by
    // subtracting 2^n, worked out in 64 bits so that the shift by up to 31 cannot overflow.
    const bool negative = n < 32 && (low >> (n - 1)) != 0;
    EXPECT_EQ(signedValue, negative ? static_cast<int32_t>(static_cast<int64_t>(low) - (int64_t{1} << n))
                                    : static_cast<int32_t>(low))
        << n;
  }
}

// Three ones are passed over, ten zeros and then 01 are written, and the last bit of byte 1
// survives: 11100000 00000011. Writing at a cursor inside the data overwrites, so the size stays
// 8.
TEST(SWFStreamBits, WritingInsideDataKeepsTheBitsAround) {
  CSWFStream s = FromBytes(std::vector<uint8_t>(8, 0xFF));
  uint32_t skip = 0;
  ASSERT_TRUE(s.ReadBits(3, skip));
  ASSERT_TRUE(s.WriteBits(10, 0));
  ASSERT_TRUE(s.WriteBits(2, 1));
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xE0, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(s.GetSize(), 8u);
}

struct ValueCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // Plain function pointers are enough because the lambdas capture nothing.
  bool (*write)(CSWFStream&);
  bool (*readCheck)(CSWFStream&);
};

TEST(SWFStreamValues, TableBothDirections) {
  // Rows worth noting: -0.5/256 becomes -1/256 and not zero; a DOUBLE stores its high 32-bit word
  // first, each word little-endian; and an encoded U32 carries seven bits per byte, low group
  // first, with 0x80 meaning that more follows, so 0x80 becomes 80 01.
  const ValueCase cases[] = {
      {"UI16",
       {0x34, 0x12},
       [](CSWFStream& s) { return s.WriteUI16(0x1234); },
       [](CSWFStream& s) {
         uint16_t v = 0;
         return s.ReadUI16(v) && v == 0x1234;
       }},
      {"UI32",
       {0x01, 0, 0, 0},
       [](CSWFStream& s) { return s.WriteUI32(1); },
       [](CSWFStream& s) {
         uint32_t v = 0;
         return s.ReadUI32(v) && v == 1;
       }},
      {"FIXED8 1.5",
       {0x80, 0x01},
       [](CSWFStream& s) { return s.WriteFixed8(1.5f); },
       [](CSWFStream& s) {
         float v = 0;
         return s.ReadFixed8(v) && v == 1.5f;
       }},
      {"FIXED8 tiny negative",
       {0xFF, 0xFF},
       [](CSWFStream& s) { return s.WriteFixed8(-0.5f / 256); },
       [](CSWFStream& s) {
         float v = 0;
         return s.ReadFixed8(v) && v == -1.0f / 256;
       }},
      {"FIXED 1.0",
       {0, 0, 1, 0},
       [](CSWFStream& s) { return s.WriteFixed(1.0f); },
       [](CSWFStream& s) {
         float v = 0;
         return s.ReadFixed(v) && v == 1.0f;
       }},
      {"DOUBLE 1.0",
       {0, 0, 0xF0, 0x3F, 0, 0, 0, 0},
       [](CSWFStream& s) { return s.WriteDouble(1.0); },
       [](CSWFStream& s) {
         double v = 0;
         return s.ReadDouble(v) && v == 1.0;
       }},
      {"FLOAT16 1.0",
       {0x00, 0x3C},
       [](CSWFStream& s) { return s.WriteFloat16(1.0f); },
       [](CSWFStream& s) {
         float v = 0;
         return s.ReadFloat16(v) && v == 1.0f;
       }},
      {"EU32 0x7F",
       {0x7F},
       [](CSWFStream& s) { return s.WriteEncodedU32(0x7F); },
       [](CSWFStream& s) {
         uint32_t v = 0;
         return s.ReadEncodedU32(v) && v == 0x7F;
       }},
      {"EU32 0x80",
       {0x80, 0x01},
       [](CSWFStream& s) { return s.WriteEncodedU32(0x80); },
       [](CSWFStream& s) {
         uint32_t v = 0;
         return s.ReadEncodedU32(v) && v == 0x80;
       }},
      {"EU32 max",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
       [](CSWFStream& s) { return s.WriteEncodedU32(0xFFFFFFFF); },
       [](CSWFStream& s) {
         uint32_t v = 0;
         return s.ReadEncodedU32(v) && v == 0xFFFFFFFF;
       }},
  };
  for (const auto& c : cases) {
    CSWFStream w;
    ASSERT_TRUE(c.write(w)) << c.name;
    EXPECT_EQ(Bytes(w), c.bytes) << c.name;
    CSWFStream r = FromBytes(c.bytes);
    EXPECT_TRUE(c.readCheck(r)) << c.name;
    // The read must consume the encoding exactly, or the next field would start at the wrong byte.
    EXPECT_EQ(r.Tell(), c.bytes.size()) << c.name;
  }
}

TEST(SWFStreamValues, Float16Codes) {
  struct Case {
    uint16_t code;
    float value;
  };
  // Codes that IEEE half precision keeps for infinity and NaN read as the finite limit 65504 here,
  // so decoding these codes gives no infinity. 0x0001 is the smallest subnormal, 2^-24, and 0x0400
  // the smallest normal value, 2^-14.
  const Case reads[] = {{0x3C00, 1.0f},
                        {0x7C00, 65504.0f},
                        {0x7C01, 65504.0f},
                        {0xFC00, -65504.0f},
                        {0xFFFF, 65504.0f},
                        {0x8000, 0.0f},
                        {0x0001, std::ldexp(1.0f, -24)},
                        {0x0400, std::ldexp(1.0f, -14)}};
  for (const auto& c : reads) EXPECT_EQ(CSWFStream::DecodeFloat16(c.code), c.value) << std::hex << c.code;
  // 1.9999 has a fraction of about 1023.9/1024, which rounds up and carries into the exponent,
  // giving 2.0 or 0x4000. Magnitudes from 70000 up saturate at 0x7FFF, and negative zero loses its
  // sign.
  const Case writes[] = {{0x4000, 1.9999f},   {0x7C00, 65535.0f}, {0x7FFF, 70000.0f}, {0x7FFF, 200000.0f},
                         {0xFFFF, -70000.0f}, {0x0000, 0.0f},     {0x0000, -0.0f}};
  for (const auto& c : writes) EXPECT_EQ(CSWFStream::EncodeFloat16(c.value), c.code) << c.value;
  // Below the normal range any code that reads back as a subnormal or 2^-14 serves.
  const float tiny = std::ldexp(1.0f, -20);
  EXPECT_NEAR(CSWFStream::DecodeFloat16(CSWFStream::EncodeFloat16(tiny)), tiny, std::ldexp(1.0f, -24));
}

// Both bytes ask for a continuation that is not there. The read fails but has consumed what
// existed, so the cursor is at the end.
TEST(SWFStreamValues, EncodedU32StopsAtTheEndOfData) {
  CSWFStream s = FromBytes({0x80, 0x80});
  uint32_t v = 9;
  EXPECT_FALSE(s.ReadEncodedU32(v));
  EXPECT_EQ(s.Tell(), 2u);
}

// An attached buffer belongs to the caller. Writing past its end fails, and SetSize leaves the
// size at 2.
TEST(SWFStreamBuffer, ViewCannotGrow) {
  const uint8_t data[2] = {1, 2};
  CSWFStream v;
  v.Attach(data, 2);
  v.Seek(2);
  EXPECT_FALSE(v.WriteUI8(3));
  EXPECT_EQ(v.GetSize(), 2u);
  v.SetSize(10);
  EXPECT_EQ(v.GetSize(), 2u);
}

// The change applies at the cursor: +4 moves the bytes from offset 2 up to offset 6, and -2
// removes the two bytes at offset 2. The contents of the opened gap are not checked, so callers
// should fill it.
TEST(SWFStreamBuffer, ResizeAtOpensAndClosesGaps) {
  CSWFStream s = FromBytes({0, 1, 2, 3, 4, 5});
  s.Seek(2);
  ASSERT_TRUE(s.ResizeAt(4));
  ASSERT_EQ(s.GetSize(), 10u);
  EXPECT_EQ((std::vector<uint8_t>(s.Data() + 6, s.Data() + 10)), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(s.Tell(), 2u);

  CSWFStream t = FromBytes({0, 1, 2, 3, 4, 5});
  t.Seek(2);
  ASSERT_TRUE(t.ResizeAt(-2));
  EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{0, 1, 4, 5}));
}

// The three available bytes are still copied before the call fails. Shortfall is 3 - 8 = -5, and a
// Seek clears it.
TEST(SWFStreamBuffer, ReadPastTheEndNeverTouchesMemoryAndRecordsShortfall) {
  CSWFStream s = FromBytes({1, 2, 3});
  uint8_t buf[8] = {};
  EXPECT_FALSE(s.ReadBytes(buf, 8));
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(s.Tell(), 3u);
  EXPECT_EQ(s.Shortfall(), -5);
  s.Seek(1);
  EXPECT_EQ(s.Shortfall(), 0);
}

TEST(SWFStreamZlib, DeflateThenInflateRestoresAndBadDataIsRefused) {
  std::vector<uint8_t> data(5000);
  // The pattern repeats after 13 bytes, so the compressed form is sure to be smaller.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 % 13);
  CSWFStream s = FromBytes(data);
  s.Seek(0);
  ASSERT_TRUE(s.DeflateRest(s.GetSize()));
  EXPECT_LT(s.GetSize(), data.size());
  // There is no Seek in between, so this relies on DeflateRest leaving the cursor at the start of
  // the compressed data. The second argument is the expected inflated size.
  ASSERT_TRUE(s.InflateRest(s.GetSize(), static_cast<uint32_t>(data.size())));
  EXPECT_EQ(Bytes(s), data);

  CSWFStream bad = FromBytes({1, 2, 3, 4, 5});
  // Refused data must leave the buffer as it was, so that the caller can still keep the original
  // bytes.
  EXPECT_FALSE(bad.InflateRest(5, 10));
  EXPECT_EQ(Bytes(bad), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace kv
