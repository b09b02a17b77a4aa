/*
 * Reads and writes fill styles: a type byte followed by a solid colour, a gradient with its
 * matrix, or a bitmap id with its matrix. CFillStyleItem owns one fill object, and SetType
 * replaces it through the class factory whenever the type changes. The type and the object must
 * always match, because the typed accessors cast by the type alone. Each level is handed down to
 * the nested items before they are coded, and a gradient's record count is taken from its record
 * array when written.
 */
#include "core/fill_styles.h"

#include <iterator>

#include "core/class_factory.h"

namespace kv {

namespace {

struct FillKind {
  uint8_t type;
  int classId;
};

// Fill type byte -> class of the fill object.
constexpr FillKind kFillKinds[] = {
    {kFillSolid, kClassColorItem},
    {kFillLinearGradient, kClassLinearGradientItem},
    {kFillRadialGradient, kClassRadialGradientItem},
    {kFillFocalRadialGradient, kClassFocalRadialGradientItem},
    {kFillTiledBitmap, kClassTiledBitMapItem},
    {kFillClippedBitmap, kClassClippedBitMapItem},
    {kFillNoSmoothTiledBitmap, kClassNoSmoothTiledBitMapItem},
    {kFillNoSmoothClippedBitmap, kClassNoSmoothClippedBitMapItem},
};

int FillClassFor(uint8_t type) {
  for (const FillKind& k : kFillKinds)
    if (k.type == type) return k.classId;
  // Not reached for types that went through MapFillType, since its results are all in the table.
  return kClassColorItem;
}

bool HasBits(uint8_t type, uint8_t bits) {
  // All the given bits must be set, not just one of them.
  return (type & bits) == bits;
}

}  // namespace

bool IsKnownFillType(uint8_t type) {
  for (const FillKind& k : kFillKinds)
    if (k.type == type) return true;
  return false;
}

uint8_t MapFillType(uint8_t type) {
  if (IsKnownFillType(type)) return type;
  // The gradient bit is tested before the bitmap bit, so 0x50, which has both, becomes a linear
  // gradient.
  if ((type & 0x10) != 0) {
    // The focal type is tested before the radial one because its bits include the radial bits: in
    // SWF numbering 0x13 contains 0x12, so 0x17 maps to focal, and the reverse order would make it
    // radial.
    if (HasBits(type, kFillFocalRadialGradient)) return kFillFocalRadialGradient;
    if (HasBits(type, kFillRadialGradient)) return kFillRadialGradient;
    return kFillLinearGradient;
  }
  if ((type & 0x40) != 0) {
    // Goes from the type with the most bits to those with fewer: 0x47 contains 0x43, 0x42 and
    // 0x41, and the first match wins.
    for (const uint8_t t : {kFillNoSmoothClippedBitmap, kFillNoSmoothTiledBitmap, kFillClippedBitmap})
      if (HasBits(type, t)) return t;
    return kFillTiledBitmap;
  }
  return kFillSolid;
}

bool ReadGradientHeader(CSWFStream& s, GradientHeader& h, int& count) {
  uint32_t spread = 0, interpolation = 0, n = 0;
  // The three fields fill one byte: the bits 00 01 0011 give spread 0, interpolation 1 and 3
  // records.
  const bool ok = s.ReadBits(2, spread) && s.ReadBits(2, interpolation) && s.ReadBits(4, n);
  h.spreadMode = static_cast<uint8_t>(spread);
  h.interpolationMode = static_cast<uint8_t>(interpolation);
  count = static_cast<int>(n);
  return ok;
}

bool WriteGradientHeader(CSWFStream& s, const GradientHeader& h, int count) {
  // Checked before the first bit goes out, so a refused count leaves the stream as it was.
  if (count < 0 || count > kMaxGradientRecords) return false;
  // Only the low two bits are kept, so a mode of 5 would be written as 1.
  bool ok = s.WriteBits(2, h.spreadMode & 3u);
  ok = s.WriteBits(2, h.interpolationMode & 3u) && ok;
  return s.WriteBits(4, static_cast<uint32_t>(count)) && ok;
}

// ---------------------------------------------------------------------------

bool CGradRecordItem::Read(CSWFStream& s) {
  color.SetVersion(GetLevel());
  return s.ReadUI8(ratio) && color.Read(s);
}

bool CGradRecordItem::Write(CSWFStream& s) {
  color.SetVersion(GetLevel());
  const bool ok = s.WriteUI8(ratio);
  // The colour is written even if the ratio failed; the result still reports the failure.
  return color.Write(s) && ok;
}

void CGradRecordItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  color.SetVersion(level);
}

// ---------------------------------------------------------------------------

void CGradientItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  records.SetVersion(level);
}

bool CGradientItem::operator==(const CGradientItem& o) const {
  return header == o.header && SameElements<CGradRecordItem>(records, o.records);
}

CGradRecordItem& CGradientItem::AddRecord(uint8_t ratio) {
  auto r = std::make_unique<CGradRecordItem>(GetOwner(), GetLevel());
  r->ratio = ratio;
  // Taken before the pointer is moved away; the record then belongs to the array, and the
  // reference is good only while the array keeps it.
  CGradRecordItem& ref = *r;
  records.Append(std::move(r));
  return ref;
}

bool CGradientItem::ReadRecords(CSWFStream& s) {
  int n = 0;
  if (!ReadGradientHeader(s, header, n)) return false;
  records.SetVersion(GetLevel());
  // The array itself stores no count in the file here, so it is told how many records the header
  // announced; the comparison below rejects an array that ends up with another number.
  records.SetDefinedCount(n);
  return records.Read(s) && records.Count() == n;
}

bool CGradientItem::WriteRecords(CSWFStream& s) {
  records.SetVersion(GetLevel());
  if (!WriteGradientHeader(s, header, records.Count())) {
    Report(&s, kMsgInvalidParameter, records.Count(), kSeverityError, " Gradient records");
    return false;
  }
  return records.Write(s);
}

bool CGradientItem::Read(CSWFStream& s) {
  return ReadRecords(s);
}
bool CGradientItem::Write(CSWFStream& s) {
  return WriteRecords(s);
}

bool CFocalGradientItem::Read(CSWFStream& s) {
  // The focal point follows the last record, so it can be read only after all records were.
  return ReadRecords(s) && s.ReadFixed8(focalPoint);
}

bool CFocalGradientItem::Write(CSWFStream& s) {
  const bool ok = WriteRecords(s);
  return s.WriteFixed8(focalPoint) && ok;
}

// ---------------------------------------------------------------------------

CFillGradientItem::CFillGradientItem(CSWF* owner, uint8_t level, bool focal)
    : CSWFItem(owner, level), matrix(owner, level) {
  // The kind of gradient is fixed at construction; Read and Write then reach the focal point
  // through the virtual calls on gradient_.
  if (focal) {
    gradient_ = std::make_unique<CFocalGradientItem>(owner, level);
  } else {
    gradient_ = std::make_unique<CGradientItem>(owner, level);
  }
}

void CFillGradientItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  matrix.SetVersion(level);
  gradient_->SetVersion(level);
}

bool CFillGradientItem::Read(CSWFStream& s) {
  SetVersion(GetLevel());
  return matrix.Read(s) && gradient_->Read(s);
}

bool CFillGradientItem::Write(CSWFStream& s) {
  SetVersion(GetLevel());
  const bool ok = matrix.Write(s);
  return gradient_->Write(s) && ok;
}

bool CFillGradientItem::operator==(const CFillGradientItem& o) const {
  if (GetClassId() != o.GetClassId() || !(matrix == o.matrix)) return false;
  const CFocalGradientItem* a = FocalGradient();
  const CFocalGradientItem* b = o.FocalGradient();
  // The base comparison covers only header and records, so focal gradients are compared as their
  // own type to include the focal point. If just one side is focal, the two differ.
  if (a != nullptr || b != nullptr) return a != nullptr && b != nullptr && *a == *b;
  return *gradient_ == *o.gradient_;
}

// ---------------------------------------------------------------------------

bool CFillBitMapItem::Read(CSWFStream& s) {
  return s.ReadUI16(bitmapId) && matrix.Read(s);
}

bool CFillBitMapItem::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(bitmapId);
  return matrix.Write(s) && ok;
}

// ---------------------------------------------------------------------------

CFillStyleItem::CFillStyleItem(CSWF* owner, uint8_t level) : CSWFItem(owner, level) {
  // A new style starts as a solid colour, because Read and Write use fill_ without a null check.
  fill_ = std::make_unique<CColorItem>(owner, level);
}

void CFillStyleItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  if (fill_) fill_->SetVersion(level);
}

void CFillStyleItem::SetType(uint8_t type) {
  const uint8_t t = MapFillType(type);
  // Setting the type it already has keeps the fill object and its contents.
  if (t == type_ && fill_) return;
  auto made = CreateObject(GetLevel(), GetOwner(), FillClassFor(t));
  auto* item = AsItem(made.get());
  // On this return made still owns the object and destroys it, while the old fill and type stay
  // together as a matching pair.
  if (item == nullptr) return;
  // Ownership passes to fill_ only once the object is known to be an item, so it has one owner at
  // the end.
  made.release();
  fill_ = std::unique_ptr<CSWFItem>(item);
  type_ = t;
}

CFillGradientItem* CFillStyleItem::GradientFill() const {
  // The cast relies on SetType having made the object from the class listed for type_.
  return IsGradientFill(type_) ? static_cast<CFillGradientItem*>(fill_.get()) : nullptr;
}

CFillBitMapItem* CFillStyleItem::BitmapFill() const {
  return IsBitmapFill(type_) ? static_cast<CFillBitMapItem*>(fill_.get()) : nullptr;
}

CMatrixItem* CFillStyleItem::FillMatrix() const {
  if (CFillGradientItem* g = GradientFill()) return &g->matrix;
  if (CFillBitMapItem* b = BitmapFill()) return &b->matrix;
  return nullptr;
}

bool CFillStyleItem::Read(CSWFStream& s) {
  uint8_t t = 0;
  if (!s.ReadUI8(t)) return false;
  // Unknown types are read as the known type their bits name; the file changes there.
  if (!IsKnownFillType(t)) Report(&s, kMsgInvalidParameter, t, kSeverityWarning, " FillStyle");
  SetType(t);
  // Catches a SetType that could not make the new object and kept the old one; reading on would
  // parse the bytes as the wrong kind of fill.
  if (type_ != MapFillType(t)) return false;
  fill_->SetVersion(GetLevel());
  return fill_->Read(s);
}

bool CFillStyleItem::Write(CSWFStream& s) {
  const bool ok = s.WriteUI8(type_);
  fill_->SetVersion(GetLevel());
  return fill_->Write(s) && ok;
}

bool CFillStyleItem::operator==(const CFillStyleItem& o) const {
  if (type_ != o.type_) return false;
  // The types are equal here, so both sides hold the same kind of fill and the pointers taken from
  // o are not null when those of this side are not.
  if (const CColorItem* c = Solid()) return *c == *o.Solid();
  if (const CFillGradientItem* g = GradientFill()) return *g == *o.GradientFill();
  return *BitmapFill() == *o.BitmapFill();
}

// ---------------------------------------------------------------------------

bool CFillStyleArrayItem::operator==(const CFillStyleArrayItem& o) const {
  return SameElements<CFillStyleItem>(*this, o);
}

CFillStyleItem& CFillStyleArrayItem::AddStyle() {
  auto st = std::make_unique<CFillStyleItem>(GetOwner(), GetLevel());
  // The array owns the style after Append; the reference lets the caller fill in the new solid
  // style in place.
  CFillStyleItem& ref = *st;
  Append(std::move(st));
  return ref;
}

}  // namespace kv
