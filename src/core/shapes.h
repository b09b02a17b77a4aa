// The shape definition tags DefineShape, DefineShape2, DefineShape3 and
// DefineShape4, each fixed at its format level (1 to 4), which decides colour
// form, style counts, line style class and the DefineShape4 fields.
#pragma once

#include "core/rect_item.h"
#include "core/shape_records.h"

namespace kv {

// Fill styles, line styles and the shape records.
class CShapeWithStyleItem : public CSWFItem {
  KV_CLASS(CShapeWithStyleItem, kClassShapeWithStyleItem)
 public:
  explicit CShapeWithStyleItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), fillStyles(owner, level), lineStyles(owner, level), records(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CShapeWithStyleItem& o) const {
    return fillStyles == o.fillStyles && lineStyles == o.lineStyles && records == o.records;
  }

  CFillStyleArrayItem fillStyles;
  CLineStyleArrayItem lineStyles;
  CShapeItem records;
};

// Common base of the four shape tags.
class CShapeTag : public CTag {
  KV_CLASS(CShapeTag, kClassShapeTag)
 public:
  explicit CShapeTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), bounds(owner, level), shape(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t /*level*/) override {}
  bool HasFixedLevel() const override { return true; }
  bool operator==(const CShapeTag& o) const;

  uint16_t characterId = 0;
  CRectItem bounds;
  CShapeWithStyleItem shape;

 protected:
  // The fields between the bounds and the styles (DefineShape4 only).
  virtual bool ReadExtra(CSWFStream& /*s*/) { return true; }
  virtual bool WriteExtra(CSWFStream& /*s*/) { return true; }
  virtual bool SameExtra(const CShapeTag& /*o*/) const { return true; }
};

class CDefineShapeTag : public CShapeTag {
  KV_CLASS(CDefineShapeTag, kClassDefineShapeTag)
 public:
  explicit CDefineShapeTag(CSWF* owner = nullptr, uint8_t /*level*/ = 255) : CShapeTag(owner, 1) {}
};

class CDefineShape2Tag : public CShapeTag {
  KV_CLASS(CDefineShape2Tag, kClassDefineShape2Tag)
 public:
  explicit CDefineShape2Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255) : CShapeTag(owner, 2) {}
};

class CDefineShape3Tag : public CShapeTag {
  KV_CLASS(CDefineShape3Tag, kClassDefineShape3Tag)
 public:
  explicit CDefineShape3Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255) : CShapeTag(owner, 3) {}
};

// Adds the edge bounds (outline without strokes) and the flag byte.
class CDefineShape4Tag : public CShapeTag {
  KV_CLASS(CDefineShape4Tag, kClassDefineShape4Tag)
 public:
  explicit CDefineShape4Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CShapeTag(owner, 4), edgeBounds(owner, 4) {}

  CRectItem edgeBounds;
  uint32_t reserved = 0;  // 5 bits, written back as read
  bool usesFillWindingRule = false;
  bool usesNonScalingStrokes = false;
  bool usesScalingStrokes = false;

 protected:
  bool ReadExtra(CSWFStream& s) override;
  bool WriteExtra(CSWFStream& s) override;
  bool SameExtra(const CShapeTag& o) const override;
};

}  // namespace kv
