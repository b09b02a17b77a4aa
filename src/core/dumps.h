// Raw blocks of bytes, plain or zlib-packed (inflated on demand).
#pragma once

#include <span>
#include <vector>

#include "core/object.h"

namespace kv {

// The most bytes a zlib block of the movie is inflated to in memory (media data of
// a real movie stays far below; hostile data stops here instead of eating memory).
inline constexpr uint64_t kMaxInflatedBytes = uint64_t{1} << 28;

// The outcome of inflating a zlib stream.
struct ZlibInflation {
  bool complete = false;   // the stream reached its end without error
  bool overLimit = false;  // the stream holds more than the limit
  uint64_t produced = 0;   // bytes produced, at most the limit
};

// Inflates a zlib stream without touching its source. At most `limit` bytes are
// produced; they are kept in `out` when it is given.
ZlibInflation InflateZlib(std::span<const uint8_t> in, uint64_t limit, std::vector<uint8_t>* out);

class CDumpItem : public CSWFItem {
  KV_CLASS(CDumpItem, kClassDumpItem)
 public:
  using CSWFItem::CSWFItem;
  CDumpItem(const CDumpItem& o);
  CDumpItem& operator=(const CDumpItem& o);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return data_.GetSize() == 0; }
  void Clear() override { data_.SetSize(0); }

  // The number of bytes the next Read takes.
  int GetLength() const { return length_; }
  void SetLength(int n) { length_ = n; }
  // Makes the next Read take every byte that remains in the stream.
  void SetLengthToRest(const CSWFStream& s) { length_ = s.Remaining() > 0 ? s.Remaining() : 0; }
  virtual CSWFStream* GetData() { return &data_; }
  virtual void SetData(const CSWFStream* s);
  void SetBytes(std::span<const uint8_t> bytes);
  std::span<const uint8_t> Bytes() const { return {data_.Data(), data_.GetSize()}; }

 protected:
  CSWFStream& Data() { return data_; }
  const CSWFStream& Data() const { return data_; }

 private:
  int length_ = 0;
  CSWFStream data_;
};

// A zlib stream whose inflated form is made on demand.
class CZDumpItem : public CDumpItem {
  KV_CLASS(CZDumpItem, kClassZDumpItem)
 public:
  using CDumpItem::CDumpItem;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // Inflates first.
  CSWFStream* GetData() override;
  void SetData(const CSWFStream* s) override;

  bool IsPacked() const { return packed_; }
  // Moves between the compressed (true) and inflated (false) forms.
  void SetPacked(bool p);
  int GetExpectedSize() const { return expected_; }
  void SetExpectedSize(int n) { expected_ = n; }
  bool GetInflateOnRead() const { return inflateOnRead_; }
  void SetInflateOnRead(bool v) { inflateOnRead_ = v; }
  // The inflated form, leaving the dump as it is (a copy when it is held inflated).
  ZlibInflation InflatedCopy(std::vector<uint8_t>& out, uint64_t limit) const;
  // Holds these bytes as the inflated form (compressed again when written); the
  // expected size becomes their count.
  void SetInflatedBytes(std::span<const uint8_t> bytes);

 private:
  bool packed_ = true;
  int expected_ = -1;
  bool inflateOnRead_ = true;
};

}  // namespace kv
