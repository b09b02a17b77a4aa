// Sound tags and records: event sounds and how they are started, streaming sound
// heads and blocks. Sample data is kept exactly as read.
#pragma once

#include <cstdint>
#include <span>

#include "core/collections.h"
#include "core/dumps.h"
#include "core/strings.h"

namespace kv {

// SoundFormat values the media steps tell apart.
enum SoundFormat : uint8_t {
  kSoundPcmNative = 0,
  kSoundAdpcm = 1,
  kSoundMp3 = 2,
  kSoundPcmLittleEndian = 3,
  kSoundNellymoser16k = 4,
  kSoundNellymoser8k = 5,
  kSoundNellymoser = 6,
  kSoundSpeex = 11,
};

// Bytes in front of the MP3 frames of a sound data block: SeekSamples in a
// DefineSound, SampleCount and SeekSamples in a SoundStreamBlock.
inline constexpr uint32_t kMp3EventPrefix = 2;
inline constexpr uint32_t kMp3StreamBlockPrefix = 4;

// Sampling rate of a SWF rate code: 5500, 11025, 22050 or 44100 Hz.
uint32_t SoundRateHz(uint8_t rateCode);

// Format, rate, sample size and channels of a sound, then its sample count: UI32
// in a DefineSound (long count), UI16 in a stream head, followed there by
// LatencySeek for MP3.
class CSoundParametersItem : public CSWFItem {
  KV_CLASS(CSoundParametersItem, kClassSoundParametersItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint32_t RateHz() const { return SoundRateHz(rate); }
  unsigned Channels() const { return type + 1u; }
  unsigned SampleBytes() const { return size + 1u; }
  // Whether LatencySeek is on the wire: the short count form with MP3, unless the
  // head that was read left it out.
  bool WritesLatencySeek() const { return !longCount && format == kSoundMp3 && !latencySeekOmitted; }

  uint8_t format = 0;  // UB[4]
  uint8_t rate = 0;    // UB[2]
  uint8_t size = 0;    // UB[1]: 0 = 8-bit, 1 = 16-bit
  uint8_t type = 0;    // UB[1]: 0 = mono, 1 = stereo
  // Not on the wire: set by the owner (DefineSound) at construction.
  bool longCount = false;
  uint32_t sampleCount = 0;
  int16_t latencySeek = 0;
  // An MP3 stream head that ended before LatencySeek is written back the same way.
  bool latencySeekOmitted = false;
};

// The playback byte of a stream head: reserved bits, then rate, size and type.
class CPlayBackParametersItem : public CSWFItem {
  KV_CLASS(CPlayBackParametersItem, kClassPlayBackParametersItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint8_t rate = 0;
  uint8_t size = 0;
  uint8_t type = 0;
  uint32_t reserved = 0;  // UB[4], as read
};

// Sample data that runs to the end of the tag.
class CSoundDataItem : public CSWFItem {
  KV_CLASS(CSoundDataItem, kClassSoundDataItem)
 public:
  explicit CSoundDataItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), data_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override { return data_.Write(s); }
  bool IsEmpty() const override { return data_.IsEmpty(); }
  void Clear() override { data_.Clear(); }

  std::span<const uint8_t> Bytes() const { return data_.Bytes(); }
  // The bytes behind a prefix (MP3 frames behind SeekSamples, for instance); empty
  // when the data is shorter than the prefix.
  std::span<const uint8_t> BytesAfter(uint32_t prefix) const;
  void SetBytes(std::span<const uint8_t> bytes) { data_.SetBytes(bytes); }
  CDumpItem& Data() { return data_; }
  const CDumpItem& Data() const { return data_; }

 private:
  CDumpItem data_;
};

// Parameters with the long sample count, then the sample data.
class CAudioDataItem : public CSWFItem {
  KV_CLASS(CAudioDataItem, kClassAudioDataItem)
 public:
  explicit CAudioDataItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), parameters_(owner, level), sound_(owner, level) {
    parameters_.longCount = true;
  }
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CSoundParametersItem& Parameters() { return parameters_; }
  const CSoundParametersItem& Parameters() const { return parameters_; }
  CSoundDataItem& Sound() { return sound_; }
  const CSoundDataItem& Sound() const { return sound_; }

 private:
  CSoundParametersItem parameters_;
  CSoundDataItem sound_;
};

class CDefineSoundTag : public CTag {
  KV_CLASS(CDefineSoundTag, kClassDefineSoundTag)
 public:
  explicit CDefineSoundTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), audio_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CAudioDataItem& Audio() { return audio_; }
  const CAudioDataItem& Audio() const { return audio_; }
  CSoundParametersItem& Parameters() { return audio_.Parameters(); }
  const CSoundParametersItem& Parameters() const { return audio_.Parameters(); }
  // The encoded samples: for MP3 the frames behind SeekSamples, else the whole data.
  std::span<const uint8_t> Samples() const;

  uint16_t soundId = 0;

 private:
  CAudioDataItem audio_;
};

// Pos44 (samples at 44 kHz), then the left and right levels.
class CSoundEnvelopeItem : public CSWFItem {
  KV_CLASS(CSoundEnvelopeItem, kClassSoundEnvelopeItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint32_t position = 0;
  uint16_t leftLevel = 0;
  uint16_t rightLevel = 0;
};

// EnvPoints (UI8), then the envelope records.
class CSoundEnvelopeRecordsItem : public CSWFItemsByteCount {
  KV_CLASS(CSoundEnvelopeRecordsItem, kClassSoundEnvelopeRecordsItem)
 public:
  explicit CSoundEnvelopeRecordsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsByteCount(owner, level, kClassSoundEnvelopeItem) {}
};

// SOUNDINFO: how a sound is started. The envelope list stands for HasEnvelope.
class CSoundInfoItem : public CSWFItem {
  KV_CLASS(CSoundInfoItem, kClassSoundInfoItem)
 public:
  using CSWFItem::CSWFItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CSoundEnvelopeRecordsItem* Envelope() const { return envelope_.get(); }
  // Creates an empty envelope list when there is none; returns it.
  CSoundEnvelopeRecordsItem& MakeEnvelope();
  void RemoveEnvelope() { envelope_.reset(); }

  uint32_t reserved = 0;  // UB[2], as read
  bool syncStop = false;
  bool syncNoMultiple = false;
  bool hasLoops = false;
  bool hasInPoint = false;
  bool hasOutPoint = false;
  uint32_t inPoint = 0;
  uint32_t outPoint = 0;
  uint16_t loopCount = 0;

 private:
  Owned<CSoundEnvelopeRecordsItem> envelope_;
};

class CStartSoundTag : public CTag {
  KV_CLASS(CStartSoundTag, kClassStartSoundTag)
 public:
  explicit CStartSoundTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), info_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CSoundInfoItem& Info() { return info_; }
  const CSoundInfoItem& Info() const { return info_; }

  uint16_t soundId = 0;

 private:
  CSoundInfoItem info_;
};

// StartSound2 names the sound by its class instead of its id.
class CStartSound2Tag : public CTag {
  KV_CLASS(CStartSound2Tag, kClassStartSound2Tag)
 public:
  explicit CStartSound2Tag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), className_(owner, level), info_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  C0TrmStringItem& ClassName() { return className_; }
  const C0TrmStringItem& ClassName() const { return className_; }
  CSoundInfoItem& Info() { return info_; }
  const CSoundInfoItem& Info() const { return info_; }

 private:
  C0TrmStringItem className_;
  CSoundInfoItem info_;
};

// Base of SoundStreamHead and SoundStreamHead2: playback byte, then the stream's
// parameters with the short sample count.
class CDefineSoundStreamHeadTag : public CTag {
  KV_CLASS(CDefineSoundStreamHeadTag, kClassDefineSoundStreamHeadTag)
 public:
  explicit CDefineSoundStreamHeadTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), playback_(owner, level), stream_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CPlayBackParametersItem& Playback() { return playback_; }
  const CPlayBackParametersItem& Playback() const { return playback_; }
  CSoundParametersItem& Stream() { return stream_; }
  const CSoundParametersItem& Stream() const { return stream_; }

 private:
  CPlayBackParametersItem playback_;
  CSoundParametersItem stream_;
};

class CSoundStreamHeadTag : public CDefineSoundStreamHeadTag {
  KV_CLASS(CSoundStreamHeadTag, kClassSoundStreamHeadTag)
 public:
  using CDefineSoundStreamHeadTag::CDefineSoundStreamHeadTag;
};

class CSoundStreamHead2Tag : public CDefineSoundStreamHeadTag {
  KV_CLASS(CSoundStreamHead2Tag, kClassSoundStreamHead2Tag)
 public:
  using CDefineSoundStreamHeadTag::CDefineSoundStreamHeadTag;
};

// One frame's share of the streaming sound: the whole tag is sample data.
class CSoundStreamBlockTag : public CTag {
  KV_CLASS(CSoundStreamBlockTag, kClassSoundStreamBlockTag)
 public:
  explicit CSoundStreamBlockTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), data_(owner, level) {}
  bool Read(CSWFStream& s) override { return data_.Read(s); }
  bool Write(CSWFStream& s) override { return data_.Write(s); }
  void SetVersion(uint8_t level) override;
  CSoundDataItem& Data() { return data_; }
  const CSoundDataItem& Data() const { return data_; }
  // The encoded samples of a block of a stream in this format: for MP3 the frames
  // behind SampleCount and SeekSamples, else the whole block.
  std::span<const uint8_t> Samples(uint8_t streamFormat) const;

 private:
  CSoundDataItem data_;
};

}  // namespace kv
