/*
 * Turns PNG bytes into 32-bit pixels and writes such pixels back as the smallest of up to three
 * PNG candidates. Reading first walks the chunk list by hand to refuse content that a new encoding
 * would change, then hands the bytes to libpng's simplified read interface. Writing lays out all
 * rows, palette and settings in a job, and one function runs libpng over that job, collecting the
 * output in it. libpng errors on that path come back by a long jump, so nothing with a destructor
 * may be created between the jump point and the end of the write. A result offered as a
 * replacement is decoded again and compared pixel by pixel first.
 */
#include "optimize/media/png_codec.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/core_messages.h"
#include "optimize/media/library_messages.h"

namespace kv {

namespace {

// libpng stores BGRA bytes straight into the vector of 32-bit pixels, and only in little-endian
// order does that give alpha in the top byte, as AlphaOf and the others expect.
static_assert(std::endian::native == std::endian::little, "pixels are read as B, G, R, A bytes");

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Chunks after which a new encoding would show other colours or other frames
// (sRGB says what untagged pixels mean anyway, so it may go).
struct RefusedChunk {
  std::string_view type;
  std::string_view why;
};
constexpr std::array<RefusedChunk, 4> kRefusedChunks = {{
    {"gAMA", "its gAMA chunk sets a gamma"},
    {"cHRM", "its cHRM chunk sets the colour primaries"},
    {"iCCP", "its iCCP chunk holds a colour profile"},
    {"acTL", "it is animated (acTL chunk)"},
}};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Walks the chunk list; the reason when a chunk, its length or the bit depth is refused.
std::string RefusedContent(std::span<const uint8_t> bytes) {
  // The caller has already matched the signature, so the first chunk starts right behind it.
  size_t pos = kSignature.size();
  while (pos + 8 <= bytes.size()) {
    const uint32_t length = BigEndian32(bytes.data() + pos);
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + pos + 4), 4);
    for (const RefusedChunk& refused : kRefusedChunks)
      if (type == refused.type) return std::string(refused.why);
    // The bit depth follows the 4-byte width and height, so it is byte 8 of the chunk's data; with
    // IHDR first, that is byte 24 of the file.
    if (type == "IHDR" && length >= 9 && pos + 8 + 9 <= bytes.size() && bytes[pos + 8 + 8] > 8)
      return "it has 16-bit samples";
    if (type == "IEND") break;
    // libpng would allocate what the length says before finding the data gone.
    if (length > bytes.size() - pos - 8)
      return "its " + std::string(type) + " chunk runs past the end of the data";
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC. The check above bounds the
    // length, so the sum passes the end by 4 bytes at most, which ends the loop.
    pos += 12 + size_t{length};
  }
  return {};
}

// What one libpng write takes; made before the library's error jump is set, so
// that the jump leaves nothing with a destructor behind.
struct PngWrite {
  int width = 0;
  int height = 0;
  int colorType = 0;
  int bitDepth = 8;
  int filters = PNG_ALL_FILTERS;
  std::vector<png_color> palette;
  // Alpha of the first palette entries only; the entries beyond its end are opaque.
  std::vector<png_byte> paletteAlpha;
  std::vector<std::vector<png_byte>> rows;
  std::vector<uint8_t> out;
};

void AppendData(png_structp png, png_bytep data, png_size_t size) {
  auto* job = static_cast<PngWrite*>(png_get_io_ptr(png));
  job->out.insert(job->out.end(), data, data + size);
}

void NoFlush(png_structp) {}

// libpng prints to the terminal unless given its error functions.
[[noreturn]] void PngError(png_structp png, png_const_charp text) {
  // The report comes before the jump and has returned by then, so its strings are already
  // destroyed. libpng requires that this function never returns.
  ReportLibraryMessage("libpng", kSeverityError, text);
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp text) {
  ReportLibraryMessage("libpng", kSeverityWarning, text);
}

bool RunWrite(PngWrite& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first; a later error returns here with another value. Both pointers are set
  // before it and left alone until they are destroyed, so they are still valid for the cleanup.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &job, AppendData, NoFlush);
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, job.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height),
               job.bitDepth, job.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!job.palette.empty()) png_set_PLTE(png, info, job.palette.data(), static_cast<int>(job.palette.size()));
  if (!job.paletteAlpha.empty())
    png_set_tRNS(png, info, job.paletteAlpha.data(), static_cast<int>(job.paletteAlpha.size()), nullptr);
  png_write_info(png, info);
  for (auto& row : job.rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The distinct pixels in order of first appearance; empty when there are more than 256.
std::vector<uint32_t> Colours(const Image32& image) {
  std::vector<uint32_t> colours;
  std::unordered_map<uint32_t, int> seen;
  for (const uint32_t p : image.pixels) {
    // Whole pixels are compared, so one colour with two alpha values takes two entries.
    if (seen.contains(p)) continue;
    if (colours.size() == 256) return {};
    seen.emplace(p, static_cast<int>(colours.size()));
    colours.push_back(p);
  }
  return colours;
}

PngWrite Indexed(const Image32& image, std::vector<uint32_t> colours) {
  PngWrite job;
  job.width = image.width;
  job.height = image.height;
  job.colorType = PNG_COLOR_TYPE_PALETTE;
  job.filters = PNG_FILTER_NONE;
  const size_t n = colours.size();
  // Five colours need 4 bits, seventeen need 8.
  job.bitDepth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
  // Transparent entries first, so that tRNS stops at the last of them.
  std::stable_partition(colours.begin(), colours.end(), [](uint32_t c) { return AlphaOf(c) != 255; });
  std::unordered_map<uint32_t, uint8_t> index;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = colours[i];
    index[c] = static_cast<uint8_t>(i);
    job.palette.push_back({RedOf(c), GreenOf(c), BlueOf(c)});
    // Entry i of this list belongs to palette entry i only because the partition put the
    // non-opaque colours first.
    if (AlphaOf(c) != 255) job.paletteAlpha.push_back(AlphaOf(c));
  }
  const int perByte = 8 / job.bitDepth;
  // Rounded up to whole bytes: 10 pixels at 2 bits, four to a byte, take (10 + 3) / 4 = 3 bytes.
  const size_t stride = (static_cast<size_t>(image.width) + perByte - 1) / perByte;
  job.rows.assign(static_cast<size_t>(image.height), std::vector<png_byte>(stride, 0));
  for (int y = 0; y < image.height; ++y) {
    auto& row = job.rows[static_cast<size_t>(y)];
    for (int x = 0; x < image.width; ++x) {
      const uint8_t i = index[image.pixels[static_cast<size_t>(y) * image.width + x]];
      // The leftmost pixel goes into the highest bits. At 2 bits, pixel 5 is the second of byte 1
      // and is shifted by 8 - 2 * 2 = 4.
      const int shift = 8 - job.bitDepth * (x % perByte + 1);
      row[static_cast<size_t>(x / perByte)] |= static_cast<png_byte>(i << shift);
    }
  }
  return job;
}

// `grey` may be set only when red, green and blue agree in every pixel, since red alone is kept;
// `alpha` may be clear only when all pixels are opaque.
PngWrite Direct(const Image32& image, bool grey, bool alpha) {
  PngWrite job;
  job.width = image.width;
  job.height = image.height;
  job.colorType = grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                       : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  const size_t channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
  job.rows.assign(static_cast<size_t>(image.height),
                  std::vector<png_byte>(static_cast<size_t>(image.width) * channels));
  for (int y = 0; y < image.height; ++y) {
    png_byte* out = job.rows[static_cast<size_t>(y)].data();
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      if (grey) {
        *out++ = RedOf(p);
      } else {
        *out++ = RedOf(p);
        *out++ = GreenOf(p);
        *out++ = BlueOf(p);
      }
      if (alpha) *out++ = AlphaOf(p);
    }
  }
  return job;
}

}  // namespace

bool DecodePng(std::span<const uint8_t> bytes, Image32& image, std::string& error) {
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    error = "not a PNG image";
    return false;
  }
  // Also empties `error` when nothing is refused, so a text left by the caller does not survive a
  // successful decode.
  if (error = RefusedContent(bytes); !error.empty()) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    error = png.message;
    return false;
  }
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32.
  const uint64_t pixels = uint64_t{png.width} * png.height;
  if (pixels == 0 || pixels > kMaxImagePixels) {
    // Needed on this path because only png_image_finish_read would otherwise release what the
    // begun read holds.
    png_image_free(&png);
    error = "its size is out of bounds";
    return false;
  }
  png.format = PNG_FORMAT_BGRA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.assign(static_cast<size_t>(pixels), 0);
  // A row stride of 0 means rows without padding, as Image32 keeps them.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    error = png.message;
    image = {};
    return false;
  }
  return true;
}

bool EncodePng(const Image32& image, std::vector<uint8_t>& out) {
  if (!image.Valid()) return false;
  bool opaque = true;
  bool grey = true;
  for (const uint32_t p : image.pixels) {
    opaque = opaque && AlphaOf(p) == 255;
    grey = grey && RedOf(p) == GreenOf(p) && GreenOf(p) == BlueOf(p);
  }
  // One candidate in memory at a time: a large picture's rows cost as much as its pixels.
  bool any = false;
  const auto tryWrite = [&](PngWrite job) {
    if (!RunWrite(job)) return;
    // `any` guards the first comparison, as `out` may still hold the caller's bytes. On a tie the
    // earlier candidate stays.
    if (!any || job.out.size() < out.size()) out = std::move(job.out);
    any = true;
  };
  if (std::vector<uint32_t> colours = Colours(image); !colours.empty())
    tryWrite(Indexed(image, std::move(colours)));
  tryWrite(Direct(image, grey, !opaque));
  // Adaptive filtering loses to none on some drawings.
  PngWrite unfiltered = Direct(image, grey, !opaque);
  unfiltered.filters = PNG_FILTER_NONE;
  tryWrite(std::move(unfiltered));
  return any;
}

bool PngSmallerThan(const Image32& image, size_t limit, std::vector<uint8_t>& out) {
  std::vector<uint8_t> png;
  // An equal size is no gain and counts as a failure; `out` is left untouched on every failure.
  if (!EncodePng(image, png) || png.size() >= limit) return false;
  Image32 again;
  std::string ignored;
  if (!DecodePng(png, again, ignored) || again.width != image.width || again.height != image.height ||
      again.pixels != image.pixels)
    return false;
  out = std::move(png);
  return true;
}

bool SmallerPng(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& error) {
  Image32 image;
  // When decoding works but nothing smaller is found, the result is false with an empty `error`.
  return DecodePng(bytes, image, error) && PngSmallerThan(image, bytes.size(), out);
}

}  // namespace kv
