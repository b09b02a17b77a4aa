// Sound step over the corpus, with the "Basic" and "Best" presets: per movie with
// sounds, the bytes of the sound tags before and after, the step's time per
// megabyte of input sound data, and per sound the duration before and after and
// the signal-to-noise ratio of the new sound decoded against the old one decoded.
//
//   kelvara_sound_bench [corpus folder]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_files.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "core/sounds.h"
#include "optimize/run/optimize_steps.h"
#include "optimize/media/sound_decoder.h"
#include "optimize/media/sound_step.h"
#include "options/builtin_presets.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using kv::bench::ReadFile;

// Runs the sound step on each movie that has sounds and checks size, speed and quality against an
// untouched second copy. main reads every file twice, lets the step change one copy and collects
// the sound tags of both with SoundTags. BodyBytes gives the sizes, and Units turns the tags into
// sounds that are paired by position. For pairs whose data differs, Decode, AtRate and Snr in turn
// yield samples, a common rate and a ratio in dB. Units and the tag lists point into the movies,
// so both copies must live until the comparison is done.
bool IsSoundTag(int id) {
  return id == kv::CDefineSoundTag::kClassId || id == kv::CSoundStreamHeadTag::kClassId ||
         id == kv::CSoundStreamHead2Tag::kClassId || id == kv::CSoundStreamBlockTag::kClassId;
}

// The sound tags of every timeline, in order.
void SoundTags(kv::CTagsItem& tags, std::vector<kv::CTag*>& out) {
  for (int i = 0; i < tags.Count(); ++i) {
    kv::CSWFObject* t = tags.Get(i);
    if (t == nullptr) continue;
    // A sprite's own sounds are inserted at the place where the sprite stands. Both copies are
    // walked the same way, which the pairing by position depends on.
    if (auto* sprite = kv::As<kv::CDefineSpriteTag>(t)) SoundTags(sprite->Tags(), out);
    if (IsSoundTag(t->GetClassId())) out.push_back(static_cast<kv::CTag*>(t));
  }
}

// Writes the tag to a scratch stream and takes its length, so a tag changed by the step is counted
// at the size it would have now.
uint64_t BodyBytes(kv::CTag& tag) {
  kv::CSWFStream s;
  tag.Write(s);
  return s.GetSize();
}

// One decoded sound: mono-mixed samples and their rate.
struct Decoded {
  std::vector<float> mono;
  int rate = 0;
  // A sound that could not be decoded has rate 0 and lasts 0 seconds.
  double Seconds() const { return rate > 0 ? static_cast<double>(mono.size()) / rate : 0; }
};

Decoded Decode(const kv::CSoundParametersItem& p, const std::vector<std::span<const uint8_t>>& blocks,
               uint32_t skip) {
  Decoded d;
  kv::SoundDecoder decoder;
  // A format the decoder does not accept gives an empty result with rate 0.
  if (!decoder.SetUp(p, skip)) return d;
  // One decoder takes the blocks in order, so whatever it carries from one block to the next is
  // kept across a stream.
  for (const auto& b : blocks) decoder.DecodeSoundData(b);
  const int ch = decoder.Channels();
  const auto& s = decoder.Samples();
  d.rate = decoder.Rate();
  // The samples are interleaved by channel: 8 stereo values become 4 mono ones, each the mean of
  // values 2i and 2i + 1.
  d.mono.resize(s.size() / static_cast<size_t>(ch));
  for (size_t i = 0; i < d.mono.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < ch; ++c) sum += s[i * static_cast<size_t>(ch) + static_cast<size_t>(c)];
    d.mono[i] = sum / static_cast<float>(ch);
  }
  return d;
}

// Averages groups of samples down to `rate` (all SWF rates are 11025 × 2^k).
std::vector<float> AtRate(const Decoded& d, int rate) {
  // Number of samples averaged into one: 44100 Hz down to 11025 Hz gives 4. Both limits of 1
  // matter when a rate is 0 after a failed decode: the inner one avoids a division by zero, the
  // outer one an empty group.
  const int k = std::max(1, d.rate / std::max(1, rate));
  // Integer division drops a last group of fewer than k samples.
  std::vector<float> out(d.mono.size() / static_cast<size_t>(k));
  for (size_t i = 0; i < out.size(); ++i) {
    float sum = 0;
    for (int j = 0; j < k; ++j) sum += d.mono[i * static_cast<size_t>(k) + static_cast<size_t>(j)];
    out[i] = sum / static_cast<float>(k);
  }
  return out;
}

// SNR in dB of `b` against `a`. The new sound lags by the encoder's delay (576
// samples) and the decoder's (529) at its own rate, plus a little for LAME's
// resampler: the lag is looked for only there, since a periodic sound would
// match a whole period away as well.
double Snr(const std::vector<float>& a, const std::vector<float>& b) {
  constexpr int kCodecDelay = 576 + 529;
  // The lags tried run from 1105 - 64 = 1041 to 1105 + 64 = 1169.
  constexpr int kSlack = 64;
  int best = kCodecDelay;
  // Lower than any sum to be expected, so the first lag is accepted even if its product is
  // negative.
  double bestDot = -1e300;
  for (int lag = kCodecDelay - kSlack; lag <= kCodecDelay + kSlack; ++lag) {
    // The product sum is largest where the two waves line up, so the lag with the highest sum is
    // taken as the real delay.
    double dot = 0;
    for (size_t i = 0; i < a.size() && i + static_cast<size_t>(lag) < b.size(); ++i)
      dot += double(a[i]) * b[i + static_cast<size_t>(lag)];
    if (dot > bestDot) {
      bestDot = dot;
      best = lag;
    }
  }
  double signal = 0, noise = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int64_t j = static_cast<int64_t>(i) + best;
    // Samples past the end of `b` count as silence, so a new sound that stops early is charged for
    // the missing part as noise.
    const double y = (j >= 0 && j < static_cast<int64_t>(b.size())) ? b[static_cast<size_t>(j)] : 0.0;
    signal += double(a[i]) * a[i];
    noise += (a[i] - y) * (a[i] - y);
  }
  // A silent original has no signal to relate the noise to and gives 0.
  if (signal <= 0) return 0;
  // An exact match would divide by zero and is reported as 99. Otherwise a signal energy of 100
  // against a noise energy of 1 gives 20 dB.
  return noise <= 0 ? 99 : 10 * std::log10(signal / noise);
}

// The sounds of a movie as decodable units: each DefineSound, each stream head
// with its blocks.
struct Unit {
  // `blocks` holds views into the tags' data, not copies. `skip` is handed to the decoder's SetUp:
  // 2 for an MP3 event sound, 4 for an MP3 stream and 0 for other formats.
  std::string name;
  kv::CSoundParametersItem params;
  std::vector<std::span<const uint8_t>> blocks;
  uint32_t skip = 0;
};

std::vector<Unit> Units(const std::vector<kv::CTag*>& tags) {
  std::vector<Unit> units;
  // An index and not a pointer, since adding units can move the vector's elements; -1 means that
  // no stream is open.
  int stream = -1;
  for (kv::CTag* t : tags) {
    if (auto* s = kv::As<kv::CDefineSoundTag>(t)) {
      units.push_back({"sound " + std::to_string(s->soundId),
                       s->Parameters(),
                       {s->Audio().Sound().Bytes()},
                       s->Parameters().format == kv::kSoundMp3 ? 2u : 0u});
      stream = -1;
    } else if (auto* b = kv::As<kv::CSoundStreamBlockTag>(t)) {
      // A block that comes while no stream is open has no parameters to decode it with and is
      // passed over.
      if (stream >= 0) units[static_cast<size_t>(stream)].blocks.push_back(b->Data().Bytes());
    } else {
      // The cast is valid only because SoundTags collects four kinds of tag: after the sound and
      // the block, just the two stream heads are left.
      auto* h = static_cast<kv::CDefineSoundStreamHeadTag*>(t);
      units.push_back({"stream " + std::to_string(units.size()),
                       h->Stream(),
                       {},
                       h->Stream().format == kv::kSoundMp3 ? 4u : 0u});
      stream = static_cast<int>(units.size()) - 1;
    }
  }
  return units;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : KELVARA_CORPUS_DIR;
  const std::vector<kv::OptimizeProfile> presets = kv::MakeBuiltInPresets();
  std::vector<std::filesystem::path> files;
  // Lets a missing corpus folder yield no files instead of an exception.
  std::error_code ec;
  for (const char* sub : {"real", "generated"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());

  for (const size_t presetIndex : {size_t{0}, size_t{1}}) {
    const std::string_view presetName = kv::kBuiltInPresetNames[presetIndex];
    const kv::StepParameters params = kv::DeriveStepParameters(presets[presetIndex]);
    uint64_t totalBefore = 0, totalAfter = 0;
    double totalSeconds = 0;
    int movies = 0, encoded = 0;
    // Starting values that the first compared sound replaces: the ratio is lowered from far above,
    // the drift raised from zero.
    double worstSnr = 1e9, worstDrift = 0;
    std::printf("== preset %.*s\n", static_cast<int>(presetName.size()), presetName.data());
    std::printf("%-60s %10s %10s %8s\n", "movie", "before", "after", "ms/MB");
    for (const auto& path : files) {
      const Bytes file = ReadFile(path);
      // Two separate reads of the same bytes, so the step cannot reach the copy that serves as the
      // reference.
      auto old = kv::ReadMovie(file, nullptr);
      auto movie = kv::ReadMovie(file, nullptr);
      if (!old || !movie) continue;
      std::vector<kv::CTag*> oldTags, newTags;
      SoundTags(old->Tags(), oldTags);
      // Collected before the step and used after it, so the tag objects must stay in place while
      // it runs.
      SoundTags(movie->Tags(), newTags);
      if (oldTags.empty()) continue;
      uint64_t before = 0;
      // Taken from the untouched copy; the same sum over newTags after the step gives the other
      // side.
      for (kv::CTag* t : oldTags) before += BodyBytes(*t);

      std::vector<std::string> log;
      const auto start = Clock::now();
      // The callback refers to `log`, which is therefore declared first and outlives the context.
      // Building the context is part of the measured time.
      kv::SoundStepContext context(*movie, params.sounds, [&](std::string_view l) { log.emplace_back(l); });
      kv::OptimizeEventSounds(context);
      // Event sounds are done for every preset, streams only where its parameters ask for it; both
      // share one context.
      if (params.sounds.streaming) kv::OptimizeStreamSound(context);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

      uint64_t after = 0;
      for (kv::CTag* t : newTags) after += BodyBytes(*t);
      // Megabytes of 1,000,000 bytes: 2,000,000 bytes in 0.5 s print as 250 ms/MB.
      const double mb = static_cast<double>(before) / 1e6;
      std::printf("%-60s %10llu %10llu %8.0f\n", path.lexically_relative(root).string().c_str(),
                  static_cast<unsigned long long>(before), static_cast<unsigned long long>(after),
                  mb > 0 ? seconds * 1000 / mb : 0.0);
      totalBefore += before;
      totalAfter += after;
      totalSeconds += seconds;
      ++movies;

      // Built only now, after the step, so the units of the second list see the new parameters and
      // data.
      const std::vector<Unit> a = Units(oldTags), b = Units(newTags);
      for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // A pair is skipped if format, rate, number of blocks and all bytes agree. std::equal gets
        // both ends of both ranges, so blocks of different length simply count as different.
        bool same = a[i].params.format == b[i].params.format && a[i].params.rate == b[i].params.rate &&
                    a[i].blocks.size() == b[i].blocks.size();
        for (size_t k = 0; same && k < a[i].blocks.size(); ++k)
          same = std::equal(a[i].blocks[k].begin(), a[i].blocks[k].end(), b[i].blocks[k].begin(),
                            b[i].blocks[k].end());
        if (same) continue;
        const Decoded da = Decode(a[i].params, a[i].blocks, a[i].skip);
        const Decoded db = Decode(b[i].params, b[i].blocks, b[i].skip);
        // The lower of the two rates is the common ground: a 44100 Hz original is averaged down to
        // compare it with a 22050 Hz result.
        const int rate = std::min(da.rate, db.rate);
        const double snr = Snr(AtRate(da, rate), AtRate(db, rate));
        // Positive when the new sound is longer; the summary keeps the largest change in either
        // direction.
        const double drift = db.Seconds() - da.Seconds();
        std::printf("    %-12s %5d Hz %d ch -> %5d Hz %d ch  %7.3f s -> %7.3f s (%+.3f)  SNR %5.1f dB\n",
                    a[i].name.c_str(), da.rate, a[i].params.Channels(), db.rate, b[i].params.Channels(),
                    da.Seconds(), db.Seconds(), drift, snr);
        ++encoded;
        worstSnr = std::min(worstSnr, snr);
        worstDrift = std::max(worstDrift, std::abs(drift));
      }
    }
    // Speed and saving come from the sums over all movies and are not means of the rows above, so
    // movies with much sound data weigh more.
    std::printf(
        "-- %.*s: %d movies with sounds, %d sounds encoded again; sound bytes %llu -> %llu (%.1f %% saved); "
        "%.0f ms per MB of sound data; lowest SNR %.1f dB; largest duration change %.3f s\n\n",
        static_cast<int>(presetName.size()), presetName.data(), movies, encoded,
        static_cast<unsigned long long>(totalBefore), static_cast<unsigned long long>(totalAfter),
        totalBefore > 0 ? 100.0 * (static_cast<double>(totalBefore) - static_cast<double>(totalAfter)) /
                              static_cast<double>(totalBefore)
                        : 0.0,
        totalBefore > 0 ? totalSeconds * 1000 / (static_cast<double>(totalBefore) / 1e6) : 0.0, worstSnr,
        worstDrift);
  }
  return 0;
}
