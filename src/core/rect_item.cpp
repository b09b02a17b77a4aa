/*
 * Reads and writes a rectangle as four signed coordinates that share one bit width, set by the
 * widest of them.
 */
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
  return SignedBitsFor({xMin, xMax, yMin, yMax});
}

bool CRectItem::Write(CSWFStream& s) {
  // The width field has five bits and can state 31 at most. With xMax 100 and the rest 0, n is 8.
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
