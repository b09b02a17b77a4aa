/*
 * Reads, writes and compares morph shapes, which hold separate start and end values for bounds,
 * colours, matrices, widths and edges. CDefineMorphShapeTag leads: it hands its level to the style
 * arrays and edges, then goes through the bounds, the subclass's extra fields, an offset, the fill
 * and line styles and the two sets of edges. Each fill style owns one object whose class follows
 * from its type byte, so the two must change together. Records pass their level on to nested items
 * before these are read or written.
 */
#include "core/morph_shapes.h"

#include "core/class_factory.h"
#include "core/line_styles.h"

namespace kv {

namespace {

struct MorphFillKind {
  uint8_t type;
  int classId;
};

// Fill type byte -> class of the morph fill object.
constexpr MorphFillKind kMorphFillKinds[] = {
    {kFillSolid, kClassMorphColorItem},
    {kFillLinearGradient, kClassMorphLinearGradientItem},
    {kFillRadialGradient, kClassMorphRadialGradientItem},
    {kFillFocalRadialGradient, kClassMorphFocalRadialGradientItem},
    {kFillTiledBitmap, kClassMorphTiledBitMapItem},
    {kFillClippedBitmap, kClassMorphClippedBitMapItem},
    {kFillNoSmoothTiledBitmap, kClassMorphNoSmoothTiledBitMapItem},
    {kFillNoSmoothClippedBitmap, kClassMorphNoSmoothClippedBitMapItem},
};

// Gives -1 for a type that is not in the table; SetType takes a negative result as a refusal.
int MorphFillClassFor(uint8_t type) {
  for (const MorphFillKind& k : kMorphFillKinds)
    if (k.type == type) return k.classId;
  return -1;
}

}  // namespace

bool CMorphColorItem::Read(CSWFStream& s) {
  SetVersion(GetLevel());
  return start.Read(s) && end.Read(s);
}

bool CMorphColorItem::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  const bool ok = start.Write(s);
  // The end colour is written even if the start colour failed; ok keeps the earlier failure.
  return end.Write(s) && ok;
}

void CMorphColorItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  start.SetVersion(level);
  end.SetVersion(level);
}

// ---------------------------------------------------------------------------

bool CMorphGradRecordItem::Read(CSWFStream& s) {
  SetVersion(GetLevel());
  // Ratio and colour alternate, start pair first. A failure stops the chain and leaves the later
  // fields as they were.
  return s.ReadUI8(startRatio) && startColor.Read(s) && s.ReadUI8(endRatio) && endColor.Read(s);
}

bool CMorphGradRecordItem::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  bool ok = s.WriteUI8(startRatio);
  ok = startColor.Write(s) && ok;
  ok = s.WriteUI8(endRatio) && ok;
  return endColor.Write(s) && ok;
}

void CMorphGradRecordItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  startColor.SetVersion(level);
  endColor.SetVersion(level);
}

// ---------------------------------------------------------------------------

void CMorphGradientItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  records.SetVersion(level);
}

bool CMorphGradientItem::operator==(const CMorphGradientItem& o) const {
  return header == o.header && SameElements<CMorphGradRecordItem>(records, o.records);
}

CMorphGradRecordItem& CMorphGradientItem::AddRecord(uint8_t startRatio, uint8_t endRatio) {
  auto r = std::make_unique<CMorphGradRecordItem>(GetOwner(), GetLevel());
  r->startRatio = startRatio;
  r->endRatio = endRatio;
  CMorphGradRecordItem& ref = *r;
  records.Append(std::move(r));
  return ref;
}

// The number of records comes from the gradient header, so it has to be given to the list before
// the list is read. A list that ends up with another count is treated as a failure.
bool CMorphGradientItem::ReadRecords(CSWFStream& s) {
  int n = 0;
  if (!ReadGradientHeader(s, header, n)) return false;
  records.SetVersion(GetLevel());
  records.SetDefinedCount(n);
  return records.Read(s) && records.Count() == n;
}

bool CMorphGradientItem::WriteRecords(CSWFStream& s) {
  records.SetVersion(GetLevel());
  // If the header cannot be written, the records are left out too, since a reader needs the
  // header's count to find their end.
  if (!WriteGradientHeader(s, header, records.Count())) {
    Report(&s, kMsgInvalidParameter, records.Count(), kSeverityError, " Gradient records");
    return false;
  }
  return records.Write(s);
}

bool CMorphGradientItem::Read(CSWFStream& s) {
  return ReadRecords(s);
}
bool CMorphGradientItem::Write(CSWFStream& s) {
  return WriteRecords(s);
}

// The two focal points follow the last record, so they can be read only after ReadRecords has
// consumed the whole list.
bool CMorphFocalGradientItem::Read(CSWFStream& s) {
  return ReadRecords(s) && s.ReadFixed8(startFocalPoint) && s.ReadFixed8(endFocalPoint);
}

bool CMorphFocalGradientItem::Write(CSWFStream& s) {
  bool ok = WriteRecords(s);
  ok = s.WriteFixed8(startFocalPoint) && ok;
  return s.WriteFixed8(endFocalPoint) && ok;
}

// ---------------------------------------------------------------------------

CMorphFillGradientItem::CMorphFillGradientItem(CSWF* owner, uint8_t level, bool focal)
    : CSWFItem(owner, level), startMatrix(owner, level), endMatrix(owner, level) {
  // One of the two gradients is made in either case, which is why the methods below use gradient_
  // without testing it. The choice must agree with what Read will meet: only the focal form takes
  // the two focal points from the stream.
  if (focal) {
    gradient_ = std::make_unique<CMorphFocalGradientItem>(owner, level);
  } else {
    gradient_ = std::make_unique<CMorphGradientItem>(owner, level);
  }
}

void CMorphFillGradientItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  startMatrix.SetVersion(level);
  endMatrix.SetVersion(level);
  gradient_->SetVersion(level);
}

bool CMorphFillGradientItem::Read(CSWFStream& s) {
  SetVersion(GetLevel());
  return startMatrix.Read(s) && endMatrix.Read(s) && gradient_->Read(s);
}

bool CMorphFillGradientItem::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  bool ok = startMatrix.Write(s);
  ok = endMatrix.Write(s) && ok;
  return gradient_->Write(s) && ok;
}

bool CMorphFillGradientItem::operator==(const CMorphFillGradientItem& o) const {
  if (GetClassId() != o.GetClassId() || !(startMatrix == o.startMatrix) || !(endMatrix == o.endMatrix))
    return false;
  // Focal gradients are compared as their own type, because a comparison through the base type
  // would leave out the focal points. If only one side is focal, the fills differ.
  const CMorphFocalGradientItem* a = FocalGradient();
  const CMorphFocalGradientItem* b = o.FocalGradient();
  if (a != nullptr || b != nullptr) return a != nullptr && b != nullptr && *a == *b;
  return *gradient_ == *o.gradient_;
}

// ---------------------------------------------------------------------------

bool CMorphFillBitMapItem::Read(CSWFStream& s) {
  return s.ReadUI16(bitmapId) && startMatrix.Read(s) && endMatrix.Read(s);
}

bool CMorphFillBitMapItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(bitmapId);
  ok = startMatrix.Write(s) && ok;
  return endMatrix.Write(s) && ok;
}

// ---------------------------------------------------------------------------

CMorphFillStyleItem::CMorphFillStyleItem(CSWF* owner, uint8_t level) : CSWFItem(owner, level) {
  // Starting with a solid colour means fill_ is set from construction on, and Write can
  // dereference it even if SetType was never called.
  fill_ = std::make_unique<CMorphColorItem>(owner, level);
}

void CMorphFillStyleItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  if (fill_) fill_->SetVersion(level);
}

// Replaces the fill object to suit the type. On failure the old type and fill both stay in place,
// so the item remains consistent.
bool CMorphFillStyleItem::SetType(uint8_t type, const CSWFStream* s) {
  const int cls = MorphFillClassFor(type);
  if (cls < 0) {
    Report(s, kMsgInvalidParameter, type, kSeverityInternalError, " FillStyle");
    return false;
  }
  // Setting the same type again keeps the existing fill object with its values, instead of
  // replacing it with a fresh one.
  if (type == type_ && fill_) return true;
  auto made = CreateObject(GetLevel(), GetOwner(), cls);
  auto* item = AsItem(made.get());
  // Ownership is still with made here, so an object that is not an item is destroyed on return.
  if (item == nullptr) return false;
  // Ownership passes from made to fill_ through item; without the release, both would delete the
  // same object.
  made.release();
  fill_ = std::unique_ptr<CSWFItem>(item);
  // Changed only once the new fill is in place: GradientFill and BitmapFill choose their
  // static_cast by type_ alone, so it has to describe the object that fill_ holds.
  type_ = type;
  return true;
}

CMorphFillGradientItem* CMorphFillStyleItem::GradientFill() const {
  return IsGradientFill(type_) ? static_cast<CMorphFillGradientItem*>(fill_.get()) : nullptr;
}

CMorphFillBitMapItem* CMorphFillStyleItem::BitmapFill() const {
  return IsBitmapFill(type_) ? static_cast<CMorphFillBitMapItem*>(fill_.get()) : nullptr;
}

bool CMorphFillStyleItem::Read(CSWFStream& s) {
  uint8_t t = 0;
  // A type outside the table leaves nothing sound to read after it: the morph
  // is kept as it was read (raw) by its tag list.
  if (!s.ReadUI8(t) || !SetType(t, &s)) return false;
  // Needed even after SetType, because a fill kept for an unchanged type may still have an earlier
  // level.
  fill_->SetVersion(GetLevel());
  return fill_->Read(s);
}

bool CMorphFillStyleItem::Write(CSWFStream& s) {
  const bool ok = s.WriteUI8(type_);
  fill_->SetVersion(GetLevel());
  return fill_->Write(s) && ok;
}

// Once the types are equal, the accessor that answers on this side also answers on the other, so
// its result is dereferenced without a test. SetType admits only types from the table, which are
// solid, gradient or bitmap; what is neither of the first two is therefore a bitmap.
bool CMorphFillStyleItem::operator==(const CMorphFillStyleItem& o) const {
  if (type_ != o.type_) return false;
  if (const CMorphColorItem* c = Solid()) return *c == *o.Solid();
  if (const CMorphFillGradientItem* g = GradientFill()) return *g == *o.GradientFill();
  return *BitmapFill() == *o.BitmapFill();
}

CMorphFillStyleItem& CMorphFillStylesItem::AddStyle() {
  auto st = std::make_unique<CMorphFillStyleItem>(GetOwner(), GetLevel());
  // Taken before the move, after which st no longer points to the style.
  CMorphFillStyleItem& ref = *st;
  Append(std::move(st));
  return ref;
}

// ---------------------------------------------------------------------------

void CMorphLineStyleItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  startColor.SetVersion(level);
  endColor.SetVersion(level);
}

bool CMorphLineStyleItem::Read(CSWFStream& s) {
  SetVersion(GetLevel());
  return s.ReadUI16(startWidth) && s.ReadUI16(endWidth) && startColor.Read(s) && endColor.Read(s);
}

bool CMorphLineStyleItem::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  bool ok = s.WriteUI16(startWidth);
  ok = s.WriteUI16(endWidth) && ok;
  ok = startColor.Write(s) && ok;
  return endColor.Write(s) && ok;
}

void CMorphLineStyle2Item::SetVersion(uint8_t level) {
  CMorphLineStyleItem::SetVersion(level);
  if (fill_) fill_->SetVersion(level);
}

// Switches between a fill and a pair of colours. Either switch resets both colours, so values from
// before a fill was set do not come back when it is removed. A call that changes nothing returns
// early and keeps everything.
void CMorphLineStyle2Item::SetHasFill(bool on) {
  if (on == HasFill()) return;
  startColor = CColorItem(GetOwner(), GetLevel());
  endColor = CColorItem(GetOwner(), GetLevel());
  if (on) {
    fill_ = std::make_unique<CMorphFillStyleItem>(GetOwner(), GetLevel());
  } else {
    fill_.reset();
  }
}

bool CMorphLineStyle2Item::Read(CSWFStream& s) {
  bool hasFill = false;
  // The flags come after both widths, and the miter limit, if there is one, is consumed with them.
  // What follows is then the fill or the first colour.
  if (!s.ReadUI16(startWidth) || !s.ReadUI16(endWidth) || !ReadLineStyle2Flags(*this, s, hasFill))
    return false;
  SetHasFill(hasFill);
  // Done after SetHasFill, so that the level also reaches a fill that was just made, or one kept
  // from an earlier read.
  SetVersion(GetLevel());
  if (fill_) return fill_->Read(s);
  return startColor.Read(s) && endColor.Read(s);
}

bool CMorphLineStyle2Item::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(startWidth);
  ok = s.WriteUI16(endWidth) && ok;
  ok = WriteLineStyle2Flags(*this, s) && ok;
  SetVersion(GetLevel());
  // A fill takes the place of both colours in the stream, so writing ends here when there is one.
  if (fill_) return fill_->Write(s) && ok;
  ok = startColor.Write(s) && ok;
  return endColor.Write(s) && ok;
}

bool CMorphLineStyle2Item::operator==(const CMorphLineStyle2Item& o) const {
  if (startWidth != o.startWidth || endWidth != o.endWidth || !SameLineStyle2Flags(*this, o)) return false;
  // SameLineStyle2Flags includes HasFill, so both sides have a fill or neither has, and o.fill_
  // can be dereferenced.
  return fill_ ? *fill_ == *o.fill_ : (startColor == o.startColor && endColor == o.endColor);
}

void CMorphLineStylesItem::SetVersion(uint8_t level) {
  StrictElements::SetVersion(level);
  // Keeps the element class in step with the level, as AddStyle picks the class of a new style
  // from it.
  SetElementClass(ElementClassFor(level));
}

bool CMorphLineStylesItem::Read(CSWFStream& s) {
  SetElementClass(ElementClassFor(GetLevel()));
  return StrictElements::Read(s);
}

bool CMorphLineStylesItem::operator==(const CMorphLineStylesItem& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const CSWFObject* a = Get(i);
    const CSWFObject* b = o.Get(i);
    // The casts below rely on both elements being of one class. A missing element on either side
    // counts as a difference.
    if (a == nullptr || b == nullptr || a->GetClassId() != b->GetClassId()) return false;
    // The derived class has to be tested first: the base comparison would not see the flags or the
    // fill.
    if (const auto* a2 = As<CMorphLineStyle2Item>(a)) {
      if (!(*a2 == *static_cast<const CMorphLineStyle2Item*>(b))) return false;
    } else if (!(*static_cast<const CMorphLineStyleItem*>(a) ==
                 *static_cast<const CMorphLineStyleItem*>(b))) {
      return false;
    }
  }
  return true;
}

// The class made here follows the element class set from the level, not an argument, so the level
// should be set before styles are added. The array takes ownership; the caller gets a reference
// for filling in colours.
CMorphLineStyleItem& CMorphLineStylesItem::AddStyle(uint16_t startWidth, uint16_t endWidth) {
  std::unique_ptr<CMorphLineStyleItem> st;
  if (GetElementClass() == kClassMorphLineStyle2Item) {
    st = std::make_unique<CMorphLineStyle2Item>(GetOwner(), GetLevel());
  } else {
    st = std::make_unique<CMorphLineStyleItem>(GetOwner(), GetLevel());
  }
  st->startWidth = startWidth;
  st->endWidth = endWidth;
  CMorphLineStyleItem& ref = *st;
  Append(std::move(st));
  return ref;
}

// ---------------------------------------------------------------------------

bool CDefineMorphShapeTag::Read(CSWFStream& s) {
  const uint8_t level = GetLevel();
  fillStyles.SetVersion(level);
  lineStyles.SetVersion(level);
  startEdges.SetVersion(level);
  endEdges.SetVersion(level);
  uint32_t offset = 0;
  if (!s.ReadUI16(characterId) || !startBounds.Read(s) || !endBounds.Read(s) || !ReadExtra(s) ||
      !s.ReadUI32(offset))
    return false;
  // The offset counts from the byte after its own field, which is where Tell stands now. With the
  // field at 40 to 43 and an offset of 100, the end edges are at 44 + 100 = 144. The sum is made
  // in 64 bits so that a large offset cannot wrap round and pass the size check.
  const uint64_t endEdgesAt = static_cast<uint64_t>(s.Tell()) + offset;
  if (!fillStyles.Read(s) || !lineStyles.Read(s) || !startEdges.Read(s)) return false;
  // The end edges are where the offset says, wherever the start edges ended.
  if (endEdgesAt > s.GetSize()) {
    Report(&s, kMsgReadDataMoreThanFile, static_cast<int>(offset), kSeverityError);
    return false;
  }
  // The check above keeps the position within the stream, so the narrowing cast loses nothing.
  s.Seek(static_cast<uint32_t>(endEdgesAt));
  return endEdges.Read(s);
}

bool CDefineMorphShapeTag::Write(CSWFStream& s) {
  const uint8_t level = GetLevel();
  fillStyles.SetVersion(level);
  lineStyles.SetVersion(level);
  startEdges.SetVersion(level);
  endEdges.SetVersion(level);
  // Unlike the smaller records, this stops at the first failure, because the offset below is
  // worked out from stream positions that must be right.
  bool ok = s.WriteUI16(characterId) && startBounds.Write(s) && endBounds.Write(s) && WriteExtra(s);
  const uint32_t offsetAt = s.Tell();
  // The zero holds the place of the offset, which is unknown until the styles and start edges have
  // been written.
  ok = ok && s.WriteUI32(0) && fillStyles.Write(s) && lineStyles.Write(s) && startEdges.Write(s);
  if (!ok) return false;
  const uint32_t endEdgesAt = s.Tell();
  s.Seek(offsetAt);
  // The 4 is the size of the offset field itself, matching Read, which counts from after it: with
  // the field at 40 and the end edges at 144, 144 - 40 - 4 = 100 is stored.
  ok = s.WriteUI32(endEdgesAt - offsetAt - 4);
  // Back to the end of the start edges; otherwise the end edges would overwrite the styles that
  // follow the offset.
  s.Seek(endEdgesAt);
  return endEdges.Write(s) && ok;
}

bool CDefineMorphShapeTag::operator==(const CDefineMorphShapeTag& o) const {
  // The class ids are compared first because SameExtra casts its argument to its own class without
  // checking; the && keeps it from running on a tag of another class.
  return GetClassId() == o.GetClassId() && characterId == o.characterId && startBounds == o.startBounds &&
         endBounds == o.endBounds && SameExtra(o) && fillStyles == o.fillStyles &&
         lineStyles == o.lineStyles && startEdges == o.startEdges && endEdges == o.endEdges;
}

bool CDefineMorphShape2Tag::ReadExtra(CSWFStream& s) {
  // Six reserved bits and two flags fill exactly one byte, so the offset that Read takes next
  // begins on a byte boundary.
  return startEdgeBounds.Read(s) && endEdgeBounds.Read(s) && ReadReserved(s, 6, 0, reserved) &&
         s.ReadFlag(usesNonScalingStrokes) && s.ReadFlag(usesScalingStrokes);
}

bool CDefineMorphShape2Tag::WriteExtra(CSWFStream& s) {
  bool ok = startEdgeBounds.Write(s);
  ok = endEdgeBounds.Write(s) && ok;
  // The mask keeps a larger value in reserved from exceeding the six bits the field has.
  ok = s.WriteBits(6, reserved & 0x3Fu) && ok;
  ok = s.WriteFlag(usesNonScalingStrokes) && ok;
  return s.WriteFlag(usesScalingStrokes) && ok;
}

bool CDefineMorphShape2Tag::SameExtra(const CDefineMorphShapeTag& o) const {
  // Valid only for a tag of the same class, which operator== establishes before it calls this.
  const auto& t = static_cast<const CDefineMorphShape2Tag&>(o);
  return startEdgeBounds == t.startEdgeBounds && endEdgeBounds == t.endEdgeBounds && reserved == t.reserved &&
         usesNonScalingStrokes == t.usesNonScalingStrokes && usesScalingStrokes == t.usesScalingStrokes;
}

}  // namespace kv
