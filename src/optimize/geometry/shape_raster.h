// A small rasterizer of our own for measuring what the geometry steps change:
// it draws the fills of a shape (and, approximately, its strokes) into a buffer
// of paint indexes, one sample at the centre of each pixel, so that two versions
// of an outline can be compared pixel by pixel.
//
// Fills follow the format's edge rules: every edge separates its fill style 0
// (one side) from its fill style 1 (the other); the region of a style is the
// set of points enclosed by the edges that carry it on exactly one side, by the
// even-odd rule (or the non-zero rule of a DefineShape4 that asks for it, with
// fill style 0 edges taken reversed). A record with new styles starts a new
// layer with new style tables, drawn over the earlier layers; selections that
// point past a table select nothing. Within a layer, fills are drawn in style
// order, then strokes in style order, as players do.
//
// Limits: no anti-aliasing (one sample per pixel; render at a larger scale for
// finer measures); strokes are round-capped, round-joined bands of the line
// width (at least one pixel), without square or flat caps, miter joins, scaling
// flags or pixel hinting; paints are compared by identity (the bytes of their
// style), not by colour, so gradients and bitmaps are not evaluated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class CShapeItem;
class CShapeTag;
class CFillStyleArrayItem;
class CLineStyleArrayItem;

// Pixel (px, py) has its centre at outline point (originX + (px + 0.5) / scale,
// originY + (py + 0.5) / scale).
struct RasterView {
  double originX = 0;
  double originY = 0;
  double scale = 1;  // pixels per outline unit
  int width = 0;
  int height = 0;
};

// A view of the box (outline units) whose longer side spans `size` pixels, with
// `margin` pixels on every side. An empty or inverted box gives an empty view.
RasterView FitView(double xMin, double yMin, double xMax, double yMax, int size, int margin = 2);

struct RasterOptions {
  bool strokes = true;
  bool nonZero = false;  // the non-zero fill rule instead of even-odd
};

class ShapeRaster {
 public:
  int width = 0;
  int height = 0;
  // One entry per pixel, rows from the top: 0 for nothing, else 1 + the index of
  // its paint in `paints`.
  std::vector<uint32_t> pixels;
  // The identity of each paint: a kind byte ('F' fill, 'L' line, 'G' glyph) and
  // the bytes its style writes.
  std::vector<std::string> paints;

  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  int64_t Covered() const;
};

// A shape tag, with its own styles and those of its new-style records. The
// non-zero rule is used when the DefineShape4 flag asks for it.
ShapeRaster RasterizeShape(const CShapeTag& tag, const RasterView& view, RasterOptions options = {});
// A record list with the given first style tables (null: a list without styles,
// such as a glyph, where every fill selection draws one paint).
ShapeRaster RasterizeRecords(const CShapeItem& records, const CFillStyleArrayItem* fills,
                             const CLineStyleArrayItem* lines, const RasterView& view,
                             RasterOptions options = {});

struct RasterDifference {
  int64_t changed = 0;  // pixels whose paint differs (painted in one and not the other included)
  int64_t covered = 0;  // pixels painted in either
  double Fraction() const {
    return covered == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(covered);
  }
};

// Two rasters of the same view, compared by paint identity. Rasters of different
// sizes count every pixel of either as changed.
RasterDifference CompareRasters(const ShapeRaster& a, const ShapeRaster& b);

// The box of every point of a record list (move targets, anchors and control
// points, so it holds the curves). False when the list draws nothing.
bool OutlineBox(const CShapeItem& records, double& xMin, double& yMin, double& xMax, double& yMax);

}  // namespace kv
