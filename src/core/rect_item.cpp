#include "core/rect_item.h"

#include <algorithm>

#include "core/bit_widths.h"

namespace kv {

bool CRectItem::Read(CSWFStream& s) {
  uint32_t n = 0;
  bool ok = s.ReadBits(5, n);
  ok = ok && s.ReadSignedBits(n, xMin) && s.ReadSignedBits(n, xMax) && s.ReadSignedBits(n, yMin) &&
       s.ReadSignedBits(n, yMax);
  s.Align();
  return ok && s.Shortfall() == 0;
}

unsigned CRectItem::BitsNeeded() const {
  // Largest magnitude, as the RECT writer of the format's tools does: |-256| needs 10 bits.
  auto mag = [](int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v); };
  const int64_t m = std::max({mag(xMin), mag(xMax), mag(yMin), mag(yMax)});
  if (m == 0) return 0;
  return UnsignedBits(static_cast<uint32_t>(std::min<int64_t>(m, 0x7FFFFFFF))) + 1;
}

bool CRectItem::Write(CSWFStream& s) {
  const unsigned n = std::min(BitsNeeded(), 31u);
  bool ok = s.WriteBits(5, n);
  ok = s.WriteSignedBits(n, xMin) && ok;
  ok = s.WriteSignedBits(n, xMax) && ok;
  ok = s.WriteSignedBits(n, yMin) && ok;
  ok = s.WriteSignedBits(n, yMax) && ok;
  s.Align();
  return ok;
}

}  // namespace kv
