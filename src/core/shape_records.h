// Shape records: the SHAPE record list of shapes, morph shapes and font glyphs,
// with its style-change, straight-edge and curved-edge records. Every bit width
// (index counts, move and edge widths) is derived from the values when written;
// nothing read is kept for writing.
#pragma once

#include <functional>
#include <vector>

#include "core/fill_styles.h"
#include "core/line_styles.h"

namespace kv {

// Record kinds, as AppendNew takes them.
enum ShapeRecordKind : int { kRecordStyleChange = 0, kRecordStraightEdge = 1, kRecordCurvedEdge = 2 };

// Widths the record fields can hold: edge deltas in at most 17 bits, move
// coordinates in at most 31, style indexes in at most 15.
constexpr unsigned kMaxEdgeBits = 17;
constexpr unsigned kMaxMoveBits = 31;
constexpr unsigned kMaxStyleIndexBits = 15;

class CStraightedEdgeRecordItem : public CSWFItem {
  KV_CLASS(CStraightedEdgeRecordItem, kClassStraightedEdgeRecordItem)
 public:
  using CSWFItem::CSWFItem;
  // The body after the two type bits.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool operator==(const CStraightedEdgeRecordItem& o) const { return dx == o.dx && dy == o.dy; }

  int32_t dx = 0;  // twips
  int32_t dy = 0;
};

// The anchor deltas are relative to the control point.
class CCurvedEdgeRecordItem : public CSWFItem {
  KV_CLASS(CCurvedEdgeRecordItem, kClassCurvedEdgeRecordItem)
 public:
  using CSWFItem::CSWFItem;
  // The body after the two type bits.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool operator==(const CCurvedEdgeRecordItem& o) const {
    return controlDx == o.controlDx && controlDy == o.controlDy && anchorDx == o.anchorDx &&
           anchorDy == o.anchorDy;
  }

  int32_t controlDx = 0;
  int32_t controlDy = 0;
  int32_t anchorDx = 0;
  int32_t anchorDy = 0;
};

// Move-to, style selections (1-based indexes; 0 selects no style) and new style
// arrays. All flags clear: the end record.
class CStyleChangeRecordItem : public CSWFItem {
  KV_CLASS(CStyleChangeRecordItem, kClassStyleChangeRecordItem)
 public:
  using CSWFItem::CSWFItem;
  // The body after the type bit, with the index widths set by SetStyleBits.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool IsEmpty() const override {
    return !hasMoveTo && !hasFillStyle0 && !hasFillStyle1 && !hasLineStyle && !HasNewStyles();
  }
  void Clear() override;
  bool operator==(const CStyleChangeRecordItem& o) const;

  void MoveTo(int32_t x, int32_t y) {
    hasMoveTo = true;
    moveX = x;
    moveY = y;
  }
  void SelectFillStyle0(uint32_t index) {
    hasFillStyle0 = true;
    fillStyle0 = index;
  }
  void SelectFillStyle1(uint32_t index) {
    hasFillStyle1 = true;
    fillStyle1 = index;
  }
  void SelectLineStyle(uint32_t index) {
    hasLineStyle = true;
    lineStyle = index;
  }

  bool HasNewStyles() const { return static_cast<bool>(newFills_); }
  // On: two empty arrays of the record's level; off: they are dropped.
  void SetNewStyles(bool on);
  CFillStyleArrayItem* NewFillStyles() const { return newFills_.get(); }
  CLineStyleArrayItem* NewLineStyles() const { return newLines_.get(); }

  // Index widths in force for this record; the record list sets them before
  // each read and write.
  void SetStyleBits(unsigned fillBits, unsigned lineBits);
  // Widths in force after this record: its new ones when it carries new styles.
  unsigned NextFillBits() const { return nextFillBits_; }
  unsigned NextLineBits() const { return nextLineBits_; }
  // Before a write: the largest indexes that the records after this one select
  // from its new arrays (the new widths cover these and the array sizes).
  void SetSelectedFromNewStyles(uint32_t fill, uint32_t line) {
    selectedNewFill_ = fill;
    selectedNewLine_ = line;
  }

  bool hasMoveTo = false;
  bool hasFillStyle0 = false;
  bool hasFillStyle1 = false;
  bool hasLineStyle = false;
  int32_t moveX = 0;  // absolute, twips
  int32_t moveY = 0;
  uint32_t fillStyle0 = 0;
  uint32_t fillStyle1 = 0;
  uint32_t lineStyle = 0;

 private:
  Owned<CFillStyleArrayItem> newFills_;
  Owned<CLineStyleArrayItem> newLines_;
  uint8_t fillBits_ = 0;
  uint8_t lineBits_ = 0;
  uint8_t nextFillBits_ = 0;
  uint8_t nextLineBits_ = 0;
  uint32_t selectedNewFill_ = 0;
  uint32_t selectedNewLine_ = 0;
};

// A point of an outline in absolute coordinates (twips, or glyph units).
struct ShapePoint {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const ShapePoint&) const = default;
};

// One record of a list seen with absolute positions.
struct ShapeStep {
  int index = 0;
  CSWFObject* record = nullptr;
  ShapeRecordKind kind = kRecordStyleChange;
  ShapePoint from;     // the pen before the record
  ShapePoint control;  // curved edges: the control point
  ShapePoint to;       // the pen after the record (an edge's end, a move-to's target)
};

// The SHAPE record list: fill and line index widths (4 bits each), the records,
// the end record and padding to a byte boundary. The end record is not an element.
class CShapeItem : public CSWFItemsUnCountable {
  KV_CLASS(CShapeItem, kClassShapeItem)
 public:
  explicit CShapeItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassStyleChangeRecordItem) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsTerminator(const CSWFObject* item) const override;
  // kind: kRecordStyleChange, kRecordStraightEdge or kRecordCurvedEdge.
  int AppendNew(int kind) override;
  bool operator==(const CShapeItem& o) const;

  static ShapeRecordKind KindOf(const CSWFObject* record);
  CStyleChangeRecordItem& AddStyleChange();
  CStraightedEdgeRecordItem& AddStraightEdge(int32_t dx, int32_t dy);
  CCurvedEdgeRecordItem& AddCurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx,
                                       int32_t anchorDy);

  // Visits every record in order with the pen positions around it (the pen starts at 0, 0).
  void ForEachStep(const std::function<void(const ShapeStep&)>& visit) const;
  std::vector<ShapeStep> Steps() const;
  // Moves every point of the outline (move targets, control points, anchors) to
  // map(point) and rewrites the deltas to match; edges drawn from the origin
  // before any move-to get one. False, with nothing changed, when a new move
  // coordinate or delta leaves 32 bits.
  bool MapPoints(const std::function<ShapePoint(ShapePoint)>& map);
  bool Translate(int64_t dx, int64_t dy);

  // Whether the data held an end record (glyphs sometimes end with the data
  // instead); the writer follows it. New lists write one.
  bool HasEndRecord() const { return !endRecordAbsent_; }
  void SetHasEndRecord(bool v) { endRecordAbsent_ = !v; }

 private:
  bool WriteRecordBody(CSWFStream& s, CSWFObject& e, unsigned& fillBits, unsigned& lineBits);

  bool endRecordAbsent_ = false;
};

}  // namespace kv
