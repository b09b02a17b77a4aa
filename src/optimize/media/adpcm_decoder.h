// The ADPCM of SWF sounds: a 2-bit code size (codes of 2 to 5 bits), then
// packets that start, per channel, with a 16-bit sample and a 6-bit step index,
// followed by up to 4095 codes per channel (interleaved for stereo).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// Decodes one block of ADPCM data (a whole DefineSound, or one SoundStreamBlock)
// and appends 16-bit samples, interleaved for stereo. The state starts afresh for
// every call. A packet starts only when its headers fit; a code is read only when
// one fits for every channel; so the output is always whole sample frames.
void DecodeSwfAdpcm(std::span<const uint8_t> data, int channels, std::vector<int16_t>& out);

}  // namespace kv
