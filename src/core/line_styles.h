// Line styles of shapes: width and colour (levels 1-3), or the level-4 form with
// caps, joins, scaling flags, miter limit and an optional fill.
#pragma once

#include "core/fill_styles.h"

namespace kv {

// Cap and join styles of the level-4 line style.
enum LineCap : uint8_t { kCapRound = 0, kCapNone = 1, kCapSquare = 2 };
enum LineJoin : uint8_t { kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2 };

// The two flag bytes of level-4 line styles (shapes and morph shapes), then the
// miter limit when the join is a miter; T has the flag fields of CLineStyle2Item.
template <class T>
bool ReadLineStyle2Flags(T& t, CSWFStream& s, bool& hasFill) {
  uint32_t start = 0, join = 0, end = 0;
  const bool ok = s.ReadBits(2, start) && s.ReadBits(2, join) && s.ReadFlag(hasFill) &&
                  s.ReadFlag(t.noHScale) && s.ReadFlag(t.noVScale) && s.ReadFlag(t.pixelHinting) &&
                  t.ReadReserved(s, 5, 0, t.reserved) && s.ReadFlag(t.noClose) && s.ReadBits(2, end);
  t.startCap = static_cast<uint8_t>(start);
  t.joinStyle = static_cast<uint8_t>(join);
  t.endCap = static_cast<uint8_t>(end);
  t.miterLimit = 0.0f;
  return ok && (t.joinStyle != 2 || s.ReadFixed8(t.miterLimit));
}

template <class T>
bool WriteLineStyle2Flags(const T& t, CSWFStream& s) {
  bool ok = s.WriteBits(2, t.startCap & 3u);
  ok = s.WriteBits(2, t.joinStyle & 3u) && ok;
  ok = s.WriteFlag(t.HasFill()) && ok;
  ok = s.WriteFlag(t.noHScale) && ok;
  ok = s.WriteFlag(t.noVScale) && ok;
  ok = s.WriteFlag(t.pixelHinting) && ok;
  ok = s.WriteBits(5, t.reserved & 0x1Fu) && ok;
  ok = s.WriteFlag(t.noClose) && ok;
  ok = s.WriteBits(2, t.endCap & 3u) && ok;
  if ((t.joinStyle & 3u) == 2) ok = s.WriteFixed8(t.miterLimit) && ok;
  return ok;
}

// Equality of the flag fields (the miter limit counts only with the miter join).
template <class T>
bool SameLineStyle2Flags(const T& a, const T& b) {
  return a.startCap == b.startCap && a.joinStyle == b.joinStyle && a.noHScale == b.noHScale &&
         a.noVScale == b.noVScale && a.pixelHinting == b.pixelHinting && a.reserved == b.reserved &&
         a.noClose == b.noClose && a.endCap == b.endCap && a.HasFill() == b.HasFill() &&
         (a.joinStyle != 2 || a.miterLimit == b.miterLimit);
}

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
class CLineStyleArrayItem : public StrictElements<CSWFItemsByteWordCount> {
  KV_CLASS(CLineStyleArrayItem, kClassLineStyleArrayItem)
 public:
  explicit CLineStyleArrayItem(CSWF* owner = nullptr, uint8_t level = 255)
      : StrictElements(owner, level, ElementClassFor(level)) {}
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
