// libFuzzer target: ADPCM sound data (byte 0: bit 0 for stereo).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "optimize/media/adpcm_decoder.h"

// Decodes everything after the first byte as ADPCM and traps if the output ends partway through a
// stereo pair.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  const int channels = (in.Byte() & 1) + 1;
  std::vector<int16_t> samples;
  kv::DecodeSwfAdpcm(in.Rest(), channels, samples);
  // Mono passes with any count, since n % 1 is 0.
  if (samples.size() % static_cast<size_t>(channels) != 0) __builtin_trap();
  return 0;
}
