/*
 * Reads and writes the bodies of the simple tags and of the records in their lists, field by field
 * in file order. A Read with several fields stops at the first one that fails, while a multi-field
 * Write still calls the later writers after a failure and returns the combined result. Records
 * built on a string or raw-body base handle their own leading fields first and then call the base
 * for the remainder, so each Read and its Write must keep the same order.
 */
#include "core/control_tags.h"

namespace kv {

// The body has no count: IDs are taken while at least two bytes remain. A 5-byte body gives two
// IDs and leaves the last byte unread.
bool CFreeCharacterTag::Read(CSWFStream& s) {
  ids.clear();
  while (s.Remaining() > 1) {
    uint16_t id = 0;
    if (!s.ReadUI16(id)) return false;
    ids.push_back(id);
  }
  return true;
}

bool CFreeCharacterTag::Write(CSWFStream& s) {
  bool ok = true;
  for (const uint16_t id : ids) ok = s.WriteUI16(id) && ok;
  return ok;
}

bool CSetBackGroundColorTag::Read(CSWFStream& s) {
  // A background colour is three bytes at any level, but a colour built at level 3 or 4 starts
  // with hasAlpha set. Without this reset the colour would try to read a fourth byte.
  color_.hasAlpha = false;
  return color_.Read(s);
}

bool CSetBackGroundColorTag::Write(CSWFStream& s) {
  color_.hasAlpha = false;
  return color_.Write(s);
}

bool CDoAbc2Tag::Read(CSWFStream& s) {
  if (!s.ReadUI32(flags)) return false;
  if (!name.Read(s)) return false;
  // This has to come last, since the raw body is what the flags and the name leave over.
  return CDoAbcTag::Read(s);
}

bool CDoAbc2Tag::Write(CSWFStream& s) {
  bool ok = s.WriteUI32(flags);
  ok = name.Write(s) && ok;
  return CDoAbcTag::Write(s) && ok;
}

bool CFrameLabelTag::Read(CSWFStream& s) {
  const bool nameOk = name.Read(s);
  const bool had = hasAnchor;
  // No flag announces the anchor byte; it is present when something remains after the name. A
  // failed name counts as no anchor, so the result is then false without a further read.
  hasAnchor = nameOk && s.Remaining() > 0;
  // Only a change from no anchor to anchor is reported, so reading again into a tag that already
  // had one does not repeat the message.
  if (hasAnchor && !had && MovieVersion() < 6)
    Report(&s, kMsgInvalidParameter, 1, kSeverityMessage, "HasNamedAnchorFlag");
  if (hasAnchor) return s.ReadUI8(anchorFlag);
  return nameOk;
}

bool CFrameLabelTag::Write(CSWFStream& s) {
  bool ok = name.Write(s);
  // Below version 6 the byte is left out but hasAnchor stays set, so the same tag writes it again
  // once the movie version is 6 or more.
  if (hasAnchor && MovieVersion() >= 6) ok = s.WriteUI8(anchorFlag) && ok;
  return ok;
}

// Copying members does not pass through Read, so the version check is repeated here against the
// copy's own movie. There is no stream at this point, hence the null in the report. The label
// pointer only borrows the object; copy keeps ownership.
std::unique_ptr<CSWFObject> CFrameLabelTag::Clone(CSWF* owner, uint8_t level) const {
  auto copy = CloneWithCopyConstructor<CFrameLabelTag>(*this, owner, level);
  auto* label = static_cast<CFrameLabelTag*>(copy.get());
  if (label->hasAnchor && label->MovieVersion() < 6)
    label->Report(nullptr, kMsgInvalidParameter, 1, kSeverityMessage, "HasNamedAnchorFlag");
  return copy;
}

bool CAssetItem::Read(CSWFStream& s) {
  if (!s.ReadUI16(id)) return false;
  return C0TrmStringItem::Read(s);
}

bool CAssetItem::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(id);
  return C0TrmStringItem::Write(s) && ok;
}

bool CImportAssetsTag::Read(CSWFStream& s) {
  if (!url.Read(s)) return false;
  return assets.Read(s);
}

bool CImportAssetsTag::Write(CSWFStream& s) {
  const bool ok = url.Write(s);
  return assets.Write(s) && ok;
}

// The two reserved bytes sit between the URL and the list, so CImportAssetsTag::Read, which goes
// straight from one to the other, cannot be reused.
bool CImportAssets2Tag::Read(CSWFStream& s) {
  if (!url.Read(s)) return false;
  if (!ReadReserved(s, 8, 1, reserved1)) return false;
  if (!ReadReserved(s, 8, 0, reserved2)) return false;
  return assets.Read(s);
}

bool CImportAssets2Tag::Write(CSWFStream& s) {
  bool ok = url.Write(s);
  // The field is 32 bits wide in memory, but only its low byte is written: 0x101 would go out as
  // 0x01.
  ok = s.WriteUI8(static_cast<uint8_t>(reserved1)) && ok;
  ok = s.WriteUI8(static_cast<uint8_t>(reserved2)) && ok;
  return assets.Write(s) && ok;
}

bool CScriptLimitsTag::Read(CSWFStream& s) {
  return s.ReadUI16(maxRecursionDepth) && s.ReadUI16(scriptTimeoutSeconds);
}

bool CScriptLimitsTag::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(maxRecursionDepth);
  return s.WriteUI16(scriptTimeoutSeconds) && ok;
}

bool CSetTabIndex::Read(CSWFStream& s) {
  return s.ReadUI16(depth) && s.ReadUI16(tabIndex);
}

bool CSetTabIndex::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(depth);
  return s.WriteUI16(tabIndex) && ok;
}

// The fields add up to 32 bits: 3 + 1 + 1 + 2 + 1 + 24. Bits fill each byte from the top, so a tag
// with only hasMetadata and actionScript3 set starts with 000 1 1 00 0, which is 0x18.
bool CFileAttributesTag::Read(CSWFStream& s) {
  if (!ReadReserved(s, 3, 0, reserved1)) return false;
  if (!s.ReadFlag(hasMetadata) || !s.ReadFlag(actionScript3)) return false;
  if (!ReadReserved(s, 2, 0, reserved2)) return false;
  if (!s.ReadFlag(useNetwork)) return false;
  return ReadReserved(s, 24, 0, reserved3);
}

bool CFileAttributesTag::Write(CSWFStream& s) {
  bool ok = s.WriteBits(3, reserved1);
  ok = s.WriteFlag(hasMetadata) && ok;
  ok = s.WriteFlag(actionScript3) && ok;
  ok = s.WriteBits(2, reserved2) && ok;
  ok = s.WriteFlag(useNetwork) && ok;
  ok = s.WriteBits(24, reserved3) && ok;
  return ok;
}

bool CIdNameRecordItem::Read(CSWFStream& s) {
  if (!s.ReadUI16(id)) return false;
  return C0TrmStringItem::Read(s);
}

bool CIdNameRecordItem::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(id);
  return C0TrmStringItem::Write(s) && ok;
}

bool CDefineScalingGridTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(characterId)) return false;
  return splitter.Read(s);
}

bool CDefineScalingGridTag::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(characterId);
  return splitter.Write(s) && ok;
}

// The number has a variable length, seven bits per byte with the low bits first: 300 is stored as
// AC 02. The name's position is therefore known only after the number has been read.
bool CEU32IdNameRecordItem::Read(CSWFStream& s) {
  if (!s.ReadEncodedU32(number)) return false;
  return C0TrmStringItem::Read(s);
}

bool CEU32IdNameRecordItem::Write(CSWFStream& s) {
  const bool ok = s.WriteEncodedU32(number);
  return C0TrmStringItem::Write(s) && ok;
}

bool CDefineBinaryDataTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(characterId)) return false;
  // Read as one 32-bit field, most significant byte first, so the bytes come back as they were.
  if (!ReadReserved(s, 32, 0, reserved)) return false;
  // The length is taken from what remains, so this must follow the 2-byte ID and the 4-byte
  // reserved field. A 20-byte body leaves 14 bytes of data.
  data.SetLengthToRest(s);
  return data.Read(s);
}

bool CDefineBinaryDataTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(characterId);
  ok = s.WriteBits(32, reserved) && ok;
  return data.Write(s) && ok;
}

// The ID is read here and everything after it belongs to the nested timeline.
bool CDefineSpriteTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(spriteId)) return false;
  return tags_.Read(s);
}

bool CDefineSpriteTag::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(spriteId);
  return tags_.Write(s) && ok;
}

}  // namespace kv
