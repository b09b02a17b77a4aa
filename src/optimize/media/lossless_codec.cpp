/*
 * Converts bitmap records to pixel arrays and back, and searches for a smaller packing that shows
 * exactly the same picture. Decoding yields either indexed or direct 32-bit pixels, and encoding
 * lays such pixels out as raw, still uncompressed rows. The search starts from a record's own raw
 * data, adds a colour-mapped variant where one is exact, ranks both by a quick compression and
 * compresses only the winner strongly. That result is loaded into a copy of the record and decoded
 * again, and it is handed out only if the pixels match. The functions keep no state between calls.
 */
#include "optimize/media/lossless_codec.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/bitmaps.h"
#include "core/container_codec.h"

namespace kv {

// On failure `out` is left empty and `error` says why. Formats 8-bit mapped, 15-bit and 32-bit are
// accepted, and a zero width or height is refused, so later code may divide by the width.
bool DecodeLossless(const CBitsLossLessItem& record, LosslessPixels& out, std::string& error) {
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
  // The loops below index `data` without bounds checks of their own, so they depend on this call
  // having succeeded.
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
    // The record stores the number of entries less one, so 0 means one colour and 255 means 256.
    const size_t entries = size_t{record.colorTableSize} + 1;
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* e = &data[i * entry];
      // An entry without alpha gets alpha 0, not 255; comparisons rely on `Visible` to level this
      // out.
      img.palette[i] = PackPixel(entry == 4 ? e[3] : 0, e[0], e[1], e[2]);
    }
    const size_t rows = record.ColorTableBytes();
    img.indices.resize(size_t(w) * h);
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
        // 15-bit pixels are stored high byte first. Each 5-bit channel moves to the top of its
        // byte with the low three bits zero, so 31 becomes 248, and the encoder's shift by 3 gives
        // 31 back.
        const uint32_t v = uint32_t{row[x * 2]} << 8 | row[x * 2 + 1];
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

// `format` must suit the pixels: the mapped format reads only `pixels.indexed`, the others only
// `pixels.direct`. The whole palette is written, used or not, so the table size stored with this
// data has to count all its entries.
std::vector<uint8_t> EncodeLossless(uint8_t format, bool withAlpha, const LosslessPixels& pixels) {
  const size_t w = static_cast<size_t>(pixels.Width());
  const size_t h = static_cast<size_t>(pixels.Height());
  std::vector<uint8_t> out;
  if (format == CBitsLossLessItem::kColorMapped8) {
    const Image8& img = pixels.indexed;
    // Index rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8, with
    // three zero bytes after each row.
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
    // Rows of 16-bit pixels are padded to an even pixel count, which keeps them on four bytes: a
    // width of 3 takes 8 bytes.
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

namespace {

// The pixels as players read them: without alpha the first byte of a 32-bit
// pixel is spare and a colour-table entry has none, so both count as 0.
bool Visible(const CBitsLossLessItem& record, Image32& out) {
  LosslessPixels pixels;
  std::string error;
  if (!DecodeLossless(record, pixels, error)) return false;
  out = pixels.As32();
  if (!record.HasAlpha())
    for (uint32_t& p : out.pixels) p &= 0x00FFFFFFu;
  return true;
}

// Format 3 with exactly the colours of `image`, or nothing when there are more
// than 256. Colours keep the order of their first appearance.
std::optional<LosslessPacking> ColourMapped(const Image32& image, bool withAlpha) {
  std::unordered_map<uint32_t, uint8_t> index;
  std::vector<uint32_t> colours;
  const size_t w = static_cast<size_t>(image.width);
  const size_t stride = (w + 3) & ~size_t{3};
  std::vector<uint8_t> rows(stride * static_cast<size_t>(image.height), 0);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t p = image.pixels[i];
    // With 256 colours already stored, the cast wraps a new index to 0, but the check below
    // returns before that index is used.
    auto [it, added] = index.try_emplace(p, static_cast<uint8_t>(colours.size()));
    if (added) {
      if (colours.size() == 256) return std::nullopt;
      colours.push_back(p);
    }
    rows[i / w * stride + i % w] = it->second;
  }
  LosslessPacking out;
  out.format = CBitsLossLessItem::kColorMapped8;
  // At least one colour exists because `Visible` rejects empty bitmaps, so the subtraction cannot
  // wrap; 256 colours give 255.
  out.colorTableSize = static_cast<uint8_t>(colours.size() - 1);
  out.raw.reserve(colours.size() * 4 + rows.size());
  for (const uint32_t c : colours) {
    out.raw.push_back(RedOf(c));
    out.raw.push_back(GreenOf(c));
    out.raw.push_back(BlueOf(c));
    if (withAlpha) out.raw.push_back(AlphaOf(c));
  }
  out.raw.insert(out.raw.end(), rows.begin(), rows.end());
  return out;
}

}  // namespace

// Compares what is shown, not how it is stored, so records of different formats can match. A
// record that does not decode matches nothing, not even itself.
bool SameLosslessPixels(const CBitsLossLessItem& a, const CBitsLossLessItem& b) {
  Image32 x, y;
  return a.HasAlpha() == b.HasAlpha() && Visible(a, x) && Visible(b, y) && x.width == y.width &&
         x.height == y.height && x.pixels == y.pixels;
}

// False with an empty `error` means that nothing smaller was found; `error` is set only when the
// record's own data cannot be read. `out` is written only on success.
bool SmallerLosslessPacking(const CBitsLossLessItem& record, int zopfliIterations, uint64_t currentSize,
                            LosslessPacking& out, std::string& error) {
  error.clear();
  std::vector<LosslessPacking> candidates;
  LosslessPacking same;
  if (!record.Pixels(same.raw)) {
    error = "the bitmap data is shorter than its size";
    return false;
  }
  same.format = record.format;
  same.colorTableSize = record.colorTableSize;
  // The unchanged layout goes first, and the strict comparison below lets it win a tie in quick
  // size.
  candidates.push_back(std::move(same));
  if (record.format == CBitsLossLessItem::kRgb32) {
    Image32 image;
    // Straight and premultiplied colours agree only where alpha is full, so with
    // alpha only opaque pictures are mapped.
    if (Visible(record, image) &&
        (!record.HasAlpha() ||
         std::all_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return AlphaOf(p) == 255; })))
      if (auto mapped = ColourMapped(image, record.HasAlpha())) candidates.push_back(std::move(*mapped));
  }
  // The strong encoder gains a few percent over a quick one, never tens: a
  // candidate whose quick encoding is far larger than the current data is not
  // worth its time. Only the best quick candidate is encoded strongly.
  LosslessPacking* best = nullptr;
  size_t bestQuick = 0;
  for (LosslessPacking& c : candidates) {
    const size_t quick = QuickZlibSize(c.raw);
    // The margin is one eighth: with 8000 bytes now, a quick size above 9000 is dropped. A quick
    // size of 0 also rules the candidate out.
    if (quick == 0 || quick > currentSize + currentSize / 8) continue;
    if (best == nullptr || quick < bestQuick) {
      best = &c;
      bestQuick = quick;
    }
  }
  bool found = false;
  if (best != nullptr && ZlibCompress(best->raw, zopfliIterations, best->packed, kDeflateBitmaps) &&
      best->packed.size() < currentSize) {
    // The copy keeps the record's other properties, such as whether it has alpha, which the
    // comparison needs to be equal. A packing that fails to load or changes any visible pixel is
    // discarded.
    CBitsLossLessItem probe(record);
    if (probe.SetPixels(best->format, record.width, record.height, best->colorTableSize, best->raw) &&
        SameLosslessPixels(record, probe)) {
      out = std::move(*best);
      found = true;
    }
  }
  return found;
}

}  // namespace kv
