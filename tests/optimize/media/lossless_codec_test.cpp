/*
 * Synthetic pictures are encoded in bitmap formats 3, 4 and 5, and the bytes are either checked
 * directly or put into a bitmap record and decoded again. Direct and Paletted build the source
 * pixels, and Record joins the encoder to the record that DecodeLossless reads, so the round trip
 * covers both directions. Other tests pin the byte layout, which a round trip alone would not
 * catch if encoder and decoder shared a mistake, and the refusal of records whose fields do not
 * fit their data.
 */
#include "optimize/media/lossless_codec.h"

#include <gtest/gtest.h>

#include "core/bitmaps.h"

namespace kv {
namespace {

// A record at level 1 (no alpha) or 3 (alpha) holding the encoding of the pixels.
CBitsLossLessItem Record(uint8_t format, bool alpha, const LosslessPixels& pixels) {
  CBitsLossLessItem record(nullptr, alpha ? 3 : 1);
  const std::vector<uint8_t> raw = EncodeLossless(format, alpha, pixels);
  // For format 3 the colour table size is passed as one less than its entry count, so 256 entries
  // become 255.
  EXPECT_TRUE(record.SetPixels(format, static_cast<uint16_t>(pixels.Width()),
                               static_cast<uint16_t>(pixels.Height()), format == 3 ? 255 : 0, raw));
  return record;
}

LosslessPixels Direct(int w, int h, uint32_t alphaMask) {
  LosslessPixels p;
  p.direct.width = w;
  p.direct.height = h;
  // The casts let the values wrap, so with i = 7 the alpha byte is 259 - 256 = 3. An alphaMask of
  // 0 clears alpha, and 0xFF000000 keeps it; the colour bits stay either way.
  for (int i = 0; i < w * h; ++i)
    p.direct.pixels.push_back(PackPixel(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 8),
                                        static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8)) &
                              (alphaMask | 0xFFFFFF));
  return p;
}

LosslessPixels Paletted(int w, int h, bool alpha) {
  LosslessPixels p;
  p.paletted = true;
  p.indexed.width = w;
  p.indexed.height = h;
  // Without alpha the entries hold alpha 0, because the format's table has no room for it and the
  // decoded palette is compared entry for entry.
  for (int i = 0; i < 256; ++i)
    p.indexed.palette[i] = PackPixel(alpha ? static_cast<uint8_t>(i) : 0, static_cast<uint8_t>(i),
                                     static_cast<uint8_t>(255 - i), 7);
  for (int i = 0; i < w * h; ++i) p.indexed.indices.push_back(static_cast<uint8_t>(i * 5));
  return p;
}

TEST(LosslessCodec, EveryFormatComesBackWithOddWidths) {
  struct Case {
    uint8_t format;
    bool alpha;
    int w, h;
  };
  const Case cases[] = {{3, false, 5, 3}, {3, true, 7, 2},  {3, false, 1, 1}, {4, false, 3, 4},
                        {4, true, 5, 1},  {5, false, 3, 3}, {5, true, 9, 2}};
  for (const Case& c : cases) {
    // The odd widths force row padding: 5 one-byte indices fill 8 bytes, and 3 two-byte pixels
    // also fill 8.
    const LosslessPixels src = c.format == 3 ? Paletted(c.w, c.h, c.alpha) : Direct(c.w, c.h, 0xFF000000);
    const CBitsLossLessItem record = Record(c.format, c.alpha, src);
    LosslessPixels back;
    std::string error;
    ASSERT_TRUE(DecodeLossless(record, back, error)) << int(c.format) << ": " << error;
    ASSERT_EQ(back.Width(), c.w);
    ASSERT_EQ(back.Height(), c.h);
    if (c.format == 3) {
      EXPECT_EQ(back.indexed.indices, src.indexed.indices);
      EXPECT_EQ(back.indexed.palette, src.indexed.palette);
    } else if (c.format == 4) {
      // 15-bit colour keeps the top five bits of each channel; no alpha.
      for (size_t i = 0; i < src.direct.pixels.size(); ++i)
        EXPECT_EQ(back.direct.pixels[i], src.direct.pixels[i] & 0x00F8F8F8u);
    } else {
      EXPECT_EQ(back.direct.pixels, src.direct.pixels);
    }
  }
}

TEST(LosslessCodec, ColourTableAndRowPaddingOfTheFormat) {
  // Format 3 without alpha: 256 RGB entries, then rows padded to 4 bytes.
  const std::vector<uint8_t> raw = EncodeLossless(3, false, Paletted(5, 2, false));
  ASSERT_EQ(raw.size(), 256u * 3 + 8 * 2);
  EXPECT_EQ(raw[256 * 3 + 5], 0);   // padding
  // Pixel 5 opens the second row, and Paletted gives it index 5 * 5 = 25.
  EXPECT_EQ(raw[256 * 3 + 8], 25);  // second row starts at the stride
  // Format 4: rows of an even number of 16-bit pixels, red in bits 14-10, big-endian.
  LosslessPixels red;
  red.direct = {1, 1, {PackPixel(0, 0xFF, 0, 0)}};
  EXPECT_EQ(EncodeLossless(4, false, red), (std::vector<uint8_t>{0x7C, 0x00, 0x00, 0x00}));
}

TEST(LosslessCodec, ShortOrUnknownDataIsRefused) {
  CBitsLossLessItem record(nullptr, 3);
  // 4 × 4 pixels of format 5 promise 64 bytes; 20 are there.
  ASSERT_TRUE(record.SetPixels(5, 2, 2, 0, std::vector<uint8_t>(16, 1)));
  // The pixels are stored while the size is still 2 × 2, and the fields are raised afterwards, so
  // the record now claims more than it holds.
  record.width = 4;
  record.height = 4;
  LosslessPixels out;
  std::string error;
  EXPECT_FALSE(DecodeLossless(record, out, error));
  EXPECT_FALSE(error.empty());
  record.format = 6;
  EXPECT_FALSE(DecodeLossless(record, out, error));
  record.format = 5;
  // A width of 0 promises no pixel bytes, so comparing lengths alone would not refuse it.
  record.width = 0;
  EXPECT_FALSE(DecodeLossless(record, out, error));
}

}  // namespace
}  // namespace kv
