// Line styles of shapes: width and colour (levels 1-3), or the level-4 form with
// caps, joins, scaling flags, miter limit and an optional fill.
#pragma once

#include "core/fill_styles.h"

namespace kv {

// Cap and join styles of the level-4 line style.
enum LineCap : uint8_t { kCapRound = 0, kCapNone = 1, kCapSquare = 2 };
enum LineJoin : uint8_t { kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2 };

class CLineStyleItem : public CSWFItem {
  KV_CLASS(CLineStyleItem, kClassLineStyleItem)
 public:
  explicit CLineStyleItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), color(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CLineStyleItem& o) const { return width == o.width && color == o.color; }

  uint16_t width = 0;  // twips
  CColorItem color;
};

// Level 4: the colour is used only while there is no fill.
class CLineStyle2Item : public CLineStyleItem {
  KV_CLASS(CLineStyle2Item, kClassLineStyle2Item)
 public:
  using CLineStyleItem::CLineStyleItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CLineStyle2Item& o) const;

  bool HasFill() const { return static_cast<bool>(fill_); }
  // On: a solid white fill style replaces the colour; off: the fill goes, the colour is white.
  void SetHasFill(bool on);
  CFillStyleItem* Fill() const { return fill_.get(); }

  uint8_t startCap = kCapRound;
  uint8_t joinStyle = kJoinRound;
  bool noHScale = false;
  bool noVScale = false;
  bool pixelHinting = false;
  uint32_t reserved = 0;  // 5 bits, written back as read
  bool noClose = false;
  uint8_t endCap = kCapRound;
  float miterLimit = 0.0f;  // 8.8 fixed point; present in the file only with the miter join

 private:
  Owned<CFillStyleItem> fill_;
};

// Count byte, or 0xFF and a UI16 count except at level 1. Level 4 holds
// CLineStyle2Item, other levels CLineStyleItem.
class CLineStyleArrayItem : public CSWFItemsByteWordCount {
  KV_CLASS(CLineStyleArrayItem, kClassLineStyleArrayItem)
 public:
  explicit CLineStyleArrayItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsByteWordCount(owner, level, ElementClassFor(level)) {}
  bool Read(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  bool operator==(const CLineStyleArrayItem& o) const;
  CLineStyleItem* Style(int i) const { return GetAs<CLineStyleItem>(i); }
  // Appends a new style of the level's class; returns it.
  CLineStyleItem& AddStyle(uint16_t width);

  static int ElementClassFor(uint8_t level) {
    return level == 4 ? kClassLineStyle2Item : kClassLineStyleItem;
  }
};

}  // namespace kv
