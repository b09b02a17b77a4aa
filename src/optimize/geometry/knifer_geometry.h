// Geometry of the invisible-portion remover: the segments of a shape outline in
// absolute twips, their intersections with a straight chord, their distance to
// it, and the crossings of a ray cast from a point towards +x.
#pragma once

#include <cstdint>
#include <span>

namespace kv {

struct KnifePoint {
  double x = 0;
  double y = 0;
};

struct KnifeBox {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool Overlaps(const KnifeBox& o, double grow) const {
    return minX <= o.maxX + grow && o.minX <= maxX + grow && minY <= o.maxY + grow && o.minY <= maxY + grow;
  }
};

// Segment marks.
enum KnifeMark : uint8_t {
  kMarkCrossing = 0,    // written whole: it crosses the occluder's border
  kMarkRunChord = 1,    // a straight edge that replaced a covered run
  kMarkNotCovered = 3,  // written whole: it lies outside the occluder
  kMarkOccluder = 3,    // read from an occluding layer
};

struct KnifeSegment {
  int start = 0;  // point indexes
  int end = 0;
  uint32_t fill0 = 0;  // full indexes: only whether they are 0 matters here
  uint32_t fill1 = 0;
  bool curved = false;
  KnifePoint control;
  uint8_t mark = kMarkNotCovered;
  int styleLayer = 0;  // which new-styles record was in force (0: the shape's own arrays)
  KnifeBox box;
  bool nonBoundary = false;
};

// The box of a segment (a curve's box holds its control point too).
KnifeBox SegmentBox(const KnifeSegment& s, std::span<const KnifePoint> points);

// Whether the chord a–b meets the segment, within the tolerances of the
// crossing tests (1e-6 on the parameters; parallel lines never meet).
bool ChordMeetsSegment(KnifePoint a, KnifePoint b, const KnifeSegment& s, std::span<const KnifePoint> points);

// Whether the chord a–b comes closer than `margin` to the segment (curves are
// measured on a polyline within a quarter twip of them, which the margin absorbs).
bool ChordNearSegment(KnifePoint a, KnifePoint b, const KnifeSegment& s, std::span<const KnifePoint> points,
                      double margin);

// Ray from p towards +x against one boundary segment: adds to `count` (2 per
// crossing, ±1 at a segment end by the segment's vertical direction there,
// negated for a segment filled on its fill-style-0 side). True when p lies on
// the segment (within 1e-6), which ends the point test.
bool RayCrossings(KnifePoint p, const KnifeSegment& s, std::span<const KnifePoint> points, int& count);

// Whether p lies strictly inside the triangle a, b, c (either orientation).
bool InsideTriangle(KnifePoint p, KnifePoint a, KnifePoint b, KnifePoint c);

}  // namespace kv
