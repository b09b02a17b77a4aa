// Static text: DefineText (colours RGB) and DefineText2 (RGBA). The text
// records are held as alternating style parts and glyph parts; the glyph and
// advance bit widths are recomputed from the entries at every write.
#pragma once

#include <cstdint>

#include "core/collections.h"
#include "core/color_item.h"
#include "core/matrix_item.h"
#include "core/rect_item.h"

namespace kv {

// One glyph of a text record: index into the font's glyph table and advance in twips.
class CGlyphEntryItem : public CSWFItem {
  KV_CLASS(CGlyphEntryItem, kClassGlyphEntryItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // The field widths, given by the glyph part before each read and write.
  void SetBits(unsigned glyphBits, unsigned advanceBits) {
    glyphBits_ = glyphBits;
    advanceBits_ = advanceBits;
  }

  uint32_t glyphIndex = 0;
  int32_t advance = 0;

 private:
  unsigned glyphBits_ = 0;
  unsigned advanceBits_ = 0;
};

// The glyph part of a text record: UI8 count, the entries, byte alignment.
class CTextRecordType0Item : public CSWFItemsByteCount {
  KV_CLASS(CTextRecordType0Item, kClassTextRecordType0Item)
 public:
  // A count byte holds no more; the records list splits longer parts on writing.
  static constexpr int kMaxEntries = 255;

  explicit CTextRecordType0Item(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsByteCount(owner, level, kClassGlyphEntryItem) {}
  bool Read(CSWFStream& s) override;
  // Fails for more than kMaxEntries entries (the count would not fit).
  bool Write(CSWFStream& s) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;
  bool WriteElement(CSWFStream& s, CSWFObject& e) override;
  // Writes `count` entries from `first` as one glyph part.
  bool WriteRange(CSWFStream& s, int first, int count);

  void SetBits(unsigned glyphBits, unsigned advanceBits) {
    glyphBits_ = glyphBits;
    advanceBits_ = advanceBits;
  }
  CGlyphEntryItem* EntryAt(int i) const { return static_cast<CGlyphEntryItem*>(Get(i)); }

 private:
  unsigned glyphBits_ = 0;
  unsigned advanceBits_ = 0;
};

// The style part of a text record. All flags clear (the byte 0) ends the records.
class CTextRecordType1Item : public CSWFItem {
  KV_CLASS(CTextRecordType1Item, kClassTextRecordType1Item)
 public:
  explicit CTextRecordType1Item(CSWF* owner = nullptr, uint8_t level = 255) : CSWFItem(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override { return WriteStyle(s, false); }
  void SetVersion(uint8_t level) override;
  bool IsEmpty() const override;
  void Clear() override;
  // `inRecords`: the part stands between glyph parts, so it must not read as the end.
  bool WriteStyle(CSWFStream& s, bool inRecords);

  CColorItem* GetColor() const { return color_.get(); }
  // Creates (a white colour of the part's level) or destroys the colour.
  void SetHasColor(bool has);

  bool typeBit = true;
  uint32_t reserved = 0;  // 3 bits, written back as read
  bool hasFont = false;
  bool hasXOffset = false;
  bool hasYOffset = false;
  uint16_t fontId = 0;
  int16_t xOffset = 0;
  int16_t yOffset = 0;
  uint16_t textHeight = 0;

 private:
  Owned<CColorItem> color_;
};

// UI8 glyph bits, UI8 advance bits, then style part, glyph part, style part, …,
// ended by an empty style part.
class CTextRecordsItem : public CSWFItemsUnCountable {
  KV_CLASS(CTextRecordsItem, kClassTextRecordsItem)
 public:
  explicit CTextRecordsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassTextRecordType1Item) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;
  bool IsTerminator(const CSWFObject* item) const override;

  // The widths the next write uses: the fewest bits that hold every entry.
  unsigned GlyphBitsNeeded() const;
  unsigned AdvanceBitsNeeded() const;
  // The widths of the last read.
  unsigned GlyphBitsRead() const { return glyphBits_; }
  unsigned AdvanceBitsRead() const { return advanceBits_; }

 private:
  bool WriteGlyphPart(CSWFStream& s, CTextRecordType0Item& part, unsigned glyphBits, unsigned advanceBits);

  unsigned glyphBits_ = 0;
  unsigned advanceBits_ = 0;
};

// Character ID, bounds, matrix and the text records.
class CTextTag : public CTag {
  KV_CLASS(CTextTag, kClassTextTag)
 public:
  explicit CTextTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), bounds(owner, level), matrix(owner, level), records(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;

  uint16_t characterId = 0;
  CRectItem bounds;
  CMatrixItem matrix;
  CTextRecordsItem records;
};

class CDefineTextTag : public CTextTag {
  KV_CLASS(CDefineTextTag, kClassDefineTextTag)
 public:
  static constexpr uint8_t kLevel = 2;
  explicit CDefineTextTag(CSWF* owner = nullptr, uint8_t /*level*/ = 255) : CTextTag(owner, kLevel) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override { CTextTag::SetVersion(kLevel); }
};

class CDefineText2Tag : public CTextTag {
  KV_CLASS(CDefineText2Tag, kClassDefineText2Tag)
 public:
  static constexpr uint8_t kLevel = 3;
  explicit CDefineText2Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255) : CTextTag(owner, kLevel) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override { CTextTag::SetVersion(kLevel); }
};

}  // namespace kv
