/*
 * Reads and writes a colour as red, green and blue bytes, followed by alpha only while hasAlpha is
 * set.
 */
#include "core/color_item.h"

namespace kv {

bool CColorItem::Read(CSWFStream& s) {
  bool ok = s.ReadUI8(red) && s.ReadUI8(green) && s.ReadUI8(blue);
  if (ok && hasAlpha) ok = s.ReadUI8(alpha);
  return ok;
}

bool CColorItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI8(red) && s.WriteUI8(green) && s.WriteUI8(blue);
  if (hasAlpha) ok = s.WriteUI8(alpha) && ok;
  return ok;
}

}  // namespace kv
