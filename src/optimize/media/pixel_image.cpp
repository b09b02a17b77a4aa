/*
 * Converts between palette and 32-bit pictures, resizes them, and moves alpha bytes in and out.
 * The two operations that rely on a library clear their output first and fill in the picture at
 * the end, so a failed call leaves it empty. Library handles sit in unique_ptrs, which lets the
 * early returns release them.
 */
#include "optimize/media/pixel_image.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

namespace kv {

namespace {

struct LiqAttrFree {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct LiqImageFree {
  void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct LiqResultFree {
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};
struct SwsFree {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// Scaler rows start on 64 bytes and keep slack behind them: the vector code of
// the scaler reads and writes in whole blocks.
constexpr int kRowAlign = 64;
// Rounds up to a multiple of 64: a width of 64 stays 64, 65 becomes 128.
int AlignedStride(int width) {
  return (width + kRowAlign - 1) / kRowAlign * kRowAlign;
}

}  // namespace

// An 8-bit index cannot leave the 256-entry palette, so no lookup needs a bounds check.
Image32 ToImage32(const Image8& image) {
  Image32 out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(image.indices.size());
  std::transform(image.indices.begin(), image.indices.end(), out.pixels.begin(),
                 [&](uint8_t i) { return image.palette[i]; });
  return out;
}

bool ToImage8(const Image32& image, bool withAlpha, Image8& out) {
  out = Image8{};
  if (!image.Valid()) return false;
  // The quantizer takes R, G, B, A bytes.
  std::vector<uint8_t> rgba(image.pixels.size() * 4);
  // Without alpha the quantizer sees 255 throughout, so differences in the unused byte cannot cost
  // palette entries.
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t p = image.pixels[i];
    rgba[i * 4] = RedOf(p);
    rgba[i * 4 + 1] = GreenOf(p);
    rgba[i * 4 + 2] = BlueOf(p);
    rgba[i * 4 + 3] = withAlpha ? AlphaOf(p) : 255;
  }
  const std::unique_ptr<liq_attr, LiqAttrFree> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK) return false;
  // The quantizer's image refers to `rgba` without copying it, so the vector must outlive `input`;
  // being declared earlier, it is destroyed later. The final 0 selects the library's default
  // gamma.
  const std::unique_ptr<liq_image, LiqImageFree> input(
      liq_image_create_rgba(attr.get(), rgba.data(), image.width, image.height, 0));
  if (!input) return false;
  liq_result* raw = nullptr;
  if (liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK || raw == nullptr) return false;
  const std::unique_ptr<liq_result, LiqResultFree> result(raw);
  std::vector<uint8_t> indices(image.pixels.size());
  // Remapping comes before the palette is fetched because it may still adjust the palette colours;
  // the reverse order could pair indices with slightly different entries.
  if (liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) != LIQ_OK)
    return false;
  const liq_palette* palette = liq_get_palette(result.get());
  if (palette == nullptr) return false;
  // Entries past `count` keep the 0 from the reset at the top.
  for (unsigned i = 0; i < palette->count && i < out.palette.size(); ++i) {
    const liq_color c = palette->entries[i];
    out.palette[i] = PackPixel(withAlpha ? c.a : 0, c.r, c.g, c.b);
  }
  out.width = image.width;
  out.height = image.height;
  out.indices = std::move(indices);
  return true;
}

// `out` is cleared before `image` is read, so the two must be different objects.
bool Resample(const Image32& image, int newWidth, int newHeight, Image32& out) {
  out = Image32{};
  if (!image.Valid() || newWidth <= 0 || newHeight <= 0 ||
      static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(newHeight) > kMaxImagePixels)
    return false;
  // Each channel is scaled as a grey plane, so no colour conversion touches the values.
  const std::unique_ptr<SwsContext, SwsFree> scaler(
      sws_getContext(image.width, image.height, AV_PIX_FMT_GRAY8, newWidth, newHeight, AV_PIX_FMT_GRAY8,
                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  const int inStride = AlignedStride(image.width);
  const int outStride = AlignedStride(newWidth);
  // One spare row and 64 more bytes follow the picture: width 100 and height 50 take 128 * 51 + 64
  // = 6592 bytes.
  std::vector<uint8_t> inPlane(static_cast<size_t>(inStride) * (image.height + 1) + kRowAlign);
  std::vector<uint8_t> outPlane(static_cast<size_t>(outStride) * (newHeight + 1) + kRowAlign);
  Image32 result;
  result.width = newWidth;
  result.height = newHeight;
  result.pixels.assign(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), 0);
  // Four passes move blue, green, red and alpha, in that order, through the same two planes. The
  // scaled bytes are ORed into place, which works because `result.pixels` starts at zero.
  for (int shift = 0; shift < 32; shift += 8) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        inPlane[static_cast<size_t>(y) * inStride + x] =
            static_cast<uint8_t>(image.pixels[static_cast<size_t>(y) * image.width + x] >> shift);
    const uint8_t* src[4] = {inPlane.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {inStride, 0, 0, 0};
    uint8_t* dst[4] = {outPlane.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {outStride, 0, 0, 0};
    // A short row count is a failure too; the half-built picture stays in `result` and is dropped.
    if (sws_scale(scaler.get(), src, srcStride, 0, image.height, dst, dstStride) != newHeight) return false;
    for (int y = 0; y < newHeight; ++y)
      for (int x = 0; x < newWidth; ++x)
        result.pixels[static_cast<size_t>(y) * newWidth + x] |=
            uint32_t{outPlane[static_cast<size_t>(y) * outStride + x]} << shift;
  }
  out = std::move(result);
  return true;
}

std::vector<uint8_t> ExtractAlpha(const Image32& image) {
  std::vector<uint8_t> plane(image.pixels.size());
  std::transform(image.pixels.begin(), image.pixels.end(), plane.begin(), AlphaOf);
  return plane;
}

// Stops at the shorter of the two buffers; pixels beyond the plane keep their old alpha. The old
// byte is masked off first, since the OR could not clear its bits.
void InstallAlpha(Image32& image, std::span<const uint8_t> plane) {
  const size_t n = std::min(plane.size(), image.pixels.size());
  for (size_t i = 0; i < n; ++i) image.pixels[i] = (image.pixels[i] & 0x00FFFFFFu) | uint32_t{plane[i]} << 24;
}

}  // namespace kv
