/*
 * Reads, writes, compares and maps the records of a shape: style changes, straight edges and
 * curves. The list handles the type bits and the end of the list, while each record handles the
 * rest of its own data. Style index widths are running state: the list hands them to a style
 * change before it is read or written and takes back the widths for the records after it, so
 * records must be processed in order. Write first scans the whole list to find those widths. Edges
 * hold deltas, so ForEachStep follows a pen to get absolute points, and MapPoints turns mapped
 * points back into deltas.
 */
#include "core/shape_records.h"

#include <algorithm>
#include <limits>

#include "core/bit_widths.h"

namespace kv {

namespace {

// Edge widths: UB[4] holds the width minus 2, so every edge takes 2 to 17 bits.
unsigned EdgeBits(std::initializer_list<int32_t> values) {
  // The floor of 2 keeps the n - 2 in WriteEdgeBits from wrapping below zero, as it could for an
  // edge whose deltas are all 0.
  return std::max(2u, SignedBitsFor(values));
}

// Writes the width field of an edge, or reports the width and refuses when the deltas need too
// many bits. The callers stop on false, so no delta follows a missing width.
bool WriteEdgeBits(CSWFItem& edge, CSWFStream& s, unsigned n) {
  if (n > kMaxEdgeBits) {
    edge.Report(&s, kMsgInvalidParameter, static_cast<int>(n), kSeverityError, " Edge delta");
    return false;
  }
  return s.WriteBits(4, n - 2);
}

// Takes 64 bits so that a mapped coordinate or a difference of two can be tested before it is
// narrowed.
bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// ---------------------------------------------------------------------------

bool CStraightedEdgeRecordItem::Read(CSWFStream& s) {
  uint32_t n = 0;
  bool general = false;
  if (!s.ReadBits(4, n) || !s.ReadFlag(general)) return false;
  // Undoes the offset of the width field: a stored 3 means 5 bits for each delta.
  const unsigned bits = n + 2;
  // An axis-aligned edge carries one delta, so the other must not keep a value from an earlier
  // read.
  dx = dy = 0;
  if (general) return s.ReadSignedBits(bits, dx) && s.ReadSignedBits(bits, dy);
  bool vertical = false;
  if (!s.ReadFlag(vertical)) return false;
  return s.ReadSignedBits(bits, vertical ? dy : dx);
}

bool CStraightedEdgeRecordItem::Write(CSWFStream& s) {
  // For dx 5 and dy 0 this gives 4 bits: the width field holds 2, both flags are clear and dx
  // follows in 4 bits, with dy left out.
  const unsigned n = EdgeBits({dx, dy});
  if (!WriteEdgeBits(*this, s, n)) return false;
  if (dx != 0 && dy != 0) {
    bool ok = s.WriteFlag(true);
    ok = s.WriteSignedBits(n, dx) && ok;
    return s.WriteSignedBits(n, dy) && ok;
  }
  // Axis-aligned; a zero-length edge is a vertical one of length 0.
  const bool vertical = dx == 0;
  bool ok = s.WriteFlag(false);
  ok = s.WriteFlag(vertical) && ok;
  return s.WriteSignedBits(n, vertical ? dy : dx) && ok;
}

bool CCurvedEdgeRecordItem::Read(CSWFStream& s) {
  uint32_t n = 0;
  if (!s.ReadBits(4, n)) return false;
  const unsigned bits = n + 2;
  // Cleared first, so that a read that stops early leaves no deltas of an earlier edge.
  controlDx = controlDy = anchorDx = anchorDy = 0;
  return s.ReadSignedBits(bits, controlDx) && s.ReadSignedBits(bits, controlDy) &&
         s.ReadSignedBits(bits, anchorDx) && s.ReadSignedBits(bits, anchorDy);
}

bool CCurvedEdgeRecordItem::Write(CSWFStream& s) {
  // One width serves all four deltas, so the largest sets the cost: with an anchorDx of 100 each
  // of them takes 8 bits, even a 0.
  const unsigned n = EdgeBits({controlDx, controlDy, anchorDx, anchorDy});
  if (!WriteEdgeBits(*this, s, n)) return false;
  bool ok = true;
  for (const int32_t v : {controlDx, controlDy, anchorDx, anchorDy}) ok = s.WriteSignedBits(n, v) && ok;
  return ok;
}

// ---------------------------------------------------------------------------

void CStyleChangeRecordItem::SetVersion(uint8_t level) {
  // The style arrays are objects with a level of their own, so they have to follow the record's.
  CSWFItem::SetVersion(level);
  if (newFills_) newFills_->SetVersion(level);
  if (newLines_) newLines_->SetVersion(level);
}

void CStyleChangeRecordItem::Clear() {
  hasMoveTo = hasFillStyle0 = hasFillStyle1 = hasLineStyle = false;
  moveX = moveY = 0;
  fillStyle0 = fillStyle1 = lineStyle = 0;
  SetNewStyles(false);
}

// Creates or drops both arrays together. Asking for the state already in force changes nothing, so
// existing styles survive a second call with true; Read calls it with false first to get empty
// arrays.
void CStyleChangeRecordItem::SetNewStyles(bool on) {
  if (on == HasNewStyles()) return;
  if (on) {
    newFills_ = std::make_unique<CFillStyleArrayItem>(GetOwner(), GetLevel());
    newLines_ = std::make_unique<CLineStyleArrayItem>(GetOwner(), GetLevel());
  } else {
    newFills_.reset();
    newLines_.reset();
  }
}

// Sets the widths for this record's own indexes. The widths to hand on start out the same and
// differ only once a read or write of new styles changes them.
void CStyleChangeRecordItem::SetStyleBits(unsigned fillBits, unsigned lineBits) {
  fillBits_ = static_cast<uint8_t>(std::min(fillBits, 32u));
  lineBits_ = static_cast<uint8_t>(std::min(lineBits, 32u));
  nextFillBits_ = fillBits_;
  nextLineBits_ = lineBits_;
}

// Values whose flag is clear are ignored, since a write leaves them out: two records without a
// line style are equal even if their lineStyle differs. The index widths are not compared, as they
// depend on the place in the list.
bool CStyleChangeRecordItem::operator==(const CStyleChangeRecordItem& o) const {
  if (hasMoveTo != o.hasMoveTo || hasFillStyle0 != o.hasFillStyle0 || hasFillStyle1 != o.hasFillStyle1 ||
      hasLineStyle != o.hasLineStyle || HasNewStyles() != o.HasNewStyles())
    return false;
  if (hasMoveTo && (moveX != o.moveX || moveY != o.moveY)) return false;
  if (hasFillStyle0 && fillStyle0 != o.fillStyle0) return false;
  if (hasFillStyle1 && fillStyle1 != o.fillStyle1) return false;
  if (hasLineStyle && lineStyle != o.lineStyle) return false;
  return !HasNewStyles() || (*newFills_ == *o.newFills_ && *newLines_ == *o.newLines_);
}

bool CStyleChangeRecordItem::Read(CSWFStream& s) {
  uint32_t flags = 0;
  if (!s.ReadBits(5, flags)) return false;
  const bool newStyles = (flags & 0x10) != 0;
  hasLineStyle = (flags & 0x08) != 0;
  hasFillStyle1 = (flags & 0x04) != 0;
  hasFillStyle0 = (flags & 0x02) != 0;
  hasMoveTo = (flags & 0x01) != 0;
  moveX = moveY = 0;
  fillStyle0 = fillStyle1 = lineStyle = 0;
  SetNewStyles(false);
  // Without new styles the next record goes on with the same widths.
  nextFillBits_ = fillBits_;
  nextLineBits_ = lineBits_;
  if (hasMoveTo) {
    uint32_t n = 0;
    if (!s.ReadBits(5, n) || !s.ReadSignedBits(n, moveX) || !s.ReadSignedBits(n, moveY)) return false;
  }
  // The indexes of this record still use the old widths and select from the old styles, even when
  // the record brings new ones.
  if (hasFillStyle0 && !s.ReadBits(fillBits_, fillStyle0)) return false;
  if (hasFillStyle1 && !s.ReadBits(fillBits_, fillStyle1)) return false;
  if (hasLineStyle && !s.ReadBits(lineBits_, lineStyle)) return false;
  if (!newStyles) return true;
  // The style arrays start on a byte boundary, while the flags and indexes before them can end
  // within a byte.
  s.Align();
  SetNewStyles(true);
  newFills_->SetVersion(GetLevel());
  newLines_->SetVersion(GetLevel());
  uint32_t fb = 0, lb = 0;
  // The two widths behind the arrays apply from the next record on, which is why they go into the
  // next fields and leave fillBits_ and lineBits_ alone.
  if (!newFills_->Read(s) || !newLines_->Read(s) || !s.ReadBits(4, fb) || !s.ReadBits(4, lb)) return false;
  nextFillBits_ = static_cast<uint8_t>(fb);
  nextLineBits_ = static_cast<uint8_t>(lb);
  return true;
}

bool CStyleChangeRecordItem::Write(CSWFStream& s) {
  uint32_t flags = 0;
  if (HasNewStyles()) flags |= 0x10;
  if (hasLineStyle) flags |= 0x08;
  if (hasFillStyle1) flags |= 0x04;
  if (hasFillStyle0) flags |= 0x02;
  if (hasMoveTo) flags |= 0x01;
  bool ok = s.WriteBits(5, flags);
  if (hasMoveTo) {
    // Both coordinates share a width: a move to (100, -3) takes 8 bits for each. Unlike the edges,
    // the width is stored without an offset.
    const unsigned n = SignedBitsFor({moveX, moveY});
    if (n > kMaxMoveBits) {
      Report(&s, kMsgInvalidParameter, static_cast<int>(n), kSeverityError, " Move to");
      return false;
    }
    ok = s.WriteBits(5, n) && ok;
    ok = s.WriteSignedBits(n, moveX) && ok;
    ok = s.WriteSignedBits(n, moveY) && ok;
  }
  // The indexes take the widths in force; the list derives those from the indexes.
  auto index = [&](bool has, uint32_t value, unsigned bits) {
    if (!has) return;
    // An index too wide for the width in force is reported, not cut down to some other style. The
    // remaining indexes are still tried, but the failure keeps the new styles from being written.
    if (UnsignedBits(value) > bits) {
      Report(&s, kMsgInvalidParameter, static_cast<int>(value), kSeverityError, " Style index");
      ok = false;
      return;
    }
    ok = s.WriteBits(bits, value) && ok;
  };
  index(hasFillStyle0, fillStyle0, fillBits_);
  index(hasFillStyle1, fillStyle1, fillBits_);
  index(hasLineStyle, lineStyle, lineBits_);
  nextFillBits_ = fillBits_;
  nextLineBits_ = lineBits_;
  if (!ok || !HasNewStyles()) return ok;
  s.Align();
  newFills_->SetVersion(GetLevel());
  newLines_->SetVersion(GetLevel());
  ok = newFills_->Write(s) && ok;
  ok = newLines_->Write(s) && ok;
  // The width must hold the number of new styles as well as the highest index that later records
  // select, which CShapeItem::Write passes in beforehand. Three new fills need 2 bits; if a later
  // record selects fill 5, the width becomes 3.
  const unsigned fb =
      std::max(UnsignedBits(static_cast<uint32_t>(newFills_->Count())), UnsignedBits(selectedNewFill_));
  const unsigned lb =
      std::max(UnsignedBits(static_cast<uint32_t>(newLines_->Count())), UnsignedBits(selectedNewLine_));
  if (fb > kMaxStyleIndexBits || lb > kMaxStyleIndexBits) {
    Report(&s, kMsgInvalidParameter, static_cast<int>(std::max(fb, lb)), kSeverityError, " Style index");
    return false;
  }
  ok = s.WriteBits(4, fb) && ok;
  ok = s.WriteBits(4, lb) && ok;
  nextFillBits_ = static_cast<uint8_t>(fb);
  nextLineBits_ = static_cast<uint8_t>(lb);
  return ok;
}

// ---------------------------------------------------------------------------

ShapeRecordKind CShapeItem::KindOf(const CSWFObject* record) {
  // A null slot counts as a style change, so a caller that walks the list has to check for null
  // before using the record as one.
  if (record == nullptr) return kRecordStyleChange;
  switch (record->GetClassId()) {
    case kClassStraightedEdgeRecordItem:
      return kRecordStraightEdge;
    case kClassCurvedEdgeRecordItem:
      return kRecordCurvedEdge;
    default:
      return kRecordStyleChange;
  }
}

bool CShapeItem::IsTerminator(const CSWFObject* item) const {
  const auto* sc = As<CStyleChangeRecordItem>(item);
  return sc != nullptr && sc->IsEmpty();
}

// The table is indexed by kind, so its order must match the kind numbers. Returns the new index,
// or -1 when the kind is out of range or no element could be created.
int CShapeItem::AppendNew(int kind) {
  static constexpr int kClassOfKind[] = {kClassStyleChangeRecordItem, kClassStraightedEdgeRecordItem,
                                         kClassCurvedEdgeRecordItem};
  if (kind < 0 || kind >= static_cast<int>(std::size(kClassOfKind))) return -1;
  auto e = CreateElement(kClassOfKind[kind]);
  if (!e) return -1;
  return Append(std::move(e));
}

CStyleChangeRecordItem& CShapeItem::AddStyleChange() {
  auto r = std::make_unique<CStyleChangeRecordItem>(GetOwner(), GetLevel());
  // The reference is taken before ownership moves to the list; the object itself stays where it
  // is. The caller still has to set something on it, because Write skips a style change that is
  // empty.
  CStyleChangeRecordItem& ref = *r;
  Append(std::move(r));
  return ref;
}

CStraightedEdgeRecordItem& CShapeItem::AddStraightEdge(int32_t dx, int32_t dy) {
  auto r = std::make_unique<CStraightedEdgeRecordItem>(GetOwner(), GetLevel());
  r->dx = dx;
  r->dy = dy;
  CStraightedEdgeRecordItem& ref = *r;
  Append(std::move(r));
  return ref;
}

CCurvedEdgeRecordItem& CShapeItem::AddCurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx,
                                                 int32_t anchorDy) {
  auto r = std::make_unique<CCurvedEdgeRecordItem>(GetOwner(), GetLevel());
  r->controlDx = controlDx;
  r->controlDy = controlDy;
  r->anchorDx = anchorDx;
  r->anchorDy = anchorDy;
  CCurvedEdgeRecordItem& ref = *r;
  Append(std::move(r));
  return ref;
}

bool CShapeItem::operator==(const CShapeItem& o) const {
  if (Count() != o.Count() || HasEndRecord() != o.HasEndRecord()) return false;
  for (int i = 0; i < Count(); ++i) {
    const CSWFObject* a = Get(i);
    const CSWFObject* b = o.Get(i);
    // A null slot makes the lists unequal, even when both have one at the same place. The class
    // IDs must match before the casts below, which rely on both records having one type.
    if (a == nullptr || b == nullptr || a->GetClassId() != b->GetClassId()) return false;
    switch (KindOf(a)) {
      case kRecordStraightEdge:
        if (!(*static_cast<const CStraightedEdgeRecordItem*>(a) ==
              *static_cast<const CStraightedEdgeRecordItem*>(b)))
          return false;
        break;
      case kRecordCurvedEdge:
        if (!(*static_cast<const CCurvedEdgeRecordItem*>(a) == *static_cast<const CCurvedEdgeRecordItem*>(b)))
          return false;
        break;
      case kRecordStyleChange:
        if (!(*static_cast<const CStyleChangeRecordItem*>(a) ==
              *static_cast<const CStyleChangeRecordItem*>(b)))
          return false;
        break;
    }
  }
  return true;
}

namespace {
constexpr int kTypicalRecordBytes = 3;
}  // namespace

bool CShapeItem::Read(CSWFStream& s) {
  Clear();
  endRecordAbsent_ = false;
  uint32_t fillBits = 0, lineBits = 0;
  if (!s.ReadBits(4, fillBits) || !s.ReadBits(4, lineBits)) return false;
  // Edges take about three bytes: room for the records without regrowing.
  Reserve(std::max(s.Remaining(), 0) / kTypicalRecordBytes);
  for (;;) {
    // Some glyphs end with their data, without an end record.
    if (s.Shortfall() == 0 && s.Tell() >= s.GetSize()) {
      // Remembered so that Write leaves the end record out as well and the data keeps its form.
      endRecordAbsent_ = true;
      return true;
    }
    uint32_t edge = 0, straight = 0;
    // The first bit tells edges from style changes; a second one, present for edges only, tells
    // straight from curved.
    if (!s.ReadBits(1, edge) || (edge != 0 && !s.ReadBits(1, straight))) {
      Report(&s, kMsgReadDataMoreThanFile, 0, kSeverityError);
      return false;
    }
    const int cls = edge == 0 ? kClassStyleChangeRecordItem
                              : (straight != 0 ? kClassStraightedEdgeRecordItem : kClassCurvedEdgeRecordItem);
    std::unique_ptr<CSWFObject> e = CreateElement(cls, &s);
    if (!e) return false;
    auto* change = As<CStyleChangeRecordItem>(e.get());
    // The widths come from the list header or an earlier record, so they must be set before the
    // record reads its indexes.
    if (change != nullptr) change->SetStyleBits(fillBits, lineBits);
    if (!ReadElement(s, *e)) return false;
    if (change != nullptr) {
      // A style change with nothing in it is the end record. It is dropped here and not stored;
      // Write produces its own.
      if (change->IsEmpty()) break;
      fillBits = change->NextFillBits();
      lineBits = change->NextLineBits();
    }
    Append(std::move(e));
  }
  s.Align();
  return s.Shortfall() == 0;
}

// Writes the type bits and then the record. fillBits and lineBits are in and out: a style change
// is written with the current widths and leaves those for the next record.
bool CShapeItem::WriteRecordBody(CSWFStream& s, CSWFObject& e, unsigned& fillBits, unsigned& lineBits) {
  switch (KindOf(&e)) {
    case kRecordStraightEdge:
      // The two bits are the edge bit and the straight bit: 3 is a straight edge, 2 a curve.
      return s.WriteBits(2, 3) && WriteElement(s, e);
    case kRecordCurvedEdge:
      return s.WriteBits(2, 2) && WriteElement(s, e);
    case kRecordStyleChange: {
      auto& change = static_cast<CStyleChangeRecordItem&>(e);
      change.SetStyleBits(fillBits, lineBits);
      if (!s.WriteBits(1, 0) || !WriteElement(s, e)) return false;
      fillBits = change.NextFillBits();
      lineBits = change.NextLineBits();
      return true;
    }
  }
  return false;
}

bool CShapeItem::Write(CSWFStream& s) {
  // The selections of each style scope: the list's own up to and including the
  // first record with new styles, then those of each record with new styles.
  std::vector<std::pair<uint32_t, uint32_t>> selected{{0, 0}};
  std::vector<CStyleChangeRecordItem*> scopeOwners{nullptr};
  for (CSWFObject* e : Elements()) {
    auto* change = As<CStyleChangeRecordItem>(e);
    if (change == nullptr || change->IsEmpty()) continue;
    // A record with new styles still selects from the scope before it, so its indexes are counted
    // here before the new scope is opened below.
    auto& [fill, line] = selected.back();
    if (change->hasFillStyle0) fill = std::max(fill, change->fillStyle0);
    if (change->hasFillStyle1) fill = std::max(fill, change->fillStyle1);
    if (change->hasLineStyle) line = std::max(line, change->lineStyle);
    if (change->HasNewStyles()) {
      selected.emplace_back(0, 0);
      scopeOwners.push_back(change);
    }
  }
  // Must come before any record is written, since a record with new styles puts out the widths
  // that the records after it need.
  for (size_t i = 1; i < scopeOwners.size(); ++i)
    scopeOwners[i]->SetSelectedFromNewStyles(selected[i].first, selected[i].second);

  // The list header covers the first scope alone. If its highest fill index is 5, fillBits is 3,
  // whatever later scopes select.
  unsigned fillBits = UnsignedBits(selected[0].first);
  unsigned lineBits = UnsignedBits(selected[0].second);
  if (fillBits > kMaxStyleIndexBits || lineBits > kMaxStyleIndexBits) {
    Report(&s, kMsgInvalidParameter, static_cast<int>(std::max(fillBits, lineBits)), kSeverityError,
           " Style index");
    return false;
  }
  bool ok = s.WriteBits(4, fillBits) && s.WriteBits(4, lineBits);
  for (CSWFObject* e : Elements()) {
    if (e == nullptr || IsTerminator(e)) continue;  // an empty style change would end the list
    if (!WriteRecordBody(s, *e, fillBits, lineBits)) return false;
  }
  // The end record is six zero bits: the type bit of a style change and its five clear flags.
  if (!endRecordAbsent_) ok = s.WriteBits(6, 0) && ok;
  s.Align();
  return ok;
}

// ---------------------------------------------------------------------------

void CShapeItem::ForEachStep(const std::function<void(const ShapeStep&)>& visit) const {
  // The pen starts at the origin and carries over from record to record, so a step depends on all
  // those before it.
  ShapePoint pen;
  for (int i = 0; i < Count(); ++i) {
    ShapeStep step;
    step.index = i;
    step.record = Get(i);
    step.kind = KindOf(step.record);
    step.from = pen;
    switch (step.kind) {
      case kRecordStyleChange: {
        const auto* change = As<CStyleChangeRecordItem>(step.record);
        // A move-to is absolute and replaces the pen position, where edges add to it.
        if (change != nullptr && change->hasMoveTo) pen = {change->moveX, change->moveY};
        step.control = pen;
        break;
      }
      case kRecordStraightEdge: {
        const auto* edge = static_cast<const CStraightedEdgeRecordItem*>(step.record);
        pen = {pen.x + edge->dx, pen.y + edge->dy};
        step.control = pen;
        break;
      }
      case kRecordCurvedEdge: {
        const auto* edge = static_cast<const CCurvedEdgeRecordItem*>(step.record);
        // The control point is relative to the pen, but the anchor is relative to the control
        // point. From (100, 0), a control delta of (50, 0) and an anchor delta of (0, 50) give
        // control (150, 0) and end (150, 50).
        step.control = {pen.x + edge->controlDx, pen.y + edge->controlDy};
        pen = {step.control.x + edge->anchorDx, step.control.y + edge->anchorDy};
        break;
      }
    }
    step.to = pen;
    visit(step);
  }
}

// The steps hold pointers to the records of this list, so they must not outlive those records.
std::vector<ShapeStep> CShapeItem::Steps() const {
  std::vector<ShapeStep> out;
  out.reserve(static_cast<size_t>(Count()));
  ForEachStep([&](const ShapeStep& step) { out.push_back(step); });
  return out;
}

bool CShapeItem::MapPoints(const std::function<ShapePoint(ShapePoint)>& map) {
  // New values first, applied only when every one fits.
  struct Planned {
    int64_t a = 0, b = 0, c = 0, d = 0;
  };
  // One entry for each slot, found by list index in both passes, so the list must keep its length
  // until the second pass is done.
  std::vector<Planned> planned(static_cast<size_t>(Count()));
  const ShapePoint origin = map(ShapePoint{});
  bool moved = false;  // a move-to was seen
  int firstEdge = -1;
  int lastChangeBeforeEdge = -1;
  ShapePoint pen;  // new coordinates
  // The mapped origin can end up in a move-to, so it has to fit too; if it does not, the call is
  // refused even for an empty list.
  bool fits = FitsInt32(origin.x) && FitsInt32(origin.y);
  ForEachStep([&](const ShapeStep& step) {
    Planned& p = planned[static_cast<size_t>(step.index)];
    switch (step.kind) {
      case kRecordStyleChange: {
        const auto* change = As<CStyleChangeRecordItem>(step.record);
        if (change == nullptr || !change->hasMoveTo) {
          if (firstEdge < 0) lastChangeBeforeEdge = step.index;
          return;
        }
        pen = map(step.to);
        p.a = pen.x;
        p.b = pen.y;
        fits = fits && FitsInt32(p.a) && FitsInt32(p.b);
        moved = true;
        return;
      }
      case kRecordStraightEdge: {
        if (firstEdge < 0) {
          firstEdge = step.index;
          // With no move-to so far, the first edge starts at the mapped origin, and its deltas are
          // measured from there.
          if (!moved) pen = origin;
        }
        const ShapePoint end = map(step.to);
        // Deltas are taken between mapped points, not mapped themselves, so rounding does not add
        // up. If map halves and truncates, the points 0, 3, 6 become 0, 1, 3 with deltas 1 and 2;
        // halving the deltas would give 1 and 1 and end at 2.
        p.a = end.x - pen.x;
        p.b = end.y - pen.y;
        fits = fits && FitsInt32(p.a) && FitsInt32(p.b);
        pen = end;
        return;
      }
      case kRecordCurvedEdge: {
        if (firstEdge < 0) {
          firstEdge = step.index;
          if (!moved) pen = origin;
        }
        const ShapePoint control = map(step.control);
        const ShapePoint end = map(step.to);
        // As in ForEachStep, the control point is measured from the start of the curve and the end
        // from the control point.
        p.a = control.x - pen.x;
        p.b = control.y - pen.y;
        p.c = end.x - control.x;
        p.d = end.y - control.y;
        fits = fits && FitsInt32(p.a) && FitsInt32(p.b) && FitsInt32(p.c) && FitsInt32(p.d);
        pen = end;
        return;
      }
    }
  });
  // Nothing has been changed yet, so a refused call leaves the shape as it was. The test covers 32
  // bits only; the narrower limits for edges and move-tos are checked when writing.
  if (!fits) return false;

  for (int i = 0; i < Count(); ++i) {
    const Planned& p = planned[static_cast<size_t>(i)];
    CSWFObject* e = Get(i);
    switch (KindOf(e)) {
      case kRecordStyleChange:
        if (auto* change = As<CStyleChangeRecordItem>(e); change != nullptr && change->hasMoveTo)
          change->MoveTo(static_cast<int32_t>(p.a), static_cast<int32_t>(p.b));
        break;
      case kRecordStraightEdge: {
        auto* edge = static_cast<CStraightedEdgeRecordItem*>(e);
        edge->dx = static_cast<int32_t>(p.a);
        edge->dy = static_cast<int32_t>(p.b);
        break;
      }
      case kRecordCurvedEdge: {
        auto* edge = static_cast<CCurvedEdgeRecordItem*>(e);
        edge->controlDx = static_cast<int32_t>(p.a);
        edge->controlDy = static_cast<int32_t>(p.b);
        edge->anchorDx = static_cast<int32_t>(p.c);
        edge->anchorDy = static_cast<int32_t>(p.d);
        break;
      }
    }
  }
  // Edges drawn from the origin start at the mapped origin now.
  if (firstEdge >= 0 && !moved && !(origin == ShapePoint{})) {
    const auto x = static_cast<int32_t>(origin.x);
    const auto y = static_cast<int32_t>(origin.y);
    if (lastChangeBeforeEdge >= 0) {
      GetAs<CStyleChangeRecordItem>(lastChangeBeforeEdge)->MoveTo(x, y);
    } else {
      auto r = std::make_unique<CStyleChangeRecordItem>(GetOwner(), GetLevel());
      r->MoveTo(x, y);
      // Inserted only after the second pass, because it shifts every index that planned relies on.
      // The list takes over the released record.
      Elements().InsertAt(0, r.release());
    }
  }
  return true;
}

// A shift cancels out of the edge deltas: an edge from 0 to 10 moved by 5 has 15 - 5 = 10 again,
// so the new position is carried by move-tos. Returns false, with nothing changed, when a result
// does not fit.
bool CShapeItem::Translate(int64_t dx, int64_t dy) {
  return MapPoints([=](ShapePoint p) { return ShapePoint{p.x + dx, p.y + dy}; });
}

}  // namespace kv
