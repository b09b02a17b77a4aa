// Fixtures written as bit strings ("0 10110 1111"), streams made from them, and
// the bytes an object writes. The recording sink is the one of record_io.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/color_item.h"
#include "core/core_messages.h"
#include "core/object.h"
#include "core/swf_stream.h"
#include "support/record_io.h"

namespace kv::test {

// '0' and '1' are bits, most significant first; spaces and '|' are ignored; the
// last byte is padded with zeros.
inline std::vector<uint8_t> Bits(std::string_view text) {
  std::vector<uint8_t> out;
  int used = 8;
  for (const char c : text) {
    if (c != '0' && c != '1') continue;
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80u >> used);
    ++used;
  }
  return out;
}

inline CSWFStream StreamOf(const std::vector<uint8_t>& bytes, CLowCoreInterface* sink = nullptr) {
  CSWFStream s;
  s.SetSize(static_cast<uint32_t>(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) s.MutableData()[i] = bytes[i];
  s.SetSink(sink);
  return s;
}

inline std::vector<uint8_t> BytesOf(const CSWFStream& s) {
  return {s.Data(), s.Data() + s.GetSize()};
}

// What Write puts into a new stream (empty when it fails).
inline std::vector<uint8_t> Written(CSWFObject& o, CLowCoreInterface* sink = nullptr, bool* ok = nullptr) {
  CSWFStream s;
  s.SetSink(sink);
  const bool done = o.Write(s);
  if (ok != nullptr) *ok = done;
  s.SetSize(s.Tell() + (s.BitsLeft() != 8 ? 1u : 0u));
  return done ? BytesOf(s) : std::vector<uint8_t>{};
}

// Sets a colour record (opaque unless told).
inline void Paint(CColorItem& c, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) {
  c.red = r;
  c.green = g;
  c.blue = b;
  c.alpha = a;
}

}  // namespace kv::test
