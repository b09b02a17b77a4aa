// The image steps over the corpus, per preset: bytes of image data before and
// after, time per megabyte of image data, and the fidelity of every bitmap
// (PSNR of the new pixels, brought back to the old size, against the old ones).
//
//   kelvara_image_bench [CORPUS_DIR] [-v]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "bench_files.h"
#include "core/bitmaps.h"
#include "core/movie.h"
#include "optimize/media/define_bits_conversion.h"
#include "optimize/media/image_step.h"
#include "optimize/media/jpeg_codec.h"
#include "optimize/media/lossless_codec.h"
#include "optimize/run/optimize_steps.h"
#include "options/builtin_presets.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

// The pixels of every decodable bitmap by character id (alpha installed).
std::map<uint16_t, kv::Image32> DecodeAll(kv::CSWF& movie) {
  // Bitmaps that fail to decode are left out of the map, and a later tag with the same id replaces
  // an earlier one. RunPreset matches bitmaps by id between two such maps.
  std::map<uint16_t, kv::Image32> out;
  for (int i = 0; i < movie.Tags().Count(); ++i) {
    kv::CTag* tag = movie.Tags().TagAt(i);
    kv::Image32 img;
    kv::JpegMetadata meta;
    std::string error;
    if (const auto* j2 = kv::As<kv::CDefineBitsJPEG2Tag>(tag)) {
      if (kv::DecodeJpeg(j2->Jpeg().Decodable(), img, meta, error)) out[j2->characterId] = std::move(img);
    } else if (const auto* j3 = kv::As<kv::CDefineBitsJPEG3Tag>(tag)) {
      std::vector<uint8_t> plane;
      // The alpha plane must hold one byte per pixel; with any other length the bitmap is left out
      // rather than decoded without its alpha.
      if (kv::DecodeJpeg(j3->Jpeg().Decodable(), img, meta, error) && j3->AlphaPlane(plane) &&
          plane.size() == img.pixels.size()) {
        kv::InstallAlpha(img, plane);
        out[j3->characterId] = std::move(img);
      }
    } else if (tag != nullptr && (tag->GetClassId() == kv::kClassDefineBitsLossLessTag ||
                                  tag->GetClassId() == kv::kClassDefineBitsLossLess2Tag)) {
      const auto* l = static_cast<const kv::CBitsLossLessTag*>(tag);
      kv::LosslessPixels px;
      if (kv::DecodeLossless(l->Bitmap(), px, error)) {
        img = px.As32();
        // Colour without alpha: the unused byte says nothing.
        if (!l->Bitmap().HasAlpha())
          for (uint32_t& p : img.pixels) p |= 0xFF000000u;
        out[l->characterId] = std::move(img);
      }
    }
  }
  return out;
}

// PSNR over the four channels; 99 for identical pictures.
double Psnr(const kv::Image32& a, const kv::Image32& b) {
  // Both pictures must have the same size: the loop runs over the pixels of `a` and reads `b` at
  // the same index. RunPreset resamples first where they differ.
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      const double d = double((a.pixels[i] >> shift) & 255) - double((b.pixels[i] >> shift) & 255);
      sum += d * d;
    }
  // Averaged over pixels times four channels, alpha counting as much as a colour. If one channel
  // is off by 2 in every pixel and the others match, the mean is 4 / 4 = 1 and the result 10 *
  // log10(65025), about 48.1 dB.
  const double mse = sum / (double(a.pixels.size()) * 4);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Sums for one preset run. `images`, `resized` and `undecodable` are the step's own counts, while
// `psnr` gets one value per bitmap compared, so its length can differ from `images`.
struct Totals {
  int movies = 0;
  int images = 0;
  int resized = 0;
  int undecodable = 0;
  uint64_t before = 0;
  uint64_t after = 0;
  double seconds = 0;
  std::vector<double> psnr;
};

// `keepSize`: the preset's image settings with ratio 0, to tell the re-encoding
// apart from the shrinking.
void RunPreset(const std::vector<std::filesystem::path>& files, const kv::OptimizeProfile& preset,
               bool keepSize, bool verbose) {
  kv::StepParameters params = kv::DeriveStepParameters(preset);
  if (keepSize) params.images.ratio = 0;
  const std::string label = preset.GetName() + (keepSize ? " at size" : "");
  // With pictures off, both the conversion and the step are skipped, but the movies are still
  // decoded and counted.
  const bool enabled = preset.GetOption("Pictures").AsBool();
  Totals t;
  for (const auto& path : files) {
    const Bytes file = ReadFile(path);
    bool ok = false;
    auto movie = kv::ReadMovie(file, nullptr, &ok);
    if (!movie) continue;
    const auto t0 = Clock::now();
    // Runs before the first decoding because DecodeAll has no branch for plain DefineBits tags.
    // The PSNR reference is thus the picture after this conversion.
    if (enabled) kv::ConvertDefineBitsToDefineBitsJpeg2(*movie);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // Must be taken before OptimizeImages, which changes the movie in place. Decoding and table
    // building stay outside both timed spans.
    const std::map<uint16_t, kv::Image32> old = DecodeAll(*movie);
    kv::BuildTable(*movie);
    if (kv::GetTable(*movie)->Bitmaps().Count() == 0) continue;
    kv::ImageStepStats s;
    const auto t1 = Clock::now();
    if (enabled) s = kv::OptimizeImages(*movie, params.images, params.zopfliIterations, {});
    seconds += std::chrono::duration<double>(Clock::now() - t1).count();
    ++t.movies;
    t.images += s.images;
    t.resized += s.resized;
    t.undecodable += s.undecodable;
    t.before += s.bytesBefore;
    t.after += s.bytesAfter;
    t.seconds += seconds;
    const std::map<uint16_t, kv::Image32> now = DecodeAll(*movie);
    for (const auto& [id, a] : old) {
      const auto it = now.find(id);
      // A bitmap that is gone or no longer decodes has nothing to compare and adds no PSNR value.
      if (it == now.end()) continue;
      kv::Image32 b = it->second;
      // A picture shrunk from 100x80 to 50x40 is scaled back to 100x80 here, so the detail lost by
      // shrinking lowers the PSNR. `b` is a copy, which leaves the new size in the map for the
      // verbose line.
      if (b.width != a.width || b.height != a.height) {
        kv::Image32 back;
        if (!kv::Resample(b, a.width, a.height, back)) continue;
        b = std::move(back);
      }
      const double p = Psnr(a, b);
      t.psnr.push_back(p);
      if (verbose)
        std::printf("  %-12s %-60s id %5u %4dx%-4d -> %4dx%-4d PSNR %5.1f dB\n", label.c_str(),
                    path.filename().c_str(), id, a.width, a.height, it->second.width, it->second.height, p);
    }
  }
  std::sort(t.psnr.begin(), t.psnr.end());
  // Needs the sorted list. The index is cut down to a whole number: with 12 values, 0.1 gives 1.1
  // and so the second lowest, 0.5 gives 5.5 and so the sixth lowest.
  const auto at = [&](double q) {
    return t.psnr.empty() ? 0.0 : t.psnr[size_t(q * double(t.psnr.size() - 1))];
  };
  const double mb = double(t.before) / (1 << 20);
  std::printf(
      "%-12s images %s: %d movies, %d bitmaps (%d resized, %d left as they were), image data %llu -> %llu "
      "bytes (%.1f%%), "
      "%.3f s, %.2f s/MB; PSNR min %.1f, 10%% %.1f, median %.1f dB over %zu bitmaps\n",
      label.c_str(), enabled ? "on" : "off", t.movies, t.images, t.resized, t.undecodable,
      static_cast<unsigned long long>(t.before), static_cast<unsigned long long>(t.after),
      t.before ? 100.0 * (double(t.before) - double(t.after)) / double(t.before) : 0.0, t.seconds,
      mb > 0 ? t.seconds / mb : 0.0, at(0), at(0.1), at(0.5), t.psnr.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root = KELVARA_CORPUS_DIR;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else
      root = argv[i];
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const char* sub : {"real", "generated"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  // Directory order is unspecified; sorting keeps the order of the movies and of the verbose lines
  // stable.
  std::sort(files.begin(), files.end());
  for (const kv::OptimizeProfile& preset : kv::MakeBuiltInPresets())
    if (preset.GetName() == "Basic" || preset.GetName() == "Best") RunPreset(files, preset, false, verbose);
  // "Best" runs again with ratio 0. RunPreset reads the files anew, so no movie changed by an
  // earlier run carries over.
  for (const kv::OptimizeProfile& preset : kv::MakeBuiltInPresets())
    if (preset.GetName() == "Best") RunPreset(files, preset, true, verbose);
  return 0;
}
