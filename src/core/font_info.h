// Font companions: the tags that name a font, map its glyphs to character
// codes (DefineFontInfo, DefineFontInfo2), give its alignment zones
// (DefineFontAlignZones), its anti-aliasing settings (CSMTextSettings) and its
// name and legal notice (DefineFontName).
#pragma once

#include <cstdint>

#include "core/collections.h"
#include "core/font_tables.h"
#include "core/strings.h"

namespace kv {

// Font ID, name and the style flags; the two tags below add the code table.
class CFontInfoTag : public CTag {
  KV_CLASS(CFontInfoTag, kClassFontInfoTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t fontId = 0;
  CPascalStringItem name;
  // The two reserved bits in front of the flags: reported when set, written as 0.
  uint32_t reserved = 0;
  // Kept and written back as read: players use it to pick the small-text renderer.
  bool smallText = false;
  bool shiftJIS = false;
  bool ansi = false;
  bool italic = false;
  bool bold = false;
  bool wideCodes = false;

 protected:
  bool ReadHead(CSWFStream& s);
  bool WriteHead(CSWFStream& s);
};

// The code table takes every byte after the flags.
class CDefineFontInfoTag : public CFontInfoTag {
  KV_CLASS(CDefineFontInfoTag, kClassDefineFontInfoTag)
 public:
  using CFontInfoTag::CFontInfoTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  CFontCodeTableItem codeTable;
};

// A language code sits between the flags and the code table.
class CDefineFontInfo2Tag : public CDefineFontInfoTag {
  KV_CLASS(CDefineFontInfo2Tag, kClassDefineFontInfo2Tag)
 public:
  using CDefineFontInfoTag::CDefineFontInfoTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint8_t languageCode = 0;
};

// One alignment value: position and range, FLOAT16 each.
class CZoneDataItem : public CSWFItem {
  KV_CLASS(CZoneDataItem, kClassZoneDataItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  float alignmentCoordinate = 0.0f;
  float range = 0.0f;
};

// UI8 count and the zone data, then 6 reserved bits and the Y and X masks.
class CZoneRecordItem : public CSWFItemsByteCount {
  KV_CLASS(CZoneRecordItem, kClassZoneRecordItem)
 public:
  explicit CZoneRecordItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsByteCount(owner, level, kClassZoneDataItem) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CZoneDataItem* DataAt(int i) const { return static_cast<CZoneDataItem*>(Get(i)); }

  uint32_t reserved = 0;
  bool zoneMaskY = false;
  bool zoneMaskX = false;
};

// Zone records up to the end of the tag.
class CZoneTableItem : public CSWFItems {
  KV_CLASS(CZoneTableItem, kClassZoneTableItem)
 public:
  explicit CZoneTableItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItems(owner, level, kClassZoneRecordItem) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CZoneRecordItem* RecordAt(int i) const { return static_cast<CZoneRecordItem*>(Get(i)); }
};

class CDefineFontAlignZonesTag : public CTag {
  KV_CLASS(CDefineFontAlignZonesTag, kClassDefineFontAlignZonesTag)
 public:
  explicit CDefineFontAlignZonesTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), zones(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override {
    CTag::SetVersion(level);
    zones.SetVersion(level);
  }

  uint16_t fontId = 0;
  uint8_t csmTableHint = 0;  // 2 bits: thin, medium, thick
  uint32_t reserved = 0;     // 6 bits, written back as read
  CZoneTableItem zones;
};

class CCSMTextSettings : public CTag {
  KV_CLASS(CCSMTextSettings, kClassCSMTextSettings)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t textId = 0;
  uint8_t useFlashType = 0;  // 2 bits
  uint8_t gridFit = 0;       // 3 bits
  uint32_t reserved = 0;     // 3 bits, written back as read
  float thickness = 0.0f;
  float sharpness = 0.0f;
  uint32_t reserved2 = 0;  // UI8, written back as read
};

class CDefineFontNameTag : public CTag {
  KV_CLASS(CDefineFontNameTag, kClassDefineFontNameTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t fontId = 0;
  C0TrmStringItem name;
  C0TrmStringItem legalNotice;
};

}  // namespace kv
