// Byte buffer with a bit cursor: the one stream type every reader and writer of
// the codec works on. Bit fields are read most significant bit first, byte
// fields little-endian; byte-sized values also go through the bit cursor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/low_core_object.h"

namespace kv {

class CLowCoreInterface;

class CSWFStream : public CLowCoreObject {
 public:
  CSWFStream() = default;
  ~CSWFStream() override;
  CSWFStream(const CSWFStream&) = delete;
  CSWFStream& operator=(const CSWFStream&) = delete;
  CSWFStream(CSWFStream&& other) noexcept;
  CSWFStream& operator=(CSWFStream&& other) noexcept;

  int GetClassId() const override;

  bool SaveToFile(std::FILE* f) const;
  bool SaveToPath(const std::string& path) const;
  // Deep copy when this stream owns its bytes, else a new view of them.
  void CloneInto(CSWFStream& out) const;

  // --- buffer ---
  uint32_t GetSize() const { return buf_ ? size_ : 0; }
  uint32_t Tell() const { return buf_ ? pos_ : 0; }
  int32_t Remaining() const { return shortfall_ < 0 ? shortfall_ : static_cast<int32_t>(GetSize() - Tell()); }
  int32_t Shortfall() const { return shortfall_; }
  bool OwnsBuffer() const { return owns_; }
  uint8_t BitsLeft() const { return (buf_ && size_ > 0) ? bitsLeft_ : 8; }
  const uint8_t* Data() const { return buf_; }
  uint8_t* MutableData() { return buf_; }
  const uint8_t* Current() const { return buf_ ? buf_ + pos_ : nullptr; }
  std::string_view View() const { return {reinterpret_cast<const char*>(buf_), GetSize()}; }

  void Seek(uint32_t pos);
  void SetSize(uint32_t n);
  // Empties an owning stream but keeps its memory for what is written next.
  void Empty() {
    if (!owns_) return;
    size_ = pos_ = 0;
    shortfall_ = 0;
    bitsLeft_ = 8;
  }
  bool Attach(const uint8_t* data, uint32_t n);
  bool ResizeAt(int64_t delta);
  bool ReadBytes(void* dst, uint32_t n);
  bool WriteBytes(const void* src, uint32_t n);
  bool CopyFrom(CSWFStream& src, uint32_t n);
  bool DeflateRest(uint32_t n);
  // How an inflate went: whether the zlib stream reached its end, how many of
  // its bytes the decoder used, and when it broke off, why in words.
  struct InflateOutcome {
    bool complete = false;
    uint32_t consumed = 0;
    std::string problem;
  };
  bool InflateRest(uint32_t n, uint32_t expected, InflateOutcome* outcome = nullptr);
  void ClearShortfall() { shortfall_ = 0; }
  // Puts the bit cursor on the current byte's boundary without moving.
  void ResetBits() { bitsLeft_ = 8; }

  // --- bits and values ---
  bool ReadBits(unsigned n, uint32_t& u) {
    // Most fields are short: take them from one 32-bit window of the buffer.
    if (n - 1u < kWindowBits && pos_ + 4u <= size_) {
      const unsigned used = 8u - bitsLeft_;
      u = (LoadWindow() << used) >> (32u - n);
      Advance(n);
      return true;
    }
    return ReadBitsSlow(n, u);
  }
  bool WriteBits(unsigned n, uint32_t v) {
    if (n - 1u < kWindowBits && owns_ && pos_ + 4u <= cap_ && buf_ != nullptr) {
      const uint32_t end = pos_ + (n + 15u - bitsLeft_) / 8u;
      // Bytes past the old end start as zero: padding bits must read as zero.
      for (; size_ < end; ++size_) buf_[size_] = 0;
      const unsigned shift = 32u - (8u - bitsLeft_) - n;
      const uint32_t mask = ((1u << n) - 1u) << shift;
      StoreWindow((LoadWindow() & ~mask) | ((v << shift) & mask));
      Advance(n);
      return true;
    }
    return WriteBitsSlow(n, v);
  }
  bool ReadSignedBits(unsigned n, int32_t& s) {
    if (n - 1u < kWindowBits && pos_ + 4u <= size_) {
      const unsigned used = 8u - bitsLeft_;
      // Two's complement: the arithmetic shift carries the sign bit down.
      s = static_cast<int32_t>(LoadWindow() << used) >> (32u - n);
      Advance(n);
      return true;
    }
    return ReadSignedBitsSlow(n, s);
  }
  bool WriteSignedBits(unsigned n, int32_t v) { return WriteBits(n, static_cast<uint32_t>(v)); }
  bool ReadFlag(bool& b) {
    uint32_t u = 0;
    if (!ReadBits(1, u)) return false;
    b = u != 0;
    return true;
  }
  bool WriteFlag(bool b) { return WriteBits(1, b ? 1u : 0u); }
  void Align();

  bool ReadUI8(uint8_t& v);
  bool WriteUI8(uint8_t v);
  bool ReadUI16(uint16_t& v);
  bool WriteUI16(uint16_t v);
  bool ReadSI16(int16_t& v);
  bool WriteSI16(int16_t v) { return WriteUI16(static_cast<uint16_t>(v)); }
  bool ReadUI32(uint32_t& v);
  bool WriteUI32(uint32_t v);
  bool ReadFixed(float& v);
  bool WriteFixed(float v);
  bool ReadFixed8(float& v);
  bool WriteFixed8(float v);
  bool WriteFixedBits(unsigned n, float x);
  bool ReadFloat16(float& v);
  bool WriteFloat16(float v);
  bool ReadFloat(float& v);
  bool WriteFloat(float v);
  bool ReadDouble(double& v);
  bool WriteDouble(double v);
  bool ReadEncodedU32(uint32_t& v);
  bool WriteEncodedU32(uint32_t v);

  // --- record framing ---
  // Tag record: UI16 code*64+len, UI32 length when len is 63, then the body.
  bool ReadTagRecord(uint16_t& code, bool& longFlag, CSWFStream& body);
  bool WriteTagRecord(const CSWFStream& body, uint16_t code, bool forceLong);
  // The same record with its body written in place: BeginTagRecord leaves room
  // for a long header at the (byte-aligned) end of the data, the caller writes
  // the body, and FinishTagRecord fills in the header that `start` (the
  // position before BeginTagRecord) gets, moving a short body back.
  bool BeginTagRecord();
  bool FinishTagRecord(uint32_t start, uint16_t code, bool forceLong);
  // Action record: UI8 code, UI16 length and body for codes >= 0x80.
  bool ReadActionRecord(uint8_t& code, CSWFStream& body);
  bool WriteActionRecord(const CSWFStream& body, uint8_t code);

  // --- message sink ---
  CLowCoreInterface* GetSink() const { return sink_; }
  void SetSink(CLowCoreInterface* sink) { sink_ = sink; }

  // FIXED/FIXED8/FB rounding: scale in single precision, round half away from zero.
  static int32_t RoundScaled(float x, float scale);
  static uint16_t EncodeFloat16(float x);
  static float DecodeFloat16(uint16_t w);

 private:
  // Fields up to this many bits go through the 32-bit window.
  static constexpr unsigned kWindowBits = 25;

  void Release();
  bool Grow(uint32_t n);
  uint32_t BytesTouched(unsigned n) const;
  void Advance(unsigned n) {
    pos_ += n / 8;
    const unsigned r = n % 8;
    if (r < bitsLeft_) {
      bitsLeft_ = static_cast<uint8_t>(bitsLeft_ - r);
    } else {
      pos_ += 1;
      bitsLeft_ = static_cast<uint8_t>(bitsLeft_ - r + 8);
    }
  }
  uint32_t LoadWindow() const {
    const uint8_t* p = buf_ + pos_;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  void StoreWindow(uint32_t w) {
    uint8_t* p = buf_ + pos_;
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
  }
  bool ReadBitsSlow(unsigned n, uint32_t& u);
  bool ReadSignedBitsSlow(unsigned n, int32_t& s);
  bool WriteBitsSlow(unsigned n, uint32_t v);
  void FailRead(uint32_t wanted);

  CLowCoreInterface* sink_ = nullptr;
  uint8_t* buf_ = nullptr;
  uint32_t pos_ = 0;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
  int32_t shortfall_ = 0;
  bool owns_ = true;
  uint8_t bitsLeft_ = 8;
};

}  // namespace kv
