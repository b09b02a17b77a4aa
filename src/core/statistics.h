// Quick statistics of a movie file: per-category tag counts and byte totals from
// the tag record headers alone, without building objects.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/header_item.h"
#include "core/rect_item.h"
#include "core/swf_stream.h"

namespace kv {

enum StatCategory : int {
  kStatShapes = 0,
  kStatMorphs,
  kStatFonts,
  kStatActions,
  kStatBitmaps,
  kStatSounds,
  kStatVideo,
  kStatOther,
  kStatCategoryCount,
};

std::string_view StatCategoryName(int category);

struct SWFStatistics {
  bool compressed = false;
  Container container = Container::kNone;
  uint8_t version = 0;
  uint32_t storedFileLength = 0;
  uint32_t inputSize = 0;
  CRectItem frameSize;
  float frameRate = 0;
  uint16_t frameCount = 0;
  uint8_t bgRed = 0, bgGreen = 0, bgBlue = 0, bgAlpha = 0;
  bool bgHasAlpha = false;
  bool hasBackground = false;
  std::array<int, kStatCategoryCount> counts{};
  int totalCount = 0;
  std::array<int64_t, kStatCategoryCount> bytes{};
  int64_t uncompressedSize = 0;
};

// Scans a loaded file stream; the stream is left unchanged and nothing is reported.
bool ScanStatistics(const CSWFStream& s, SWFStatistics& out);

// The category of a tag code on the main timeline or inside a sprite (-1: none, counted as other).
int StatCategoryOf(uint16_t code, bool insideSprite);

}  // namespace kv
