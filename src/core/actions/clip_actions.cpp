/*
 * Reads and writes clip actions as a reserved word, the flags of all events, then records up to
 * one with no event. MovieVersion() picks the width of the flags on both paths. A record's size
 * confines its key code and actions to a stream of their own, and a record that fails makes the
 * whole read fail.
 */
#include "core/actions/clip_actions.h"

namespace kv {

namespace {

constexpr uint8_t kFirstVersionWithWideEvents = 6;

}  // namespace

bool CClipEventFlagsItem::Read(CSWFStream& s) {
  mask_ = 0;
  if (MovieVersion() >= kFirstVersionWithWideEvents) {
    uint32_t v = 0;
    if (!s.ReadUI32(v)) return false;
    // A mask with only higher bits becomes empty and so ends the record list: 0x80000 gives 0.
    mask_ = v & kClipEventMask;
    return true;
  }
  uint16_t v = 0;
  if (!s.ReadUI16(v)) return false;
  mask_ = v;
  return true;
}

bool CClipEventFlagsItem::Write(CSWFStream& s) {
  if (MovieVersion() >= kFirstVersionWithWideEvents) return s.WriteUI32(mask_);
  return s.WriteUI16(static_cast<uint16_t>(mask_));
}

bool CClipActionsRecordItem::Read(CSWFStream& s) {
  keyCode = 0;
  actions.Clear();
  if (!events.Read(s)) return false;
  if (events.IsEmpty()) return true;
  uint32_t size = 0;
  if (!s.ReadUI32(size)) return false;
  const int32_t rest = s.Remaining();
  // The sign is tested first, since the cast would turn a negative rest into a huge count.
  if (rest < 0 || size > static_cast<uint32_t>(rest)) {
    Report(&s, kMsgReadDataMoreThanFile, 0, kSeverityError, " Clip action size:%u, rest:%d", size, rest);
    return false;
  }
  CSWFStream body;
  body.SetSink(s.GetSink());
  body.Attach(s.Current(), size);
  // Skips the body in the outer stream, so the next record starts after `size` bytes however many
  // the actions use.
  s.ReadBytes(nullptr, size);
  if (events.Has(kClipEventKeyPress) && !body.ReadUI8(keyCode)) return false;
  return actions.Read(body) && !actions.WasCut();
}

bool CClipActionsRecordItem::Write(CSWFStream& s) {
  if (!events.Write(s)) return false;
  if (events.IsEmpty()) return true;
  // Built apart because the size goes out before the body.
  CSWFStream body;
  body.SetSink(s.GetSink());
  bool ok = true;
  if (events.Has(kClipEventKeyPress)) ok = body.WriteUI8(keyCode);
  ok = actions.Write(body) && ok;
  ok = s.WriteUI32(body.GetSize()) && ok;
  return s.WriteBytes(body.Data(), body.GetSize()) && ok;
}

bool CClipActionsRecordsItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  const bool ok = CSWFItemsUnCountable::ReadElement(s, e);
  // Kept because Read() ignores what the base Read() returns.
  if (!ok) failed_ = true;
  return ok;
}

bool CClipActionsRecordsItem::Read(CSWFStream& s) {
  failed_ = false;
  CSWFItemsUnCountable::Read(s);
  return !failed_ && TerminatorWasRead();
}

bool CClipActionsItem::Read(CSWFStream& s) {
  uint16_t reserved = 0;
  if (!s.ReadUI16(reserved)) return false;
  if (reserved != 0) Report(&s, kMsgInvalidReserved, reserved, kSeverityHint);
  return allEvents.Read(s) && records.Read(s);
}

bool CClipActionsItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(0);
  ok = allEvents.Write(s) && ok;
  return records.Write(s) && ok;
}

}  // namespace kv
