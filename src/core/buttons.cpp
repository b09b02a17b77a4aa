/*
 * Reads and writes SWF button tags: the records that place characters in a button's states, its
 * actions, its colour transforms and its sounds. Each tag's Read takes the body front to back and
 * passes the same stream to its nested items, while condition actions first cut each entry into
 * its own frame. Flags, sizes and offsets are mostly worked out again at writing from what the
 * objects hold. Details that content alone would not show, such as reserved bits, a sized last
 * entry or a short sound list, are remembered from reading.
 */
#include "core/buttons.h"

#include <algorithm>

namespace kv {

namespace {

// Button record flag byte, below its two reserved bits.
enum : uint8_t {
  kHasBlendMode = 0x20,
  kHasFilterList = 0x10,
  kStateHitTest = 0x08,
  kStateDown = 0x04,
  kStateOver = 0x02,
  kStateUp = 0x01,
};

// The action offset counts from its own field, which starts at body byte 3.
constexpr uint32_t kActionOffsetField = 3;
// A condition action's size counts itself and the conditions.
constexpr uint16_t kSmallestCondActionSize = 4;

}  // namespace

// ---------------------------------------------------------------------------

CButtonRecord::CButtonRecord(CSWF* owner, uint8_t level) : CSWFItem(owner, level), matrix(owner, level) {
  // Creates the transform when the record starts at level 6. Inside a constructor the call reaches
  // this class's SetVersion, not an override further down.
  SetVersion(level);
}

// Keeps cxform_ non-null exactly at level 6, which Read relies on when it dereferences the pointer
// unchecked. A transform already there keeps its values, but leaving level 6 discards them.
void CButtonRecord::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  if (level != kButton2Level) {
    cxform_.reset();
    return;
  }
  if (!cxform_) cxform_ = std::make_unique<CCXFormItem>(GetOwner(), level);
  cxform_->hasAlpha = true;
}

void CButtonRecord::Clear() {
  reserved = 0;
  hasBlendMode = hasFilterList = false;
  stateHitTest = stateDown = stateOver = stateUp = false;
  characterId = placeDepth = 0;
  matrix.Clear();
  blendMode = 0;
  filters_.reset();
  if (cxform_) {
    cxform_->Clear();
    cxform_->hasAlpha = true;
  }
}

CFilterListItem& CButtonRecord::CreateFilters() {
  if (!filters_) filters_ = std::make_unique<CFilterListItem>(GetOwner(), GetLevel());
  return *filters_;
}

// Builds the byte that Write emits and IsEmpty tests. At level 6 the filter bit comes from
// filters_ rather than hasFilterList, so it agrees with the list that Write puts out. Reserved
// bits count too: reserved = 2 alone gives 0x80, which is not a terminator.
uint8_t CButtonRecord::FlagByte() const {
  const bool filterFlag = GetLevel() == kButton2Level ? static_cast<bool>(filters_) : hasFilterList;
  uint8_t f = static_cast<uint8_t>((reserved & 3u) << 6);
  if (hasBlendMode) f |= kHasBlendMode;
  if (filterFlag) f |= kHasFilterList;
  if (stateHitTest) f |= kStateHitTest;
  if (stateDown) f |= kStateDown;
  if (stateOver) f |= kStateOver;
  if (stateUp) f |= kStateUp;
  return f;
}

bool CButtonRecord::Read(CSWFStream& s) {
  Clear();
  uint8_t f = 0;
  if (!s.ReadUI8(f)) return false;
  reserved = f >> 6;
  hasBlendMode = (f & kHasBlendMode) != 0;
  hasFilterList = (f & kHasFilterList) != 0;
  stateHitTest = (f & kStateHitTest) != 0;
  stateDown = (f & kStateDown) != 0;
  stateOver = (f & kStateOver) != 0;
  stateUp = (f & kStateUp) != 0;
  // A zero byte is the list's terminator and has no body, so the fields stay cleared.
  if (f == 0) return true;
  if (!s.ReadUI16(characterId) || !s.ReadUI16(placeDepth) || !matrix.Read(s)) return false;
  // Below level 6 nothing follows the matrix, even if the blend or filter bit is set; the bits are
  // only remembered.
  if (GetLevel() != kButton2Level) return true;
  if (!cxform_->Read(s)) return false;
  if (hasFilterList && !CreateFilters().Read(s)) return false;
  if (hasBlendMode && !s.ReadUI8(blendMode)) return false;
  return true;
}

bool CButtonRecord::Write(CSWFStream& s) {
  const uint8_t f = FlagByte();
  bool ok = s.WriteUI8(f);
  if (f == 0) return ok;
  ok = s.WriteUI16(characterId) && ok;
  ok = s.WriteUI16(placeDepth) && ok;
  ok = matrix.Write(s) && ok;
  if (GetLevel() != kButton2Level) return ok;
  // The transform is open to callers through ColorTransform, so its alpha setting is restored
  // before writing.
  SetVersion(kButton2Level);
  ok = cxform_->Write(s) && ok;
  if (filters_) ok = filters_->Write(s) && ok;
  if (hasBlendMode) ok = s.WriteUI8(blendMode) && ok;
  return ok;
}

// Notes a failed element in failed_, because Read below ignores the base class's result and
// decides from this flag and the terminator.
bool CButtonRecordsItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  const bool ok = CSWFItemsUnCountable::ReadElement(s, e);
  if (!ok) failed_ = true;
  return ok;
}

bool CButtonRecordsItem::Read(CSWFStream& s) {
  failed_ = false;
  CSWFItemsUnCountable::Read(s);
  return !failed_ && TerminatorWasRead();
}

// ---------------------------------------------------------------------------

bool CButtonCondActionItem::Read(CSWFStream& s) {
  // Taken as bits so that the first byte becomes the high half: bytes 01 00 give 0x0100,
  // kCondIdleToOverUp.
  uint32_t c = 0;
  if (!s.ReadBits(16, c)) return false;
  conditions = static_cast<uint16_t>(c);
  return actions.Read(s) && !actions.WasCut();
}

bool CButtonCondActionItem::Write(CSWFStream& s) {
  const bool ok = s.WriteBits(16, conditions);
  return actions.Write(s) && ok;
}

bool CButtonCondActionsItem::Read(CSWFStream& s) {
  Clear();
  lastSized_ = false;
  while (s.Remaining() > 0) {
    uint16_t size = 0;
    if (!s.ReadUI16(size)) return false;
    const int32_t rest = s.Remaining();
    uint32_t length = static_cast<uint32_t>(rest);
    if (size != 0) {
      // The size includes its own two bytes. Size 10 leaves an 8-byte frame, and 4 is the least
      // that still holds the conditions. The lower bound is tested first, so size - 2u cannot
      // wrap.
      if (size < kSmallestCondActionSize || size - 2u > static_cast<uint32_t>(rest)) {
        Report(&s, kMsgReadDataMoreThanFile, size, kSeverityError, " Condition action size");
        return false;
      }
      length = size - 2u;
    }
    CSWFStream body;
    body.SetSink(s.GetSink());
    // The frame is attached before s moves past it. The next size is then found from the length
    // alone, however many bytes the entry used.
    body.Attach(s.Current(), length);
    s.ReadBytes(nullptr, length);
    std::unique_ptr<CSWFObject> entry;
    if (!CreateAndReadElement(body, entry, GetElementClass())) return false;
    Append(std::move(entry));
    lastSized_ = size != 0;
    if (size == 0) break;
  }
  return true;
}

bool CButtonCondActionsItem::Write(CSWFStream& s) {
  bool ok = true;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    CSWFObject* e = Get(i);
    if (e == nullptr) continue;
    // Each entry goes to a stream of its own first, since its size has to be written ahead of its
    // bytes.
    CSWFStream body;
    body.SetSink(s.GetSink());
    if (!WriteElement(body, *e)) return false;
    const bool last = i == n - 1;
    // An 8-byte body gets size 10. The last entry gets 0 unless it was read with a size, and with
    // 0 it is not bound by the 16-bit limit.
    const uint32_t size = (last && !lastSized_) ? 0 : body.GetSize() + 2;
    if (size > UINT16_MAX) {
      e->Report(&s, kMsgCantWrite, static_cast<int>(size), kSeverityError,
                " Condition action over 65535 bytes");
      return false;
    }
    ok = s.WriteUI16(static_cast<uint16_t>(size)) && ok;
    ok = s.WriteBytes(body.Data(), body.GetSize()) && ok;
  }
  return ok;
}

// ---------------------------------------------------------------------------

bool CDefineButtonTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(buttonId) || !records.Read(s)) return false;
  return actions.Read(s) && !actions.WasCut();
}

bool CDefineButtonTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(buttonId);
  ok = records.Write(s) && ok;
  return actions.Write(s) && ok;
}

bool CDefineButton2Tag::Read(CSWFStream& s) {
  gap.Clear();
  conditionActions.Clear();
  uint16_t offset = 0;
  if (!s.ReadUI16(buttonId) || !ReadReserved(s, 7, 0, reserved) || !s.ReadFlag(trackAsMenu) ||
      !s.ReadUI16(offset) || !records.Read(s))
    return false;
  if (offset == 0) return true;
  // The ID takes two bytes and the flags one, so an offset of 20 points at body byte 23.
  const uint32_t at = kActionOffsetField + offset;
  if (at < s.Tell() || at > s.GetSize()) {
    Report(&s, kMsgInvalidParameter, offset, kSeverityError, " ActionOffset");
    return false;
  }
  if (at > s.Tell()) {
    gap.SetLength(static_cast<int>(at - s.Tell()));
    if (!gap.Read(s)) return false;
  }
  return conditionActions.Read(s);
}

bool CDefineButton2Tag::Write(CSWFStream& s) {
  const uint32_t start = s.Tell();
  bool ok = s.WriteUI16(buttonId);
  ok = s.WriteBits(7, reserved) && ok;
  ok = s.WriteFlag(trackAsMenu) && ok;
  // Placeholder, filled in once the records' length is known. Without condition actions it stays
  // 0, which Read takes as none.
  ok = s.WriteUI16(0) && ok;
  ok = records.Write(s) && ok;
  if (conditionActions.Count() == 0 || !ok) return ok;
  ok = gap.Write(s) && ok;
  const uint32_t here = s.Tell();
  const uint32_t offset = here - (start + kActionOffsetField);
  if (offset > UINT16_MAX) {
    Report(&s, kMsgCantWrite, static_cast<int>(offset), kSeverityError, " ActionOffset");
    return false;
  }
  s.Seek(start + kActionOffsetField);
  ok = s.WriteUI16(static_cast<uint16_t>(offset)) && ok;
  // Back to the end, or the condition actions would overwrite the records.
  s.Seek(here);
  return conditionActions.Write(s) && ok;
}

// ---------------------------------------------------------------------------

bool CDefineButtonCXFormTag::Read(CSWFStream& s) {
  transforms.clear();
  if (!s.ReadUI16(buttonId)) return false;
  while (s.Remaining() > 0) {
    CCXFormItem cx(GetOwner(), GetLevel());
    // Must be set before Read, as these transforms carry no alpha terms.
    cx.hasAlpha = false;
    if (!cx.Read(s)) return false;
    transforms.push_back(cx);
  }
  return true;
}

bool CDefineButtonCXFormTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(buttonId);
  for (CCXFormItem& cx : transforms) {
    cx.hasAlpha = false;
    ok = cx.Write(s) && ok;
  }
  return ok;
}

// ---------------------------------------------------------------------------

CSoundInfoItem& CDefineButtonSoundTag::CreateInfo(int transition) {
  // Out-of-range transitions are clamped: -1 gives entry 0 and 7 gives entry 3.
  Entry& e = sounds[static_cast<size_t>(std::clamp(transition, 0, kTransitions - 1))];
  if (!e.info) e.info = std::make_unique<CSoundInfoItem>(GetOwner(), GetLevel());
  return *e.info;
}

bool CDefineButtonSoundTag::Read(CSWFStream& s) {
  for (Entry& e : sounds) {
    e.soundId = 0;
    e.info.reset();
  }
  entries = 0;
  if (!s.ReadUI16(buttonId)) return false;
  for (int i = 0; i < kTransitions && s.Remaining() > 0; ++i) {
    Entry& e = sounds[static_cast<size_t>(i)];
    if (!s.ReadUI16(e.soundId)) return false;
    // Counted before the zero check, so a trailing zero ID is written back as well.
    entries = i + 1;
    if (e.soundId == 0) continue;
    if (!CreateInfo(i).Read(s)) return false;
  }
  return true;
}

bool CDefineButtonSoundTag::Write(CSWFStream& s) {
  // Writes at least as many entries as were read, and more if a later sound has been set. With one
  // entry read and sounds[2] given an ID, n becomes 3 and an unset entry 1 goes out as a zero ID.
  int n = entries;
  for (int i = 0; i < kTransitions; ++i)
    if (sounds[static_cast<size_t>(i)].soundId != 0) n = std::max(n, i + 1);
  bool ok = s.WriteUI16(buttonId);
  for (int i = 0; i < n; ++i) {
    Entry& e = sounds[static_cast<size_t>(i)];
    ok = s.WriteUI16(e.soundId) && ok;
    if (e.soundId == 0) continue;
    // CreateInfo supplies a fresh sound info if an ID was set without one, because a nonzero ID
    // must be followed by it.
    ok = CreateInfo(i).Write(s) && ok;
  }
  return ok;
}

}  // namespace kv
