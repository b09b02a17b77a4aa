// Pixel buffers of the image step and the operations on them: palette to 32 bits
// and back (libimagequant), bilinear resampling (libswscale), alpha planes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// 32-bit pixels held as A·2²⁴ + R·2¹⁶ + G·2⁸ + B (blue, green, red, alpha in memory).
struct Image32 {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // rows of `width` pixels, no padding

  bool Valid() const {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
  }
};

// 8-bit indices into a palette of 256 pixels in the same form.
struct Image8 {
  int width = 0;
  int height = 0;
  std::array<uint32_t, 256> palette{};
  std::vector<uint8_t> indices;  // rows of `width` indices, no padding
};

constexpr uint32_t PackPixel(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}
constexpr uint8_t AlphaOf(uint32_t p) {
  return static_cast<uint8_t>(p >> 24);
}
constexpr uint8_t RedOf(uint32_t p) {
  return static_cast<uint8_t>(p >> 16);
}
constexpr uint8_t GreenOf(uint32_t p) {
  return static_cast<uint8_t>(p >> 8);
}
constexpr uint8_t BlueOf(uint32_t p) {
  return static_cast<uint8_t>(p);
}

// The most pixels a bitmap of the step may hold in memory (a 4-byte pixel each).
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;

Image32 ToImage32(const Image8& image);

// Chooses a palette of at most 256 entries and maps every pixel to it. `withAlpha`
// false quantizes the colour only (the alpha bytes are ignored and kept at 0 in the
// palette, as the colour tables without alpha read them). False when the quantizer fails.
bool ToImage8(const Image32& image, bool withAlpha, Image8& out);

// Bilinear resampling of every channel to the new size. False (and `out` left
// empty) when the scaler refuses the sizes.
bool Resample(const Image32& image, int newWidth, int newHeight, Image32& out);

// One byte per pixel, rows of `width` bytes.
std::vector<uint8_t> ExtractAlpha(const Image32& image);
// Sets the alpha byte of every pixel from the plane (which holds width × height bytes).
void InstallAlpha(Image32& image, std::span<const uint8_t> plane);

}  // namespace kv
