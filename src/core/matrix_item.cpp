/*
 * Reads and writes a matrix as a bit-packed record: two optional pairs, each behind a flag, then
 * the translation. Read also remembers which pairs were present and their values, and Write
 * consults this to decide whether an identity pair is stored again.
 */
#include "core/matrix_item.h"

#include <algorithm>

#include "core/bit_widths.h"

namespace kv {

namespace {

// Scales and skews are 16.16 fixed point in the file.
constexpr float kFixedOne = 65536.0f;

// Both numbers share one 5-bit width. A raw value of 98304 gives 98304 / 65536 = 1.5.
bool ReadFixedPair(CSWFStream& s, float& a, float& b) {
  uint32_t n = 0;
  int32_t ra = 0, rb = 0;
  if (!s.ReadBits(5, n) || !s.ReadSignedBits(n, ra) || !s.ReadSignedBits(n, rb)) return false;
  a = static_cast<float>(ra) / kFixedOne;
  b = static_cast<float>(rb) / kFixedOne;
  return true;
}

bool WriteFixedPair(CSWFStream& s, float a, float b) {
  const int32_t ra = CSWFStream::RoundScaled(a, kFixedOne);
  const int32_t rb = CSWFStream::RoundScaled(b, kFixedOne);
  // The width itself is stored in 5 bits, so 31 is the largest it can be.
  const unsigned n = std::min(SignedBitsFor({ra, rb}), 31u);
  bool ok = s.WriteBits(5, n);
  ok = s.WriteSignedBits(n, ra) && ok;
  return s.WriteSignedBits(n, rb) && ok;
}

}  // namespace

bool CMatrixItem::Read(CSWFStream& s) {
  scaleX = scaleY = 1.0f;
  rotateSkew0 = rotateSkew1 = 0.0f;
  translateX = translateY = 0;
  bool ok = s.ReadFlag(readScale_);
  if (ok && readScale_) ok = ReadFixedPair(s, scaleX, scaleY);
  if (ok) ok = s.ReadFlag(readRotate_);
  if (ok && readRotate_) ok = ReadFixedPair(s, rotateSkew0, rotateSkew1);
  readScaleX_ = scaleX;
  readScaleY_ = scaleY;
  readSkew0_ = rotateSkew0;
  readSkew1_ = rotateSkew1;
  uint32_t n = 0;
  if (ok) ok = s.ReadBits(5, n) && s.ReadSignedBits(n, translateX) && s.ReadSignedBits(n, translateY);
  s.Align();
  return ok && s.Shortfall() == 0;
}

bool CMatrixItem::Write(CSWFStream& s) {
  // The comparison is by value: a stored pair of 1.0 that is changed and then set back is written
  // again, but a pair read as 2.0 and set to 1.0 is dropped.
  const bool hasScale =
      scaleX != 1.0f || scaleY != 1.0f || (readScale_ && scaleX == readScaleX_ && scaleY == readScaleY_);
  bool ok = s.WriteFlag(hasScale);
  if (hasScale) ok = WriteFixedPair(s, scaleX, scaleY) && ok;
  const bool hasRotate = rotateSkew0 != 0.0f || rotateSkew1 != 0.0f ||
                         (readRotate_ && rotateSkew0 == readSkew0_ && rotateSkew1 == readSkew1_);
  ok = s.WriteFlag(hasRotate) && ok;
  if (hasRotate) ok = WriteFixedPair(s, rotateSkew0, rotateSkew1) && ok;
  const unsigned n = std::min(SignedBitsFor({translateX, translateY}), 31u);
  ok = s.WriteBits(5, n) && ok;
  ok = s.WriteSignedBits(n, translateX) && ok;
  ok = s.WriteSignedBits(n, translateY) && ok;
  // For the identity, two clear flags and a zero width make 7 bits; the padding completes the
  // byte.
  s.Align();
  return ok;
}

}  // namespace kv
