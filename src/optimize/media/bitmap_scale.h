// How large the movie shows each bitmap, and the fills to adjust when a bitmap
// gets fewer pixels: the display scale from the fill matrices, the size limits of
// a shrink, and the compensation that keeps the fills drawing the same area.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kv {

class CButtonRecordsItem;
class CMatrixItem;
class CSWF;
class CSWFTable;
class CTagsItem;

// The fills that draw one bitmap, and whether anything else shows it.
struct BitmapUse {
  // One matrix per bitmap fill (two per morph fill: start and end), each once.
  std::vector<CMatrixItem*> matrices;
  // Placed, used by a button record, exported to scripts, or referred to by any
  // object other than a fill: shown at its own pixel size, which a shrink changes.
  bool shownOtherwise = false;
};

// The uses of every bitmap of a movie, from the character table's reference
// lists, the morph shapes' bitmap fills, placements, button records and the
// export and symbol-class names.
class BitmapUses {
 public:
  BitmapUses(CSWF& movie, const CSWFTable& table);
  BitmapUse For(uint16_t id) const;

 private:
  void Walk(CTagsItem& tags);
  void AddButtonRecords(const CButtonRecordsItem& records);

  const CSWFTable& table_;
  std::unordered_map<uint16_t, std::vector<CMatrixItem*>> morphFills_;
  // Characters placed, shown by buttons or named for scripts.
  std::unordered_set<uint16_t> shown_;
};

// Twips per bitmap pixel along the bitmap's two axes.
struct DisplayScale {
  double sx = 0;
  double sy = 0;
};

// The largest scale at which the fills draw the bitmap, per axis: the length of the
// matrix column that maps that pixel axis (the scale field alone for a matrix
// without rotation or skew; mirrored fills count by their size). Empty when the
// scale is unknown: no fill draws the bitmap, something else shows it, or every
// fill has a zero scale on an axis.
std::optional<DisplayScale> MaxFillScale(const BitmapUse& use);

// The bitmap got fx × its width and fy × its height in pixels: each fill matrix
// maps the new pixels onto the same area (the columns are divided, so rotated and
// skewed fills stay right; translation is unchanged).
void CompensateFills(const BitmapUse& use, double fx, double fy);

// x rounded to the nearest integer, halves away from zero, from its single-precision value.
int NearestSize(double x);

// Narrows the resize factors of a w × h bitmap so that a shrink takes at least
// two pixels from a side that it would otherwise keep whole, and leaves each side
// at least one pixel.
void LimitScale(int w, int h, double& fx, double& fy);

}  // namespace kv
