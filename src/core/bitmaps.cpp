#include "core/bitmaps.h"

#include <algorithm>
#include <array>

namespace kv {

namespace {

constexpr std::array<uint8_t, 4> kEoiSoi = {0xFF, 0xD9, 0xFF, 0xD8};
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian16(const uint8_t* p) {
  return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t BigEndian32(const uint8_t* p) {
  return (BigEndian16(p) << 16) | BigEndian16(p + 2);
}
uint32_t LittleEndian16(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}

bool IsEoiSoi(std::span<const uint8_t> b, size_t at) {
  return at + 4 <= b.size() &&
         std::equal(kEoiSoi.begin(), kEoiSoi.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Frame header markers: SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

struct JpegWalk {
  std::vector<size_t> eoiSoi;  // offsets of EOI+SOI pairs in front of the frame header
  uint32_t width = 0;
  uint32_t height = 0;
};

// Follows the marker segments of a JPEG stream up to its frame header (or its
// first scan), noting every EOI+SOI pair on the way. Stops quietly at anything
// it cannot follow.
JpegWalk WalkJpegMarkers(std::span<const uint8_t> b) {
  JpegWalk w;
  size_t p = 0;
  if (IsEoiSoi(b, 0)) {
    w.eoiSoi.push_back(0);
    p = 4;
  }
  if (p + 2 > b.size() || b[p] != 0xFF || b[p + 1] != 0xD8) return w;
  p += 2;
  while (p + 2 <= b.size() && b[p] == 0xFF) {
    while (p + 2 < b.size() && b[p + 1] == 0xFF) ++p;  // fill bytes
    const uint8_t m = b[p + 1];
    if (m == 0xD9) {
      if (!IsEoiSoi(b, p)) return w;
      w.eoiSoi.push_back(p);
      p += 4;
      continue;
    }
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += 2;
      continue;
    }
    if (m == 0xDA || p + 4 > b.size()) return w;
    if (IsFrameHeader(m)) {
      if (p + 9 <= b.size()) {
        w.height = BigEndian16(&b[p + 5]);
        w.width = BigEndian16(&b[p + 7]);
      }
      return w;
    }
    const uint32_t length = BigEndian16(&b[p + 2]);
    if (length < 2) return w;
    p += 2 + length;
  }
  return w;
}

// The rest of the tag: a raw block that runs to the end of the tag body.
bool ReadRest(CSWFStream& s, CDumpItem& d) {
  d.SetLengthToRest(s);
  return d.Read(s) && s.Shortfall() == 0;
}

// DefineBits and DefineBitsJPEG2 share this layout: UI16 id, then the image bytes.
bool ReadIdAndImage(CSWFStream& s, uint16_t& id, CDumpItem& image) {
  if (!s.ReadUI16(id)) return false;
  return ReadRest(s, image);
}

bool WriteIdAndImage(CSWFStream& s, uint16_t id, CDumpItem& image) {
  const bool ok = s.WriteUI16(id);
  return image.Write(s) && ok;
}

// A zlib stream starts with a deflate method byte and a check over the first two
// bytes; SWF data never uses a preset dictionary. Checking that costs nothing at
// reading; whether the whole stream inflates shows when the pixels are asked for.
bool LooksLikeZlib(std::span<const uint8_t> b) {
  return b.size() >= 2 && (b[0] & 0x0F) == 8 && (b[0] >> 4) <= 7 && (b[1] & 0x20) == 0 &&
         ((b[0] << 8) | b[1]) % 31 == 0;
}

// Reports a zlib block that cannot be inflated; its bytes are kept as they are.
void CheckZlib(const CSWFItem& sender, const CSWFStream& s, std::span<const uint8_t> packed) {
  if (!packed.empty() && !LooksLikeZlib(packed))
    sender.Report(&s, kMsgCantDecompress, 0, kSeverityWarning,
                  " %u bytes that are not zlib data; kept as read", static_cast<unsigned>(packed.size()));
}

// The first `want` inflated bytes of a block, reported when the block holds fewer.
bool InflatePrefix(const CSWFItem& sender, const CZDumpItem& data, uint64_t want, std::vector<uint8_t>& out) {
  const ZlibInflation z = data.InflatedCopy(out, want);
  if (z.produced >= want) return true;
  out.clear();
  sender.Report(nullptr, kMsgCantDecompress, static_cast<int>(z.produced), kSeverityWarning,
                " inflated %llu of %llu bytes", static_cast<unsigned long long>(z.produced),
                static_cast<unsigned long long>(want));
  return false;
}

}  // namespace

EmbeddedImageInfo InspectEmbeddedImage(std::span<const uint8_t> b) {
  EmbeddedImageInfo info;
  if (b.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), b.begin())) {
    info.format = EmbeddedImageFormat::kPng;
    if (b.size() >= 24) {
      info.width = BigEndian32(&b[16]);
      info.height = BigEndian32(&b[20]);
    }
    return info;
  }
  if (b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' &&
      (b[4] == '7' || b[4] == '9') && b[5] == 'a') {
    info.format = EmbeddedImageFormat::kGif;
    if (b.size() >= 10) {
      info.width = LittleEndian16(&b[6]);
      info.height = LittleEndian16(&b[8]);
    }
    return info;
  }
  info.erroneousHeader = IsEoiSoi(b, 0);
  const size_t soi = info.erroneousHeader ? 4 : 0;
  if (b.size() < soi + 2 || b[soi] != 0xFF || b[soi + 1] != 0xD8) return info;
  info.format = EmbeddedImageFormat::kJpeg;
  const JpegWalk w = WalkJpegMarkers(b);
  info.width = w.width;
  info.height = w.height;
  return info;
}

std::vector<uint8_t> DecodableJpeg(std::span<const uint8_t> b) {
  const JpegWalk w = WalkJpegMarkers(b);
  std::vector<uint8_t> out;
  out.reserve(b.size());
  size_t from = 0;
  for (const size_t at : w.eoiSoi) {
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(at));
    from = at + kEoiSoi.size();
  }
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
  return out;
}

// --- JPEG tags ---

bool CJPEGTablesTag::Read(CSWFStream& s) {
  return ReadRest(s, jpeg_);
}

bool CJPEGTablesTag::Write(CSWFStream& s) {
  return jpeg_.Write(s);
}

bool CDefineBitsTag::Read(CSWFStream& s) {
  return ReadIdAndImage(s, characterId, jpeg_);
}

bool CDefineBitsTag::Write(CSWFStream& s) {
  return WriteIdAndImage(s, characterId, jpeg_);
}

bool CDefineBitsJPEG2Tag::Read(CSWFStream& s) {
  return ReadIdAndImage(s, characterId, jpeg_);
}

bool CDefineBitsJPEG2Tag::Write(CSWFStream& s) {
  return WriteIdAndImage(s, characterId, jpeg_);
}

CDefineBitsJPEG3Tag::CDefineBitsJPEG3Tag(CSWF* owner, uint8_t level)
    : CTag(owner, level), jpeg_(owner, level), alpha_(owner, level) {
  // The alpha stays compressed as read: its size is known only from the image.
  alpha_.SetInflateOnRead(false);
}

bool CDefineBitsJPEG3Tag::Read(CSWFStream& s) {
  uint32_t imageLength = 0;
  if (!s.ReadUI16(characterId) || !s.ReadUI32(imageLength)) return false;
  const int32_t rest = s.Remaining();
  if (imageLength > static_cast<uint32_t>(std::max(rest, 0))) {
    // Splitting anywhere else would move bytes between image and alpha: the tag is kept raw.
    Report(&s, kMsgReadDataMoreThanFile, 0, kSeverityError, " AlphaDataOffset:%u, rest of tag:%d",
           imageLength, rest);
    return false;
  }
  jpeg_.SetLength(static_cast<int>(imageLength));
  if (!jpeg_.Read(s) || !ReadRest(s, alpha_)) return false;
  CheckZlib(*this, s, alpha_.Bytes());
  return true;
}

bool CDefineBitsJPEG3Tag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(characterId);
  ok = s.WriteUI32(static_cast<uint32_t>(jpeg_.Bytes().size())) && ok;
  ok = jpeg_.Write(s) && ok;
  return alpha_.Write(s) && ok;
}

bool CDefineBitsJPEG3Tag::AlphaPlane(std::vector<uint8_t>& out) const {
  out.clear();
  const EmbeddedImageInfo info = jpeg_.Inspect();
  const uint64_t plane = uint64_t{info.width} * info.height;
  if (info.format != EmbeddedImageFormat::kJpeg || plane == 0 || plane > kMaxInflatedBytes ||
      alpha_.IsEmpty())
    return false;
  return InflatePrefix(*this, alpha_, plane, out);
}

// --- lossless bitmaps ---

CBitsLossLessItem::CBitsLossLessItem(CSWF* owner, uint8_t level)
    : CSWFItem(owner, level), data_(owner, level) {
  // The zlib bytes stay as read until the pixels are asked for or replaced, so an
  // untouched bitmap is written back byte for byte.
  data_.SetInflateOnRead(false);
}

uint64_t CBitsLossLessItem::SizeFor(uint8_t f, uint32_t w, uint32_t h, uint32_t c) const {
  switch (f) {
    case kColorMapped8:
      // Rows of indices padded to 32 bits, behind the colour table.
      return uint64_t{(w + 3) & ~3u} * h + uint64_t{HasAlpha() ? 4u : 3u} * (c + 1);
    case kRgb15:
      return uint64_t{(w + 1) & ~1u} * h * 2;
    case kRgb32:
      // Four bytes a pixel keep every row on 32 bits: no padding, with or without alpha.
      return uint64_t{w} * h * 4;
    default:
      return uint64_t{w} * h;
  }
}

uint64_t CBitsLossLessItem::ExpectedSize() const {
  return SizeFor(format, width, height, colorTableSize);
}

uint32_t CBitsLossLessItem::RowStride() const {
  switch (format) {
    case kColorMapped8:
      return (uint32_t{width} + 3) & ~3u;
    case kRgb15:
      return ((uint32_t{width} + 1) & ~1u) * 2;
    case kRgb32:
      return uint32_t{width} * 4;
    default:
      return width;
  }
}

uint32_t CBitsLossLessItem::ColorTableBytes() const {
  return format == kColorMapped8 ? (HasAlpha() ? 4u : 3u) * (uint32_t{colorTableSize} + 1) : 0;
}

bool CBitsLossLessItem::Read(CSWFStream& s) {
  if (!s.ReadUI8(format) || !s.ReadUI16(width) || !s.ReadUI16(height)) return false;
  colorTableSize = 0;
  if (format == kColorMapped8 && !s.ReadUI8(colorTableSize)) return false;
  const uint64_t expected = ExpectedSize();
  data_.SetExpectedSize(expected <= kMaxInflatedBytes ? static_cast<int>(expected) : -1);
  if (!ReadRest(s, data_)) return false;
  CheckZlib(*this, s, data_.Bytes());
  return true;
}

bool CBitsLossLessItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI8(format);
  ok = s.WriteUI16(width) && ok;
  ok = s.WriteUI16(height) && ok;
  if (format == kColorMapped8) ok = s.WriteUI8(colorTableSize) && ok;
  return data_.Write(s) && ok;
}

bool CBitsLossLessItem::Pixels(std::vector<uint8_t>& out) const {
  out.clear();
  const uint64_t expected = ExpectedSize();
  if (expected > kMaxInflatedBytes) return false;
  return InflatePrefix(*this, data_, expected, out);
}

bool CBitsLossLessItem::SetPixels(uint8_t newFormat, uint16_t newWidth, uint16_t newHeight,
                                  uint8_t newColorTableSize, std::span<const uint8_t> inflated) {
  const uint8_t c = newFormat == kColorMapped8 ? newColorTableSize : 0;
  const uint64_t size = SizeFor(newFormat, newWidth, newHeight, c);
  if (size > kMaxInflatedBytes || inflated.size() != size) return false;
  format = newFormat;
  width = newWidth;
  height = newHeight;
  colorTableSize = c;
  data_.SetInflatedBytes(inflated);
  return true;
}

bool CBitsLossLessTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(characterId)) return false;
  bitmap_.SetVersion(GetLevel());
  return bitmap_.Read(s);
}

bool CBitsLossLessTag::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(characterId);
  bitmap_.SetVersion(GetLevel());
  return bitmap_.Write(s) && ok;
}

void CBitsLossLessTag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  bitmap_.SetVersion(level);
}

}  // namespace kv
