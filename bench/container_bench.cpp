// Container sizes over the corpus in one run: every movie written with zlib
// level 9, with zopfli (15 iterations by default), and as LZMA where the movie's
// version allows it (13 and up); totals and time taken.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_files.h"
#include "core/movie.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

struct Total {
  int64_t bytes = 0;
  double seconds = 0;
};

// Writes the movie with the given container and returns the file size.
int64_t WriteAs(kv::CSWF& movie, kv::Container c, int zopfli, Total& t) {
  movie.Header().SetContainer(c);
  movie.SetZopfliIterations(zopfli);
  kv::CSWFStream s;
  const auto t0 = Clock::now();
  movie.Write(s);
  t.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  t.bytes += s.GetSize();
  return s.GetSize();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : KELVARA_CORPUS_DIR;
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 15;
  Total input, zlib, zopfli, zlibLzmaSet, lzma;
  int movies = 0, lzmaMovies = 0;
  std::error_code ec;
  for (const char* sub : {"real", "generated"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec)) {
      if (!e.is_regular_file()) continue;
      const Bytes file = ReadFile(e.path());
      bool ok = false;
      auto movie = kv::ReadMovie(file, nullptr, &ok);
      if (!ok) continue;
      ++movies;
      input.bytes += static_cast<int64_t>(file.size());
      const int64_t z = WriteAs(*movie, kv::Container::kZlib, 0, zlib);
      WriteAs(*movie, kv::Container::kZlib, iterations, zopfli);
      if (movie->Header().GetVersion() >= 13) {
        ++lzmaMovies;
        zlibLzmaSet.bytes += z;
        WriteAs(*movie, kv::Container::kLzma, 0, lzma);
      }
    }
  }
  std::printf("movies %d (LZMA allowed for %d)\n", movies, lzmaMovies);
  std::printf("%-22s %12s %10s\n", "container", "bytes", "seconds");
  std::printf("%-22s %12lld\n", "input files", static_cast<long long>(input.bytes));
  std::printf("%-22s %12lld %10.2f\n", "zlib level 9", static_cast<long long>(zlib.bytes), zlib.seconds);
  std::printf("zopfli %-15d %12lld %10.2f  (%.2f %% below zlib)\n", iterations,
              static_cast<long long>(zopfli.bytes), zopfli.seconds,
              100.0 * (zlib.bytes - zopfli.bytes) / zlib.bytes);
  if (lzmaMovies > 0)
    std::printf("%-22s %12lld %10.2f  (zlib on the same movies: %lld, %.2f %% below)\n", "LZMA (version 13+)",
                static_cast<long long>(lzma.bytes), lzma.seconds, static_cast<long long>(zlibLzmaSet.bytes),
                100.0 * (zlibLzmaSet.bytes - lzma.bytes) / zlibLzmaSet.bytes);
  return 0;
}
