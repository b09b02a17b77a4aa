// Colour record: RGB, plus alpha when the format level says so (3 and 4).
#pragma once

#include "core/object.h"

namespace kv {

class CColorItem : public CSWFItem {
  KV_CLASS(CColorItem, kClassColorItem)
 public:
  explicit CColorItem(CSWF* owner = nullptr, uint8_t level = 255) : CSWFItem(owner, level) {
    ApplyLevel(level);
  }
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // ApplyLevel changes only hasAlpha, so an alpha value outlives a move to level 2 and is written
  // again at level 3.
  void SetVersion(uint8_t level) override {
    CSWFItem::SetVersion(level);
    ApplyLevel(level);
  }

  uint8_t red = 255;
  uint8_t green = 255;
  uint8_t blue = 255;
  uint8_t alpha = 255;
  bool hasAlpha = false;

  // Alpha counts even while hasAlpha is false, so colours that write the same three bytes can
  // compare unequal.
  bool operator==(const CColorItem& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && hasAlpha == o.hasAlpha;
  }

 private:
  // Levels 1 and 2 clear hasAlpha, 3 and 4 set it; another level, such as the default 255, leaves
  // it as it was.
  void ApplyLevel(uint8_t level) {
    if (level == 3 || level == 4) hasAlpha = true;
    if (level == 1 || level == 2) hasAlpha = false;
  }
};

}  // namespace kv
