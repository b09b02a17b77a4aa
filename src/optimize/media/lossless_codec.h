// The pixel layouts of the lossless bitmap record (formats 3, 4 and 5), to and
// from the step's pixel buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "optimize/media/pixel_image.h"

namespace kv {

class CBitsLossLessItem;

// Format 3 decodes to palette indices, formats 4 and 5 to 32-bit pixels.
struct LosslessPixels {
  bool paletted = false;
  Image8 indexed;
  Image32 direct;

  int Width() const { return paletted ? indexed.width : direct.width; }
  int Height() const { return paletted ? indexed.height : direct.height; }
  Image32 As32() const { return paletted ? ToImage32(indexed) : direct; }
};

// Reads the inflated data of the record. False (with the reason in `error`) for
// another format, an empty picture, or data that does not inflate to the size
// the header promises.
bool DecodeLossless(const CBitsLossLessItem& record, LosslessPixels& out, std::string& error);

// The inflated data of a record of `format` holding the pixels: format 3 with a
// table of 256 entries (RGBA entries when `withAlpha`), format 4 as 15-bit
// colour, format 5 as A, R, G, B. `pixels` must be paletted exactly for format 3.
std::vector<uint8_t> EncodeLossless(uint8_t format, bool withAlpha, const LosslessPixels& pixels);

// A packing of a lossless record that shows exactly the same pixels.
struct LosslessPacking {
  uint8_t format = 0;
  uint8_t colorTableSize = 0;
  std::vector<uint8_t> raw;     // the inflated data for that header
  std::vector<uint8_t> packed;  // its zlib stream
};

// The smallest exact packing of the record that is smaller than `currentSize`
// bytes of zlib data: its own inflated data deflated again, or, for 32-bit
// pixels with 256 colours or fewer (opaque ones when the record has alpha), a
// colour-mapped record of exactly those colours. Both are checked by decoding:
// the pixels players see are equal. `zopfliIterations` as for ZlibCompress.
// False when nothing smaller was found; `error` is set when the record's data
// could not be read at all (its size then stays as it was).
bool SmallerLosslessPacking(const CBitsLossLessItem& record, int zopfliIterations, uint64_t currentSize,
                            LosslessPacking& out, std::string& error);

// Whether two records show the same pixels: colour-table entries and pixels
// compared as players read them (without alpha, the spare byte of a pixel is
// not part of it).
bool SameLosslessPixels(const CBitsLossLessItem& a, const CBitsLossLessItem& b);

}  // namespace kv
