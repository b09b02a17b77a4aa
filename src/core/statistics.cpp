/*
 * Counts the tags of a movie by category without changing the input stream. ScanStatistics copies
 * the input into a stream of its own, reads the header there, and lets Walk step through the tag
 * records up to an end tag or a failed read. Walk asks StatCategoryOf for each tag's category and
 * enters a sprite's body with the sprite lists in force. Whatever no category claims is worked out
 * at the end as the difference from the totals.
 */
#include "core/statistics.h"

#include <cstring>

#include "core/tag_catalogue.h"

namespace kv {

namespace {

struct CategoryCodes {
  StatCategory category;
  std::initializer_list<uint16_t> main;
  std::initializer_list<uint16_t> sprite;
};

// The sprite list is separate because fewer codes count there: 12 is an action in both places, 59
// only on the main timeline.
const CategoryCodes kCategoryTable[] = {
    {kStatShapes, {2, 22, 32, 83}, {}},
    {kStatMorphs, {46, 84}, {}},
    {kStatFonts, {10, 13, 48, 62, 73, 74, 75, 88}, {}},
    {kStatActions, {12, 59, 72, 82}, {12}},
    {kStatBitmaps, {6, 8, 20, 21, 35, 36}, {}},
    {kStatSounds, {14, 15, 17, 18, 19, 45, 89}, {15, 18, 19, 45}},
    {kStatVideo, {60, 61}, {61}},
};

constexpr std::string_view kCategoryNames[kStatCategoryCount] = {
    "shapes", "morphs", "fonts", "actions", "images", "sounds", "video", "other",
};

// Nesting bound: sprites inside sprites are not legal, but hostile files may try.
constexpr int kMaxSpriteDepth = 8;

void Walk(CSWFStream& s, SWFStatistics& out, bool insideSprite, int depth) {
  CSWFStream body;
  for (;;) {
    uint16_t code = 0;
    bool longFlag = false;
    if (!s.ReadTagRecord(code, longFlag, body)) return;
    if (code == kTagEnd) return;
    ++out.totalCount;
    const int cat = StatCategoryOf(code, insideSprite);
    if (cat >= 0) {
      ++out.counts[static_cast<size_t>(cat)];
      out.bytes[static_cast<size_t>(cat)] += body.GetSize();
    }
    if (code == kTagSetBackgroundColor && !insideSprite && body.GetSize() >= 3) {
      out.hasBackground = true;
      out.bgRed = body.Data()[0];
      out.bgGreen = body.Data()[1];
      out.bgBlue = body.Data()[2];
      out.bgAlpha = 255;
      out.bgHasAlpha = false;
    }
    if (code == kTagDefineSprite && !insideSprite && depth < kMaxSpriteDepth && body.GetSize() >= 4) {
      CSWFStream inner;
      // The tag list of a sprite starts after its 16-bit id and 16-bit frame count.
      inner.Attach(body.Data() + 4, body.GetSize() - 4);
      Walk(inner, out, true, depth + 1);
    }
  }
}

}  // namespace

std::string_view StatCategoryName(int category) {
  if (category < 0 || category >= kStatCategoryCount) return {};
  return kCategoryNames[category];
}

int StatCategoryOf(uint16_t code, bool insideSprite) {
  for (const auto& row : kCategoryTable) {
    for (const uint16_t c : insideSprite ? row.sprite : row.main)
      if (c == code) return row.category;
  }
  return -1;
}

bool ScanStatistics(const CSWFStream& s, SWFStatistics& out) {
  // The background fields outlive the reset, so a movie that sets no background keeps what the
  // caller had put in out.
  const uint8_t r = out.bgRed, g = out.bgGreen, b = out.bgBlue, a = out.bgAlpha;
  const bool ha = out.bgHasAlpha, hb = out.hasBackground;
  out = SWFStatistics{};
  out.bgRed = r, out.bgGreen = g, out.bgBlue = b, out.bgAlpha = a, out.bgHasAlpha = ha,
  out.hasBackground = hb;

  CSWFStream scratch;
  scratch.SetSize(s.GetSize());
  if (s.GetSize() > 0) {
    // SetSize returns nothing; a failed allocation shows only as a wrong size.
    if (scratch.GetSize() != s.GetSize()) return false;
    std::memcpy(scratch.MutableData(), s.Data(), s.GetSize());
  }
  out.inputSize = s.GetSize();
  CHeaderItem header;
  if (!header.Read(scratch)) return false;
  out.container = header.GetContainer();
  out.compressed = header.GetCompressed();
  out.version = header.GetVersion();
  out.storedFileLength = header.GetFileLength();
  out.frameSize = header.FrameSize();
  out.frameRate = header.GetFrameRate();
  scratch.ReadUI16(out.frameCount);
  out.uncompressedSize = scratch.GetSize();
  Walk(scratch, out, false, 0);
  int64_t known = 0;
  int knownCount = 0;
  for (int c = 0; c < kStatOther; ++c) {
    known += out.bytes[static_cast<size_t>(c)];
    knownCount += out.counts[static_cast<size_t>(c)];
  }
  out.counts[kStatOther] = out.totalCount - knownCount;
  // Only body bytes are in known, so tag headers and the file header land here: 100 bytes with 70
  // in known categories leave 30.
  out.bytes[kStatOther] = out.uncompressedSize - known;
  return true;
}

}  // namespace kv
