// Strings of the format: zero-terminated, length-prefixed, and counted lists of
// zero-terminated strings. Bytes are kept as they are in the file.
#pragma once

#include <string>
#include <string_view>

#include "core/collections.h"

namespace kv {

class CStringMainItem : public CSWFItem {
  KV_CLASS(CStringMainItem, kClassStringMainItem)
 public:
  using CSWFItem::CSWFItem;
  CStringMainItem(const CStringMainItem& o) : CSWFItem(o), text_(o.text_) {}
  CStringMainItem& operator=(const CStringMainItem& o) = default;
  bool IsEmpty() const override { return text_.empty(); }
  void Clear() override { text_.clear(); }
  const std::string& GetText() const { return text_; }
  void SetText(std::string_view t) { text_ = std::string(t); }

 protected:
  std::string text_;
};

class C0TrmStringItem : public CStringMainItem {
  KV_CLASS(C0TrmStringItem, kClass0TrmStringItem)
 public:
  using CStringMainItem::CStringMainItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
};

// At most 255 bytes; the owner keeps to that.
class CPascalStringItem : public CStringMainItem {
  KV_CLASS(CPascalStringItem, kClassPascalStringItem)
 public:
  using CStringMainItem::CStringMainItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
};

// UI16 count, then that many zero-terminated strings.
class C0TrmStringsItem : public CSWFItemsWordCount {
  KV_CLASS(C0TrmStringsItem, kClass0TrmStringsItem)
 public:
  explicit C0TrmStringsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsWordCount(owner, level, kClass0TrmStringItem) {}
};

}  // namespace kv
