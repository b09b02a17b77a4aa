/*
 * Reads, writes and compares line styles and the array that holds them. The level decides the
 * form: the array picks its element class from it, and each style passes it on to its colour or
 * fill before that is read or written. Writers carry on after a failed step and return the
 * combined result, while readers stop at the first failure.
 */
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
  // When nothing changes, the present fill or colour keeps its values.
  if (on == HasFill()) return;
  color = CColorItem(GetOwner(), GetLevel());
  if (on) {
    fill_ = std::make_unique<CFillStyleItem>(GetOwner(), GetLevel());
  } else {
    fill_.reset();
  }
}

bool CLineStyle2Item::Read(CSWFStream& s) {
  bool hasFill = false;
  if (!s.ReadUI16(width) || !ReadLineStyle2Flags(*this, s, hasFill)) return false;
  // Must come before the rest is read, since the flag decides whether a fill or a colour follows
  // in the stream.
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
  ok = WriteLineStyle2Flags(*this, s) && ok;
  if (fill_) {
    fill_->SetVersion(GetLevel());
    return fill_->Write(s) && ok;
  }
  color.SetVersion(GetLevel());
  return color.Write(s) && ok;
}

bool CLineStyle2Item::operator==(const CLineStyle2Item& o) const {
  if (width != o.width || !SameLineStyle2Flags(*this, o)) return false;
  // The flag comparison has already found HasFill equal on both sides, so o.fill_ is set whenever
  // fill_ is.
  return fill_ ? *fill_ == *o.fill_ : color == o.color;
}

// ---------------------------------------------------------------------------

void CLineStyleArrayItem::SetVersion(uint8_t level) {
  StrictElements::SetVersion(level);
  SetElementClass(ElementClassFor(level));
}

bool CLineStyleArrayItem::Read(CSWFStream& s) {
  // Chosen before the base class reads, so that the elements suit the level: 4 gives
  // CLineStyle2Item, 3 gives CLineStyleItem.
  SetElementClass(ElementClassFor(GetLevel()));
  return StrictElements::Read(s);
}

bool CLineStyleArrayItem::operator==(const CLineStyleArrayItem& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const CSWFObject* a = Get(i);
    const CSWFObject* b = o.Get(i);
    // Equal class ids are what make the static_casts below valid. A null element makes the arrays
    // unequal.
    if (a == nullptr || b == nullptr || a->GetClassId() != b->GetClassId()) return false;
    // operator== is not virtual, so the level-4 class is tried first; comparing through the base
    // would ignore flags and fill.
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
