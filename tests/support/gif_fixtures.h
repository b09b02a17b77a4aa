// GIF files written with giflib, as image editors write them: one colour table,
// optionally a transparent index, interlacing, or further images.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv::test {

struct GifPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;   // rows of `width` indices
  std::vector<uint32_t> colours;  // 0xRRGGBB, a power of two of them
  int transparent = -1;           // index, or -1
  bool interlaced = false;
  int images = 1;       // copies of the image, as frames of an animation
  int left = 0;         // where the image sits on its screen
  int screenWidth = 0;  // 0: the image's width
};

inline int AppendGifBytes(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

inline std::vector<uint8_t> MakeGif(const GifPicture& p) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  EXPECT_NE(gif, nullptr);
  if (gif == nullptr) return out;
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colours;
  for (const uint32_t c : p.colours)
    colours.push_back(
        {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EXPECT_EQ(EGifPutScreenDesc(gif, p.screenWidth > 0 ? p.screenWidth : p.width, p.height, 8, 0, map), GIF_OK);
  for (int image = 0; image < p.images; ++image) {
    if (p.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = p.transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
    }
    EXPECT_EQ(EGifPutImageDesc(gif, p.left, 0, p.width, p.height, p.interlaced, nullptr), GIF_OK);
    // Interlaced rows are written in the order of their four passes.
    std::vector<int> rows;
    if (p.interlaced) {
      for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = first; y < p.height; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < p.height; ++y) rows.push_back(y);
    }
    for (const int y : rows) {
      std::vector<GifPixelType> line(p.indices.begin() + y * p.width, p.indices.begin() + (y + 1) * p.width);
      EXPECT_EQ(EGifPutLine(gif, line.data(), p.width), GIF_OK);
    }
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
  return out;
}

}  // namespace kv::test
