// MATRIX: optional scale and rotate-skew pairs (FB 16.16), then the translation
// in twips. The identity is written as the single byte 00. Bit counts are the
// fewest that hold the values; a scale or skew pair that the file stored
// although it was the identity is stored again while it keeps its values.
#pragma once

#include "core/object.h"

namespace kv {

class CMatrixItem : public CSWFItem {
  KV_CLASS(CMatrixItem, kClassMatrixItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return IsIdentity(); }
  void Clear() override { *this = CMatrixItem(GetOwner(), GetLevel()); }

  bool IsIdentity() const {
    return scaleX == 1.0f && scaleY == 1.0f && rotateSkew0 == 0.0f && rotateSkew1 == 0.0f &&
           translateX == 0 && translateY == 0;
  }
  bool operator==(const CMatrixItem& o) const {
    return scaleX == o.scaleX && scaleY == o.scaleY && rotateSkew0 == o.rotateSkew0 &&
           rotateSkew1 == o.rotateSkew1 && translateX == o.translateX && translateY == o.translateY;
  }

  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float rotateSkew0 = 0.0f;
  float rotateSkew1 = 0.0f;
  int32_t translateX = 0;
  int32_t translateY = 0;

 private:
  // The pairs the file stored, with their values as read.
  bool readScale_ = false;
  bool readRotate_ = false;
  float readScaleX_ = 1.0f, readScaleY_ = 1.0f;
  float readSkew0_ = 0.0f, readSkew1_ = 0.0f;
};

}  // namespace kv
