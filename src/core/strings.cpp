/*
 * Reads and writes strings as raw bytes with no change of encoding. On a byte boundary the readers
 * take the text straight from the buffer and then move the cursor with ReadBytes and a null
 * target. Failures surface through the return value and the stream's shortfall.
 */
#include "core/strings.h"

#include <cstring>

namespace kv {

bool C0TrmStringItem::Read(CSWFStream& s) {
  text_.clear();
  // At the end of the data a missing string counts as empty, not as an error.
  if (s.Remaining() <= 0) return true;
  if (s.BitsLeft() == 8) {
    const uint8_t* p = s.Current();
    const uint32_t avail = s.GetSize() - s.Tell();
    const void* z = std::memchr(p, 0, avail);
    if (z == nullptr) {
      text_.assign(reinterpret_cast<const char*>(p), avail);
      s.ReadBytes(nullptr, avail + 1);  // moves to the end with a shortfall
      return false;
    }
    const uint32_t len = static_cast<uint32_t>(static_cast<const uint8_t*>(z) - p);
    text_.assign(reinterpret_cast<const char*>(p), len);
    s.ReadBytes(nullptr, len + 1);
    return true;
  }
  for (;;) {
    uint8_t b = 0;
    if (!s.ReadUI8(b)) return false;
    if (b == 0) return true;
    text_.push_back(static_cast<char>(b));
  }
}

bool C0TrmStringItem::Write(CSWFStream& s) {
  const bool ok = s.WriteBytes(text_.data(), static_cast<uint32_t>(text_.size()));
  return s.WriteUI8(0) && ok;
}

bool CPascalStringItem::Read(CSWFStream& s) {
  text_.clear();
  uint8_t len = 0;
  s.ReadUI8(len);
  // A zero length is either a real empty string or a failed read; the shortfall tells them apart.
  if (len == 0) return s.Shortfall() == 0;
  const uint32_t avail = s.Remaining() > 0 ? static_cast<uint32_t>(s.Remaining()) : 0u;
  const uint32_t take = std::min<uint32_t>(len, avail);
  if (take > 0 && s.BitsLeft() == 8) text_.assign(reinterpret_cast<const char*>(s.Current()), take);
  return s.ReadBytes(nullptr, len);
}

bool CPascalStringItem::Write(CSWFStream& s) {
  // The length has to fit its one byte, so longer text is cut.
  const uint32_t len = static_cast<uint32_t>(std::min<size_t>(text_.size(), 255));
  const bool ok = s.WriteUI8(static_cast<uint8_t>(len));
  return s.WriteBytes(text_.data(), len) && ok;
}

}  // namespace kv
