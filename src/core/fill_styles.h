// Fill styles of shapes: solid colours, linear, radial and focal gradients and
// the four bitmap fills, and the counted array a shape or a style change holds.
#pragma once

#include "core/collections.h"
#include "core/color_item.h"
#include "core/matrix_item.h"

namespace kv {

// Fill type bytes of the format.
enum FillType : uint8_t {
  kFillSolid = 0x00,
  kFillLinearGradient = 0x10,
  kFillRadialGradient = 0x12,
  kFillFocalRadialGradient = 0x13,
  kFillTiledBitmap = 0x40,
  kFillClippedBitmap = 0x41,
  kFillNoSmoothTiledBitmap = 0x42,
  kFillNoSmoothClippedBitmap = 0x43,
};

// The fill types a file may name; any other byte is mapped by its bits.
bool IsKnownFillType(uint8_t type);
uint8_t MapFillType(uint8_t type);
inline bool IsGradientFill(uint8_t type) {
  return (type & 0xF0) == 0x10;
}
inline bool IsBitmapFill(uint8_t type) {
  return (type & 0xF0) == 0x40;
}

// Gradient header of every level: spread and interpolation modes (2 bits each),
// then the record count in 4 bits. Movies of every shape version carry the two
// modes, so they are kept and written as read at all levels.
struct GradientHeader {
  uint8_t spreadMode = 0;
  uint8_t interpolationMode = 0;
  bool operator==(const GradientHeader&) const = default;
};
bool ReadGradientHeader(CSWFStream& s, GradientHeader& h, int& count);
// False when the count does not fit the 4-bit field (the caller reports).
bool WriteGradientHeader(CSWFStream& s, const GradientHeader& h, int count);
constexpr int kMaxGradientRecords = 15;

// A style list that fails as a whole at its first element that fails: nothing
// after a damaged style can be followed, so the shape is then kept as read.
template <class Base>
class StrictElements : public Base {
 public:
  using Base::Base;
  bool Read(CSWFStream& s) override {
    failed_ = false;
    const bool ok = Base::Read(s);
    return ok && !failed_ && s.Shortfall() == 0;
  }
  bool CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId) override {
    if (Base::CreateAndReadElement(s, out, classId)) return true;
    failed_ = true;
    out.reset();  // ends the list here
    return false;
  }

 private:
  bool failed_ = false;
};

class CGradRecordItem : public CSWFItem {
  KV_CLASS(CGradRecordItem, kClassGradRecordItem)
 public:
  explicit CGradRecordItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), color(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CGradRecordItem& o) const { return ratio == o.ratio && color == o.color; }

  uint8_t ratio = 0;
  CColorItem color;
};

class CGradientItem : public CSWFItem {
  KV_CLASS(CGradientItem, kClassGradientItem)
 public:
  explicit CGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), records(owner, level, kClassGradRecordItem) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CGradientItem& o) const;

  CGradRecordItem* Record(int i) const { return records.GetAs<CGradRecordItem>(i); }
  // Appends a record (at most 15 can be written).
  CGradRecordItem& AddRecord(uint8_t ratio);

  GradientHeader header;
  StrictElements<CSWFItemsDefineCountable> records;

 protected:
  bool ReadRecords(CSWFStream& s);
  bool WriteRecords(CSWFStream& s);
};

// Adds the focal point (8.8 fixed point in the file).
class CFocalGradientItem : public CGradientItem {
  KV_CLASS(CFocalGradientItem, kClassFocalGradientItem)
 public:
  using CGradientItem::CGradientItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool operator==(const CFocalGradientItem& o) const {
    return CGradientItem::operator==(o) && focalPoint == o.focalPoint;
  }

  float focalPoint = 0.0f;
};

// Base of the three gradient fills: the gradient matrix and the gradient.
class CFillGradientItem : public CSWFItem {
  KV_CLASS(CFillGradientItem, kClassFillGradientItem)
 public:
  explicit CFillGradientItem(CSWF* owner = nullptr, uint8_t level = 255, bool focal = false);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CFillGradientItem& o) const;

  CGradientItem& Gradient() const { return *gradient_; }
  // The focal gradient of a focal fill, else null.
  CFocalGradientItem* FocalGradient() const { return As<CFocalGradientItem>(gradient_.get()); }

  CMatrixItem matrix;

 private:
  Owned<CGradientItem> gradient_;
};

class CLinearGradientItem : public CFillGradientItem {
  KV_CLASS(CLinearGradientItem, kClassLinearGradientItem)
 public:
  explicit CLinearGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CFillGradientItem(owner, level) {}
};

class CRadialGradientItem : public CFillGradientItem {
  KV_CLASS(CRadialGradientItem, kClassRadialGradientItem)
 public:
  explicit CRadialGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CFillGradientItem(owner, level) {}
};

class CFocalRadialGradientItem : public CFillGradientItem {
  KV_CLASS(CFocalRadialGradientItem, kClassFocalRadialGradientItem)
 public:
  explicit CFocalRadialGradientItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CFillGradientItem(owner, level, true) {}
};

// Base of the four bitmap fills: bitmap character ID and bitmap matrix.
class CFillBitMapItem : public CSWFItem {
  KV_CLASS(CFillBitMapItem, kClassFillBitMapItem)
 public:
  explicit CFillBitMapItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), matrix(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool operator==(const CFillBitMapItem& o) const { return bitmapId == o.bitmapId && matrix == o.matrix; }

  uint16_t bitmapId = 0;
  CMatrixItem matrix;
};

class CTiledBitMapItem : public CFillBitMapItem {
  KV_CLASS(CTiledBitMapItem, kClassTiledBitMapItem)
 public:
  using CFillBitMapItem::CFillBitMapItem;
};

class CClippedBitMapItem : public CFillBitMapItem {
  KV_CLASS(CClippedBitMapItem, kClassClippedBitMapItem)
 public:
  using CFillBitMapItem::CFillBitMapItem;
};

class CNoSmoothTiledBitMapItem : public CFillBitMapItem {
  KV_CLASS(CNoSmoothTiledBitMapItem, kClassNoSmoothTiledBitMapItem)
 public:
  using CFillBitMapItem::CFillBitMapItem;
};

class CNoSmoothClippedBitMapItem : public CFillBitMapItem {
  KV_CLASS(CNoSmoothClippedBitMapItem, kClassNoSmoothClippedBitMapItem)
 public:
  using CFillBitMapItem::CFillBitMapItem;
};

// A fill type byte and the fill object of that type. New: solid opaque white.
class CFillStyleItem : public CSWFItem {
  KV_CLASS(CFillStyleItem, kClassFillStyleItem)
 public:
  explicit CFillStyleItem(CSWF* owner = nullptr, uint8_t level = 255);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CFillStyleItem& o) const;

  uint8_t GetType() const { return type_; }
  // A type outside the table is mapped by its bits; a new type gets a default fill object.
  void SetType(uint8_t type);
  CSWFItem* GetFill() const { return fill_.get(); }
  // Typed views of the fill object; null when the fill is of another kind.
  CColorItem* Solid() const { return As<CColorItem>(fill_.get()); }
  CFillGradientItem* GradientFill() const;
  CFillBitMapItem* BitmapFill() const;
  // The matrix of a gradient or bitmap fill, else null.
  CMatrixItem* FillMatrix() const;

 private:
  uint8_t type_ = kFillSolid;
  Owned<CSWFItem> fill_;
};

// Count byte, or 0xFF and a UI16 count except at level 1.
class CFillStyleArrayItem : public StrictElements<CSWFItemsByteWordCount> {
  KV_CLASS(CFillStyleArrayItem, kClassFillStyleArrayItem)
 public:
  explicit CFillStyleArrayItem(CSWF* owner = nullptr, uint8_t level = 255)
      : StrictElements(owner, level, kClassFillStyleItem) {}
  bool operator==(const CFillStyleArrayItem& o) const;
  CFillStyleItem* Style(int i) const { return GetAs<CFillStyleItem>(i); }
  // Appends a new (solid white) style; returns it.
  CFillStyleItem& AddStyle();
};

// Equality of two lists whose elements all are of class T.
template <class T>
bool SameElements(const CSWFItems& a, const CSWFItems& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    const CSWFObject* x = a.Get(i);
    const CSWFObject* y = b.Get(i);
    if (x == nullptr || y == nullptr) {
      if (x != y) return false;
      continue;
    }
    if (x->GetClassId() != y->GetClassId()) return false;
    if (!(*static_cast<const T*>(x) == *static_cast<const T*>(y))) return false;
  }
  return true;
}

}  // namespace kv
