// Embedded fonts: DefineFont (glyph outlines only), DefineFont2 and
// DefineFont3 (outlines, character codes and optional layout: metrics,
// advances, bounds, kerning). Glyph outlines are SHAPE record lists without
// styles. Offsets, counts and widths are recomputed when writing; what the
// format leaves open (empty fonts without an offset table, glyph data in an
// order of its own, layouts without bounds or kerning) is written as read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/collections.h"
#include "core/font_tables.h"
#include "core/shape_records.h"
#include "core/strings.h"

namespace kv {

// The glyph outlines of a font, in glyph index order. Each glyph is read from
// its slice of the tag, so an outline never runs into the next one.
class CGlyphShapeTableItem : public CSWFItemsDefineCountable {
  KV_CLASS(CGlyphShapeTableItem, kClassGlyphShapeTableItem)
 public:
  // Glyph outlines are made at this level whatever the font's.
  static constexpr uint8_t kLevel = 3;

  explicit CGlyphShapeTableItem(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CSWFItemsDefineCountable(owner, kLevel, kClassShapeItem) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override { CSWFItemsDefineCountable::SetVersion(kLevel); }

  CShapeItem* Glyph(int i) const { return As<CShapeItem>(Get(i)); }
  int GlyphCount() const { return Count(); }

  // Reads one glyph per offset. Glyph i starts at `tableStart` + offsets[i] of
  // the body and ends where the next glyph or `limit` (relative to the table,
  // e.g. the code table) begins, else at the end of the body.
  bool ReadAt(CSWFStream& body, uint32_t tableStart, std::span<const uint32_t> offsets, uint32_t limit);
  // Writes the glyphs into `data`, in the order they were read; offsets[i] is
  // where glyph i starts in `data`.
  bool WriteAll(CSWFStream& data, std::vector<uint32_t>& offsets);

 private:
  // Glyph indexes in the order of their data, when that was not index order.
  std::vector<uint32_t> dataOrder_;
  // Per glyph, the style-width byte read for an outline without records (fonts
  // often give blank glyphs one fill bit); kept while the glyph stays blank,
  // since its widths select nothing and cost no space.
  std::vector<uint8_t> blankHeaders_;
};

// DefineFont: font ID, the offset table (its first entry gives the glyph
// count) and the glyph outlines.
class CDefineFontTag : public CTag {
  KV_CLASS(CDefineFontTag, kClassDefineFontTag)
 public:
  explicit CDefineFontTag(CSWF* owner = nullptr, uint8_t level = 255) : CTag(owner, level), glyphs(owner) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  int GlyphCount() const { return glyphs.GlyphCount(); }
  CShapeItem* Glyph(int i) const { return glyphs.Glyph(i); }

  uint16_t fontId = 0;
  CGlyphShapeTableItem glyphs;
  // Set by the character table for fonts of HTML edit texts with layout:
  // rescaling leaves them at scale 1.
  uint8_t keepScale = 0;
  // The factor rescaling applied to the glyphs (1 when unchanged).
  double fontFactor = 1.0;

 protected:
  // Reads the offset table of n entries (n + 1 for DefineFont2 and DefineFont3).
  bool ReadOffsets(CSWFStream& s, size_t n, bool wide, std::vector<uint32_t>& offsets);

 private:
  // A font without glyphs may stop right after its ID.
  bool offsetTableAbsent_ = false;
};

// DefineFont2 and DefineFont3: flags, language, name, glyphs with their offset
// table and code table, and the optional layout.
class CDefineFont2Tag : public CDefineFontTag {
  KV_CLASS(CDefineFont2Tag, kClassDefineFont2Tag)
 public:
  using CDefineFontTag::CDefineFontTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  bool IsWideCodes() const { return codeTable.IsWideCodes(); }
  // Wide codes apply to the code table and to the kerning pairs.
  void SetWideCodes(bool wide) {
    codeTable.SetWideCodes(wide);
    kerning.SetWideCodes(wide);
  }
  // Whether the last write used 32-bit offsets (decided from the data at every write).
  bool WroteWideOffsets() const { return wroteWideOffsets_; }

  bool hasLayout = false;
  bool shiftJIS = false;
  bool smallText = false;
  bool ansi = false;
  bool italic = false;
  bool bold = false;
  uint8_t languageCode = 0;
  CPascalStringItem name;
  CFontCodeTableItem codeTable;
  // Layout (written with has-layout).
  uint16_t ascent = 0;
  uint16_t descent = 0;
  int16_t leading = 0;
  CFontTableAdvancedItem advances;
  CRectTableItem bounds;
  CKerningRecordsItem kerning;

 private:
  // How much of the layout's tail the data held.
  enum class LayoutTail : uint8_t { kComplete, kNoKerning, kNoBounds };

  bool KeepTrailing(CSWFStream& s);
  bool WriteTrailing(CSWFStream& s);

  LayoutTail tail_ = LayoutTail::kComplete;
  // Without glyphs: the code-table offset as read, or none when the data had no offset table.
  bool emptyOffsetRead_ = false;
  std::optional<uint32_t> emptyCodeOffset_;
  bool wroteWideOffsets_ = false;
  // Bytes after the last field the flags announce (some tools leave a layout
  // behind with has-layout clear); players skip them, and they are written back.
  std::vector<uint8_t> trailing_;
};

// DefineFont3: as DefineFont2 (its outlines use a grid 20 times finer).
class CDefineFont3Tag : public CDefineFont2Tag {
  KV_CLASS(CDefineFont3Tag, kClassDefineFont3Tag)
 public:
  using CDefineFont2Tag::CDefineFont2Tag;
};

// Whether the bytes after the glyph count of a font without glyphs start with
// the code-table offset.
bool HasEmptyCodeOffset(std::span<const uint8_t> rest, size_t offsetSize, bool hasLayout, bool wideCodes);

// The font classes share their glyph part: any of the three, or null.
CDefineFontTag* AsFontTag(CSWFObject* p);
const CDefineFontTag* AsFontTag(const CSWFObject* p);

}  // namespace kv
