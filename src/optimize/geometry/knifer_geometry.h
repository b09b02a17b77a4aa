// Geometry of the invisible-portion remover: the segments of a shape outline in
// absolute twips, their intersections with a straight chord, their distance to
// it, and the crossings of a ray cast from a point towards +x.
#pragma once

#include <cstdint>
#include <span>

#include "optimize/geometry/vec2.h"

namespace kv {

// How a segment came to be written.
enum class KnifeMark : uint8_t {
  kOccluder,    // read from an occluding layer
  kCrossing,    // written whole: it crosses the occluder's border
  kCovered,     // written whole: covered, but too long for one edge record
  kNotCovered,  // written whole: it lies outside the occluder
  kRunChord,    // a straight edge that replaced a covered run
};

struct KnifeSegment {
  int start = 0;  // point indexes
  int end = 0;
  uint32_t fill0 = 0;  // full indexes: only whether they are 0 matters here
  uint32_t fill1 = 0;
  bool curved = false;
  Vec2 control;
  KnifeMark mark = KnifeMark::kNotCovered;
  int styleLayer = 0;  // which new-styles record was in force (0: the shape's own arrays)
  Bounds box;
  bool nonBoundary = false;
};

// The box of a segment (a curve's box holds its control point too).
Bounds SegmentBox(const KnifeSegment& s, std::span<const Vec2> points);

// Whether the chord a–b meets the segment, within the tolerances of the
// crossing tests (1e-6 on the parameters; parallel lines never meet).
bool ChordMeetsSegment(Vec2 a, Vec2 b, const KnifeSegment& s, std::span<const Vec2> points);

// Whether the chord a–b comes closer than `margin` to the segment (curves are
// measured on a polyline within a quarter twip of them, which the margin absorbs).
bool ChordNearSegment(Vec2 a, Vec2 b, const KnifeSegment& s, std::span<const Vec2> points, double margin);

// Ray from p towards +x against one boundary segment: adds to `count` (2 per
// crossing, ±1 at a segment end by the segment's vertical direction there,
// negated for a segment filled on its fill-style-0 side). True when p lies on
// the segment (within 1e-6), which ends the point test.
bool RayCrossings(Vec2 p, const KnifeSegment& s, std::span<const Vec2> points, int& count);

// Whether p lies strictly inside the triangle a, b, c (either orientation).
bool InsideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c);

}  // namespace kv
