// Bitmap filters of placements and button records (drop shadow, blur, glow,
// bevel, gradient glow, convolution, colour matrix, gradient bevel) and blend
// modes. Filters are read and written at format level 4: their colours are RGBA.
#pragma once

#include <string_view>

#include "core/collections.h"
#include "core/color_item.h"

namespace kv {

// Blend modes, kept as the raw byte of the file (0 and 1 both mean normal).
enum BlendMode : uint8_t {
  kBlendNormal0 = 0,
  kBlendNormal = 1,
  kBlendLayer = 2,
  kBlendMultiply = 3,
  kBlendScreen = 4,
  kBlendLighten = 5,
  kBlendDarken = 6,
  kBlendDifference = 7,
  kBlendAdd = 8,
  kBlendSubtract = 9,
  kBlendInvert = 10,
  kBlendAlpha = 11,
  kBlendErase = 12,
  kBlendOverlay = 13,
  kBlendHardLight = 14,
};
// The mode's name in the file format ("" for bytes above 14).
std::string_view BlendModeName(uint8_t mode);

constexpr uint8_t kFilterLevel = 4;

// Base of the eight filter kinds; never created by itself.
class CFilter : public CSWFItem {
 public:
  explicit CFilter(CSWF* owner = nullptr, uint8_t /*level*/ = 255) : CSWFItem(owner, kFilterLevel) {}
  int GetClassId() const override { return kClassFilter; }
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override {}
};

// FIXED fields are held as doubles, which keep every 16.16 value exactly.
class CDropShadowFilter : public CFilter {
  KV_CLASS(CDropShadowFilter, kClassDropShadowFilter)
 public:
  explicit CDropShadowFilter(CSWF* owner = nullptr, uint8_t level = 255)
      : CFilter(owner, level), color(owner, kFilterLevel) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CColorItem color;
  double blurX = 0.0, blurY = 0.0, angle = 0.0, distance = 0.0;
  float strength = 0.0f;
  bool innerShadow = false, knockout = false, compositeSource = false;
  uint8_t passes = 0;  // UB[5]
};

class CBlurFilter : public CFilter {
  KV_CLASS(CBlurFilter, kClassBlurFilter)
 public:
  using CFilter::CFilter;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  double blurX = 0.0, blurY = 0.0;
  uint8_t passes = 0;     // UB[5]
  uint32_t reserved = 0;  // UB[3]
};

class CGlowFilter : public CFilter {
  KV_CLASS(CGlowFilter, kClassGlowFilter)
 public:
  explicit CGlowFilter(CSWF* owner = nullptr, uint8_t level = 255)
      : CFilter(owner, level), color(owner, kFilterLevel) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CColorItem color;
  double blurX = 0.0, blurY = 0.0;
  float strength = 0.0f;
  bool innerGlow = false, knockout = false, compositeSource = false;
  uint8_t passes = 0;  // UB[5]
};

class CBevelFilter : public CFilter {
  KV_CLASS(CBevelFilter, kClassBevelFilter)
 public:
  explicit CBevelFilter(CSWF* owner = nullptr, uint8_t level = 255)
      : CFilter(owner, level), shadowColor(owner, kFilterLevel), highlightColor(owner, kFilterLevel) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CColorItem shadowColor;
  CColorItem highlightColor;
  double blurX = 0.0, blurY = 0.0, angle = 0.0, distance = 0.0;
  float strength = 0.0f;
  bool innerShadow = false, knockout = false, compositeSource = false, onTop = false;
  uint8_t passes = 0;  // UB[4]
};

// Base of the gradient glow and gradient bevel filters.
class CGradientFilter : public CFilter {
 public:
  explicit CGradientFilter(CSWF* owner = nullptr, uint8_t level = 255)
      : CFilter(owner, level),
        colors(owner, kFilterLevel, kClassColorItem),
        ratios(owner, kFilterLevel, kClassUInt8) {}
  int GetClassId() const override { return kClassGradientFilter; }
  bool Read(CSWFStream& s) override;
  // NumColors is the number of colours held; the ratios must match them.
  bool Write(CSWFStream& s) override;
  CSWFItemsDefineCountable colors;  // CColorItem, RGBA
  CSWFItemsDefineCountable ratios;  // CUInt8
  double blurX = 0.0, blurY = 0.0, angle = 0.0, distance = 0.0;
  float strength = 0.0f;
  bool innerShadow = false, knockout = false, compositeSource = false, onTop = false;
  uint8_t passes = 0;  // UB[4]
};

class CGradientGlowFilter : public CGradientFilter {
  KV_CLASS(CGradientGlowFilter, kClassGradientGlowFilter)
 public:
  using CGradientFilter::CGradientFilter;
};

class CGradientBevelFilter : public CGradientFilter {
  KV_CLASS(CGradientBevelFilter, kClassGradientBevelFilter)
 public:
  using CGradientFilter::CGradientFilter;
};

class CConvolutionFilter : public CFilter {
  KV_CLASS(CConvolutionFilter, kClassConvolutionFilter)
 public:
  explicit CConvolutionFilter(CSWF* owner = nullptr, uint8_t level = 255)
      : CFilter(owner, level), values(owner, kFilterLevel, kClassFloat), defaultColor(owner, kFilterLevel) {}
  bool Read(CSWFStream& s) override;
  // MatrixX and MatrixY as stored; the values held must number MatrixX x MatrixY.
  bool Write(CSWFStream& s) override;
  uint8_t matrixX = 0, matrixY = 0;
  float divisor = 0.0f, bias = 0.0f;
  CSWFItemsDefineCountable values;  // CFloat
  CColorItem defaultColor;
  uint32_t reserved = 0;  // UB[6]
  bool clamp = false, preserveAlpha = false;
};

class CColorMatrixFilter : public CFilter {
  KV_CLASS(CColorMatrixFilter, kClassColorMatrixFilter)
 public:
  static constexpr int kValues = 20;
  explicit CColorMatrixFilter(CSWF* owner = nullptr, uint8_t level = 255)
      : CFilter(owner, level), values(owner, kFilterLevel, kClassFloat) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CSWFItemsDefineCountable values;  // 20 CFloat
};

// The filter class an ID selects (-1 above 7), and the ID of a filter class.
int FilterClassForId(uint8_t id);
int FilterIdForClass(int classId);

// One entry of a filter list: UI8 filter ID, then the filter of that kind.
class CFilterItem : public CSWFItem {
  KV_CLASS(CFilterItem, kClassFilterItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // -1 without a filter.
  int GetFilterId() const { return filter_ ? FilterIdForClass(filter_->GetClassId()) : -1; }
  // Creates the filter of that kind unless it is already there; false above 7.
  bool SetFilterId(uint8_t id);
  CFilter* GetFilter() const { return filter_.get(); }
  template <class T>
  T* FilterAs() const {
    return As<T>(static_cast<CSWFObject*>(filter_.get()));
  }

 private:
  Owned<CFilter> filter_;
};

// UI8 count, then the filters. A filter that cannot be read fails the list, so
// its owner is carried as it was read.
class CFilterListItem : public CSWFItemsByteCount {
  KV_CLASS(CFilterListItem, kClassFilterListItem)
 public:
  explicit CFilterListItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsByteCount(owner, level, kClassFilterItem) {}
  bool Read(CSWFStream& s) override;
  // At most 255 filters.
  bool Write(CSWFStream& s) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;

 private:
  bool failed_ = false;
};

}  // namespace kv
