/*
 * Reads and writes event sounds, the records that start them, and stream heads and blocks. Tags
 * hand the stream to their members in wire order; a failed read ends the chain, while a
 * multi-field write goes on and reports the failure at the end. Sample data takes whatever the tag
 * has left, so nothing can follow it. The sound format leaves the stored bytes alone and only
 * decides how many leading bytes Samples skips.
 */
#include "core/sounds.h"

#include <array>

namespace kv {

uint32_t SoundRateHz(uint8_t rateCode) {
  constexpr std::array<uint32_t, 4> kRates = {5500, 11025, 22050, 44100};
  // The mask keeps the index inside the table whatever the caller passes: code 5 becomes 1 and
  // gives 11025.
  return kRates[rateCode & 3u];
}

// --- parameters ---

bool CSoundParametersItem::Read(CSWFStream& s) {
  uint32_t f = 0, r = 0, z = 0, t = 0;
  // The four fields fill one byte, high bits first: 0x2F gives format 2, rate 3, size 1 and type
  // 1, which is MP3 at 44100 Hz, 16-bit stereo. They go through temporaries, so a failed read
  // leaves the members unchanged.
  if (!s.ReadBits(4, f) || !s.ReadBits(2, r) || !s.ReadBits(1, z) || !s.ReadBits(1, t)) return false;
  format = static_cast<uint8_t>(f);
  rate = static_cast<uint8_t>(r);
  size = static_cast<uint8_t>(z);
  type = static_cast<uint8_t>(t);
  // Cleared on each read, or an earlier short head would make a later write drop LatencySeek.
  latencySeekOmitted = false;
  // The long form ends here even for MP3, because in a DefineSound the seek value belongs to the
  // sample data that follows.
  if (longCount) return s.ReadUI32(sampleCount);
  uint16_t count = 0;
  if (!s.ReadUI16(count)) return false;
  sampleCount = count;
  if (format != kSoundMp3) return true;
  // Some MP3 stream heads end here; reading on would run past the tag.
  if (s.Remaining() < 2) {
    latencySeekOmitted = true;
    Report(&s, kMsgParameterMissing, 0, kSeverityHint, " LatencySeek");
    return s.Shortfall() == 0;
  }
  return s.ReadSI16(latencySeek);
}

bool CSoundParametersItem::Write(CSWFStream& s) {
  bool ok = s.WriteBits(4, format);
  // The write stands left of && so that it still runs after an earlier failure.
  ok = s.WriteBits(2, rate) && ok;
  ok = s.WriteBits(1, size) && ok;
  ok = s.WriteBits(1, type) && ok;
  if (longCount) return s.WriteUI32(sampleCount) && ok;
  ok = s.WriteUI16(static_cast<uint16_t>(sampleCount)) && ok;
  if (WritesLatencySeek()) ok = s.WriteSI16(latencySeek) && ok;
  return ok;
}

bool CPlayBackParametersItem::Read(CSWFStream& s) {
  // Four reserved bits and the 2, 1 and 1 bits below make up one byte.
  if (!ReadReserved(s, 4, 0, reserved)) return false;
  uint32_t r = 0, z = 0, t = 0;
  if (!s.ReadBits(2, r) || !s.ReadBits(1, z) || !s.ReadBits(1, t)) return false;
  rate = static_cast<uint8_t>(r);
  size = static_cast<uint8_t>(z);
  type = static_cast<uint8_t>(t);
  return true;
}

bool CPlayBackParametersItem::Write(CSWFStream& s) {
  bool ok = s.WriteBits(4, reserved);
  ok = s.WriteBits(2, rate) && ok;
  ok = s.WriteBits(1, size) && ok;
  return s.WriteBits(1, type) && ok;
}

// --- sample data ---

bool CSoundDataItem::Read(CSWFStream& s) {
  // The data has no length field of its own, so the length must be set from the stream before the
  // read.
  data_.SetLengthToRest(s);
  return data_.Read(s) && s.Shortfall() == 0;
}

std::span<const uint8_t> CSoundDataItem::BytesAfter(uint32_t prefix) const {
  const std::span<const uint8_t> b = data_.Bytes();
  // Data exactly as long as the prefix also gives an empty span; 10 bytes behind a prefix of 2
  // give 8. The result is a view into data_, not a copy.
  return b.size() > prefix ? b.subspan(prefix) : std::span<const uint8_t>{};
}

bool CAudioDataItem::Read(CSWFStream& s) {
  // The parameters must come first, as the sound data would take their bytes too.
  return parameters_.Read(s) && sound_.Read(s);
}

bool CAudioDataItem::Write(CSWFStream& s) {
  const bool ok = parameters_.Write(s);
  return sound_.Write(s) && ok;
}

void CAudioDataItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  parameters_.SetVersion(level);
  sound_.SetVersion(level);
}

// DefineSound and StartSound share the id-then-member layout.
namespace {

bool ReadIdAnd(CSWFStream& s, uint16_t& id, CSWFItem& member) {
  return s.ReadUI16(id) && member.Read(s);
}

bool WriteIdAnd(CSWFStream& s, uint16_t id, CSWFItem& member) {
  const bool ok = s.WriteUI16(id);
  return member.Write(s) && ok;
}

}  // namespace

bool CDefineSoundTag::Read(CSWFStream& s) {
  return ReadIdAnd(s, soundId, audio_);
}

bool CDefineSoundTag::Write(CSWFStream& s) {
  return WriteIdAnd(s, soundId, audio_);
}

void CDefineSoundTag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  audio_.SetVersion(level);
}

std::span<const uint8_t> CDefineSoundTag::Samples() const {
  const CSoundDataItem& data = audio_.Sound();
  // The prefix is skipped only in this view; the stored data keeps it, so Write puts it back.
  return Parameters().format == kSoundMp3 ? data.BytesAfter(kMp3EventPrefix) : data.Bytes();
}

// --- sound info ---

bool CSoundEnvelopeItem::Read(CSWFStream& s) {
  return s.ReadUI32(position) && s.ReadUI16(leftLevel) && s.ReadUI16(rightLevel);
}

bool CSoundEnvelopeItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI32(position);
  ok = s.WriteUI16(leftLevel) && ok;
  return s.WriteUI16(rightLevel) && ok;
}

CSoundEnvelopeRecordsItem& CSoundInfoItem::MakeEnvelope() {
  // An existing list is kept with its points. A new one takes this item's owner and level, which
  // covers any SetVersion call made before it existed.
  if (!envelope_) envelope_ = std::make_unique<CSoundEnvelopeRecordsItem>(GetOwner(), GetLevel());
  return *envelope_;
}

void CSoundInfoItem::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  if (envelope_) envelope_->SetVersion(level);
}

bool CSoundInfoItem::Read(CSWFStream& s) {
  if (!ReadReserved(s, 2, 0, reserved)) return false;
  bool hasEnvelope = false;
  // With the two reserved bits these flags fill one byte: 0x05 sets hasLoops and hasInPoint, so a
  // UI32 in point and a UI16 loop count follow.
  if (!s.ReadFlag(syncStop) || !s.ReadFlag(syncNoMultiple) || !s.ReadFlag(hasEnvelope) ||
      !s.ReadFlag(hasLoops) || !s.ReadFlag(hasOutPoint) || !s.ReadFlag(hasInPoint))
    return false;
  if (hasEnvelope) {
    MakeEnvelope();
  } else {
    // Drops a list left from an earlier read; otherwise the envelope test below would read records
    // that the data does not hold.
    envelope_.reset();
  }
  // The optional fields follow in the reverse order of their flags: in point, out point, loops,
  // envelope. A field whose flag is clear keeps its old value.
  if (hasInPoint && !s.ReadUI32(inPoint)) return false;
  if (hasOutPoint && !s.ReadUI32(outPoint)) return false;
  if (hasLoops && !s.ReadUI16(loopCount)) return false;
  if (envelope_ && !envelope_->Read(s)) return false;
  return s.Shortfall() == 0;
}

bool CSoundInfoItem::Write(CSWFStream& s) {
  // An envelope without points is no envelope.
  const bool hasEnvelope = envelope_ && envelope_->Count() > 0;
  bool ok = s.WriteBits(2, reserved);
  ok = s.WriteFlag(syncStop) && ok;
  ok = s.WriteFlag(syncNoMultiple) && ok;
  // The same local decides the flag and the body below, so an empty list writes neither.
  ok = s.WriteFlag(hasEnvelope) && ok;
  ok = s.WriteFlag(hasLoops) && ok;
  ok = s.WriteFlag(hasOutPoint) && ok;
  ok = s.WriteFlag(hasInPoint) && ok;
  if (hasInPoint) ok = s.WriteUI32(inPoint) && ok;
  if (hasOutPoint) ok = s.WriteUI32(outPoint) && ok;
  if (hasLoops) ok = s.WriteUI16(loopCount) && ok;
  if (hasEnvelope) ok = envelope_->Write(s) && ok;
  return ok;
}

bool CStartSoundTag::Read(CSWFStream& s) {
  return ReadIdAnd(s, soundId, info_);
}

bool CStartSoundTag::Write(CSWFStream& s) {
  return WriteIdAnd(s, soundId, info_);
}

void CStartSoundTag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  info_.SetVersion(level);
}

bool CStartSound2Tag::Read(CSWFStream& s) {
  return className_.Read(s) && info_.Read(s);
}

bool CStartSound2Tag::Write(CSWFStream& s) {
  const bool ok = className_.Write(s);
  return info_.Write(s) && ok;
}

void CStartSound2Tag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  className_.SetVersion(level);
  info_.SetVersion(level);
}

// --- streaming sound ---

bool CDefineSoundStreamHeadTag::Read(CSWFStream& s) {
  // stream_ keeps longCount at its default of false, so its sample count is read as 16 bits, with
  // LatencySeek after it for MP3.
  return playback_.Read(s) && stream_.Read(s);
}

bool CDefineSoundStreamHeadTag::Write(CSWFStream& s) {
  const bool ok = playback_.Write(s);
  return stream_.Write(s) && ok;
}

void CDefineSoundStreamHeadTag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  playback_.SetVersion(level);
  stream_.SetVersion(level);
}

void CSoundStreamBlockTag::SetVersion(uint8_t level) {
  CTag::SetVersion(level);
  data_.SetVersion(level);
}

std::span<const uint8_t> CSoundStreamBlockTag::Samples(uint8_t streamFormat) const {
  // A block does not store its format, so the caller passes the one from the stream head. An MP3
  // block of 4 bytes or fewer gives an empty span.
  return streamFormat == kSoundMp3 ? data_.BytesAfter(kMp3StreamBlockPrefix) : data_.Bytes();
}

}  // namespace kv
