// The pixel layouts of the lossless bitmap record (formats 3, 4 and 5), to and
// from the step's pixel buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "optimize/pixel_image.h"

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

}  // namespace kv
