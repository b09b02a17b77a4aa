// CXFORM and CXFORMWITHALPHA: optional multiply terms (8.8 fixed point, 256 is
// 1.0) and add terms, with alpha terms only in the with-alpha form.
#pragma once

#include "core/object.h"

namespace kv {

class CCXFormItem : public CSWFItem {
  KV_CLASS(CCXFormItem, kClassCXFormItem)
 public:
  static constexpr int32_t kMultOne = 256;
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return !HasAddTerms() && !HasMultTerms(); }
  void Clear() override;

  bool HasAddTerms() const;
  bool HasMultTerms() const;

  bool hasAlpha = false;
  int32_t addRed = 0, addGreen = 0, addBlue = 0, addAlpha = 0;
  int32_t multRed = kMultOne, multGreen = kMultOne, multBlue = kMultOne, multAlpha = kMultOne;
};

}  // namespace kv
