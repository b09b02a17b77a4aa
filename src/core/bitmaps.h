// Bitmap tags: JPEG images (with shared tables, self-contained, or with a zlib
// alpha plane) and zlib-packed lossless bitmaps. Raw image bytes are kept exactly
// as read; the accessors below hand out decodable forms without changing them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/dumps.h"

namespace kv {

// From this SWF version on, players decode the image bytes of DefineBitsJPEG2, 3
// and 4 as a whole image file, with the decoder they load image files with: PNG,
// GIF89a or any JPEG, progressive ones too. Older players read the JPEG their
// authoring tool wrote, which is baseline.
inline constexpr int kImageFileVersion = 8;

// What the image bytes of a JPEG tag hold: from kImageFileVersion on they may be
// PNG or GIF89a.
enum class EmbeddedImageFormat : uint8_t { kUnknown, kJpeg, kPng, kGif };

struct EmbeddedImageInfo {
  EmbeddedImageFormat format = EmbeddedImageFormat::kUnknown;
  // The picture size from the frame header (0 when it cannot be found).
  uint32_t width = 0;
  uint32_t height = 0;
  // The data starts with the EOI+SOI pair (FF D9 FF D8) old encoders put in front.
  bool erroneousHeader = false;
};

EmbeddedImageInfo InspectEmbeddedImage(std::span<const uint8_t> bytes);

// The JPEG stream a standard decoder accepts: EOI+SOI pairs in front of the frame
// header (the old erroneous header, and the seam of glued tables and image) are
// dropped; everything else is copied.
std::vector<uint8_t> DecodableJpeg(std::span<const uint8_t> bytes);

// JPEG bytes that need the movie's JPEGTables (DefineBits) or that are the tables.
class CJPEGDataItem : public CDumpItem {
  KV_CLASS(CJPEGDataItem, kClassJPEGDataItem)
 public:
  using CDumpItem::CDumpItem;
  EmbeddedImageInfo Inspect() const { return InspectEmbeddedImage(Bytes()); }
  std::vector<uint8_t> Decodable() const { return DecodableJpeg(Bytes()); }
};

// Image bytes that carry their own tables (DefineBitsJPEG2 and JPEG3).
class CJPEGDataWithTableItem : public CJPEGDataItem {
  KV_CLASS(CJPEGDataWithTableItem, kClassJPEGDataWithTableItem)
 public:
  using CJPEGDataItem::CJPEGDataItem;
};

class CJPEGTablesTag : public CTag {
  KV_CLASS(CJPEGTablesTag, kClassJPEGTablesTag)
 public:
  explicit CJPEGTablesTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), jpeg_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CJPEGDataItem& Jpeg() { return jpeg_; }
  const CJPEGDataItem& Jpeg() const { return jpeg_; }

 private:
  CJPEGDataItem jpeg_;
};

// DefineBits: character id, then JPEG data encoded with the movie's JPEGTables.
class CDefineBitsTag : public CTag {
  KV_CLASS(CDefineBitsTag, kClassDefineBitsTag)
 public:
  explicit CDefineBitsTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), jpeg_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CJPEGDataItem& Jpeg() { return jpeg_; }
  const CJPEGDataItem& Jpeg() const { return jpeg_; }

  uint16_t characterId = 0;

 private:
  CJPEGDataItem jpeg_;
};

// DefineBitsJPEG2: character id, then a complete image (JPEG, PNG or GIF).
class CDefineBitsJPEG2Tag : public CTag {
  KV_CLASS(CDefineBitsJPEG2Tag, kClassDefineBitsJPEG2Tag)
 public:
  explicit CDefineBitsJPEG2Tag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), jpeg_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CJPEGDataWithTableItem& Jpeg() { return jpeg_; }
  const CJPEGDataWithTableItem& Jpeg() const { return jpeg_; }

  uint16_t characterId = 0;

 private:
  CJPEGDataWithTableItem jpeg_;
};

// DefineBitsJPEG3: character id, UI32 image length, the image, then a zlib stream
// of one alpha byte per pixel. The alpha is kept compressed as read.
class CDefineBitsJPEG3Tag : public CTag {
  KV_CLASS(CDefineBitsJPEG3Tag, kClassDefineBitsJPEG3Tag)
 public:
  explicit CDefineBitsJPEG3Tag(CSWF* owner = nullptr, uint8_t level = 255);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CJPEGDataWithTableItem& Jpeg() { return jpeg_; }
  const CJPEGDataWithTableItem& Jpeg() const { return jpeg_; }
  CZDumpItem& Alpha() { return alpha_; }
  const CZDumpItem& Alpha() const { return alpha_; }

  // The alpha plane, width × height bytes (rows of width bytes) of a JPEG image.
  // False (and `out` empty) for PNG or GIF images, an unknown picture size, or
  // alpha data that does not inflate to a whole plane.
  bool AlphaPlane(std::vector<uint8_t>& out) const;
  // New alpha bytes, held inflated and compressed when written.
  void SetAlphaPlane(std::span<const uint8_t> plane) { alpha_.SetInflatedBytes(plane); }

  uint16_t characterId = 0;

 private:
  CJPEGDataWithTableItem jpeg_;
  CZDumpItem alpha_;
};

// The bitmap record of the lossless tags. Its level says whether the colour table
// and the pixels carry alpha (level 3: RGBA entries, ARGB pixels).
class CBitsLossLessItem : public CSWFItem {
  KV_CLASS(CBitsLossLessItem, kClassBitsLossLessItem)
 public:
  static constexpr uint8_t kColorMapped8 = 3;
  static constexpr uint8_t kRgb15 = 4;
  static constexpr uint8_t kRgb32 = 5;

  explicit CBitsLossLessItem(CSWF* owner = nullptr, uint8_t level = 255);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  bool HasAlpha() const { return GetLevel() == 3; }
  // Bytes of one pixel row in the inflated data, padding included.
  uint32_t RowStride() const;
  // Bytes of the colour table in front of the rows (format 3 only).
  uint32_t ColorTableBytes() const;
  // The inflated size the header promises: colour table plus rows.
  uint64_t ExpectedSize() const;

  // The inflated data (colour table, then rows of RowStride bytes), exactly
  // ExpectedSize bytes; false when the data does not inflate that far.
  bool Pixels(std::vector<uint8_t>& out) const;
  // Replaces header and data; `inflated` must hold exactly the size the new header
  // promises, else nothing changes and the result is false. Compressed when written.
  bool SetPixels(uint8_t newFormat, uint16_t newWidth, uint16_t newHeight, uint8_t newColorTableSize,
                 std::span<const uint8_t> inflated);

  CZDumpItem& Data() { return data_; }
  const CZDumpItem& Data() const { return data_; }

  uint8_t format = kColorMapped8;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t colorTableSize = 0;

 private:
  uint64_t SizeFor(uint8_t f, uint32_t w, uint32_t h, uint32_t c) const;
  CZDumpItem data_;
};

// Base of the two lossless tags: character id, then the bitmap record at the tag's level.
class CBitsLossLessTag : public CTag {
  KV_CLASS(CBitsLossLessTag, kClassBitsLossLessTag)
 public:
  explicit CBitsLossLessTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), bitmap_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CBitsLossLessItem& Bitmap() { return bitmap_; }
  const CBitsLossLessItem& Bitmap() const { return bitmap_; }

  uint16_t characterId = 0;

 private:
  CBitsLossLessItem bitmap_;
};

// Level 1: RGB colour table, pixels without alpha.
class CDefineBitsLossLessTag : public CBitsLossLessTag {
  KV_CLASS(CDefineBitsLossLessTag, kClassDefineBitsLossLessTag)
 public:
  explicit CDefineBitsLossLessTag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CBitsLossLessTag(owner, 1) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override {}
};

// Level 3: RGBA colour table, ARGB pixels.
class CDefineBitsLossLess2Tag : public CBitsLossLessTag {
  KV_CLASS(CDefineBitsLossLess2Tag, kClassDefineBitsLossLess2Tag)
 public:
  explicit CDefineBitsLossLess2Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CBitsLossLessTag(owner, 3) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override {}
};

}  // namespace kv
