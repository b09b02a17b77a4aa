/*
 * Reads and writes lists of records whose length is either marked by an empty last element or
 * given by a count. CSWFItems creates elements through the class factory and passes its level on
 * to them; the two Read loops build on its helpers and differ in when they stop. Countable lists
 * get their number from ReadCount before the loop, and the subclasses change just how that number
 * is stored. Both loops also stop when the data runs out or elements stop consuming it.
 */
#include "core/collections.h"

#include "core/class_factory.h"

namespace kv {

namespace {

// Elements that consume no data are legal (glyph entries of zero bits) but bounded,
// so hostile counts cannot make a list loop without end.
constexpr int kMaxEmptyElementsInARow = 65536;

// Compares bits as well as bytes, since a short record may end within the byte where it began and
// must still count as having consumed data.
struct Cursor {
  uint32_t pos;
  uint8_t bits;
  bool operator==(const Cursor&) const = default;
};

Cursor At(const CSWFStream& s) {
  return {s.Tell(), s.BitsLeft()};
}

}  // namespace

void CSWFItems::SetVersion(uint8_t level) {
  CSWFItem::SetVersion(level);
  elements_.ApplyLevel(level);
}

std::unique_ptr<CSWFObject> CSWFItems::CreateElement(int classId, const CSWFStream* s) {
  auto e = CreateObject(GetLevel(), GetOwner(), classId);
  if (!e) Report(s, kMsgCantAllocate, classId, kSeverityFatalError);
  return e;
}

// The level is set first because elements may have been made or added under another level than the
// one now in use.
bool CSWFItems::ReadElement(CSWFStream& s, CSWFObject& e) {
  e.SetVersion(GetLevel());
  if (e.Read(s)) return true;
  e.Report(&s, kMsgCantRead, 0, kSeverityError);
  return false;
}

bool CSWFItems::WriteElement(CSWFStream& s, CSWFObject& e) {
  e.SetVersion(GetLevel());
  if (e.Write(s)) return true;
  e.Report(&s, kMsgCantWrite, 0, kSeverityError);
  return false;
}

// On false, a null `out` means that nothing could be created, while a filled one means that
// reading failed. The Read loops rely on this: they stop on the former and keep the element in the
// latter case.
bool CSWFItems::CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId) {
  out = CreateElement(classId, &s);
  if (!out) return false;
  return ReadElement(s, *out);
}

bool CSWFItems::WriteRecord(CSWFStream& s, CSWFObject& e) {
  return WriteElement(s, e);
}

int CSWFItems::AppendNew(int /*kind*/) {
  auto e = CreateElement(elementClass_);
  if (!e) return -1;
  return elements_.Append(std::move(e));
}

bool CSWFItems::WriteElements(CSWFStream& s) {
  // Streams grow geometrically, so no per-element reallocation happens here; the
  // stream is cut back once at the end in case it held more than was written.
  bool ok = true;
  for (CSWFObject* e : elements_) {
    if (e == nullptr) continue;
    if (!WriteRecord(s, *e)) {
      ok = false;
      break;
    }
  }
  // A partly used byte counts as a whole one: at position 10 with 3 bits left the size becomes 11,
  // with 8 left it stays 10.
  s.SetSize(s.Tell() + (s.BitsLeft() != 8 ? 1u : 0u));
  return ok;
}

// ---------------------------------------------------------------------------

void CSWFItemsUnCountable::SetVersion(uint8_t level) {
  CSWFItems::SetVersion(level);
  // The terminator is stored outside the element list, so the base call does not reach it.
  if (terminator_) terminator_->SetVersion(level);
}

void CSWFItemsUnCountable::SetTerminator(const CSWFObject* item) {
  if (item == nullptr) {
    terminator_.reset();
    return;
  }
  terminator_ = item->Clone(GetOwner(), GetLevel());
}

bool CSWFItemsUnCountable::IsTerminator(const CSWFObject* item) const {
  if (item == nullptr) return false;
  const CSWFItem* i = AsItem(item);
  return i != nullptr && i->IsEmpty();
}

// Any way out of the loop leaves a fresh terminator: the one found in the data, or a cleared new
// element if none was found. That is why a list cut short still returns true, with
// TerminatorWasRead() false.
bool CSWFItemsUnCountable::Read(CSWFStream& s) {
  Clear();
  terminatorRead_ = false;
  int emptyInARow = 0;
  bool supply = false;
  bool endOfData = true;
  while (s.Shortfall() >= 0) {
    const Cursor before = At(s);
    std::unique_ptr<CSWFObject> e;
    const bool ok = CreateAndReadElement(s, e, GetElementClass());
    if (!ok && !e) {
      Report(&s, kMsgCantReadTag, 0, kSeverityMessage);
      supply = true;
      endOfData = false;
      break;
    }
    // Tested before Append, so the terminator is not counted among the elements.
    if (IsTerminator(e.get())) {
      terminator_ = std::move(e);
      terminatorRead_ = true;
      endOfData = false;
      break;
    }
    Append(std::move(e));
    emptyInARow = (At(s) == before) ? emptyInARow + 1 : 0;
    // With no data left, one element that consumed nothing is enough to stop, as further ones
    // could not advance either.
    if (emptyInARow >= kMaxEmptyElementsInARow || (emptyInARow > 0 && s.Remaining() == 0)) break;
  }
  if (endOfData) {
    Report(&s, kMsgReadDataMoreThanFile, 0, kSeverityError);
    supply = true;
  }
  if (supply) {
    auto t = CreateElement(GetElementClass(), &s);
    if (auto* item = AsItem(t.get())) item->Clear();
    terminator_ = std::move(t);
  }
  return true;
}

bool CSWFItemsUnCountable::WriteTerminator(CSWFStream& s) {
  if (terminator_) return WriteRecord(s, *terminator_);
  auto t = CreateElement(GetElementClass(), &s);
  if (!t) return false;
  if (auto* item = AsItem(t.get())) item->Clear();
  return WriteRecord(s, *t);
}

bool CSWFItemsUnCountable::Write(CSWFStream& s) {
  if (!WriteElements(s)) return false;
  return WriteTerminator(s);
}

// ---------------------------------------------------------------------------

bool CSWFItemsCountable::ReadCount(CSWFStream& /*s*/, int& n) {
  n = 0;
  return true;
}

bool CSWFItemsCountable::WriteCount(CSWFStream& /*s*/, int /*n*/) {
  return true;
}

bool CSWFItemsCountable::Read(CSWFStream& s) {
  Clear();
  int n = 0;
  if (!ReadCount(s, n)) return false;
  bool result = true;
  int emptyInARow = 0;
  while (Count() < n) {
    if (s.Shortfall() < 0) {
      Report(&s, kMsgReadDataMoreThanFile, 0, kSeverityError);
      result = false;
      break;
    }
    const Cursor before = At(s);
    std::unique_ptr<CSWFObject> e;
    const bool ok = CreateAndReadElement(s, e, GetElementClass());
    if (!ok && !e) break;
    Append(std::move(e));
    emptyInARow = (At(s) == before) ? emptyInARow + 1 : 0;
    if (emptyInARow >= kMaxEmptyElementsInARow) {
      Report(&s, kMsgReadDataMoreThanFile, 0, kSeverityError);
      result = false;
      break;
    }
  }
  return result;
}

bool CSWFItemsCountable::Write(CSWFStream& s) {
  int n = 0;
  // Null entries are left out because WriteElements skips them; the stored count must match the
  // records that follow.
  for (CSWFObject* e : Elements())
    if (e != nullptr) ++n;
  if (!WriteCount(s, n)) return false;
  return WriteElements(s);
}

bool CSWFItemsDefineCountable::ReadCount(CSWFStream& /*s*/, int& n) {
  // Nothing is read from the stream, so the owner must call SetDefinedCount before Read; with the
  // initial 0 the list stays empty.
  n = definedCount_;
  return true;
}

bool CSWFItemsDefineCountable::WriteCount(CSWFStream& /*s*/, int /*n*/) {
  return true;
}

bool CSWFItemsAutoCountable::ReadCountField(CSWFStream& /*s*/, int& n) {
  n = 0;
  return true;
}

bool CSWFItemsAutoCountable::WriteCountField(CSWFStream& /*s*/, int /*n*/) {
  return true;
}

bool CSWFItemsByteCount::ReadCountField(CSWFStream& s, int& n) {
  uint8_t v = 0;
  const bool ok = s.ReadUI8(v);
  n = v;
  return ok;
}

bool CSWFItemsByteCount::WriteCountField(CSWFStream& s, int n) {
  return s.WriteUI8(static_cast<uint8_t>(n & 0xFF));
}

bool CSWFItemsEncodedU32Count::ReadCountField(CSWFStream& s, int& n) {
  uint32_t v = 0;
  const bool ok = s.ReadEncodedU32(v);
  // Larger values would turn negative in an int and end the loop at once. 0xFFFFFFFF becomes
  // INT32_MAX, and the loop then stops when the data runs out.
  n = v > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(v);
  return ok;
}

bool CSWFItemsEncodedU32Count::WriteCountField(CSWFStream& s, int n) {
  return s.WriteEncodedU32(static_cast<uint32_t>(n));
}

bool CSWFItemsWordCount::ReadCountField(CSWFStream& s, int& n) {
  uint16_t v = 0;
  const bool ok = s.ReadUI16(v);
  n = v;
  return ok;
}

bool CSWFItemsWordCount::WriteCountField(CSWFStream& s, int n) {
  return s.WriteUI16(static_cast<uint16_t>(n));
}

bool CSWFItemsByteWordCount::ReadCountField(CSWFStream& s, int& n) {
  uint8_t b = 0;
  if (!s.ReadUI8(b)) {
    n = 0;
    return false;
  }
  n = b;
  // At level 1 the byte 0xFF is simply the count 255; at other levels it announces a 16-bit count.
  if (b == 0xFF && GetLevel() != 1) {
    uint16_t w = 0;
    const bool ok = s.ReadUI16(w);
    n = w;
    return ok;
  }
  return true;
}

bool CSWFItemsByteWordCount::WriteCountField(CSWFStream& s, int n) {
  // 254 takes one byte, but 255 already needs the long form, 0xFF and then 255 as UI16, because a
  // lone 0xFF would be read as the escape.
  if (GetLevel() == 1 || n < 255) return s.WriteUI8(static_cast<uint8_t>(n & 0xFF));
  return s.WriteUI8(0xFF) && s.WriteUI16(static_cast<uint16_t>(n));
}

}  // namespace kv
