/*
 * Reads and writes static text: a character ID, bounds, a matrix, and a run of style and glyph
 * parts. Glyph entries are bit fields whose widths are stored once, ahead of the parts, so the
 * widths are handed down from the records list to the glyph part and on to the entry before each
 * entry is read or written. Reading takes the widths from the stream, while writing measures them
 * afresh from the entries. The writer also restores the strict alternation of parts, since a
 * reader tells their kinds apart by position alone.
 */
#include "core/texts.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/bit_widths.h"

namespace kv {

namespace {

// Field widths beyond 32 bits cannot hold a glyph index or an advance.
constexpr unsigned kMaxFieldBits = 32;
// The style part that changes nothing: it continues the text where the last glyph part ended.
constexpr uint8_t kContinuationStyle = 0x80;
// Parts longer than this are written all the same, but the sink hears of it.
constexpr int kTraceEntriesAbove = 250;

}  // namespace

// --- glyph entries and glyph parts --------------------------------------------

bool CGlyphEntryItem::Read(CSWFStream& s) {
  // SetBits must have run first, as the entry itself does not know its widths. If the glyph index
  // cannot be read, the advance stays 0 instead of keeping an older value.
  glyphIndex = 0;
  advance = 0;
  return s.ReadBits(glyphBits_, glyphIndex) && s.ReadSignedBits(advanceBits_, advance);
}

bool CGlyphEntryItem::Write(CSWFStream& s) {
  const bool ok = s.WriteBits(glyphBits_, glyphIndex);
  return s.WriteSignedBits(advanceBits_, advance) && ok;
}

bool CTextRecordType0Item::Read(CSWFStream& s) {
  // Entries are packed without regard to bytes, so the padding bits are skipped here to start the
  // next part on a byte boundary.
  const bool ok = CSWFItemsByteCount::Read(s);
  s.Align();
  return ok;
}

bool CTextRecordType0Item::Write(CSWFStream& s) {
  // A larger count would wrap in the count byte: 256 would be written as 0.
  if (Count() > kMaxEntries) return false;
  return WriteRange(s, 0, Count());
}

bool CTextRecordType0Item::ReadElement(CSWFStream& s, CSWFObject& e) {
  // Set on every entry just before use, so entries added or moved by other code still get this
  // part's widths.
  if (auto* entry = As<CGlyphEntryItem>(&e)) entry->SetBits(glyphBits_, advanceBits_);
  return CSWFItemsByteCount::ReadElement(s, e);
}

bool CTextRecordType0Item::WriteElement(CSWFStream& s, CSWFObject& e) {
  if (auto* entry = As<CGlyphEntryItem>(&e)) entry->SetBits(glyphBits_, advanceBits_);
  return CSWFItemsByteCount::WriteElement(s, e);
}

// Null slots are left out before the count byte is written, so the count matches the entries that
// follow. The range is cut at the end of the list: first 255 and count 255 in a part of 300 writes
// 45 entries.
bool CTextRecordType0Item::WriteRange(CSWFStream& s, int first, int count) {
  std::vector<CSWFObject*> entries;
  for (int i = first; i < first + count && i < Count(); ++i)
    if (Get(i) != nullptr) entries.push_back(Get(i));
  if (entries.size() > static_cast<size_t>(kMaxEntries)) return false;
  bool ok = s.WriteUI8(static_cast<uint8_t>(entries.size()));
  for (CSWFObject* e : entries) ok = ok && WriteElement(s, *e);
  s.Align();
  return ok;
}

// --- style parts ----------------------------------------------------------------

void CTextRecordType1Item::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  // The colour's stored form depends on the level, so it has to follow the part's.
  if (color_) color_->SetVersion(level);
}

bool CTextRecordType1Item::IsEmpty() const {
  // True exactly when the flag byte would be 0. Leftover values such as fontId do not count,
  // because without their flags they are not written.
  return !typeBit && reserved == 0 && !color_ && !hasFont && !hasXOffset && !hasYOffset;
}

void CTextRecordType1Item::Clear() {
  // A new part starts with typeBit true and so is not empty; a cleared one is, and would read as
  // the end of the records.
  typeBit = false;
  reserved = 0;
  color_.reset();
  hasFont = hasXOffset = hasYOffset = false;
  fontId = 0;
  xOffset = yOffset = 0;
  textHeight = 0;
}

void CTextRecordType1Item::SetHasColor(bool has) {
  if (!has) {
    color_.reset();
  } else if (!color_) {
    color_ = std::make_unique<CColorItem>(GetOwner(), GetLevel());
  }
}

bool CTextRecordType1Item::Read(CSWFStream& s) {
  Clear();
  bool hasColor = false;
  if (!s.ReadFlag(typeBit) || !ReadReserved(s, 3, 0, reserved)) return false;
  // The stored order is uneven: the Y flag precedes the X flag, yet the X offset precedes the Y
  // offset, and the height comes last although it shares the font flag. A flag byte of 0x8C means
  // type bit, font and colour. WriteStyle must mirror this order.
  if (!s.ReadFlag(hasFont) || !s.ReadFlag(hasColor) || !s.ReadFlag(hasYOffset) || !s.ReadFlag(hasXOffset))
    return false;
  if (hasFont && !s.ReadUI16(fontId)) return false;
  if (hasColor) {
    SetHasColor(true);
    color_->SetVersion(GetLevel());
    if (!color_->Read(s)) return false;
  }
  if (hasXOffset && !s.ReadSI16(xOffset)) return false;
  if (hasYOffset && !s.ReadSI16(yOffset)) return false;
  if (hasFont && !s.ReadUI16(textHeight)) return false;
  s.Align();
  return true;
}

bool CTextRecordType1Item::WriteStyle(CSWFStream& s, bool inRecords) {
  // An empty part between glyph parts goes out as 0x80, because a 0 byte would end the records
  // early.
  bool ok = s.WriteFlag(typeBit || (inRecords && IsEmpty()));
  ok = s.WriteBits(3, reserved) && ok;
  ok = s.WriteFlag(hasFont) && ok;
  ok = s.WriteFlag(static_cast<bool>(color_)) && ok;
  ok = s.WriteFlag(hasYOffset) && ok;
  ok = s.WriteFlag(hasXOffset) && ok;
  if (hasFont) ok = s.WriteUI16(fontId) && ok;
  if (color_) {
    color_->SetVersion(GetLevel());
    ok = color_->Write(s) && ok;
  }
  if (hasXOffset) ok = s.WriteSI16(xOffset) && ok;
  if (hasYOffset) ok = s.WriteSI16(yOffset) && ok;
  if (hasFont) ok = s.WriteUI16(textHeight) && ok;
  s.Align();
  return ok;
}

// --- the records ---------------------------------------------------------------

bool CTextRecordsItem::IsTerminator(const CSWFObject* item) const {
  const auto* style = As<CTextRecordType1Item>(item);
  return style != nullptr && style->IsEmpty();
}

bool CTextRecordsItem::CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out,
                                            int /*classId*/) {
  // Style parts and glyph parts alternate, starting with a style part.
  const int cls = (Count() % 2 == 0) ? kClassTextRecordType1Item : kClassTextRecordType0Item;
  // The passed class is ignored. Count() is the number of parts already held, so 0 gives a style
  // part and 1 a glyph part.
  return CSWFItemsUnCountable::CreateAndReadElement(s, out, cls);
}

bool CTextRecordsItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  if (auto* part = As<CTextRecordType0Item>(&e)) part->SetBits(glyphBits_, advanceBits_);
  return CSWFItemsUnCountable::ReadElement(s, e);
}

bool CTextRecordsItem::Read(CSWFStream& s) {
  Clear();
  uint8_t g = 0, a = 0;
  if (!s.ReadUI8(g) || !s.ReadUI8(a)) return false;
  // Stored before the check, so GlyphBitsRead and AdvanceBitsRead also show widths that are then
  // rejected.
  glyphBits_ = g;
  advanceBits_ = a;
  if (g > kMaxFieldBits || a > kMaxFieldBits) {
    Report(&s, kMsgInvalidParameter, g > kMaxFieldBits ? g : a, kSeverityError,
           g > kMaxFieldBits ? " GlyphBits" : " AdvanceBits");
    return false;
  }
  return CSWFItemsUnCountable::Read(s);
}

unsigned CTextRecordsItem::GlyphBitsNeeded() const {
  uint32_t largest = 0;
  for (const CSWFObject* e : Elements())
    if (const auto* part = As<CTextRecordType0Item>(e))
      for (const CSWFObject* g : part->Elements())
        if (const auto* entry = As<CGlyphEntryItem>(g)) largest = std::max(largest, entry->glyphIndex);
  return UnsignedBits(largest);
}

// Measures each advance separately, since the largest value alone does not settle a signed width:
// -200 needs 9 bits and 100 needs 8, so both are written with 9.
unsigned CTextRecordsItem::AdvanceBitsNeeded() const {
  unsigned bits = 0;
  for (const CSWFObject* e : Elements())
    if (const auto* part = As<CTextRecordType0Item>(e))
      for (const CSWFObject* g : part->Elements())
        if (const auto* entry = As<CGlyphEntryItem>(g)) bits = std::max(bits, SignedBits(entry->advance));
  return bits;
}

bool CTextRecordsItem::WriteGlyphPart(CSWFStream& s, CTextRecordType0Item& part, unsigned glyphBits,
                                      unsigned advanceBits) {
  const int n = part.Count();
  if (n > kTraceEntriesAbove)
    if (CLowCoreInterface* sink = SinkFor(&s)) sink->Trace("tTextRecordType0Item is more 250");
  part.SetBits(glyphBits, advanceBits);
  // A count byte holds 255 entries: longer parts go on in further records that change no style.
  bool ok = part.WriteRange(s, 0, std::min(n, CTextRecordType0Item::kMaxEntries));
  // With 600 entries the records hold 255, 255 and 90, the second and third each preceded by the
  // continuation style.
  for (int first = CTextRecordType0Item::kMaxEntries; ok && first < n;
       first += CTextRecordType0Item::kMaxEntries) {
    ok = s.WriteUI8(kContinuationStyle) && part.WriteRange(s, first, CTextRecordType0Item::kMaxEntries);
  }
  return ok;
}

bool CTextRecordsItem::Write(CSWFStream& s) {
  // The widths stand before the parts, so the whole list is measured before anything is written.
  const unsigned glyphBits = GlyphBitsNeeded();
  const unsigned advanceBits = AdvanceBitsNeeded();
  bool ok = s.WriteUI8(static_cast<uint8_t>(glyphBits));
  ok = s.WriteUI8(static_cast<uint8_t>(advanceBits)) && ok;
  // Keep the alternation whatever the list holds, so the end byte is the only empty style.
  bool expectStyle = true;
  for (CSWFObject* e : Elements()) {
    if (!ok) break;
    if (auto* style = As<CTextRecordType1Item>(e)) {
      if (!expectStyle) ok = s.WriteUI8(0);  // an empty glyph part between two style parts
      style->SetVersion(GetLevel());
      ok = ok && style->WriteStyle(s, true);
      expectStyle = false;
    } else if (auto* part = As<CTextRecordType0Item>(e)) {
      // Covers a list that opens with a glyph part as well as two glyph parts in a row.
      if (expectStyle) ok = s.WriteUI8(kContinuationStyle);
      ok = ok && WriteGlyphPart(s, *part, glyphBits, advanceBits);
      expectStyle = true;
    }
  }
  // After a closing style part the reader expects a glyph count, so it would take the end byte for
  // an empty glyph part and read on. This extra 0 fills that place.
  if (ok && !expectStyle) ok = s.WriteUI8(0);
  return ok && s.WriteUI8(0);
}

// --- the tags --------------------------------------------------------------------

void CTextTag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  bounds.SetVersion(level);
  matrix.SetVersion(level);
  records.SetVersion(level);
}

bool CTextTag::Read(CSWFStream& s) {
  // The call is virtual, so DefineText applies its fixed level 2 and DefineText2 level 3 to the
  // members before their bytes are interpreted.
  SetVersion(GetLevel());
  if (!s.ReadUI16(characterId) || !bounds.Read(s) || !matrix.Read(s)) return false;
  return records.Read(s);
}

bool CTextTag::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  bool ok = s.WriteUI16(characterId);
  // Placing ok last lets the later fields still be written after a failure, while the result stays
  // false.
  ok = bounds.Write(s) && ok;
  ok = matrix.Write(s) && ok;
  return records.Write(s) && ok;
}

}  // namespace kv
