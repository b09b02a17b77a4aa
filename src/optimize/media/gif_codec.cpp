/*
 * Decodes a single-image GIF held in memory with giflib and offers its pixels for a smaller PNG.
 * The decoder walks the records up to the terminator, collecting palette indices and the
 * transparent index, and turns them into 32-bit pixels only after the whole file has been read.
 * Any giflib error on the way ends the decode with its text in the caller's error string.
 */
#include "optimize/media/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "optimize/media/png_codec.h"

namespace kv {

namespace {

struct Reader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

// The giflib read callback. It copies no more than what remains, so at the end of the data it
// returns a short count, which giflib takes as a read error; a negative request counts as zero.
int ReadBytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), reader->bytes.size() - reader->pos);
  std::memcpy(out, reader->bytes.data() + reader->pos, n);
  reader->pos += n;
  return static_cast<int>(n);
}

// A failure to close is ignored, since it cannot change pixels already read.
struct CloseGif {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, CloseGif>;

std::string LibraryError(int code) {
  // GifErrorString returns null for a code it does not know.
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "the GIF could not be read";
}

// The rows of an interlaced image come in four passes.
struct Pass {
  int first;
  int step;
};
// Ten rows arrive in the order 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr Pass kInterlacePasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr Pass kSequential[] = {{0, 1}};

// Stores each line at its final row, so the raster comes out top to bottom even when interlaced.
// The raster must already hold Width × Height entries.
bool ReadRaster(GifFileType* gif, std::vector<GifPixelType>& raster, std::string& error) {
  const GifImageDesc& desc = gif->Image;
  const std::span<const Pass> passes =
      desc.Interlace ? std::span<const Pass>(kInterlacePasses) : std::span<const Pass>(kSequential);
  for (const Pass& pass : passes)
    for (int y = pass.first; y < desc.Height; y += pass.step)
      if (DGifGetLine(gif, raster.data() + static_cast<size_t>(y) * desc.Width, desc.Width) == GIF_ERROR) {
        error = LibraryError(gif->Error);
        return false;
      }
  return true;
}

}  // namespace

bool DecodeGif(std::span<const uint8_t> bytes, Image32& image, std::string& error) {
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0) {
    error = "not a GIF image";
    return false;
  }
  // Declared before the handle, so it outlives the giflib object that points to it.
  Reader reader{bytes};
  int code = 0;
  const GifHandle gif(DGifOpen(&reader, ReadBytes, &code));
  if (gif == nullptr) {
    error = LibraryError(code);
    return false;
  }
  std::vector<GifPixelType> raster;
  // This value is -1, which no palette index equals, so without a transparent colour every pixel
  // stays opaque.
  int transparent = NO_TRANSPARENT_COLOR;
  const ColorMapObject* colours = nullptr;
  bool haveImage = false;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      error = LibraryError(gif->Error);
      return false;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) {
      // Refused before DGifGetImageDesc runs again, as that would replace gif->Image and free the
      // colour map `colours` may point to.
      if (haveImage) {
        error = "it holds more than one image";
        return false;
      }
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        error = LibraryError(gif->Error);
        return false;
      }
      const GifImageDesc& desc = gif->Image;
      if (desc.Left != 0 || desc.Top != 0 || desc.Width != gif->SWidth || desc.Height != gif->SHeight) {
        error = "its image does not cover its screen";
        return false;
      }
      const uint64_t pixels = uint64_t(desc.Width) * uint64_t(desc.Height);
      if (desc.Width <= 0 || desc.Height <= 0 || pixels > kMaxImagePixels) {
        error = "its size is out of bounds";
        return false;
      }
      // The image's own colour table wins over the screen's.
      colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
      if (colours == nullptr) {
        error = "it has no colour table";
        return false;
      }
      raster.assign(static_cast<size_t>(pixels), 0);
      if (!ReadRaster(gif.get(), raster, error)) return false;
      haveImage = true;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int extCode = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &extCode, &ext) == GIF_ERROR) {
        error = LibraryError(gif->Error);
        return false;
      }
      GraphicsControlBlock gcb{};
      // Only a control block ahead of the image applies to it. The first byte of ext is the
      // block's length, the data follows.
      if (extCode == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && !haveImage &&
          DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      // The remaining sub-blocks must be read through, until ext turns null, before the next
      // record can be read.
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
          error = LibraryError(gif->Error);
          return false;
        }
    }
  } while (type != TERMINATE_RECORD_TYPE);
  if (!haveImage) {
    error = "it holds no image";
    return false;
  }
  image.width = gif->Image.Width;
  image.height = gif->Image.Height;
  image.pixels.resize(raster.size());
  for (size_t i = 0; i < raster.size(); ++i) {
    const int index = raster[i];
    // Checked before transparency, so a transparent index outside the table is refused too: with 4
    // colours, index 3 passes and 4 fails.
    if (index >= colours->ColorCount) {
      error = "a pixel names a colour past its colour table";
      image = {};
      return false;
    }
    const GifColorType& c = colours->Colors[index];
    image.pixels[i] = index == transparent ? 0u : PackPixel(255, c.Red, c.Green, c.Blue);
  }
  return true;
}

// The PNG attempt runs only after a successful decode and reports no error text, so a mere lack of
// gain adds nothing to `error`.
bool PngOfGif(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& error) {
  Image32 image;
  return DecodeGif(bytes, image, error) && PngSmallerThan(image, bytes.size(), out);
}

}  // namespace kv
