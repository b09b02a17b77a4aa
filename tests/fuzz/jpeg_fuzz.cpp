// libFuzzer target: JPEG image bytes as a movie holds them. Byte 0: bit 0 splits
// the rest into shared tables and a DefineBits image (bytes 1-2 give the tables'
// length), bit 1 asks for progressive re-encoding. Every decoder path of the
// image step runs: the format test, the decodable form, decoding, encoding the
// pixels again and the lossless re-encoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bitmaps.h"
#include "fuzz_input.h"
#include "optimize/media/define_bits_conversion.h"
#include "optimize/media/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  const uint8_t flags = in.Byte();
  std::vector<uint8_t> bytes;
  if (flags & 1) {
    const auto tables = in.Take(in.Word());
    bytes = kv::JoinJpegTables(tables, in.Rest());
  } else {
    bytes.assign(in.Rest().begin(), in.Rest().end());
  }
  if (kv::InspectEmbeddedImage(bytes).format != kv::EmbeddedImageFormat::kJpeg) return 0;
  const std::vector<uint8_t> jpeg = kv::DecodableJpeg(bytes);
  kv::Image32 image;
  kv::JpegMetadata metadata;
  std::string error;
  std::vector<uint8_t> out;
  if (kv::DecodeJpeg(jpeg, image, metadata, error)) kv::EncodeJpeg(image, 50, metadata, true, out);
  kv::TranscodeJpeg(jpeg, (flags & 2) != 0, out, error);
  return 0;
}
