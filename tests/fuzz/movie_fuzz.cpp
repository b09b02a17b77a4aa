// libFuzzer target: read a movie from arbitrary bytes, write it, read the result.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/core_messages.h"
#include "core/movie.h"
#include "core/statistics.h"
#include "fuzz_input.h"

// Sends the input down two paths: a movie that reads well is written, scanned and read again,
// while the raw bytes get a statistics scan either way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kv::fuzz::MovieFitsMemory(std::span<const uint8_t>(data, size))) return 0;
  kv::CLowCoreMessages sink;
  bool ok = false;
  auto movie = kv::ReadMovie(std::span<const uint8_t>(data, size), &sink, &ok);
  kv::CSWFStream out;
  out.SetSink(&sink);
  if (ok) {
    movie->Write(out);
    kv::SWFStatistics st;
    kv::ScanStatistics(out, st);
    bool again = false;
    auto back = kv::ReadMovie(std::span<const uint8_t>(out.Data(), out.GetSize()), &sink, &again);
    (void)back;
  }
  kv::CSWFStream raw;
  raw.SetSize(static_cast<uint32_t>(size));
  // SetSize takes 32 bits, so the copy waits until the stream has the full size; empty input may
  // come with a null pointer.
  if (size > 0 && raw.GetSize() == size) __builtin_memcpy(raw.MutableData(), data, size);
  kv::SWFStatistics st;
  kv::ScanStatistics(raw, st);
  return 0;
}
