// Codec benchmark over the corpus: read + write of every movie against zlib
// inflate + deflate (level 9) of the same bodies. The codec's own work should
// stay a small fraction of the zlib work.
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_files.h"
#include "core/header_item.h"
#include "core/movie.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: other work on a shared machine does not count.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using kv::bench::ReadFile;

kv::CSWFStream StreamOf(const Bytes& b) {
  kv::CSWFStream s;
  s.SetSize(static_cast<uint32_t>(b.size()));
  if (!b.empty()) std::memcpy(s.MutableData(), b.data(), b.size());
  return s;
}

// The uncompressed file (FWS) of a movie, or empty when it cannot be read.
Bytes Uncompressed(const Bytes& file) {
  kv::CSWFStream s = StreamOf(file);
  kv::CHeaderItem h;
  if (!h.Read(s)) return {};
  Bytes out(s.Data(), s.Data() + s.GetSize());
  out[0] = 'F';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root = argc > 1 ? argv[1] : KELVARA_CORPUS_DIR;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<Bytes> plain;
  std::error_code ec;
  for (const char* sub : {"real", "generated"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec)) {
      if (!e.is_regular_file()) continue;
      Bytes u = Uncompressed(ReadFile(e.path()));
      if (!u.empty()) plain.push_back(std::move(u));
    }
  }
  if (plain.empty()) {
    std::fprintf(stderr, "no movies under %s\n", root.c_str());
    return 1;
  }
  size_t totalBytes = 0;
  for (const auto& p : plain) totalBytes += p.size();

  // The best of the rounds, in wall time and in CPU time.
  double codec = 1e30, zlib = 1e30, codecCpu = 1e30, zlibCpu = 1e30;
  for (int r = 0; r < rounds; ++r) {
    // Codec alone: read and write uncompressed movies (no zlib on either side).
    auto t0 = Clock::now();
    double c0 = CpuSeconds();
    for (const auto& p : plain) {
      kv::CSWFStream s = StreamOf(p);
      kv::CSWF movie;
      movie.Read(s);
      movie.Header().SetContainer(kv::Container::kNone);
      movie.Write(s);
    }
    codec = std::min(codec, Seconds(Clock::now() - t0));
    codecCpu = std::min(codecCpu, CpuSeconds() - c0);

    // zlib: deflate the same bodies at level 9, then inflate them.
    t0 = Clock::now();
    c0 = CpuSeconds();
    for (const auto& p : plain) {
      uLongf n = compressBound(p.size() - 8);
      Bytes packed(n);
      compress2(packed.data(), &n, p.data() + 8, p.size() - 8, 9);
      Bytes back(p.size() - 8);
      uLongf m = back.size();
      uncompress(back.data(), &m, packed.data(), n);
    }
    zlib = std::min(zlib, Seconds(Clock::now() - t0));
    zlibCpu = std::min(zlibCpu, CpuSeconds() - c0);
  }
  std::printf("movies              %zu (%.1f MB uncompressed)\n", plain.size(), totalBytes / 1e6);
  std::printf("codec read+write    %.3f s wall, %.3f s CPU  (%.1f MB/s)\n", codec, codecCpu,
              totalBytes / 1e6 / codec);
  std::printf("zlib deflate9+inflate %.3f s wall, %.3f s CPU\n", zlib, zlibCpu);
  std::printf("codec / zlib        %.1f %% wall, %.1f %% CPU  (target below 25 %%)\n", 100.0 * codec / zlib,
              100.0 * codecCpu / zlibCpu);
  return 0;
}
