// Morph shapes: DefineMorphShape (level 3) and DefineMorphShape2 (level 4), a
// shape given at a start and an end state whose styles carry both values. The
// edges reuse the shape record list; the offset to the end edges is derived
// from the written start part.
#pragma once

#include "core/fill_styles.h"
#include "core/rect_item.h"
#include "core/shape_records.h"

namespace kv {

// Start and end value of one colour, held by value. It is also the fill object of a solid morph
// fill, where Solid() in CMorphFillStyleItem looks for exactly this class.
class CMorphColorItem : public CSWFItem {
  KV_CLASS(CMorphColorItem, kClassMorphColorItem)
 public:
  explicit CMorphColorItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), start(owner, level), end(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // The two colours are objects built with a level of their own, so a new level has to reach them
  // as well as this item.
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphColorItem& o) const { return start == o.start && end == o.end; }

  CColorItem start;
  CColorItem end;
};

// One gradient stop in both states. Position and colour can each differ between start and end, so
// a stop can slide along the gradient while it changes colour.
class CMorphGradRecordItem : public CSWFItem {
  KV_CLASS(CMorphGradRecordItem, kClassMorphGradRecordItem)
 public:
  explicit CMorphGradRecordItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), startColor(owner, level), endColor(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphGradRecordItem& o) const {
    return startRatio == o.startRatio && startColor == o.startColor && endRatio == o.endRatio &&
           endColor == o.endColor;
  }

  // The members stand in file order: ratio and colour of the start state, then ratio and colour of
  // the end state. A ratio is a position from 0 to 255 along the gradient.
  uint8_t startRatio = 0;
  CColorItem startColor;
  uint8_t endRatio = 0;
  CColorItem endColor;
};

// The gradient header (spread and interpolation modes kept as read, 4-bit
// count), then the records.
class CMorphGradientItem : public CSWFItem {
  KV_CLASS(CMorphGradientItem, kClassMorphGradientItem)
 public:
  // The list is given the class id of its elements here; Record() asks for the same class, so the
  // two have to change together.
  explicit CMorphGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), records(owner, level, kClassMorphGradRecordItem) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphGradientItem& o) const;

  CMorphGradRecordItem* Record(int i) const { return records.GetAs<CMorphGradRecordItem>(i); }
  // Both parameters are bytes, so swapped arguments compile without complaint: the start ratio
  // comes first. The colours are set afterwards through the returned reference.
  CMorphGradRecordItem& AddRecord(uint8_t startRatio, uint8_t endRatio);

  // The four count bits can express 0 to 15 records; a longer list has no representation in this
  // header.
  GradientHeader header;
  StrictElements<CSWFItemsDefineCountable> records;

 protected:
  // Protected rather than private, so that the focal gradient can also reach the record part
  // without going through Read and Write.
  bool ReadRecords(CSWFStream& s);
  bool WriteRecords(CSWFStream& s);
};

// A plain morph gradient plus a focal point for each state. Its class id differs from the base and
// As() compares ids exactly, so As<CMorphGradientItem> returns null for an object of this class.
class CMorphFocalGradientItem : public CMorphGradientItem {
  KV_CLASS(CMorphFocalGradientItem, kClassMorphFocalGradientItem)
 public:
  using CMorphGradientItem::CMorphGradientItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Not virtual: two focal gradients compared through references to the base class are compared
  // without their focal points.
  bool operator==(const CMorphFocalGradientItem& o) const {
    return CMorphGradientItem::operator==(o) && startFocalPoint == o.startFocalPoint &&
           endFocalPoint == o.endFocalPoint;
  }

  // In 8.8 fixed point the low byte counts 256ths: 0.5 is stored as 0x0080 and -0.25 as 0xFFC0.
  // Values between two steps of 1/256 cannot be kept exactly in the file.
  float startFocalPoint = 0.0f;  // 8.8 fixed point in the file
  float endFocalPoint = 0.0f;
};

// Base of the three gradient fills: both gradient matrices and the gradient.
class CMorphFillGradientItem : public CSWFItem {
  KV_CLASS(CMorphFillGradientItem, kClassMorphFillGradientItem)
 public:
  // The focal flag has to be known at construction because FocalGradient() depends on the class of
  // the gradient object held. CMorphFocalRadialGradientItem is the subclass that passes true.
  explicit CMorphFillGradientItem(CSWF* owner = nullptr, uint8_t level = 255, bool focal = false);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphFillGradientItem& o) const;

  // Dereferences the pointer without a test, so the item must hold a gradient; one that has been
  // moved from no longer does.
  CMorphGradientItem& Gradient() const { return *gradient_; }
  // Decided by the class of the held object, not by the class of this fill; null when that object
  // is a plain CMorphGradientItem.
  CMorphFocalGradientItem* FocalGradient() const { return As<CMorphFocalGradientItem>(gradient_.get()); }

  CMatrixItem startMatrix;
  CMatrixItem endMatrix;

 private:
  // Copying goes through the virtual Clone(), so a focal gradient held by this base pointer stays
  // focal in the copy and is not cut down to the base part.
  Owned<CMorphGradientItem> gradient_;
};

// Adds no data and overrides neither Read nor Write, so the body is that of the base. The class id
// is what tells it from a radial fill.
class CMorphLinearGradientItem : public CMorphFillGradientItem {
  KV_CLASS(CMorphLinearGradientItem, kClassMorphLinearGradientItem)
 public:
  explicit CMorphLinearGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CMorphFillGradientItem(owner, level) {}
};

class CMorphRadialGradientItem : public CMorphFillGradientItem {
  KV_CLASS(CMorphRadialGradientItem, kClassMorphRadialGradientItem)
 public:
  explicit CMorphRadialGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CMorphFillGradientItem(owner, level) {}
};

// Differs from the radial fill in the gradient it asks the base for: the last argument requests
// the one with focal points.
class CMorphFocalRadialGradientItem : public CMorphFillGradientItem {
  KV_CLASS(CMorphFocalRadialGradientItem, kClassMorphFocalRadialGradientItem)
 public:
  explicit CMorphFocalRadialGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CMorphFillGradientItem(owner, level, true) {}
};

// Base of the four bitmap fills: one bitmap, two matrices.
class CMorphFillBitMapItem : public CSWFItem {
  KV_CLASS(CMorphFillBitMapItem, kClassMorphFillBitMapItem)
 public:
  explicit CMorphFillBitMapItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), startMatrix(owner, level), endMatrix(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool operator==(const CMorphFillBitMapItem& o) const {
    return bitmapId == o.bitmapId && startMatrix == o.startMatrix && endMatrix == o.endMatrix;
  }

  // The bitmap is named by its character id, not by a pointer, so this item owns no image data and
  // copying it copies just the number.
  uint16_t bitmapId = 0;
  CMatrixItem startMatrix;
  CMatrixItem endMatrix;
};

// This and the next three classes add only a class id. As() wants the exact id, so
// As<CMorphFillBitMapItem> gives null for each of them even though they derive from it.
class CMorphTiledBitMapItem : public CMorphFillBitMapItem {
  KV_CLASS(CMorphTiledBitMapItem, kClassMorphTiledBitMapItem)
 public:
  using CMorphFillBitMapItem::CMorphFillBitMapItem;
};

class CMorphClippedBitMapItem : public CMorphFillBitMapItem {
  KV_CLASS(CMorphClippedBitMapItem, kClassMorphClippedBitMapItem)
 public:
  using CMorphFillBitMapItem::CMorphFillBitMapItem;
};

class CMorphNoSmoothTiledBitMapItem : public CMorphFillBitMapItem {
  KV_CLASS(CMorphNoSmoothTiledBitMapItem, kClassMorphNoSmoothTiledBitMapItem)
 public:
  using CMorphFillBitMapItem::CMorphFillBitMapItem;
};

class CMorphNoSmoothClippedBitMapItem : public CMorphFillBitMapItem {
  KV_CLASS(CMorphNoSmoothClippedBitMapItem, kClassMorphNoSmoothClippedBitMapItem)
 public:
  using CMorphFillBitMapItem::CMorphFillBitMapItem;
};

// A fill type byte and the fill object of that type. New: solid, both colours
// opaque white. Unlike shape fills, a type outside the table is refused.
class CMorphFillStyleItem : public CSWFItem {
  KV_CLASS(CMorphFillStyleItem, kClassMorphFillStyleItem)
 public:
  explicit CMorphFillStyleItem(CSWF* owner = nullptr, uint8_t level = 255);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphFillStyleItem& o) const;

  // There is no way to set the byte alone: SetType is the entry point, which keeps the type and
  // the fill object in step.
  uint8_t GetType() const { return type_; }
  // False, with a report and nothing changed, for a type outside the table.
  bool SetType(uint8_t type, const CSWFStream* s = nullptr);
  // The object stays owned by this item; callers must not delete it.
  CSWFItem* GetFill() const { return fill_.get(); }
  // Null unless the fill is a CMorphColorItem, so gradient and bitmap fills have to be expected by
  // the caller.
  CMorphColorItem* Solid() const { return As<CMorphColorItem>(fill_.get()); }
  CMorphFillGradientItem* GradientFill() const;
  CMorphFillBitMapItem* BitmapFill() const;

 private:
  // Must describe the object in fill_: the byte tells a reader of the file which kind of body
  // follows.
  uint8_t type_ = kFillSolid;
  Owned<CSWFItem> fill_;
};

class CMorphFillStylesItem : public StrictElements<CSWFItemsByteWordCount> {
  KV_CLASS(CMorphFillStylesItem, kClassMorphFillStylesItem)
 public:
  explicit CMorphFillStylesItem(CSWF* owner = nullptr, uint8_t level = 255)
      : StrictElements(owner, level, kClassMorphFillStyleItem) {}
  bool operator==(const CMorphFillStylesItem& o) const { return SameElements<CMorphFillStyleItem>(*this, o); }
  CMorphFillStyleItem* Style(int i) const { return GetAs<CMorphFillStyleItem>(i); }
  CMorphFillStyleItem& AddStyle();
};

class CMorphLineStyleItem : public CSWFItem {
  KV_CLASS(CMorphLineStyleItem, kClassMorphLineStyleItem)
 public:
  explicit CMorphLineStyleItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), startColor(owner, level), endColor(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphLineStyleItem& o) const {
    return startWidth == o.startWidth && endWidth == o.endWidth && startColor == o.startColor &&
           endColor == o.endColor;
  }

  // Widths are in twips, 20 to the pixel: 30 means 1.5 pixels, and the 16-bit limit of 65535 is
  // 3276.75 pixels.
  uint16_t startWidth = 0;
  uint16_t endWidth = 0;
  CColorItem startColor;
  CColorItem endColor;
};

// DefineMorphShape2: caps, joins and flags as the level-4 line style, then a
// morph fill style or the two colours.
class CMorphLineStyle2Item : public CMorphLineStyleItem {
  KV_CLASS(CMorphLineStyle2Item, kClassMorphLineStyle2Item)
 public:
  using CMorphLineStyleItem::CMorphLineStyleItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphLineStyle2Item& o) const;

  // The presence of the object is the flag. With no separate boolean, the flag and the fill cannot
  // disagree.
  bool HasFill() const { return static_cast<bool>(fill_); }
  void SetHasFill(bool on);
  // Null when the line is drawn with the two colours of the base class, so check HasFill() or the
  // pointer first.
  CMorphFillStyleItem* Fill() const { return fill_.get(); }

  uint8_t startCap = 0;
  uint8_t joinStyle = 0;
  bool noHScale = false;
  bool noVScale = false;
  bool pixelHinting = false;
  uint32_t reserved = 0;  // 5 bits, written back as read
  bool noClose = false;
  uint8_t endCap = 0;
  // As 8.8 fixed point a limit of 3.0 is stored as 0x0300.
  float miterLimit = 0.0f;  // 8.8 fixed point; present only with the miter join

 private:
  Owned<CMorphFillStyleItem> fill_;
};

// Level 4 holds CMorphLineStyle2Item, other levels CMorphLineStyleItem.
class CMorphLineStylesItem : public StrictElements<CSWFItemsByteWordCount> {
  KV_CLASS(CMorphLineStylesItem, kClassMorphLineStylesItem)
 public:
  // ElementClassFor runs while the base is still being built. It is static and looks only at its
  // argument, so it needs no finished object.
  explicit CMorphLineStylesItem(CSWF* owner = nullptr, uint8_t level = 255)
      : StrictElements(owner, level, ElementClassFor(level)) {}
  bool Read(CSWFStream& s) override;
  // The level decides the element class, so moving to or from level 4 concerns the kind of element
  // held and not just a number.
  void SetVersion(uint8_t level) override;
  bool operator==(const CMorphLineStylesItem& o) const;
  CMorphLineStyleItem* Style(int i) const { return GetAs<CMorphLineStyleItem>(i); }
  CMorphLineStyleItem& AddStyle(uint16_t startWidth, uint16_t endWidth);

  // Level 4 gives the extended style; 3 gives the plain one, and so does the default 255.
  static int ElementClassFor(uint8_t level) {
    return level == 4 ? kClassMorphLineStyle2Item : kClassMorphLineStyleItem;
  }
};

class CDefineMorphShapeTag : public CTag {
  KV_CLASS(CDefineMorphShapeTag, kClassDefineMorphShapeTag)
 public:
  // The level passed in is ignored and 3 is used, so code that creates tags generically with a
  // movie's level still gets a correct object.
  explicit CDefineMorphShapeTag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CDefineMorphShapeTag(owner, 3, 0) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Deliberately empty: the level follows from the kind of tag, not from the movie's version, and
  // the parts built with it must keep it too.
  void SetVersion(uint8_t /*level*/) override {}
  // AdoptCreation asks this while cloning: a clone requested at level 10 still has level 3 here,
  // or 4 for the derived tag.
  bool HasFixedLevel() const override { return true; }
  bool operator==(const CDefineMorphShapeTag& o) const;

  uint16_t characterId = 0;
  CRectItem startBounds;
  CRectItem endBounds;
  CMorphFillStylesItem fillStyles;
  CMorphLineStylesItem lineStyles;
  CShapeItem startEdges;
  CShapeItem endEdges;

 protected:
  // The unused int only sets this constructor apart from the public one, whose level is ignored.
  // Here the level counts and is handed to each part.
  CDefineMorphShapeTag(CSWF* owner, uint8_t level, int /*fixed*/)
      : CTag(owner, level),
        startBounds(owner, level),
        endBounds(owner, level),
        fillStyles(owner, level),
        lineStyles(owner, level),
        startEdges(owner, level),
        endEdges(owner, level) {}
  // The fields between the end bounds and the offset (DefineMorphShape2 only).
  virtual bool ReadExtra(CSWFStream& /*s*/) { return true; }
  // Succeeds without writing, so a tag with no extra fields passes through the shared sequence
  // unchanged. ReadExtra and WriteExtra have to be overridden together to keep the field order
  // equal both ways.
  virtual bool WriteExtra(CSWFStream& /*s*/) { return true; }
  // The argument is typed as the base, so an override has to get at its own fields through a cast.
  virtual bool SameExtra(const CDefineMorphShapeTag& /*o*/) const { return true; }
};

class CDefineMorphShape2Tag : public CDefineMorphShapeTag {
  KV_CLASS(CDefineMorphShape2Tag, kClassDefineMorphShape2Tag)
 public:
  // Passing 4 to the base reaches lineStyles, where ElementClassFor(4) selects
  // CMorphLineStyle2Item; the same inherited member holds plain line styles in the level 3 tag.
  explicit CDefineMorphShape2Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CDefineMorphShapeTag(owner, 4, 0), startEdgeBounds(owner, 4), endEdgeBounds(owner, 4) {}

  // Bounds of the bare edges, whereas the inherited start and end bounds also take in the width of
  // the strokes.
  CRectItem startEdgeBounds;
  CRectItem endEdgeBounds;
  // Together with the two flags below these bits fill one byte: 6 + 1 + 1 = 8.
  uint32_t reserved = 0;  // 6 bits, written back as read
  bool usesNonScalingStrokes = false;
  bool usesScalingStrokes = false;

 protected:
  bool ReadExtra(CSWFStream& s) override;
  bool WriteExtra(CSWFStream& s) override;
  bool SameExtra(const CDefineMorphShapeTag& o) const override;
};

}  // namespace kv
