// The tables that ride along with font glyphs: character codes, advances,
// glyph bounds and kerning pairs. Codes and advances are byte buffers with a
// required size (what the file holds is kept even when it is short); bounds
// and kerning are lists of records.
#pragma once

#include <cstdint>

#include "core/collections.h"
#include "core/dumps.h"
#include "core/rect_item.h"

namespace kv {

// Character codes of the glyphs, one byte each or two with wide codes.
class CFontCodeTableItem : public CDumpItem {
  KV_CLASS(CFontCodeTableItem, kClassFontCodeTableItem)
 public:
  using CDumpItem::CDumpItem;

  bool IsWideCodes() const { return wideCodes_; }
  // Only the flag: the bytes are not converted.
  void SetWideCodes(bool wide) { wideCodes_ = wide; }
  int EntrySize() const { return wideCodes_ ? 2 : 1; }
  // Whole entries held (a trailing odd byte of a wide table is not one).
  int EntryCount() const { return static_cast<int>(Bytes().size()) / EntrySize(); }
  uint16_t GetCode(int i) const;
  void SetCode(int i, uint16_t code);
  // Sets the size to n entries: kept bytes stay, new entries are 0.
  void ResizeEntries(int n);
  // Reads n entries (fewer when the data ends first, reported as a cut dump).
  bool ReadEntries(CSWFStream& s, int n);

 private:
  bool wideCodes_ = false;
};

// Advance of every glyph, one SI16 each.
class CFontTableAdvancedItem : public CDumpItem {
  KV_CLASS(CFontTableAdvancedItem, kClassFontTableAdvancedItem)
 public:
  using CDumpItem::CDumpItem;

  int EntryCount() const { return static_cast<int>(Bytes().size()) / 2; }
  int16_t GetAdvance(int i) const;
  void SetAdvance(int i, int16_t advance);
  void ResizeEntries(int n);
  bool ReadEntries(CSWFStream& s, int n);
};

// Glyph bounds: one RECT per glyph, the count kept by the font.
class CRectTableItem : public CSWFItemsDefineCountable {
  KV_CLASS(CRectTableItem, kClassRectTableItem)
 public:
  explicit CRectTableItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsDefineCountable(owner, level, kClassRectItem) {}
  CRectItem* RectAt(int i) const { return static_cast<CRectItem*>(Get(i)); }
  // Drops rectangles past n or appends empty ones up to n.
  void ResizeRects(int n);
};

// A kerning pair: two character codes (UI16 with wide codes, else UI8) and an SI16 adjustment.
class CKerningRecordItem : public CSWFItem {
  KV_CLASS(CKerningRecordItem, kClassKerningRecordItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  bool wideCodes = false;
  uint16_t code1 = 0;
  uint16_t code2 = 0;
  int16_t adjustment = 0;
};

// UI16 count, then the pairs; every pair takes the list's code width.
class CKerningRecordsItem : public CSWFItemsWordCount {
  KV_CLASS(CKerningRecordsItem, kClassKerningRecordsItem)
 public:
  explicit CKerningRecordsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsWordCount(owner, level, kClassKerningRecordItem) {}
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;
  bool WriteElement(CSWFStream& s, CSWFObject& e) override;

  bool IsWideCodes() const { return wideCodes_; }
  void SetWideCodes(bool wide) { wideCodes_ = wide; }
  CKerningRecordItem* PairAt(int i) const { return static_cast<CKerningRecordItem*>(Get(i)); }

 private:
  bool wideCodes_ = false;
};

}  // namespace kv
