/*
 * Reads and writes the shape tags as character id, bounds, the fields a derived tag adds through
 * its extra hooks, then fill styles, line styles and records. The tag's own SetVersion does
 * nothing, so its level stays as constructed and is pushed into the shape before each read or
 * write.
 */
#include "core/shapes.h"

namespace kv {

void CShapeWithStyleItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  fillStyles.SetVersion(level);
  lineStyles.SetVersion(level);
  records.SetVersion(level);
}

bool CShapeWithStyleItem::Read(CSWFStream& s) {
  // Brings all three parts back to this item's level, since they are public and could have been
  // set apart.
  SetVersion(GetLevel());
  return fillStyles.Read(s) && lineStyles.Read(s) && records.Read(s);
}

bool CShapeWithStyleItem::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  return fillStyles.Write(s) && lineStyles.Write(s) && records.Write(s);
}

// ---------------------------------------------------------------------------

bool CShapeTag::Read(CSWFStream& s) {
  shape.SetVersion(GetLevel());
  return s.ReadUI16(characterId) && bounds.Read(s) && ReadExtra(s) && shape.Read(s);
}

bool CShapeTag::Write(CSWFStream& s) {
  shape.SetVersion(GetLevel());
  return s.WriteUI16(characterId) && bounds.Write(s) && WriteExtra(s) && shape.Write(s);
}

bool CShapeTag::operator==(const CShapeTag& o) const {
  // Comparing class ids first keeps SameExtra, which casts without a check, from being given
  // another tag class.
  return GetClassId() == o.GetClassId() && characterId == o.characterId && bounds == o.bounds &&
         SameExtra(o) && shape == o.shape;
}

// ---------------------------------------------------------------------------

bool CDefineShape4Tag::ReadExtra(CSWFStream& s) {
  if (!edgeBounds.Read(s) || !ReadReserved(s, 5, 0, reserved)) return false;
  return s.ReadFlag(usesFillWindingRule) && s.ReadFlag(usesNonScalingStrokes) &&
         s.ReadFlag(usesScalingStrokes);
}

bool CDefineShape4Tag::WriteExtra(CSWFStream& s) {
  bool ok = edgeBounds.Write(s);
  // The mask keeps a larger value out of the three flag bits: 0x25 is written as 0x05.
  ok = s.WriteBits(5, reserved & 0x1Fu) && ok;
  ok = s.WriteFlag(usesFillWindingRule) && ok;
  ok = s.WriteFlag(usesNonScalingStrokes) && ok;
  return s.WriteFlag(usesScalingStrokes) && ok;
}

bool CDefineShape4Tag::SameExtra(const CShapeTag& o) const {
  const auto& t = static_cast<const CDefineShape4Tag&>(o);
  return edgeBounds == t.edgeBounds && reserved == t.reserved &&
         usesFillWindingRule == t.usesFillWindingRule && usesNonScalingStrokes == t.usesNonScalingStrokes &&
         usesScalingStrokes == t.usesScalingStrokes;
}

}  // namespace kv
