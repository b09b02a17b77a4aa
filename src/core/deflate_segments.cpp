#include "core/deflate_segments.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "core/tag_catalogue.h"

namespace kv {

namespace {

// Tags whose bodies are mostly data packed already: they deflate best alone.
constexpr uint16_t kPackedMedia[] = {
    kTagDefineBits,          kTagDefineBitsLossless, kTagDefineBitsJPEG2, kTagDefineBitsJPEG3,
    kTagDefineBitsLossless2, kTagDefineBitsJPEG4,    kTagDefineSound,     kTagSoundStreamBlock,
    kTagVideoFrame,          kTagDefineBinaryData,
};

// A stretch of tags between two media bodies this short (a tag header or two)
// goes with the media after it rather than becoming a segment of its own.
constexpr size_t kSmallStretch = 64;

bool IsPackedMedia(uint16_t code) {
  return std::find(std::begin(kPackedMedia), std::end(kPackedMedia), code) != std::end(kPackedMedia);
}

uint32_t Le(std::span<const uint8_t> b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | b[at + static_cast<size_t>(k)];
  return v;
}

// Walks the tag records from `pos` to `end` (a sprite's inside once), adding the
// start and end of every media body of at least `minSegment` bytes. False when a
// record runs past its container.
bool Walk(std::span<const uint8_t> b, size_t pos, size_t end, bool inSprite, size_t minSegment,
          std::vector<size_t>& bounds) {
  while (pos < end) {
    if (end - pos < 2) return false;
    const uint32_t header = Le(b, pos, 2);
    const auto code = static_cast<uint16_t>(header >> 6);
    size_t length = header & 0x3F;
    size_t start = pos + 2;
    if (length == 0x3F) {
      if (end - pos < 6) return false;
      length = Le(b, pos + 2, 4);
      start = pos + 6;
    }
    if (length > end - start) return false;
    if (code == kTagDefineSprite && !inSprite && length >= 4) {
      if (!Walk(b, start + 4, start + length, true, minSegment, bounds)) return false;
    } else if (IsPackedMedia(code) && length >= minSegment) {
      bounds.push_back(start);
      bounds.push_back(start + length);
    }
    pos = start + length;
    if (code == kTagEnd) return true;
  }
  return true;
}

// Appends bit strings (deflate's order: least significant bit first).
class BitAppender {
 public:
  explicit BitAppender(std::vector<uint8_t>& out) : out_(out), bits_(out.size() * 8) {}
  void Append(std::span<const uint8_t> from, size_t count) {
    for (size_t i = 0; i < count; i += 8) {
      const size_t take = std::min<size_t>(8, count - i);
      const unsigned v = from[i / 8] & ((1u << take) - 1);
      const unsigned shift = bits_ % 8;
      if (shift == 0) {
        out_.push_back(static_cast<uint8_t>(v));
      } else {
        out_.back() = static_cast<uint8_t>(out_.back() | v << shift);
        if (shift + take > 8) out_.push_back(static_cast<uint8_t>(v >> (8 - shift)));
      }
      bits_ += take;
    }
  }
  size_t Count() const { return bits_; }

 private:
  std::vector<uint8_t>& out_;
  size_t bits_;
};

// Where the last block of a raw deflate stream starts, and how many bits the
// stream takes, as zlib's inflate finds them.
struct StreamBits {
  size_t lastBlock = 0;
  size_t total = 0;
  bool stored = false;  // a stored block is among them: its bytes must stay byte-aligned
};

// Bit `at` of a deflate stream.
unsigned BitAt(std::span<const uint8_t> b, size_t at) {
  return at / 8 < b.size() ? (b[at / 8] >> (at % 8)) & 1u : 0;
}

bool MeasureStream(std::span<const uint8_t> deflated, StreamBits& bits) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  std::vector<uint8_t> sink(1 << 16);
  zs.next_in = const_cast<Bytef*>(deflated.data());  // zlib does not write to it
  zs.avail_in = static_cast<uInt>(deflated.size());
  const auto position = [&] {
    return (deflated.size() - zs.avail_in) * 8 - static_cast<size_t>(zs.data_type & 7);
  };
  bool ok = false;
  // A block's header: the final bit, then the type (0: stored) in two bits.
  const auto blockAt = [&](size_t at) {
    bits.lastBlock = at;
    bits.stored = bits.stored || (BitAt(deflated, at + 1) == 0 && BitAt(deflated, at + 2) == 0);
  };
  blockAt(0);
  for (;;) {
    zs.next_out = sink.data();
    zs.avail_out = static_cast<uInt>(sink.size());
    const int rc = inflate(&zs, Z_BLOCK);
    if (rc == Z_STREAM_END) {
      ok = bits.total > 0;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // cut short
    // At a block's end (128): the next block starts here, unless the one that
    // ended was the last (64), whose end is the stream's (without the padding
    // bits the end of stream drops).
    if (zs.data_type & 128) {
      if (zs.data_type & 64) {
        bits.total = position();
      } else {
        blockAt(position());
      }
    }
  }
  inflateEnd(&zs);
  return ok;
}

// Whether the zlib stream inflates to exactly `in`.
bool InflatesTo(std::span<const uint8_t> zlibStream, std::span<const uint8_t> in) {
  std::vector<uint8_t> back(in.size() + 1);
  uLongf n = static_cast<uLongf>(back.size());
  uLong used = static_cast<uLong>(zlibStream.size());
  if (uncompress2(back.data(), &n, zlibStream.data(), &used) != Z_OK) return false;
  return n == in.size() && used == zlibStream.size() && std::equal(in.begin(), in.end(), back.begin());
}

using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;

}  // namespace

std::vector<size_t> MovieSegmentCuts(std::span<const uint8_t> body, size_t minSegment) {
  if (body.empty()) return {};
  const size_t rectBytes = (5 + 4 * size_t{static_cast<uint8_t>(body[0] >> 3)} + 7) / 8;
  const size_t tags = rectBytes + 4;  // frame size, rate and count
  std::vector<size_t> bounds;
  if (tags > body.size() || !Walk(body, tags, body.size(), false, std::max<size_t>(minSegment, 1), bounds))
    return {};
  // The segments pay through the tables the media get; the stretches between
  // them lose the history before them. Where the media are less than half of the
  // body, the loss outweighed the gain on all but three corpus movies (287 bytes
  // in all), and the segmented encoding only cost its time.
  size_t media = 0;
  for (size_t i = 0; i < bounds.size(); i += 2) media += bounds[i + 1] - bounds[i];
  if (media < body.size() / 2) return {};
  std::vector<size_t> cuts;
  const auto cut = [&](size_t at) {
    if (at > 0 && at < body.size() && (cuts.empty() || cuts.back() < at)) cuts.push_back(at);
  };
  for (size_t i = 0; i < bounds.size(); i += 2) {
    cut(bounds[i]);
    const size_t next = i + 2 < bounds.size() ? bounds[i + 2] : body.size();
    // A short stretch up to the next media body (a tag header or two) rides along.
    if (next - bounds[i + 1] >= kSmallStretch) cut(bounds[i + 1]);
  }
  return cuts;
}

bool DeflateSegmented(std::span<const uint8_t> in, std::span<const size_t> cuts, int level,
                      std::vector<uint8_t>& out) {
  const Compressor compressor(libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
  if (!compressor) return false;
  out.assign({0x78, 0xDA});
  BitAppender bits(out);
  std::vector<uint8_t> piece;
  size_t start = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t end = k < cuts.size() ? cuts[k] : in.size();
    if (end < start || end > in.size()) return false;
    const std::span<const uint8_t> segment = in.subspan(start, end - start);
    piece.resize(libdeflate_deflate_compress_bound(compressor.get(), segment.size()));
    const size_t n = libdeflate_deflate_compress(compressor.get(), segment.data(), segment.size(),
                                                 piece.data(), piece.size());
    StreamBits measured;
    if (n == 0 || !MeasureStream({piece.data(), n}, measured)) return false;
    // Only the very last block of the whole stream is final.
    if (end != in.size())
      piece[measured.lastBlock / 8] &= static_cast<uint8_t>(~(1u << (measured.lastBlock % 8)));
    // Stored blocks are aligned to the bytes of the whole stream: an empty stored
    // block (what zlib's sync flush writes) first brings the stream to a byte edge.
    if (measured.stored && bits.Count() % 8 != 0) {
      static constexpr uint8_t kEmptyStored[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
      bits.Append(kEmptyStored, 3);
      bits.Append(kEmptyStored, (8 - bits.Count() % 8) % 8);
      bits.Append({kEmptyStored + 1, 4}, 32);
    }
    bits.Append({piece.data(), n}, measured.total);
    start = end;
  }
  const uLong adler = adler32(adler32(0, nullptr, 0), in.data(), static_cast<uInt>(in.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  // The joining is checked: a stream that does not give the bytes back is never used.
  return InflatesTo(out, in);
}

}  // namespace kv
