// PNG images inside the JPEG tags (SWF 8 and later) through libpng: decoding to
// 32-bit pixels and the smallest exact encoding of those pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "optimize/media/pixel_image.h"

namespace kv {

// Decodes a PNG of at most 8 bits per sample into 32-bit pixels (alpha 255 where
// the image has none). Refused, with the reason in `error`: damaged or cut data,
// 16-bit samples, animation, and the chunks that change how colours are shown
// (gAMA, cHRM, iCCP), since a new encoding would not carry them.
bool DecodePng(std::span<const uint8_t> bytes, Image32& image, std::string& error);

// The smallest PNG of exactly these pixels that libpng writes at its strongest
// level: indexed (at the fewest bits that hold the colours), grey, RGB or RGBA,
// whichever the pixels allow. False when the library fails.
bool EncodePng(const Image32& image, std::vector<uint8_t>& out);

// A PNG of `image` of fewer than `limit` bytes that decodes to exactly its
// pixels. False when none was found.
bool PngSmallerThan(const Image32& image, size_t limit, std::vector<uint8_t>& out);

// A smaller PNG than `bytes` with the same decoded pixels. False when none was
// found; `error` is set when `bytes` could not be decoded.
bool SmallerPng(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& error);

}  // namespace kv
