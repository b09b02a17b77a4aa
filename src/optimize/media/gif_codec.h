// GIF images inside the JPEG tags (SWF 8 and later) through giflib: the picture
// players show, and the same pixels as a smaller PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "optimize/media/pixel_image.h"

namespace kv {

// Decodes a GIF of one image that covers its whole screen into 32-bit pixels;
// the transparent colour, when the image names one, becomes alpha 0 (black).
// Refused, with the reason in `error`: damaged or cut data, more than one image
// (players show only the first, but a new encoding would drop the rest), an
// image placed inside a larger screen, or an index past its colour table.
bool DecodeGif(std::span<const uint8_t> bytes, Image32& image, std::string& error);

// A PNG smaller than the GIF `bytes` with the same decoded pixels. False when
// none was found; `error` is set when `bytes` could not be decoded.
bool PngOfGif(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& error);

}  // namespace kv
