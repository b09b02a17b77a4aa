/*
 * Reads and writes a colour transform as two presence flags, a 4-bit width and the groups the
 * flags announce, multiply before add. The flags are not kept as fields: Write derives them from
 * whether a term differs from its neutral value, 256 for multiply and 0 for add. hasAlpha is not
 * in the bytes, so it must be set before Read or Write.
 */
#include "core/cxform_item.h"

#include <algorithm>

#include "core/bit_widths.h"

namespace kv {

void CCXFormItem::Clear() {
  hasAlpha = false;
  addRed = addGreen = addBlue = addAlpha = 0;
  multRed = multGreen = multBlue = multAlpha = kMultOne;
}

bool CCXFormItem::HasAddTerms() const {
  return addRed != 0 || addGreen != 0 || addBlue != 0 || (hasAlpha && addAlpha != 0);
}

bool CCXFormItem::HasMultTerms() const {
  return multRed != kMultOne || multGreen != kMultOne || multBlue != kMultOne ||
         (hasAlpha && multAlpha != kMultOne);
}

bool CCXFormItem::Read(CSWFStream& s) {
  // Clear drops hasAlpha too, so it is saved and put back; terms of an absent group keep their
  // neutral values.
  const bool alpha = hasAlpha;
  Clear();
  hasAlpha = alpha;
  bool hasAdd = false, hasMult = false;
  bool ok = s.ReadFlag(hasAdd) && s.ReadFlag(hasMult);
  if (ok && (hasAdd || hasMult)) {
    uint32_t n = 0;
    ok = s.ReadBits(4, n);
    auto group = [&](int32_t& r, int32_t& g, int32_t& b, int32_t& a) {
      ok = ok && s.ReadSignedBits(n, r) && s.ReadSignedBits(n, g) && s.ReadSignedBits(n, b);
      if (hasAlpha) ok = ok && s.ReadSignedBits(n, a);
    };
    if (hasMult) group(multRed, multGreen, multBlue, multAlpha);
    if (hasAdd) group(addRed, addGreen, addBlue, addAlpha);
  }
  s.Align();
  return ok && s.Shortfall() == 0;
}

bool CCXFormItem::Write(CSWFStream& s) {
  const bool hasAdd = HasAddTerms();
  const bool hasMult = HasMultTerms();
  bool ok = s.WriteFlag(hasAdd) && s.WriteFlag(hasMult);
  if (hasAdd || hasMult) {
    unsigned n = 0;
    auto widen = [&](int32_t r, int32_t g, int32_t b, int32_t a) {
      // One width serves both groups: a multiply term of 256 needs 10 signed bits, so an add term
      // of 5 is then written in 10 as well.
      n = std::max(n, SignedBitsFor({r, g, b}));
      if (hasAlpha) n = std::max(n, SignedBits(a));
    };
    if (hasMult) widen(multRed, multGreen, multBlue, multAlpha);
    if (hasAdd) widen(addRed, addGreen, addBlue, addAlpha);
    // The width field has 4 bits and holds at most 15.
    n = std::min(n, 15u);
    ok = s.WriteBits(4, n) && ok;
    auto group = [&](int32_t r, int32_t g, int32_t b, int32_t a) {
      ok = s.WriteSignedBits(n, r) && ok;
      ok = s.WriteSignedBits(n, g) && ok;
      ok = s.WriteSignedBits(n, b) && ok;
      if (hasAlpha) ok = s.WriteSignedBits(n, a) && ok;
    };
    if (hasMult) group(multRed, multGreen, multBlue, multAlpha);
    if (hasAdd) group(addRed, addGreen, addBlue, addAlpha);
  }
  s.Align();
  return ok;
}

}  // namespace kv
