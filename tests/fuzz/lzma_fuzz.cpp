// libFuzzer target: the LZMA part of a ZWS movie (compressed length, 5 property
// bytes, raw LZMA data), after 4 bytes of the decoded length the header promises.
#include <cstddef>
#include <cstdint>

#include "core/container_codec.h"
#include "core/swf_stream.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::FrontReader in(data, size);
  const uint32_t expected = in.Word() | static_cast<uint32_t>(in.Word()) << 16;
  // The decoder takes the promised length at its word, as players do: a promise
  // the fuzzer's memory cannot hold is skipped, as the movie target skips it.
  if (expected > kv::fuzz::kMaxDeclaredLength) return 0;
  const auto rest = in.Rest();
  kv::CSWFStream s;
  s.SetSize(static_cast<uint32_t>(rest.size()));
  if (!rest.empty()) __builtin_memcpy(s.MutableData(), rest.data(), rest.size());
  bool partial = false;
  kv::LzmaInflateRest(s, expected, partial);
  return 0;
}
