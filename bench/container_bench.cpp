// Container sizes and times over the corpus, real/ and realworld/ apart: every
// movie's body (as the codec writes it) deflated with zlib level 9, with
// libdeflate at levels 10 to 12, and with zopfli (15 iterations by default), and,
// where the movie's version allows it (13 and up), packed with LZMA under each
// setting the writer tries and with the smallest of them; also the body deflated
// in segments that follow its media, and what the writer makes of it (the
// smaller of that and libdeflate 12 over the whole).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_files.h"
#include "core/container_codec.h"
#include "core/deflate_segments.h"
#include "core/movie.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

struct Total {
  int64_t bytes = 0;
  double seconds = 0;
};

// One row of the printed table. `pack` returns just the size of the packed body; main adds the 8
// header bytes, so a packer must not count them itself.
struct Method {
  std::string name;
  bool lzma;  // only for movies of version 13 and up
  std::function<size_t(const Bytes&)> pack;
  Total all;
};

size_t Zlib9(const Bytes& body) {
  // n goes in as the room in `out` and comes back as the packed size. compressBound gives the
  // worst case, so a body that grows still fits.
  uLongf n = compressBound(static_cast<uLong>(body.size()));
  Bytes out(n);
  compress2(out.data(), &n, body.data(), static_cast<uLong>(body.size()), 9);
  return n;
}

size_t Libdeflate(const Bytes& body, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  // The bound is asked of the compressor, so that has to exist first. It is created and freed per
  // call, which puts its setup inside the measured time.
  Bytes out(libdeflate_zlib_compress_bound(c, body.size()));
  const size_t n = libdeflate_zlib_compress(c, body.data(), body.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  return n;
}

size_t Zopfli(const Bytes& body, int iterations) {
  Bytes out;
  kv::ZlibCompress(body, iterations, out);
  return out.size();
}

size_t Segmented(const Bytes& body) {
  Bytes out;
  const std::vector<size_t> cuts = kv::MovieSegmentCuts(body);
  return kv::DeflateSegmented(body, cuts, kv::kDeflateStrongest, out) ? out.size() : Libdeflate(body, 12);
}

size_t Writer(const Bytes& body) {
  kv::CSWFStream s;
  s.SetSize(static_cast<uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), s.MutableData());
  s.Seek(0);
  kv::DeflateRestWith(s, 0);
  return s.GetSize();
}

size_t Lzma(const Bytes& body, std::span<const kv::LzmaSettings> trials) {
  Bytes out;
  // When packing fails the body counts at its plain size, so the total still covers the movie. A
  // packed size of 1000 returns 1004, and main's 8 bytes make it 1012.
  return kv::LzmaCompress(body, trials, out) ? out.size() + 4 : body.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : KELVARA_CORPUS_DIR;
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 15;
  for (const char* sub : {"real", "realworld"}) {
    std::vector<Method> methods = {
        {"zlib level 9", false, Zlib9, {}},
        {"libdeflate 10", false, [](const Bytes& b) { return Libdeflate(b, 10); }, {}},
        {"libdeflate 11", false, [](const Bytes& b) { return Libdeflate(b, 11); }, {}},
        {"libdeflate 12", false, [](const Bytes& b) { return Libdeflate(b, 12); }, {}},
        {"segmented, libdeflate 12", false, Segmented, {}},
        {"writer (of a run)", false, Writer, {}},
        {"zopfli " + std::to_string(iterations),
         false,
         [&](const Bytes& b) { return Zopfli(b, iterations); },
         {}},
        {"zlib 9 (v13+)", true, Zlib9, {}},
        {"libdeflate 12 (v13+)", true, [](const Bytes& b) { return Libdeflate(b, 12); }, {}},
    };
    for (const kv::LzmaSettings& t : kv::kLzmaTrials) {
      char name[64];
      std::snprintf(name, sizeof name, "LZMA lc%u lp%u pb%u", t.lc, t.lp, t.pb);
      methods.push_back({name, true, [t](const Bytes& b) { return Lzma(b, {&t, 1}); }, {}});
    }
    methods.push_back(
        {"LZMA smallest of trials", true, [](const Bytes& b) { return Lzma(b, kv::kLzmaTrials); }, {}});

    Total input;
    int movies = 0, lzmaMovies = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec)) {
      if (!e.is_regular_file()) continue;
      const Bytes file = ReadFile(e.path());
      bool ok = false;
      auto movie = kv::ReadMovie(file, nullptr, &ok);
      if (!ok) continue;
      movie->Header().SetContainer(kv::Container::kNone);
      kv::CSWFStream s;
      movie->Write(s);
      const Bytes body(s.Data() + 8, s.Data() + s.GetSize());
      const bool lzmaAllowed = movie->Header().GetVersion() >= 13;
      ++movies;
      lzmaMovies += lzmaAllowed ? 1 : 0;
      input.bytes += static_cast<int64_t>(file.size());
      for (Method& m : methods) {
        if (m.lzma && !lzmaAllowed) continue;
        const auto t0 = Clock::now();
        m.all.bytes += static_cast<int64_t>(m.pack(body)) + 8;
        m.all.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      }
    }
    std::printf("%s: movies %d (LZMA allowed for %d), input files %lld bytes\n", sub, movies, lzmaMovies,
                static_cast<long long>(input.bytes));
    std::printf("  %-26s %12s %10s\n", "container", "bytes", "seconds");
    for (const Method& m : methods)
      std::printf("  %-26s %12lld %10.2f\n", m.name.c_str(), static_cast<long long>(m.all.bytes),
                  m.all.seconds);
  }
  return 0;
}
