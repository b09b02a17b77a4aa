// libFuzzer target: the body of a lossless bitmap tag (byte 0: bit 0 picks
// DefineBitsLossless2, with alpha). The tag is read inside a one-tag movie, then
// decoded, and its smallest exact packing is searched as the image step does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bitmaps.h"
#include "core/core_messages.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "fuzz_input.h"
#include "optimize/media/lossless_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  const uint16_t code = (in.Byte() & 1) ? kv::kTagDefineBitsLossless2 : kv::kTagDefineBitsLossless;
  const auto bytes = kv::fuzz::MovieWithTag(code, in.Rest());
  kv::CLowCoreMessages sink;
  const auto movie = kv::ReadMovie(bytes, &sink);
  if (movie == nullptr || movie->Tags().Count() == 0) return 0;
  const auto* tag = kv::As<kv::CBitsLossLessTag>(movie->Tags().TagAt(0));
  if (tag == nullptr) return 0;
  const kv::CBitsLossLessItem& record = tag->Bitmap();
  kv::LosslessPixels pixels;
  std::string error;
  if (kv::DecodeLossless(record, pixels, error)) {
    kv::LosslessPacking packing;
    kv::SmallerLosslessPacking(record, 0, record.Data().Bytes().size(), packing, error);
  }
  return 0;
}
