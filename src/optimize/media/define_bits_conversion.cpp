/*
 * Splices shared JPEG tables into the DefineBits images that lack their own. The conversion walks
 * the movie's top-level list, joins the tables to each image's bytes and puts a new tag in the
 * same slot; the tables tag goes last, because every join reads its bytes.
 */
#include "optimize/media/define_bits_conversion.h"

#include <memory>

#include "core/bitmaps.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"

namespace kv {

namespace {

bool StartsWith(std::span<const uint8_t> b, std::initializer_list<uint8_t> prefix) {
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

bool EndsWithEoi(std::span<const uint8_t> b) {
  return b.size() >= 2 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
}

}  // namespace

std::vector<uint8_t> JoinJpegTables(std::span<const uint8_t> tables, std::span<const uint8_t> image) {
  std::vector<uint8_t> out;
  if (tables.empty()) {
    out.assign(image.begin(), image.end());
    return out;
  }
  // Old encoders put an end-and-start pair in front of the image itself.
  std::span<const uint8_t> body = image;
  if (StartsWith(body, {0xFF, 0xD9, 0xFF, 0xD8})) body = body.subspan(4);
  // Both markers must be there before either is cut: tables ending FF D9 and an image starting FF
  // D9 FF D8 FF D8 lose two and six bytes, leaving one stream.
  if (EndsWithEoi(tables) && StartsWith(body, {0xFF, 0xD8})) {
    tables = tables.first(tables.size() - 2);
    body = body.subspan(2);
  } else {
    // Brings back the four bytes skipped above, so a failed match joins the untouched image.
    body = image;
  }
  out.reserve(tables.size() + body.size());
  out.assign(tables.begin(), tables.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool ConvertDefineBitsToDefineBitsJpeg2(CSWF& movie) {
  CTagsItem& tags = movie.Tags();
  int tablesAt = -1;
  // Scans backwards, so the first hit is the last tables tag.
  for (int i = tags.Count() - 1; i >= 0 && tablesAt < 0; --i)
    if (As<CJPEGTablesTag>(tags.Get(i)) != nullptr) tablesAt = i;
  if (tablesAt < 0) return false;
  const std::span<const uint8_t> tables = static_cast<CJPEGTablesTag*>(tags.Get(tablesAt))->Jpeg().Bytes();
  // Slots are replaced one for one, so tablesAt stays valid throughout.
  for (int i = 0; i < tags.Count(); ++i) {
    const auto* bits = As<CDefineBitsTag>(tags.Get(i));
    if (bits == nullptr) continue;
    auto jpeg2 = std::make_unique<CDefineBitsJPEG2Tag>(&movie, 255);
    jpeg2->SetTagCode(kTagDefineBitsJPEG2);
    jpeg2->characterId = bits->characterId;
    jpeg2->Jpeg().SetBytes(JoinJpegTables(tables, bits->Jpeg().Bytes()));
    // The slot's old tag is deleted by the owning list.
    tags.Elements().Set(i, jpeg2.release());
  }
  tags.Elements().RemoveAt(tablesAt);
  return true;
}

}  // namespace kv
