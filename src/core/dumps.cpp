#include "core/dumps.h"

#include <cstring>

namespace kv {

CDumpItem::CDumpItem(const CDumpItem& o) : CSWFItem(o), length_(o.length_) {
  o.data_.CloneInto(data_);
}

CDumpItem& CDumpItem::operator=(const CDumpItem& o) {
  if (this != &o) {
    CSWFItem::operator=(o);
    length_ = o.length_;
    o.data_.CloneInto(data_);
  }
  return *this;
}

bool CDumpItem::Read(CSWFStream& s) {
  if (!data_.OwnsBuffer()) data_ = CSWFStream();
  data_.Seek(0);
  const int32_t rest = s.Remaining();
  if (rest < length_) {
    length_ = rest > 0 ? rest : 0;
    Report(&s, kMsgDumpCut, length_, kSeverityWarning, "New size follow");
  }
  data_.SetSize(0);
  bool ok = true;
  if (length_ > 0) ok = data_.CopyFrom(s, static_cast<uint32_t>(length_));
  data_.SetSize(static_cast<uint32_t>(length_));
  data_.Seek(0);
  return ok;
}

bool CDumpItem::Write(CSWFStream& s) {
  if (data_.GetSize() == 0) return s.Shortfall() == 0;
  return s.WriteBytes(data_.Data(), data_.GetSize());
}

void CDumpItem::SetData(const CSWFStream* s) {
  if (s == nullptr) {
    data_.SetSize(0);
    return;
  }
  s->CloneInto(data_);
  if (!data_.OwnsBuffer()) {
    // Keep our own copy: a view must not outlive the bytes it shows.
    SetBytes({s->Data(), s->GetSize()});
  }
  data_.Seek(0);
}

void CDumpItem::SetBytes(std::span<const uint8_t> bytes) {
  CSWFStream fresh;
  fresh.SetSize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty() && fresh.GetSize() == bytes.size())
    std::memcpy(fresh.MutableData(), bytes.data(), bytes.size());
  data_ = std::move(fresh);
  length_ = static_cast<int>(bytes.size());
}

bool CZDumpItem::Read(CSWFStream& s) {
  const bool ok = CDumpItem::Read(s);
  packed_ = true;
  if (inflateOnRead_ && expected_ >= 0) SetPacked(false);
  return ok;
}

bool CZDumpItem::Write(CSWFStream& s) {
  if (!packed_) SetPacked(true);
  return CDumpItem::Write(s);
}

void CZDumpItem::SetPacked(bool p) {
  if (p == packed_) return;
  CSWFStream& d = Data();
  d.Seek(0);
  packed_ = p;
  if (p) {
    d.DeflateRest(d.GetSize());
    return;
  }
  if (expected_ == -1) {
    Report(nullptr, kMsgZlibOutEstimateNotSet, 0, kSeverityError);
    packed_ = true;
    return;
  }
  d.InflateRest(d.GetSize(), static_cast<uint32_t>(expected_));
  d.Seek(0);
}

CSWFStream* CZDumpItem::GetData() {
  SetPacked(false);
  return &Data();
}

void CZDumpItem::SetData(const CSWFStream* s) {
  CDumpItem::SetData(s);
  expected_ = -1;
  packed_ = false;
}

}  // namespace kv
