/*
 * Reads and writes the tags that accompany a font: its name and style flags with a code table, its
 * alignment zones, its text rendering settings and its legal notice. The two font info tags share
 * ReadHead and WriteHead and then handle their own remainder. The code table and the zone table
 * store no length or count in front, so both run to the end of the tag and have to be read last.
 * Bit fields are grouped into whole bytes, which keeps the values after them aligned.
 */
#include "core/font_info.h"

namespace kv {

// --- DefineFontInfo, DefineFontInfo2 ----------------------------------------

bool CFontInfoTag::ReadHead(CSWFStream& s) {
  if (!s.ReadUI16(fontId) || !name.Read(s)) return false;
  uint8_t flags = 0;
  if (!s.ReadUI8(flags)) return false;
  reserved = flags >> 6;
  // Only reported; reading goes on. A flag byte of 0xA5 gives reserved 2 and sets smallText,
  // italic and wideCodes.
  if (reserved != 0) Report(&s, kMsgInvalidReserved, static_cast<int>(reserved), kSeverityMessage);
  smallText = (flags & 0x20) != 0;
  shiftJIS = (flags & 0x10) != 0;
  ansi = (flags & 0x08) != 0;
  italic = (flags & 0x04) != 0;
  bold = (flags & 0x02) != 0;
  wideCodes = (flags & 0x01) != 0;
  return true;
}

bool CFontInfoTag::WriteHead(CSWFStream& s) {
  bool ok = s.WriteUI16(fontId);
  ok = name.Write(s) && ok;
  // The reserved bits are left out, so a byte read as 0xA5 goes out as 0x25.
  const uint8_t flags =
      static_cast<uint8_t>((smallText ? 0x20 : 0) | (shiftJIS ? 0x10 : 0) | (ansi ? 0x08 : 0) |
                           (italic ? 0x04 : 0) | (bold ? 0x02 : 0) | (wideCodes ? 0x01 : 0));
  return s.WriteUI8(flags) && ok;
}

bool CFontInfoTag::Read(CSWFStream& s) {
  return ReadHead(s);
}
bool CFontInfoTag::Write(CSWFStream& s) {
  return WriteHead(s);
}

bool CDefineFontInfoTag::Read(CSWFStream& s) {
  if (!ReadHead(s)) return false;
  // The width and the length must both be set before the table is read, and the length only after
  // the head, because it is taken from what is left in the stream.
  codeTable.SetWideCodes(wideCodes);
  codeTable.SetLengthToRest(s);
  return codeTable.Read(s);
}

bool CDefineFontInfoTag::Write(CSWFStream& s) {
  const bool ok = WriteHead(s);
  // wideCodes is public and may have changed since the read, so it is passed on again to make the
  // table agree with the flag just written.
  codeTable.SetWideCodes(wideCodes);
  return codeTable.Write(s) && ok;
}

bool CDefineFontInfo2Tag::Read(CSWFStream& s) {
  // Calls ReadHead and not the parent's Read, which would take the language byte as the start of
  // the code table.
  if (!ReadHead(s) || !s.ReadUI8(languageCode)) return false;
  codeTable.SetWideCodes(wideCodes);
  codeTable.SetLengthToRest(s);
  return codeTable.Read(s);
}

bool CDefineFontInfo2Tag::Write(CSWFStream& s) {
  bool ok = WriteHead(s);
  ok = s.WriteUI8(languageCode) && ok;
  codeTable.SetWideCodes(wideCodes);
  return codeTable.Write(s) && ok;
}

// --- DefineFontAlignZones ----------------------------------------------------

bool CZoneDataItem::Read(CSWFStream& s) {
  return s.ReadFloat16(alignmentCoordinate) && s.ReadFloat16(range);
}

bool CZoneDataItem::Write(CSWFStream& s) {
  const bool ok = s.WriteFloat16(alignmentCoordinate);
  return s.WriteFloat16(range) && ok;
}

bool CZoneRecordItem::Read(CSWFStream& s) {
  if (!CSWFItemsByteCount::Read(s)) return false;
  // Six reserved bits and the two mask flags make up one byte, so the next record starts on a byte
  // boundary.
  if (!ReadReserved(s, 6, 0, reserved)) return false;
  return s.ReadFlag(zoneMaskY) && s.ReadFlag(zoneMaskX);
}

bool CZoneRecordItem::Write(CSWFStream& s) {
  bool ok = CSWFItemsByteCount::Write(s);
  ok = s.WriteBits(6, reserved) && ok;
  ok = s.WriteFlag(zoneMaskY) && ok;
  return s.WriteFlag(zoneMaskX) && ok;
}

bool CZoneTableItem::Read(CSWFStream& s) {
  // Emptied first, so a second read replaces the records and does not add to them.
  Clear();
  // Each record that succeeds takes at least its mask byte, so the loop comes to an end. An empty
  // table is valid.
  while (s.Remaining() > 0) {
    std::unique_ptr<CSWFObject> e;
    const bool ok = CreateAndReadElement(s, e, GetElementClass());
    // Without an object there is nothing to keep, so the table ends with the records read so far.
    if (!e) {
      Report(&s, kMsgCantReadTag, 0, kSeverityMessage);
      return false;
    }
    Append(std::move(e));
    // A record cut by the end of the tag is kept as far as it was read.
    if (!ok) return false;
  }
  return true;
}

bool CZoneTableItem::Write(CSWFStream& s) {
  for (CSWFObject* e : Elements()) {
    // Empty slots are skipped, which needs no correction elsewhere because no count is stored.
    // Unlike the field writers here, this stops at the first record that fails.
    if (e != nullptr && !WriteElement(s, *e)) return false;
  }
  return true;
}

bool CDefineFontAlignZonesTag::Read(CSWFStream& s) {
  uint32_t hint = 0;
  // The 2-bit hint and the 6 reserved bits share one byte, so the zone records begin on a byte
  // boundary.
  if (!s.ReadUI16(fontId) || !s.ReadBits(2, hint)) return false;
  csmTableHint = static_cast<uint8_t>(hint);
  if (!ReadReserved(s, 6, 0, reserved)) return false;
  return zones.Read(s);
}

bool CDefineFontAlignZonesTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(fontId);
  ok = s.WriteBits(2, csmTableHint) && ok;
  ok = s.WriteBits(6, reserved) && ok;
  return zones.Write(s) && ok;
}

// --- CSMTextSettings ----------------------------------------------------------

bool CCSMTextSettings::Read(CSWFStream& s) {
  uint32_t flashType = 0, fit = 0;
  // The fields of 2, 3 and 3 bits fill one byte in front of the two floats. They are read into
  // 32-bit locals because the members are single bytes.
  if (!s.ReadUI16(textId) || !s.ReadBits(2, flashType) || !s.ReadBits(3, fit)) return false;
  useFlashType = static_cast<uint8_t>(flashType);
  gridFit = static_cast<uint8_t>(fit);
  if (!ReadReserved(s, 3, 0, reserved)) return false;
  if (!s.ReadFloat(thickness) || !s.ReadFloat(sharpness)) return false;
  return ReadReserved(s, 8, 0, reserved2);
}

bool CCSMTextSettings::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(textId);
  ok = s.WriteBits(2, useFlashType) && ok;
  ok = s.WriteBits(3, gridFit) && ok;
  ok = s.WriteBits(3, reserved) && ok;
  ok = s.WriteFloat(thickness) && ok;
  ok = s.WriteFloat(sharpness) && ok;
  // Read as 8 reserved bits, so the value fits the cast and the byte goes back unchanged.
  return s.WriteUI8(static_cast<uint8_t>(reserved2)) && ok;
}

// --- DefineFontName -----------------------------------------------------------

bool CDefineFontNameTag::Read(CSWFStream& s) {
  return s.ReadUI16(fontId) && name.Read(s) && legalNotice.Read(s);
}

bool CDefineFontNameTag::Write(CSWFStream& s) {
  // Both strings are still written if the ID fails; the result only tells that some part went
  // wrong.
  bool ok = s.WriteUI16(fontId);
  ok = name.Write(s) && ok;
  return legalNotice.Write(s) && ok;
}

}  // namespace kv
