// JPEG decoding and encoding of bitmaps through libjpeg-turbo, in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "optimize/media/pixel_image.h"

namespace kv {

// What a JPEG file says besides its pixels, written again by the encoder.
struct JpegMetadata {
  std::vector<std::vector<uint8_t>> exif;  // APP1 "Exif" segments, contents only
  uint8_t densityUnit = 0;                 // JFIF: 0 aspect ratio only, 1 dots per inch, 2 per cm
  uint16_t xDensity = 1;
  uint16_t yDensity = 1;
};

// Decodes a complete JPEG stream into opaque 32-bit pixels (alpha 255). A stream
// the decoder warns about (damaged or cut data) counts as undecodable: its pixels
// would carry the damage into a new encoding. `error` tells why on failure.
bool DecodeJpeg(std::span<const uint8_t> bytes, Image32& image, JpegMetadata& metadata, std::string& error);

// Encodes the colour of the pixels (alpha is ignored) with the library's defaults,
// then `quality` (1..100; 0 keeps the library's default of 75) and optimised
// Huffman tables. The EXIF segments of `metadata` are written when `withExif`.
bool EncodeJpeg(const Image32& image, int quality, const JpegMetadata& metadata, bool withExif,
                std::vector<uint8_t>& out);

// Re-encodes a complete JPEG stream without decoding it to pixels: its DCT
// coefficients, quantisation tables and sampling are copied, the Huffman tables
// are made for this image, and of the segments besides the image only those a
// decoder reads are kept as they stand (JFIF's APP0 and Adobe's APP14); comments
// and the other application segments (EXIF, XMP, ICC, ...) are dropped. The
// result is the smallest of the sequential encoding and, with `mayBeProgressive`,
// the progressive script a search over scan layouts finds (never larger than
// libjpeg's simple progression). False (with `error`) for a stream the decoder
// refuses or warns about.
bool TranscodeJpeg(std::span<const uint8_t> bytes, bool mayBeProgressive, std::vector<uint8_t>& out,
                   std::string& error);

}  // namespace kv
