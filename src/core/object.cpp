/*
 * Supplies the defaults of the object model and the lookups that lead from an object to its movie.
 * Version and sink are both found through the owner; the movie has no owner, so it is recognised
 * by its class id and asked directly.
 */
#include "core/object.h"

#include "core/movie.h"

namespace kv {

bool CSWFObject::Read(CSWFStream& /*s*/) {
  return true;
}
bool CSWFObject::Write(CSWFStream& /*s*/) {
  return true;
}

std::unique_ptr<CSWFObject> CSWFObject::Clone(CSWF* owner, uint8_t level) const {
  return CloneWithCopyConstructor<CSWFObject>(*this, owner, level);
}

uint8_t CSWFObject::MovieVersion() const {
  if (owner_ != nullptr) return owner_->Header().GetVersion();
  if (GetClassId() == kClassSWF) return static_cast<const CSWF*>(this)->Header().GetVersion();
  return 0;
}

CLowCoreInterface* CSWFObject::SinkFor(const CSWFStream* s) const {
  if (s != nullptr && s->GetSink() != nullptr) return s->GetSink();
  if (owner_ != nullptr) return owner_->GetSink();
  if (GetClassId() == kClassSWF) return static_cast<const CSWF*>(this)->GetSink();
  return nullptr;
}

void CSWFObject::Report(const CSWFStream* s, int code, int data, uint8_t severity, const char* details,
                        ...) const {
  CLowCoreInterface* sink = SinkFor(s);
  // Without a sink the message is dropped.
  if (sink == nullptr) return;
  va_list args;
  va_start(args, details);
  sink->ReportV(this, code, data, severity, details, args);
  va_end(args);
}

// With expected 0 and 3 in the file, stored becomes 3, a warning is reported and the result is
// still true. If the bits cannot be read, stored keeps its former value.
bool CSWFItem::ReadReserved(CSWFStream& s, unsigned bits, uint32_t expected, uint32_t& stored) {
  uint32_t v = 0;
  if (!s.ReadBits(bits, v)) {
    Report(&s, kMsgInvalidParameter, 0, kSeverityFatalError);
    return false;
  }
  stored = v;
  if (v != expected) Report(&s, kMsgInvalidReserved, static_cast<int>(v), kSeverityWarning);
  return true;
}

}  // namespace kv
