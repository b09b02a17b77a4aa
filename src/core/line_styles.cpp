#include "core/line_styles.h"

namespace kv {

bool CLineStyleItem::Read(CSWFStream& s) {
  color.SetVersion(GetLevel());
  return s.ReadUI16(width) && color.Read(s);
}

bool CLineStyleItem::Write(CSWFStream& s) {
  color.SetVersion(GetLevel());
  const bool ok = s.WriteUI16(width);
  return color.Write(s) && ok;
}

void CLineStyleItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  color.SetVersion(level);
}

// ---------------------------------------------------------------------------

void CLineStyle2Item::SetVersion(uint8_t level) {
  CLineStyleItem::SetVersion(level);
  if (fill_) fill_->SetVersion(level);
}

void CLineStyle2Item::SetHasFill(bool on) {
  if (on == HasFill()) return;
  color = CColorItem(GetOwner(), GetLevel());
  if (on) {
    fill_ = std::make_unique<CFillStyleItem>(GetOwner(), GetLevel());
  } else {
    fill_.reset();
  }
}

bool CLineStyle2Item::Read(CSWFStream& s) {
  uint32_t start = 0, join = 0, endCapBits = 0;
  bool hasFill = false;
  bool ok = s.ReadUI16(width) && s.ReadBits(2, start) && s.ReadBits(2, join) && s.ReadFlag(hasFill) &&
            s.ReadFlag(noHScale) && s.ReadFlag(noVScale) && s.ReadFlag(pixelHinting) &&
            ReadReserved(s, 5, 0, reserved) && s.ReadFlag(noClose) && s.ReadBits(2, endCapBits);
  if (!ok) return false;
  startCap = static_cast<uint8_t>(start);
  joinStyle = static_cast<uint8_t>(join);
  endCap = static_cast<uint8_t>(endCapBits);
  miterLimit = 0.0f;
  if (joinStyle == kJoinMiter && !s.ReadFixed8(miterLimit)) return false;
  SetHasFill(hasFill);
  if (fill_) {
    fill_->SetVersion(GetLevel());
    return fill_->Read(s);
  }
  color.SetVersion(GetLevel());
  return color.Read(s);
}

bool CLineStyle2Item::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(width);
  ok = s.WriteBits(2, startCap & 3u) && ok;
  ok = s.WriteBits(2, joinStyle & 3u) && ok;
  ok = s.WriteFlag(HasFill()) && ok;
  ok = s.WriteFlag(noHScale) && ok;
  ok = s.WriteFlag(noVScale) && ok;
  ok = s.WriteFlag(pixelHinting) && ok;
  ok = s.WriteBits(5, reserved & 0x1Fu) && ok;
  ok = s.WriteFlag(noClose) && ok;
  ok = s.WriteBits(2, endCap & 3u) && ok;
  if ((joinStyle & 3u) == kJoinMiter) ok = s.WriteFixed8(miterLimit) && ok;
  if (fill_) {
    fill_->SetVersion(GetLevel());
    return fill_->Write(s) && ok;
  }
  color.SetVersion(GetLevel());
  return color.Write(s) && ok;
}

bool CLineStyle2Item::operator==(const CLineStyle2Item& o) const {
  if (!(width == o.width && startCap == o.startCap && joinStyle == o.joinStyle && noHScale == o.noHScale &&
        noVScale == o.noVScale && pixelHinting == o.pixelHinting && reserved == o.reserved &&
        noClose == o.noClose && endCap == o.endCap && HasFill() == o.HasFill()))
    return false;
  if (joinStyle == kJoinMiter && miterLimit != o.miterLimit) return false;
  return fill_ ? *fill_ == *o.fill_ : color == o.color;
}

// ---------------------------------------------------------------------------

void CLineStyleArrayItem::SetVersion(uint8_t level) {
  CSWFItemsByteWordCount::SetVersion(level);
  SetElementClass(ElementClassFor(level));
}

bool CLineStyleArrayItem::Read(CSWFStream& s) {
  SetElementClass(ElementClassFor(GetLevel()));
  return CSWFItemsByteWordCount::Read(s);
}

bool CLineStyleArrayItem::operator==(const CLineStyleArrayItem& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const CSWFObject* a = Get(i);
    const CSWFObject* b = o.Get(i);
    if (a == nullptr || b == nullptr || a->GetClassId() != b->GetClassId()) return false;
    if (const auto* a2 = As<CLineStyle2Item>(a)) {
      if (!(*a2 == *static_cast<const CLineStyle2Item*>(b))) return false;
    } else if (!(*static_cast<const CLineStyleItem*>(a) == *static_cast<const CLineStyleItem*>(b))) {
      return false;
    }
  }
  return true;
}

CLineStyleItem& CLineStyleArrayItem::AddStyle(uint16_t width) {
  std::unique_ptr<CLineStyleItem> st;
  if (GetElementClass() == kClassLineStyle2Item) {
    st = std::make_unique<CLineStyle2Item>(GetOwner(), GetLevel());
  } else {
    st = std::make_unique<CLineStyleItem>(GetOwner(), GetLevel());
  }
  st->width = width;
  CLineStyleItem& ref = *st;
  Append(std::move(st));
  return ref;
}

}  // namespace kv
