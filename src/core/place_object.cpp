/*
 * Reads and writes the bodies of the three placement tags. CPlaceObjectTag has a fixed layout that
 * may end in a colour transform. CPlaceObject2Tag starts with a flag byte, and its Read and Write
 * call virtual hooks at the points where CPlaceObject3Tag has its second flag byte, its class name
 * and its filters, blend mode and further appearance members. The hooks share state: ReadMoreFlags
 * stores what ReadClassName and ReadAppearance act on, so they must run in the order of the body.
 * Writers carry on after a failed field and return false at the end.
 */
#include "core/place_object.h"

namespace kv {

namespace {

// First flag byte of PlaceObject2 and PlaceObject3.
enum : uint8_t {
  kHasClipActions = 0x80,
  kHasClipDepth = 0x40,
  kHasName = 0x20,
  kHasRatio = 0x10,
  kHasColorTransform = 0x08,
  kHasMatrix = 0x04,
  kHasCharacter = 0x02,
  kMove = 0x01,
};

// Second flag byte of PlaceObject3, below its reserved top bit.
enum : uint8_t {
  kOpaqueBackground = 0x40,
  kHasVisible = 0x20,
  kHasImage = 0x10,
  kHasClassName = 0x08,
  kHasCacheAsBitmap = 0x04,
  kHasBlendMode = 0x02,
  kHasFilterList = 0x01,
};

// Backs the Create methods. A member that exists is returned with its contents, so a second call
// does not reset it; the reads drop their old members first for that reason.
template <class T>
T& Make(Owned<T>& member, CSWF* owner, uint8_t level) {
  if (!member) member = std::make_unique<T>(owner, level);
  return *member;
}

}  // namespace

// ---------------------------------------------------------------------------

CCXFormItem& CPlaceObjectTag::CreateColorTransform() {
  Make(cxform_, GetOwner(), GetLevel()).hasAlpha = false;
  return *cxform_;
}

bool CPlaceObjectTag::Read(CSWFStream& s) {
  cxform_.reset();
  if (!s.ReadUI16(characterId) || !s.ReadUI16(depth) || !matrix.Read(s)) return false;
  if (s.Remaining() <= 0) return true;
  // Read into a local object, so that a transform that fails or is an identity leaves cxform_
  // null.
  auto cx = std::make_unique<CCXFormItem>(GetOwner(), GetLevel());
  cx->hasAlpha = false;
  if (!cx->Read(s)) return false;
  if (!cx->IsEmpty()) cxform_ = std::move(cx);
  return true;
}

bool CPlaceObjectTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(characterId);
  ok = s.WriteUI16(depth) && ok;
  ok = matrix.Write(s) && ok;
  if (cxform_ && !cxform_->IsEmpty()) {
    // Set again before writing, because callers can change hasAlpha through the pointer or
    // reference they were given, while Read expects the form without alpha.
    cxform_->hasAlpha = false;
    ok = cxform_->Write(s) && ok;
  }
  return ok;
}

// ---------------------------------------------------------------------------

CMatrixItem& CPlaceObject2Tag::CreateMatrix() {
  return Make(matrix_, GetOwner(), GetLevel());
}

CCXFormItem& CPlaceObject2Tag::CreateColorTransform() {
  Make(cxform_, GetOwner(), GetLevel()).hasAlpha = true;
  return *cxform_;
}

C0TrmStringItem& CPlaceObject2Tag::CreateName() {
  return Make(name_, GetOwner(), GetLevel());
}

CClipActionsItem& CPlaceObject2Tag::CreateClipActions() {
  return Make(clipActions_, GetOwner(), GetLevel());
}

bool CPlaceObject2Tag::Read(CSWFStream& s) {
  matrix_.reset();
  cxform_.reset();
  name_.reset();
  clipActions_.reset();
  uint8_t f = 0;
  if (!s.ReadUI8(f)) return false;
  hasClipDepth = (f & kHasClipDepth) != 0;
  hasRatio = (f & kHasRatio) != 0;
  hasCharacter = (f & kHasCharacter) != 0;
  move = (f & kMove) != 0;
  // hasCharacter must be set before this line: in PlaceObject3, ReadClassName needs it to tell
  // whether a name is implied. The class name also comes ahead of the character ID.
  if (!ReadMoreFlags(s) || !s.ReadUI16(depth) || !ReadClassName(s)) return false;
  if (hasCharacter && !s.ReadUI16(characterId)) return false;
  if ((f & kHasMatrix) != 0 && !CreateMatrix().Read(s)) return false;
  if ((f & kHasColorTransform) != 0 && !CreateColorTransform().Read(s)) return false;
  if (hasRatio && !s.ReadUI16(ratio)) return false;
  if ((f & kHasName) != 0 && !CreateName().Read(s)) return false;
  if (hasClipDepth && !s.ReadUI16(clipDepth)) return false;
  if (!ReadAppearance(s)) return false;
  if ((f & kHasClipActions) != 0 && !CreateClipActions().Read(s)) return false;
  return true;
}

bool CPlaceObject2Tag::Write(CSWFStream& s) {
  uint8_t f = 0;
  // Members held by pointer set their flag by being present, the others by their bool. A tag with
  // a name, a matrix and hasCharacter gives 0x20 | 0x04 | 0x02 = 0x26.
  if (clipActions_) f |= kHasClipActions;
  if (hasClipDepth) f |= kHasClipDepth;
  if (name_) f |= kHasName;
  if (hasRatio) f |= kHasRatio;
  if (cxform_) f |= kHasColorTransform;
  if (matrix_) f |= kHasMatrix;
  if (hasCharacter) f |= kHasCharacter;
  if (move) f |= kMove;
  bool ok = s.WriteUI8(f);
  ok = WriteMoreFlags(s) && ok;
  ok = s.WriteUI16(depth) && ok;
  ok = WriteClassName(s) && ok;
  if (hasCharacter) ok = s.WriteUI16(characterId) && ok;
  if (matrix_) ok = matrix_->Write(s) && ok;
  if (cxform_) {
    cxform_->hasAlpha = true;
    ok = cxform_->Write(s) && ok;
  }
  if (hasRatio) ok = s.WriteUI16(ratio) && ok;
  if (name_) ok = name_->Write(s) && ok;
  if (hasClipDepth) ok = s.WriteUI16(clipDepth) && ok;
  ok = WriteAppearance(s) && ok;
  if (clipActions_) ok = clipActions_->Write(s) && ok;
  return ok;
}

// ---------------------------------------------------------------------------

C0TrmStringItem& CPlaceObject3Tag::CreateClassName() {
  return Make(className_, GetOwner(), GetLevel());
}

CFilterListItem& CPlaceObject3Tag::CreateFilters() {
  return Make(filters_, GetOwner(), GetLevel());
}

CColorItem& CPlaceObject3Tag::CreateBackground() {
  Make(background_, GetOwner(), kLevel).hasAlpha = true;
  return *background_;
}

bool CPlaceObject3Tag::ReadMoreFlags(CSWFStream& s) {
  className_.reset();
  filters_.reset();
  background_.reset();
  // The reserved top bit is kept, and WriteMoreFlags puts it back ahead of the seven flags.
  if (!ReadReserved(s, 1, 0, reserved)) return false;
  uint32_t f = 0;
  if (!s.ReadBits(7, f)) return false;
  readBackground_ = (f & kOpaqueBackground) != 0;
  hasVisible = (f & kHasVisible) != 0;
  hasImage = (f & kHasImage) != 0;
  classNameFlag_ = (f & kHasClassName) != 0;
  hasCacheAsBitmap = (f & kHasCacheAsBitmap) != 0;
  hasBlendMode = (f & kHasBlendMode) != 0;
  readFilters_ = (f & kHasFilterList) != 0;
  return true;
}

bool CPlaceObject3Tag::WriteMoreFlags(CSWFStream& s) {
  uint32_t f = 0;
  if (background_) f |= kOpaqueBackground;
  if (hasVisible) f |= kHasVisible;
  if (hasImage) f |= kHasImage;
  // A name implied by HasImage without HasCharacter goes out with its flag clear, unless the flag
  // was set when the tag was read; that way a body that had both is written as it was. In other
  // cases a held name needs the flag, or ReadClassName would skip it.
  if (className_ && (classNameFlag_ || !ClassNameImplied())) f |= kHasClassName;
  if (hasCacheAsBitmap) f |= kHasCacheAsBitmap;
  if (hasBlendMode) f |= kHasBlendMode;
  if (filters_) f |= kHasFilterList;
  const bool ok = s.WriteBits(1, reserved);
  return s.WriteBits(7, f) && ok;
}

bool CPlaceObject3Tag::ReadClassName(CSWFStream& s) {
  if (!classNameFlag_ && !ClassNameImplied()) return true;
  return CreateClassName().Read(s);
}

bool CPlaceObject3Tag::WriteClassName(CSWFStream& s) {
  if (className_) return className_->Write(s);
  // HasImage without HasCharacter: the reader expects a name even when none is held.
  if (ClassNameImplied()) return s.WriteUI8(0);
  return true;
}

bool CPlaceObject3Tag::ReadAppearance(CSWFStream& s) {
  if (readFilters_ && !CreateFilters().Read(s)) return false;
  if (hasBlendMode && !s.ReadUI8(blendMode)) return false;
  if (hasCacheAsBitmap) {
    // With no bytes left the flag stands alone and bitmapCache keeps its value. WriteAppearance
    // uses hasBitmapCacheByte to end the body in the same way.
    hasBitmapCacheByte = s.Remaining() > 0;
    if (hasBitmapCacheByte && !s.ReadUI8(bitmapCache)) return false;
  }
  if (hasVisible && !s.ReadUI8(visible)) return false;
  if (readBackground_ && !CreateBackground().Read(s)) return false;
  return true;
}

bool CPlaceObject3Tag::WriteAppearance(CSWFStream& s) {
  bool ok = true;
  if (filters_) ok = filters_->Write(s) && ok;
  if (hasBlendMode) ok = s.WriteUI8(blendMode) && ok;
  // The byte may be left out only at the very end of the body.
  if (hasCacheAsBitmap && (hasBitmapCacheByte || hasVisible || background_ || ClipActions() != nullptr))
    ok = s.WriteUI8(bitmapCache) && ok;
  if (hasVisible) ok = s.WriteUI8(visible) && ok;
  if (background_) {
    background_->hasAlpha = true;
    ok = background_->Write(s) && ok;
  }
  return ok;
}

}  // namespace kv
