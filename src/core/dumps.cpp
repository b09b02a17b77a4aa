/*
 * Holds blocks of bytes copied out of a stream and, in the zlib variant, moves them between
 * compressed and inflated forms. The length set beforehand decides how many bytes Read takes,
 * while the data's own size decides what Write puts out. For a zlib block packed_ says which form
 * the data is in; SetPacked converts it in place, and Write packs an inflated block first.
 */
#include "core/dumps.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/container_codec.h"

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
  // A stream that only views bytes owned elsewhere is replaced, so the copy below cannot write
  // into them.
  if (!data_.OwnsBuffer()) data_ = CSWFStream();
  data_.Seek(0);
  const int32_t rest = s.Remaining();
  if (rest < length_) {
    // With a length of 100 and 40 bytes left, the length becomes 40 and the report carries 40.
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
  // The copy is finished before data_ is replaced, so the bytes passed in may lie inside the
  // current data_.
  CSWFStream fresh;
  fresh.SetSize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty() && fresh.GetSize() == bytes.size())
    std::memcpy(fresh.MutableData(), bytes.data(), bytes.size());
  data_ = std::move(fresh);
  length_ = static_cast<int>(bytes.size());
}

ZlibInflation InflateZlib(std::span<const uint8_t> in, uint64_t limit, std::vector<uint8_t>* out) {
  ZlibInflation r;
  if (out != nullptr) out->clear();
  // The cap keeps limit - produced + 1 from wrapping to 0 when a caller passes the largest 64-bit
  // value.
  limit = std::min(limit, uint64_t{1} << 40);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return r;
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  uint8_t chunk[1 << 16];
  try {
    for (;;) {
      // One byte beyond the limit tells a stream that holds more from one that ends there.
      const auto room = static_cast<uInt>(std::min<uint64_t>(sizeof chunk, limit - r.produced + 1));
      zs.next_out = chunk;
      zs.avail_out = room;
      const int rc = inflate(&zs, Z_NO_FLUSH);
      const uint64_t got = room - zs.avail_out;
      // With a limit of 10 the room is 11: a 10-byte stream yields 10 and can reach its end, while
      // an 11-byte one yields 11, keeps 10 and sets overLimit.
      const uint64_t keep = std::min(got, limit - r.produced);
      if (out != nullptr) out->insert(out->end(), chunk, chunk + keep);
      r.produced += keep;
      if (got > keep) {
        r.overLimit = true;
        break;
      }
      if (rc == Z_STREAM_END) {
        r.complete = true;
        break;
      }
      // Damaged data, or the input ended before the stream did.
      if (rc != Z_OK) break;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while growing out counts as an incomplete stream; catching it here
    // lets inflateEnd still free the zlib state.
    r.complete = false;
  }
  inflateEnd(&zs);
  return r;
}

bool CZDumpItem::Read(CSWFStream& s) {
  const bool ok = CDumpItem::Read(s);
  // The bytes just read are compressed, and SetPacked does nothing unless packed_ differs from the
  // form asked for. A failed inflation does not change the result of Read: the block stays packed.
  packed_ = true;
  if (inflateOnRead_ && expected_ >= 0) SetPacked(false);
  return ok;
}

bool CZDumpItem::Write(CSWFStream& s) {
  // The block stays packed afterwards, so a stream pointer obtained earlier from GetData now shows
  // compressed bytes.
  if (!packed_) SetPacked(true);
  return CDumpItem::Write(s);
}

void CZDumpItem::SetPacked(bool p) {
  if (p == packed_) return;
  CSWFStream& d = Data();
  d.Seek(0);
  packed_ = p;
  if (p) {
    if (d.GetSize() == 0) {
      // Nothing still packs to a whole zlib stream, which readers of the block expect.
      const int length = GetLength();
      uint8_t empty[16];
      uLongf n = sizeof empty;
      if (compress2(empty, &n, nullptr, 0, 9) == Z_OK) SetBytes({empty, n});
      SetLength(length);
      return;
    }
    std::vector<uint8_t> out;
    if (ZlibCompress({d.Data(), d.GetSize()}, 0, out)) {
      // SetBytes sets the length to the compressed size; the old one is put back because it counts
      // what the next Read takes.
      const int length = GetLength();
      SetBytes(out);
      SetLength(length);
    } else {
      d.DeflateRest(d.GetSize());
    }
    return;
  }
  // The expected size serves only as a sign that inflating is allowed; its value does not bound
  // the output, kMaxInflatedBytes does.
  if (expected_ == -1) {
    Report(nullptr, kMsgZlibOutEstimateNotSet, 0, kSeverityError);
    packed_ = true;
    return;
  }
  // Inflate beside the data: a stream that does not inflate completely stays as it
  // was, so writing puts back the original bytes instead of compressing a fragment.
  std::vector<uint8_t> out;
  const ZlibInflation z = InflateZlib(Bytes(), kMaxInflatedBytes, &out);
  if (!z.complete) {
    Report(nullptr, kMsgCantDecompress, static_cast<int>(z.produced), kSeverityWarning);
    packed_ = true;
    return;
  }
  const int length = GetLength();
  SetBytes(out);
  SetLength(length);
}

ZlibInflation CZDumpItem::InflatedCopy(std::vector<uint8_t>& out, uint64_t limit) const {
  if (packed_) return InflateZlib(Bytes(), limit, &out);
  const std::span<const uint8_t> b = Bytes();
  ZlibInflation r;
  // Mirrors the result of InflateZlib: 100 held bytes with a limit of 40 give 40 bytes, overLimit
  // set and complete false.
  r.complete = b.size() <= limit;
  r.overLimit = !r.complete;
  r.produced = std::min<uint64_t>(b.size(), limit);
  out.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(r.produced));
  return r;
}

void CZDumpItem::SetInflatedBytes(std::span<const uint8_t> bytes) {
  SetBytes(bytes);
  // A count other than -1 lets SetPacked(false) inflate the block again after a Write has packed
  // it.
  expected_ = static_cast<int>(bytes.size());
  packed_ = false;
}

CSWFStream* CZDumpItem::GetData() {
  // If inflating is refused or fails, the returned stream still holds the compressed bytes;
  // IsPacked tells the two cases apart.
  SetPacked(false);
  return &Data();
}

void CZDumpItem::SetData(const CSWFStream* s) {
  CDumpItem::SetData(s);
  // The new bytes count as the inflated form. Once a Write has packed them, SetPacked(false)
  // refuses until an expected size is set again.
  expected_ = -1;
  packed_ = false;
}

}  // namespace kv
