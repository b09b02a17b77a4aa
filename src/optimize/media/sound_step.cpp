/*
 * Shrinks the sounds of a movie by decoding them to samples and encoding these as MP3. Event
 * sounds and streaming sounds take the same path: ChooseSoundOutput fixes the output rate,
 * channels and bit rate in the shared SoundStepContext, SoundDecoder yields the samples, and an
 * encoder made from those fields writes into the context's output stream. The fields and that
 * stream hold one sound at a time, so each sound must be finished before the next begins. Tags are
 * changed only after the last check has passed, so an early return leaves the sound as it was.
 */
#include "optimize/media/sound_step.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/control_tags.h"
#include "core/movie.h"
#include "core/sounds.h"
#include "core/text_format.h"
#include "optimize/media/mp3_encoder.h"
#include "optimize/media/mpeg_frames.h"
#include "optimize/media/sound_decoder.h"
#include "optimize/media/stream_recut.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

constexpr size_t kBitRateProbe = 2048;
constexpr int kDefaultMp3BitRate = 64000;
// Indexed by the two-bit rate code of a sound header. ChooseSoundOutput turns a code of 0 away
// before it looks here.
constexpr std::array<int, 4> kRateOfCode = {5500, 11025, 22050, 44100};

// The step's run-log lines name the sound ("Sound 12", "Streaming sound of sprite 4").
void Log(const SoundStepContext& context, const std::string& line) {
  // The log function may be empty, and calling an empty std::function would throw.
  if (context.log) context.log(line);
}

// Inverse of kRateOfCode: 22050 gives 2. A rate that matches no entry falls through to 3, the code
// of 44100 Hz.
int RateCodeOf(int hz) {
  for (size_t code = 0; code < kRateOfCode.size(); ++code)
    if (kRateOfCode[code] == hz) return static_cast<int>(code);
  return 3;
}

// Both tag classes are handled through CDefineSoundStreamHeadTag, and CollectStreams relies on
// this test for its unchecked cast to it. The argument must not be null.
bool IsStreamHead(const CSWFObject* o) {
  const int id = o->GetClassId();
  return id == CSoundStreamHeadTag::kClassId || id == CSoundStreamHead2Tag::kClassId;
}

// Reads the output fields, so ChooseSoundOutput must have run for this sound, and the decoder's
// rate and channels, so SetUp must have succeeded. A null result has already been logged; the
// caller only has to return.
std::unique_ptr<Mp3Encoder> EncoderFor(const SoundStepContext& context, const SoundDecoder& decoder,
                                       const char* name) {
  std::unique_ptr<Mp3Encoder> encoder = Mp3Encoder::Create(
      {decoder.Rate(), decoder.Channels(), context.outputRate, context.outputChannels, context.bitRate});
  if (!encoder)
    Log(context, Format("%s: no MP3 encoder for %d Hz, %d channel(s), %d kbit/s; kept as it is", name,
                        context.outputRate, context.outputChannels, context.bitRate / 1000));
  return encoder;
}

// --- event sounds ---

void OptimizeEventSound(SoundStepContext& context, CDefineSoundTag& sound) {
  CSoundParametersItem& params = sound.Parameters();
  const std::span<const uint8_t> data = sound.Audio().Sound().Bytes();
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "Sound %u", static_cast<unsigned>(sound.soundId));

  SoundDecoder decoder;
  if (!decoder.SetUp(params, params.format == kSoundMp3 ? kMp3EventPrefix : 0)) {
    // SetUp also refuses a rate code of 0. That case is passed over without a log line, since the
    // format is not the reason.
    if (params.rate != 0)
      Log(context, Format("%s: format %d is not decoded here; kept as it is", name.data(),
                          static_cast<int>(params.format)));
    return;
  }
  // The data of an MP3 event sound starts with its SeekSamples prefix. The search accepts a frame
  // at a later offset, so the prefix need not be cut off here.
  const int sourceBitRate = params.format == kSoundMp3 ? SourceMp3BitRate(data) : 0;
  // What the output would be follows from the header and the first frame alone:
  // a sound that would come out as it is is not decoded at all.
  if (!ChooseSoundOutput(context, sourceBitRate, params)) return;
  if (!decoder.DecodeSoundData(data))
    return Log(context,
               Format(decoder.OverBound()
                          ? "%s: decodes to more samples than a sound may hold in memory; kept as it is"
                          : "%s: the sound data is damaged; kept as it is",
                      name.data()));
  if (decoder.Samples().empty())
    return Log(context, Format("%s: no samples could be decoded; kept as it is", name.data()));

  const std::unique_ptr<Mp3Encoder> encoder = EncoderFor(context, decoder, name.data());
  if (!encoder) return;
  CSWFStream& out = context.output;
  // The stream may still hold the previous sound. Size and position both go back to 0 so that
  // GetSize below counts this sound alone.
  out.SetSize(0);
  out.Seek(0);
  out.WriteUI16(0);  // SeekSamples
  if (!EncodeMp3(*encoder, decoder.Samples(), decoder.Channels(), out))
    return Log(context, Format("%s: MP3 encoding failed; kept as it is", name.data()));
  // Both sizes are those of the whole tag data, the new one with its 2 prefix bytes. An equal size
  // is no gain and keeps the old sound.
  const uint32_t before = static_cast<uint32_t>(data.size());
  if (out.GetSize() >= before)
    return Log(context,
               Format("%s: the new encoding would not be smaller (%u bytes, before %u); kept as it is",
                      name.data(), out.GetSize(), before));

  Log(context,
      Format("%s: encoded as MP3 at %d Hz, %d channel(s), %d kbit/s: %u bytes, before %u", name.data(),
             context.outputRate, context.outputChannels, context.bitRate / 1000, out.GetSize(), before));
  params.format = kSoundMp3;
  // In the SWF sound header a size of 1 means 16-bit samples, and a type of 0 is mono, 1 stereo,
  // hence the channel count less one.
  params.size = 1;
  params.type = static_cast<uint8_t>(context.outputChannels - 1);
  // The count below is scaled in 64 bits because the product can outgrow 32: 200000 frames taken
  // from 44100 to 22050 Hz give 4410000000 on the way and 100000 as the result.
  params.rate = static_cast<uint8_t>(context.outputRateCode);
  // The samples the new sound holds, at its own rate.
  params.sampleCount = static_cast<uint32_t>(static_cast<uint64_t>(decoder.SampleFrames()) *
                                             static_cast<uint64_t>(context.outputRate) /
                                             static_cast<uint64_t>(decoder.Rate()));
  sound.Audio().Sound().SetBytes({out.Data(), out.GetSize()});
}

// --- streaming sounds ---

// One timeline's streaming sound: a head and the blocks that follow it there.
struct Stream {
  // The head and the blocks are borrowed from the movie's tags, so no tag may be removed while a
  // Stream is in use.
  CDefineSoundStreamHeadTag* head = nullptr;
  std::vector<CSoundStreamBlockTag*> blocks;
  std::string name;
};

// Each call walks one timeline with its own `current`, so a sprite between a head and its blocks
// does not part them: head A, a sprite with head B and a block, then another block give A and B
// one block each. Blocks in front of the first head are skipped, and a further head starts a new
// stream.
void CollectStreams(CTagsItem& tags, const std::string& timeline, std::vector<Stream>& streams) {
  // An index, not a pointer: a sprite met on the way adds streams of its own.
  std::optional<size_t> current;
  for (int i = 0; i < tags.Count(); ++i) {
    CSWFObject* tag = tags.Get(i);
    if (tag == nullptr) continue;
    if (auto* sprite = As<CDefineSpriteTag>(tag)) {
      CollectStreams(sprite->Tags(), "Streaming sound of sprite " + std::to_string(sprite->spriteId),
                     streams);
    } else if (IsStreamHead(tag)) {
      streams.push_back({static_cast<CDefineSoundStreamHeadTag*>(tag), {}, timeline});
      current = streams.size() - 1;
    } else if (auto* block = As<CSoundStreamBlockTag>(tag); block != nullptr && current) {
      streams[*current].blocks.push_back(block);
    }
  }
}

void OptimizeOneStream(SoundStepContext& context, Stream& stream, float frameRate) {
  if (stream.blocks.empty()) return;
  CSoundParametersItem& params = stream.head->Stream();
  const char* name = stream.name.c_str();
  SoundDecoder decoder;
  if (!decoder.SetUp(params, params.format == kSoundMp3 ? kMp3StreamBlockPrefix : 0)) {
    if (params.rate != 0)
      Log(context,
          Format("%s: format %d is not decoded here; kept as it is", name, static_cast<int>(params.format)));
    return;
  }
  int sourceBitRate = 0;
  // The first block stands for the whole stream; the empty check at the top guarantees that there
  // is one.
  if (params.format == kSoundMp3) sourceBitRate = SourceMp3BitRate(stream.blocks.front()->Data().Bytes());
  if (!ChooseSoundOutput(context, sourceBitRate, params)) return;
  uint64_t before = 0;
  // One decoder takes the blocks in order, so its samples run on across block borders. Damage in
  // one block gives up the whole stream, since all blocks are encoded again as one run.
  for (CSoundStreamBlockTag* block : stream.blocks) {
    before += block->Data().Bytes().size();
    if (!decoder.DecodeSoundData(block->Data().Bytes()))
      return Log(context,
                 Format(decoder.OverBound()
                            ? "%s: decodes to more samples than a sound may hold in memory; kept as it is"
                            : "%s: the sound data is damaged; kept as it is",
                        name));
  }
  if (decoder.Samples().empty())
    return Log(context, Format("%s: no samples could be decoded; kept as it is", name));

  const std::unique_ptr<Mp3Encoder> encoder = EncoderFor(context, decoder, name);
  if (!encoder) return;
  CSWFStream& out = context.output;
  out.SetSize(0);
  out.Seek(0);
  // No prefix is written here, unlike for an event sound: RecutMp3Stream expects a frame header at
  // offset 0 and puts a prefix on each block itself.
  if (!EncodeMp3(*encoder, decoder.Samples(), decoder.Channels(), out))
    return Log(context, Format("%s: MP3 encoding failed; kept as it is", name));
  // A view into context.output, so nothing may be written there until the blocks have been cut.
  const std::span<const uint8_t> frames{out.Data(), out.GetSize()};
  MpegFrameInfo first;
  if (FindMpegFrame(frames, first) != 0)
    return Log(context,
               Format("%s: the encoded stream does not begin with an MP3 frame; kept as it is", name));

  // Samples per movie frame; a block counts its samples in 16 bits.
  const double perBlock = static_cast<double>(context.outputRate) / static_cast<double>(frameRate);
  // A frame can straddle a block border, so a block may count up to one frame more than its share.
  // At 22050 Hz and 12 movie frames per second the share is 1837.5, and with 576 samples per MP3
  // frame the sum of 2413.5 fits. At 44100 Hz and 0.5 movie frames per second the share is 88200,
  // and the stream is kept.
  if (perBlock + first.samplesPerFrame > 65535.0)
    return Log(
        context,
        Format("%s: one movie frame would hold more samples than a block can count; kept as it is", name));
  const int samplesPerBlock = static_cast<int>(perBlock);
  std::vector<std::vector<uint8_t>> blocks = RecutMp3Stream(frames, stream.blocks.size(), samplesPerBlock);
  // An empty result differs from the count too, because stream.blocks is not empty here. The loop
  // that stores the blocks indexes both vectors alike and needs equal sizes.
  if (blocks.size() != stream.blocks.size())
    return Log(context,
               Format("%s: the encoded stream does not begin with an MP3 frame; kept as it is", name));
  uint64_t after = 0;
  for (const auto& b : blocks) after += b.size();
  if (after >= before)
    return Log(context,
               Format("%s: the new encoding would not be smaller (%u bytes, before %u); kept as it is", name,
                      static_cast<unsigned>(after), static_cast<unsigned>(before)));

  Log(context, Format("%s: encoded as MP3 at %d Hz, %d channel(s), %d kbit/s: %u bytes, before %u", name,
                      context.outputRate, context.outputChannels, context.bitRate / 1000,
                      static_cast<unsigned>(after), static_cast<unsigned>(before)));
  // The blocks and the head are replaced together, since the head's format, rate and channels
  // apply to all of its blocks.
  for (size_t i = 0; i < blocks.size(); ++i) stream.blocks[i]->Data().SetBytes(blocks[i]);
  params.format = kSoundMp3;
  params.type = static_cast<uint8_t>(context.outputChannels - 1);
  params.rate = static_cast<uint8_t>(context.outputRateCode);
  params.size = 1;
  // In a stream head this is the number of samples per block, not the length of the sound as in
  // DefineSound.
  params.sampleCount = static_cast<uint32_t>(samplesPerBlock);
  params.latencySeekOmitted = false;  // an MP3 head carries LatencySeek
  // The head describes playback separately from the stored data; both get the same rate, sample
  // size and channels.
  CPlayBackParametersItem& playback = stream.head->Playback();
  playback.rate = static_cast<uint8_t>(context.outputRateCode);
  playback.size = 1;
  playback.type = static_cast<uint8_t>(context.outputChannels - 1);
}

}  // namespace

SoundStepContext::SoundStepContext(CSWF& m, const SoundParams& params,
                                   std::function<void(std::string_view)> l)
    : movie(m),
      targetChannels(params.channels),
      targetRate(params.sampleRate),
      targetRateCode(params.frequencyCode),
      targetBitRate(static_cast<int>(params.bitRate)),
      log(std::move(l)) {}

// The fallback is not 0, because ChooseSoundOutput takes 0 to mean that the source is not MP3.
int SourceMp3BitRate(std::span<const uint8_t> data) {
  MpegFrameInfo info;
  return FindMpegFrame(data.first(std::min(data.size(), kBitRateProbe)), info) >= 0 ? info.bitRate
                                                                                    : kDefaultMp3BitRate;
}

// Rate and channels are lowered or kept, never raised. An MP3 source of 44100 Hz, stereo and
// 128000 bit/s with targets of 22050 Hz, stereo and 160000 bit/s gives 22050 Hz, rate code 2,
// 128000 bit/s and true; with a target of 44100 Hz nothing changes and the result is false.
bool ChooseSoundOutput(SoundStepContext& context, int sourceBitRate, const CSoundParametersItem& source) {
  if (source.rate == 0) return false;
  const int sourceRate = kRateOfCode[source.rate & 3];
  bool change = false;
  if (context.targetRate < sourceRate) {
    context.outputRate = context.targetRate;
    context.outputRateCode = RateCodeOf(context.targetRate);
    change = true;
  } else {
    context.outputRate = sourceRate;
    context.outputRateCode = source.rate & 3;
  }
  const int sourceChannels = static_cast<int>(source.Channels());
  if (context.targetChannels < sourceChannels) {
    context.outputChannels = context.targetChannels;
    change = true;
  } else {
    context.outputChannels = sourceChannels;
  }
  // More bits than the source had would only add bytes, so its own bit rate is the ceiling. PCM
  // and ADPCM pass 0 and always go on to the end.
  if (sourceBitRate != 0 && context.targetBitRate >= sourceBitRate) {
    context.bitRate = sourceBitRate;
    return change;
  }
  context.bitRate = context.targetBitRate;
  return true;
}

void OptimizeEventSounds(SoundStepContext& context) {
  CTagsItem& tags = context.movie.Tags();
  for (int i = 0; i < tags.Count(); ++i)
    if (auto* sound = As<CDefineSoundTag>(tags.Get(i))) OptimizeEventSound(context, *sound);
}

void OptimizeStreamSound(SoundStepContext& context) {
  std::vector<Stream> streams;
  CollectStreams(context.movie.Tags(), "Streaming sound of the main timeline", streams);
  bool anyBlocks = false;
  // A head without blocks has nothing to encode, and a movie with only such heads should get no
  // log line about its frame rate.
  for (const Stream& s : streams) anyBlocks = anyBlocks || !s.blocks.empty();
  if (!anyBlocks) return;
  const float frameRate = context.movie.Header().GetFrameRate();
  // The negated test turns away NaN as well as 0 and negative values; OptimizeOneStream divides by
  // this rate.
  if (!(frameRate > 0)) return Log(context, "Streaming sounds kept as they are: the movie's frame rate is 0");
  for (Stream& stream : streams) OptimizeOneStream(context, stream, frameRate);
}

void OptimizeSounds(StepContext& step) {
  SoundStepContext context(step.movie, step.params.sounds, step.log);
  OptimizeEventSounds(context);
  if (step.params.sounds.streaming) OptimizeStreamSound(context);
}

}  // namespace kv
