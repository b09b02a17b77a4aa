// libFuzzer target: MP3 sound data as a DefineSound or a stream holds it. Byte 0
// gives the sound's rate, size and type bits; bytes 1-2 the count of bytes in
// front of the frames (SeekSamples); then blocks follow, each after a 2-byte
// length. The frame walk runs over every block, then the decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/sounds.h"
#include "fuzz_input.h"
#include "optimize/media/mpeg_frames.h"
#include "optimize/media/sound_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  const uint8_t bits = in.Byte();
  kv::CSoundParametersItem params;
  params.format = kv::kSoundMp3;
  params.rate = bits & 3;
  params.size = (bits >> 2) & 1;
  params.type = (bits >> 3) & 1;
  const uint32_t skip = in.Word() & 0xF;
  kv::SoundDecoder decoder;
  const bool ready = decoder.SetUp(params, skip);
  while (!in.Rest().empty()) {
    const std::span<const uint8_t> block = in.Take(in.Word());
    kv::MpegFrameInfo info;
    for (std::span<const uint8_t> rest = block; rest.size() >= 4;) {
      const int64_t at = kv::FindMpegFrame(rest, info);
      if (at < 0) break;
      rest = rest.subspan(static_cast<size_t>(at) + 1);
    }
    if (ready && !decoder.DecodeSoundData(block)) break;
  }
  return 0;
}
