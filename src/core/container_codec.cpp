#include "core/container_codec.h"

#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/deflate_segments.h"

namespace kv {

namespace {

constexpr uint32_t kPropsSize = 5;
constexpr uint64_t kMaxOutput = 0xFFFFFFF0u;

}  // namespace

bool LzmaInflateRest(CSWFStream& s, uint32_t expected, bool& partial) {
  partial = false;
  const uint32_t start = s.Tell();
  const uint32_t avail = s.GetSize() - start;
  if (avail < 4 + kPropsSize) return false;
  const uint8_t* in = s.Current();
  // The compressed-length field is not trusted: real files disagree on it.
  const uint8_t* props = in + 4;
  const uint8_t* data = props + kPropsSize;
  const size_t dataLen = avail - 4 - kPropsSize;

  lzma_filter filters[2];
  filters[0].id = LZMA_FILTER_LZMA1;
  filters[0].options = nullptr;
  filters[1].id = LZMA_VLI_UNKNOWN;
  filters[1].options = nullptr;
  // LZMA expands far beyond zlib's 1:1032, so the output is bounded: by the
  // promised size (the player reads no further), but never below a generous
  // multiple of the data, since real files understate the length.
  const uint64_t limit =
      std::min<uint64_t>(kMaxOutput - start, std::max<uint64_t>(expected, 64ull * dataLen + (1u << 20)));
  if (lzma_properties_decode(&filters[0], nullptr, props, kPropsSize) != LZMA_OK) return false;
  // Matches never reach before the start of the output, so a dictionary larger
  // than the output is never used; a hostile header may ask for 4 GB.
  auto* lzmaOptions = static_cast<lzma_options_lzma*>(filters[0].options);
  lzmaOptions->dict_size = static_cast<uint32_t>(std::clamp<uint64_t>(
      lzmaOptions->dict_size, LZMA_DICT_SIZE_MIN, std::max<uint64_t>(limit, LZMA_DICT_SIZE_MIN)));

  lzma_stream zs = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&zs, filters);
  free(filters[0].options);
  if (init != LZMA_OK) return false;

  std::vector<uint8_t> out;
  lzma_ret rc = LZMA_OK;
  try {
    // The promised size is a hint only: start near the input's size, then grow.
    out.resize(static_cast<size_t>(
        std::min<uint64_t>(limit, std::clamp<uint64_t>(expected, 4096, 8ull * dataLen + 65536))));
    zs.next_in = data;
    zs.avail_in = dataLen;
    for (;;) {
      if (zs.total_out == out.size()) {
        if (out.size() >= limit) break;
        out.resize(static_cast<size_t>(std::min<uint64_t>(out.size() * 2, limit)));
      }
      zs.next_out = out.data() + zs.total_out;
      zs.avail_out = out.size() - zs.total_out;
      rc = lzma_code(&zs, zs.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
      if (rc == LZMA_STREAM_END) break;
      if (rc != LZMA_OK) break;
      if (zs.avail_in == 0 && zs.avail_out != 0) break;  // data without an end marker
    }
  } catch (...) {
    lzma_end(&zs);
    return false;
  }
  const uint64_t produced = zs.total_out;
  lzma_end(&zs);
  if (produced == 0) return false;
  const bool damaged = rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR;
  // Without an end marker the data simply stops; it is short only when less than promised came out.
  partial = damaged || (rc != LZMA_STREAM_END && produced < expected);
  if (!s.ResizeAt(static_cast<int64_t>(produced) - static_cast<int64_t>(avail))) return false;
  const bool ok = s.WriteBytes(out.data(), static_cast<uint32_t>(produced));
  s.Seek(start);
  return ok;
}

namespace {

// One raw LZMA1 encoding of `in` with the settings; false when the library refuses them.
bool LzmaEncode(std::span<const uint8_t> in, const LzmaSettings& settings, uint32_t preset,
                std::vector<uint8_t>& out) {
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, preset)) return false;
  // A dictionary larger than the data gains nothing and costs hundreds of megabytes.
  uint32_t dict = LZMA_DICT_SIZE_MIN;
  while (dict < in.size() && dict < opt.dict_size) dict *= 2;
  opt.dict_size = dict;
  // Matches as long as the format allows: a little smaller on every body, for a
  // few percent more time.
  if (preset >= 9) opt.nice_len = 273;
  opt.lc = settings.lc;
  opt.lp = settings.lp;
  opt.pb = settings.pb;
  lzma_filter filters[2];
  filters[0].id = LZMA_FILTER_LZMA1;
  filters[0].options = &opt;
  filters[1].id = LZMA_VLI_UNKNOWN;
  filters[1].options = nullptr;
  uint8_t props[kPropsSize] = {};
  if (lzma_properties_encode(&filters[0], props) != LZMA_OK) return false;

  lzma_stream zs = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&zs, filters) != LZMA_OK) return false;
  lzma_ret rc = LZMA_OK;
  try {
    out.assign(props, props + kPropsSize);
    out.resize(kPropsSize + in.size() + in.size() / 2 + 4096);
    zs.next_in = in.data();
    zs.avail_in = in.size();
    for (;;) {
      if (kPropsSize + zs.total_out == out.size()) out.resize(out.size() * 2);
      zs.next_out = out.data() + kPropsSize + zs.total_out;
      zs.avail_out = out.size() - kPropsSize - zs.total_out;
      rc = lzma_code(&zs, LZMA_FINISH);
      if (rc == LZMA_STREAM_END) break;
      if (rc != LZMA_OK) break;
    }
  } catch (...) {
    lzma_end(&zs);
    return false;
  }
  out.resize(kPropsSize + zs.total_out);
  lzma_end(&zs);
  return rc == LZMA_STREAM_END;
}

}  // namespace

bool LzmaCompress(std::span<const uint8_t> in, std::span<const LzmaSettings> trials,
                  std::vector<uint8_t>& out, int* failedTrials) {
  // The settings are ranked on the start of the data, and only the best one
  // encodes the whole: a trial then costs a small, fixed part of an encoding.
  // On the first 64 KiB: the trials cost a small, fixed part of the time on every
  // movie larger than that.
  constexpr size_t kSample = size_t{64} << 10;
  constexpr uint32_t kPreset = 9;
  const bool sampled = trials.size() > 1 && in.size() > kSample;
  const std::span<const uint8_t> sample = sampled ? in.first(kSample) : in;
  int failed = 0;
  const LzmaSettings* best = nullptr;
  std::vector<uint8_t> candidate;
  for (const LzmaSettings& t : trials) {
    if (!LzmaEncode(sample, t, kPreset, candidate)) {
      ++failed;
      continue;
    }
    if (best == nullptr || candidate.size() < out.size()) {
      best = &t;
      out.swap(candidate);
    }
  }
  if (failedTrials != nullptr) *failedTrials = failed;
  if (best != nullptr && sampled && !LzmaEncode(in, *best, kPreset, out)) best = nullptr;
  if (best == nullptr) out.clear();
  return best != nullptr;
}

size_t QuickLzmaSize(std::span<const uint8_t> in) {
  std::vector<uint8_t> out;
  constexpr uint32_t kQuickPreset = 1;
  return LzmaEncode(in, kLzmaTrials[0], kQuickPreset, out) ? out.size() : 0;
}

bool ZlibStored(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  try {
    out.resize(n);
  } catch (...) {
    return false;
  }
  if (compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 0) != Z_OK) return false;
  out.resize(n);
  return true;
}

bool LzmaDeflateRest(CSWFStream& s, std::span<const LzmaSettings> trials) {
  const uint32_t start = s.Tell();
  const uint32_t n = s.GetSize() - start;
  std::vector<uint8_t> packed;
  if (!LzmaCompress({s.Current(), n}, trials, packed)) return false;
  // The length field counts the LZMA data without its properties.
  const uint64_t data = packed.size() - kPropsSize;
  const uint64_t total = packed.size() + 4;
  if (total > kMaxOutput) return false;
  if (!s.ResizeAt(static_cast<int64_t>(total) - static_cast<int64_t>(n))) return false;
  bool ok = s.WriteUI32(static_cast<uint32_t>(data));
  ok = s.WriteBytes(packed.data(), static_cast<uint32_t>(packed.size())) && ok;
  s.Seek(start);
  return ok;
}

namespace {

using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;

Compressor MakeCompressor(int level) {
  return Compressor(libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
}

}  // namespace

size_t QuickZlibSize(std::span<const uint8_t> in) {
  const Compressor compressor = MakeCompressor(6);
  if (!compressor) return 0;
  std::vector<uint8_t> out;
  try {
    out.resize(libdeflate_zlib_compress_bound(compressor.get(), in.size()));
  } catch (...) {
    return 0;
  }
  return libdeflate_zlib_compress(compressor.get(), in.data(), in.size(), out.data(), out.size());
}

bool ZlibCompress(std::span<const uint8_t> in, int zopfliIterations, std::vector<uint8_t>& out, int level) {
  const Compressor compressor = MakeCompressor(level);
  if (!compressor) return false;
  try {
    out.resize(libdeflate_zlib_compress_bound(compressor.get(), in.size()));
  } catch (...) {
    return false;
  }
  const size_t n = libdeflate_zlib_compress(compressor.get(), in.data(), in.size(), out.data(), out.size());
  if (n == 0) return false;
  out.resize(n);
  // On a few bytes libdeflate may choose a stored block where zlib does better.
  constexpr size_t kSmall = 4096;
  if (in.size() <= kSmall) {
    uLongf z = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> zlib(z);
    if (compress2(zlib.data(), &z, in.data(), static_cast<uLong>(in.size()), 9) == Z_OK && z < out.size())
      out.assign(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(z));
  }
  if (zopfliIterations <= 0) return true;
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = zopfliIterations;
  unsigned char* packed = nullptr;
  size_t packedSize = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, in.data(), in.size(), &packed, &packedSize);
  if (packed != nullptr && packedSize > 0 && packedSize < out.size()) out.assign(packed, packed + packedSize);
  free(packed);  // zopfli allocates with malloc
  return true;
}

bool DeflateRestWith(CSWFStream& s, int zopfliIterations) {
  const uint32_t start = s.Tell();
  const uint32_t n = s.GetSize() - start;
  if (n == 0) return true;
  const std::span<const uint8_t> body(s.Current(), n);
  std::vector<uint8_t> packed;
  if (!ZlibCompress(body, zopfliIterations, packed)) return false;
  // Packed media deflated stretch by stretch, each with tables of its own: smaller
  // on most bodies that hold any.
  const std::vector<size_t> cuts = MovieSegmentCuts(body);
  std::vector<uint8_t> segmented;
  if (!cuts.empty() && DeflateSegmented(body, cuts, kDeflateStrongest, segmented) &&
      segmented.size() < packed.size())
    packed.swap(segmented);
  if (!s.ResizeAt(static_cast<int64_t>(packed.size()) - static_cast<int64_t>(n))) return false;
  const bool ok = s.WriteBytes(packed.data(), static_cast<uint32_t>(packed.size()));
  s.Seek(start);
  return ok;
}

}  // namespace kv
