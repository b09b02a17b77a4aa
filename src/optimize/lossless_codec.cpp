/*
 * Converts a lossless bitmap between its inflated bytes and the pixel buffers. Decoding checks the
 * format, size and data length before it touches a pixel, then fills either the indexed or the
 * direct image; encoding walks the same layouts the other way. Palette and 15-bit rows are padded
 * to a multiple of four bytes, so both directions step by a row stride and not by the width.
 */
#include "optimize/lossless_codec.h"

#include "core/bitmaps.h"

namespace kv {

bool DecodeLossless(const CBitsLossLessItem& record, LosslessPixels& out, std::string& error) {
  // Cleared first, so a failed call leaves no pixels of an earlier picture behind.
  out = LosslessPixels{};
  const uint8_t format = record.format;
  if (format != CBitsLossLessItem::kColorMapped8 && format != CBitsLossLessItem::kRgb15 &&
      format != CBitsLossLessItem::kRgb32) {
    error = "bitmap format " + std::to_string(format) + " is not known";
    return false;
  }
  const int w = record.width;
  const int h = record.height;
  if (w == 0 || h == 0) {
    error = "the bitmap is empty";
    return false;
  }
  std::vector<uint8_t> data;
  if (!record.Pixels(data)) {
    error = "the bitmap data is shorter than its size";
    return false;
  }
  const size_t stride = record.RowStride();
  if (format == CBitsLossLessItem::kColorMapped8) {
    out.paletted = true;
    Image8& img = out.indexed;
    img.width = w;
    img.height = h;
    const size_t entry = record.HasAlpha() ? 4 : 3;
    // The field holds the count less one: 255 means 256 entries.
    const size_t entries = size_t{record.colorTableSize} + 1;
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* e = &data[i * entry];
      // The bytes of an entry keep alpha last, while PackPixel takes it first.
      img.palette[i] = PackPixel(entry == 4 ? e[3] : 0, e[0], e[1], e[2]);
    }
    const size_t rows = record.ColorTableBytes();
    img.indices.resize(size_t(w) * h);
    // Indices start after the colour table, and stepping by the stride skips the padding of each
    // row.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.indices[size_t(y) * w + x] = data[rows + y * stride + x];
    return true;
  }
  Image32& img = out.direct;
  img.width = w;
  img.height = h;
  img.pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &data[y * stride];
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      if (format == CBitsLossLessItem::kRgb15) {
        const uint32_t v = uint32_t{row[x * 2]} << 8 | row[x * 2 + 1];
        // Each 5-bit channel moves to the top of its byte with the low three bits zero, so 31
        // becomes 248; the alpha byte stays 0.
        p = ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
      } else {
        const uint8_t* q = &row[x * 4];
        p = PackPixel(q[0], q[1], q[2], q[3]);
      }
      img.pixels[size_t(y) * w + x] = p;
    }
  }
  return true;
}

std::vector<uint8_t> EncodeLossless(uint8_t format, bool withAlpha, const LosslessPixels& pixels) {
  const size_t w = static_cast<size_t>(pixels.Width());
  const size_t h = static_cast<size_t>(pixels.Height());
  std::vector<uint8_t> out;
  if (format == CBitsLossLessItem::kColorMapped8) {
    const Image8& img = pixels.indexed;
    // Rounds up to a multiple of four: a width of 5 gives rows of 8 bytes.
    const size_t stride = (w + 3) & ~size_t{3};
    out.reserve(256 * 4 + stride * h);
    for (const uint32_t e : img.palette) {
      out.push_back(RedOf(e));
      out.push_back(GreenOf(e));
      out.push_back(BlueOf(e));
      if (withAlpha) out.push_back(AlphaOf(e));
    }
    for (size_t y = 0; y < h; ++y) {
      out.insert(out.end(), img.indices.begin() + static_cast<std::ptrdiff_t>(y * w),
                 img.indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * w));
      out.resize(out.size() + (stride - w), 0);
    }
    return out;
  }
  const Image32& img = pixels.direct;
  if (format == CBitsLossLessItem::kRgb15) {
    // An even number of two-byte pixels: a width of 3 takes 4 pixels, 8 bytes. The zero fill below
    // supplies the padding.
    const size_t stride = ((w + 1) & ~size_t{1}) * 2;
    out.assign(stride * h, 0);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const uint32_t p = img.pixels[y * w + x];
        const uint32_t v =
            uint32_t{RedOf(p)} >> 3 << 10 | uint32_t{GreenOf(p)} >> 3 << 5 | uint32_t{BlueOf(p)} >> 3;
        out[y * stride + x * 2] = static_cast<uint8_t>(v >> 8);
        out[y * stride + x * 2 + 1] = static_cast<uint8_t>(v);
      }
    return out;
  }
  out.reserve(w * h * 4);
  for (const uint32_t p : img.pixels) {
    out.push_back(AlphaOf(p));
    out.push_back(RedOf(p));
    out.push_back(GreenOf(p));
    out.push_back(BlueOf(p));
  }
  return out;
}

}  // namespace kv
