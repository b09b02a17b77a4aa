// How large the movie shows each character: the largest stretch of the
// matrices that place it, multiplied through the sprites and buttons that hold
// it, with the stage at its own size. The geometry steps measure what they
// change at that size, since an edge moved by a twip in a shape that the movie
// shows ten times larger moves by half a pixel on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kv {

class CMatrixItem;
class CTagsItem;

// The largest factor by which the matrix stretches a length (its largest
// singular value); the translation does not count.
double MatrixStretch(const CMatrixItem& m);

// Stage twips per unit of a character along each axis, through a chain of
// placements none of which rotates or skews: an edge parallel to an axis of
// the character stays parallel to it on stage.
struct AxisScale {
  double x = 1.0;
  double y = 1.0;
};

class DisplayScales {
 public:
  // At most this many distinct axis scales are kept per character (the first found).
  static constexpr size_t kMostAxisScales = 8;

  // Stage twips per unit of the character at its largest placement; 1 when no
  // timeline places it (scripts or other movies may show it, at a size we cannot know).
  double Of(int id) const;
  // Whether some placement uses the character as a clipping layer, directly or
  // through a sprite or button that holds it.
  bool IsMask(int id) const;
  // Whether some timeline places it.
  bool IsPlaced(int id) const;

  // The tallest height, in stage twips, at which a text of the movie shows the
  // font `id` (its text height times the text's matrix and display scale); 0
  // when no text of the movie draws with it.
  double FontHeight(int id) const;

  // Every axis scale at which a timeline shows the character; empty when it is
  // not placed or only rotated or skewed.
  const std::vector<AxisScale>& AxisScales(int id) const;
  // For a font: stage twips per em square along each axis, for every text that
  // draws with it without rotation or skew (a text style's height, or a
  // field's font height, through the text's matrix and its axis scales).
  const std::vector<AxisScale>& EmScales(int id) const;

  std::vector<double> scale;       // per ID; 0 when not placed
  std::vector<uint8_t> mask;       // per ID
  std::vector<double> fontHeight;  // per font ID
  std::map<int, std::vector<AxisScale>> axis;
  std::map<int, std::vector<AxisScale>> em;
};

// Walks the main timeline, every sprite and every button of the movie. Depths
// are followed through the frames, so a PlaceObject2 that only moves a
// character counts for the character at its depth.
DisplayScales ComputeDisplayScales(const CTagsItem& movieTags);

}  // namespace kv
