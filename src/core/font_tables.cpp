/*
 * Keeps glyph codes and advances as raw little-endian bytes, decoded and encoded one entry at a
 * time, and glyph bounds and kerning pairs as lists of records. Setters grow a table when the
 * index lies past its end, while getters answer 0 there. The code width is a flag held beside the
 * data, so it must be set before codes or kerning pairs are read or written.
 */
#include "core/font_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// Resizes a byte buffer item, keeping what it holds and filling with zeros.
void ResizeBytes(CDumpItem& item, size_t n) {
  const auto old = item.Bytes();
  std::vector<uint8_t> bytes(n, 0);
  if (!old.empty() && n > 0) std::memcpy(bytes.data(), old.data(), std::min(n, old.size()));
  item.SetBytes(bytes);
}

bool ReadSized(CDumpItem& item, CSWFStream& s, int64_t bytes) {
  // The byte count arrives as 64 bits, so doubling a large entry count cannot overflow before it
  // is clamped to the int range.
  item.SetLength(static_cast<int>(std::clamp<int64_t>(bytes, 0, INT32_MAX)));
  return item.Read(s);
}

}  // namespace

uint16_t CFontCodeTableItem::GetCode(int i) const {
  const auto b = Bytes();
  if (i < 0 || i >= EntryCount()) return 0;
  if (!wideCodes_) return b[i];
  return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

void CFontCodeTableItem::SetCode(int i, uint16_t code) {
  if (i < 0) return;
  // Growing comes before the pointer is taken, since a resize replaces the bytes. Setting entry 5
  // of a 3-entry table makes 6 entries, with 3 and 4 left at 0.
  if (i >= EntryCount()) ResizeEntries(i + 1);
  uint8_t* p = Data().MutableData();
  if (!wideCodes_) {
    // A narrow table keeps the low byte only: 0x3041 is stored as 0x41.
    p[i] = static_cast<uint8_t>(code);
    return;
  }
  p[2 * i] = static_cast<uint8_t>(code & 0xFF);
  p[2 * i + 1] = static_cast<uint8_t>(code >> 8);
}

void CFontCodeTableItem::ResizeEntries(int n) {
  // A wide table of 5 bytes resized to 3 entries gets 6 bytes, and its stray fifth byte becomes
  // the low byte of entry 2.
  ResizeBytes(*this, static_cast<size_t>(std::max(n, 0)) * EntrySize());
}

bool CFontCodeTableItem::ReadEntries(CSWFStream& s, int n) {
  return ReadSized(*this, s, static_cast<int64_t>(std::max(n, 0)) * EntrySize());
}

int16_t CFontTableAdvancedItem::GetAdvance(int i) const {
  const auto b = Bytes();
  if (i < 0 || i >= EntryCount()) return 0;
  return static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

void CFontTableAdvancedItem::SetAdvance(int i, int16_t advance) {
  if (i < 0) return;
  if (i >= EntryCount()) ResizeEntries(i + 1);
  uint8_t* p = Data().MutableData();
  // Going through unsigned keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
  const auto u = static_cast<uint16_t>(advance);
  p[2 * i] = static_cast<uint8_t>(u & 0xFF);
  p[2 * i + 1] = static_cast<uint8_t>(u >> 8);
}

void CFontTableAdvancedItem::ResizeEntries(int n) {
  ResizeBytes(*this, static_cast<size_t>(std::max(n, 0)) * 2);
}

bool CFontTableAdvancedItem::ReadEntries(CSWFStream& s, int n) {
  return ReadSized(*this, s, static_cast<int64_t>(std::max(n, 0)) * 2);
}

void CRectTableItem::ResizeRects(int n) {
  n = std::max(n, 0);
  while (Count() > n) Elements().RemoveAt(Count() - 1);
  // A failed append ends the loop, so the count may stay below n.
  while (Count() < n)
    if (AppendNew(0) < 0) break;
}

bool CKerningRecordItem::Read(CSWFStream& s) {
  bool ok;
  if (wideCodes) {
    ok = s.ReadUI16(code1) && s.ReadUI16(code2);
  } else {
    uint8_t a = 0, b = 0;
    ok = s.ReadUI8(a) && s.ReadUI8(b);
    code1 = a;
    code2 = b;
  }
  return ok && s.ReadSI16(adjustment);
}

bool CKerningRecordItem::Write(CSWFStream& s) {
  bool ok;
  if (wideCodes) {
    ok = s.WriteUI16(code1);
    // The write stands before ok, so it still runs after an earlier failure.
    ok = s.WriteUI16(code2) && ok;
  } else {
    ok = s.WriteUI8(static_cast<uint8_t>(code1));
    ok = s.WriteUI8(static_cast<uint8_t>(code2)) && ok;
  }
  return s.WriteSI16(adjustment) && ok;
}

bool CKerningRecordsItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  // A pair cannot tell its own width from the data, so the list sets it before the pair is read.
  if (auto* pair = As<CKerningRecordItem>(&e)) pair->wideCodes = wideCodes_;
  return CSWFItemsWordCount::ReadElement(s, e);
}

bool CKerningRecordsItem::WriteElement(CSWFStream& s, CSWFObject& e) {
  if (auto* pair = As<CKerningRecordItem>(&e)) pair->wideCodes = wideCodes_;
  return CSWFItemsWordCount::WriteElement(s, e);
}

}  // namespace kv
