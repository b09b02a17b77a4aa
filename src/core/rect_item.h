// RECT: UB[5] NBits, four SB[NBits] coordinates in twips, then byte alignment.
#pragma once

#include "core/object.h"

namespace kv {

class CRectItem : public CSWFItem {
  KV_CLASS(CRectItem, kClassRectItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  int32_t yMax = 0;

  // The NBits a write uses: the fewest bits that hold every coordinate.
  unsigned BitsNeeded() const;
  bool operator==(const CRectItem& o) const {
    return xMin == o.xMin && xMax == o.xMax && yMin == o.yMin && yMax == o.yMax;
  }
};

}  // namespace kv
