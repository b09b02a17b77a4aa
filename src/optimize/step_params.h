// The parameters each step takes from the option set, apart from the step table
// so that a step includes only what it reads.
#pragma once

#include <cstdint>

namespace kv {

struct PointReductionParams {
  double deviation = 0;
  double rectifyTolerance = 0;
  double joinAngle = 0;
  double cutoffRatio = 0;
  int32_t variant = 0;
};

struct ImageParams {
  // Pictures: JPEGs encoded again at the quality, shrinking, ForceJpeg. Without
  // it only exact packings are made (the same pixels, fewer bytes).
  bool lossy = true;
  double ratio = 0;  // RatioInPictures
  int32_t jpegQuality = 0;
  bool keepMetadata = true;      // EXIF segments written again by the lossy JPEG encoding
  bool keepMetadataTag = false;  // the movie's Metadata tag (an XMP packet no player reads)
  bool forceJpeg = false;
  bool jpegProgressive = false;  // exact JPEG packings may be progressive below SWF 8 too
  bool losslessToPng = false;    // opaque lossless bitmaps as PNG in DefineBitsJPEG2 when smaller
};

struct SoundParams {
  int32_t channels = 2;
  int64_t bitRate = 0;        // bits per second, all channels
  int32_t sampleRate = 0;     // Hz
  int32_t frequencyCode = 0;  // SoundsFrequency as set
  bool streaming = false;     // streaming sounds too, after the event sounds
};

struct VideoParams {
  int64_t bitRate = 0;  // bits per second
  double scale = 1.0;   // 1.0 keeps the size
};

// The fidelity budget of the geometry steps: the largest distance, in pixels
// at the largest size the movie shows a character, by which point reduction
// and rescaling together may move any point of its outline.
inline constexpr double kBasicFidelityBudget = 0.05;

struct FidelityParams {
  double pixels = 0;  // 0: no check
  // Edges over a bitmap fill, and masks over whatever they clip, show a moved
  // edge as a seam across a picture, and a morph shows it in every frame of its
  // tween: such characters get this share of the budget.
  double tightShare = 0.5;
  // Letters are where edges lie densest: a page of 12 px text has an edge in
  // most of its pixels, and players sample coverage at a few points a pixel, so
  // a move too small to see on one outline still flips samples all over the page.
  // Glyph point reduction takes this share of what is left.
  double textShare = 0.2;
  bool Enabled() const { return pixels > 0; }
};

}  // namespace kv
