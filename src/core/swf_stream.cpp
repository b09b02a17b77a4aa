/*
 * Moves bytes and bit fields in and out of one buffer, which the stream either owns through the
 * malloc family or borrows as a view. The position is a byte offset plus the count of unread bits
 * in that byte. The multi-byte readers and writers build on ReadBytes, WriteBytes and the bit
 * functions, and growth goes through SetSize and Grow. A read past the end parks the cursor at the
 * end and adds to a negative shortfall, which Remaining reports and the record readers check.
 * Record readers hand out bodies as views into this buffer, so those bodies last only while the
 * buffer stays in place.
 */
#include "core/swf_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/class_ids.h"
#include "core/core_messages.h"
#include "core/input_file.h"

namespace kv {

namespace {

// Largest size a stream may reach; sizes and positions are 32-bit.
constexpr uint64_t kMaxStreamSize = kLargestInputFile;

}  // namespace

CSWFStream::~CSWFStream() {
  Release();
}

// The member initialisers have already made this an empty owning stream, so the Release inside the
// assignment finds nothing to free.
CSWFStream::CSWFStream(CSWFStream&& other) noexcept {
  *this = std::move(other);
}

// Takes over the buffer pointer instead of copying bytes. The source ends as an empty owning
// stream that can be used again, though it keeps its sink.
CSWFStream& CSWFStream::operator=(CSWFStream&& other) noexcept {
  if (this != &other) {
    Release();
    sink_ = other.sink_;
    buf_ = other.buf_;
    pos_ = other.pos_;
    size_ = other.size_;
    cap_ = other.cap_;
    shortfall_ = other.shortfall_;
    owns_ = other.owns_;
    bitsLeft_ = other.bitsLeft_;
    // Without this both streams would free the same block.
    other.buf_ = nullptr;
    other.pos_ = other.size_ = other.cap_ = 0;
    other.shortfall_ = 0;
    other.owns_ = true;
    other.bitsLeft_ = 8;
  }
  return *this;
}

int CSWFStream::GetClassId() const {
  return kClassSWFStream;
}

// Frees only owned memory; a view just forgets its pointer. The ownership flag, shortfall and sink
// stay as they were, so callers set those themselves.
void CSWFStream::Release() {
  if (owns_ && buf_ != nullptr) std::free(buf_);
  buf_ = nullptr;
  pos_ = size_ = cap_ = 0;
  bitsLeft_ = 8;
}

// Writes the whole buffer from file offset 0, wherever the stream's cursor is. An empty stream
// succeeds without writing, and closing the file is left to the caller.
bool CSWFStream::SaveToFile(std::FILE* f) const {
  if (f == nullptr) return false;
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  const uint32_t n = GetSize();
  if (n == 0) return true;
  return std::fwrite(buf_, 1, n, f) == n;
}

bool CSWFStream::SaveToPath(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = SaveToFile(f);
  // Buffered data may reach the disk only on close, so a full disk can show up here first.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

// The copy takes the cursor, bit position and shortfall but no sink. Cloning a view shares the
// same bytes, so their owner must outlive the clone too.
void CSWFStream::CloneInto(CSWFStream& out) const {
  if (&out == this) return;
  out.Release();
  out.owns_ = true;
  out.sink_ = nullptr;
  if (owns_) {
    out.SetSize(GetSize());
    if (GetSize() > 0 && out.GetSize() == GetSize()) std::memcpy(out.buf_, buf_, GetSize());
  } else {
    out.owns_ = false;
    out.buf_ = buf_;
    out.size_ = size_;
    out.cap_ = size_;
  }
  // If the allocation failed, the copy is empty and the old position would lie outside it.
  out.pos_ = std::min(pos_, out.GetSize());
  out.bitsLeft_ = bitsLeft_;
  out.shortfall_ = shortfall_;
}

// A target past the end parks the cursor at the end and records the distance: size 10 and p 15 add
// -5 to the shortfall. A real move inside the data clears the shortfall, while seeking to the
// current position leaves it alone. The bit position is not touched here.
void CSWFStream::Seek(uint32_t p) {
  const uint32_t size = GetSize();
  if (p == Tell()) return;
  if (p > size) {
    shortfall_ += static_cast<int32_t>(size) - static_cast<int32_t>(std::min<uint64_t>(p, INT32_MAX));
    pos_ = size;
    return;
  }
  shortfall_ = 0;
  pos_ = p;
}

// Raises the capacity, not the size. With a capacity of 1000, a request for 1001 bytes gets 1500;
// small buffers start at 64.
bool CSWFStream::Grow(uint32_t n) {
  // Geometric capacity so that writers appending byte by byte stay linear.
  uint64_t want = std::max<uint64_t>(n, static_cast<uint64_t>(cap_) + cap_ / 2);
  want = std::max<uint64_t>(want, 64);
  want = std::min<uint64_t>(want, kMaxStreamSize);
  // True only when n itself is above the stream limit, since the cap is the one step that can
  // bring want below n.
  if (want < n) return false;
  // A failed realloc leaves the old block allocated, so the result is held in p until it is known
  // to be good.
  auto* p = static_cast<uint8_t*>(std::realloc(buf_, static_cast<size_t>(want)));
  if (p == nullptr) {
    // try the exact size before giving up
    p = static_cast<uint8_t*>(std::realloc(buf_, n));
    if (p == nullptr) return false;
    want = n;
  }
  buf_ = p;
  cap_ = static_cast<uint32_t>(want);
  return true;
}

// Returns nothing: when memory runs out the stream ends up empty, so callers compare GetSize with
// what they asked for. Views ignore the call. Shrinking to a nonzero size keeps the capacity.
void CSWFStream::SetSize(uint32_t n) {
  if (!owns_) return;
  if (buf_ != nullptr && n == size_) return;
  shortfall_ = 0;
  if (n == 0) {
    Release();
    return;
  }
  if (buf_ == nullptr || n > cap_) {
    if (!Grow(n)) {
      Release();
      return;
    }
  }
  // Reused capacity can still hold bytes from before an earlier shrink, so the added range is
  // cleared each time.
  if (n > size_) std::memset(buf_ + size_, 0, n - size_);
  size_ = n;
  if (pos_ > n) {
    pos_ = n;
    bitsLeft_ = 8;
  }
}

// Borrows the bytes without copying; they must outlive the view. Whatever this stream owned before
// is freed first.
bool CSWFStream::Attach(const uint8_t* data, uint32_t n) {
  Release();
  owns_ = false;
  // A view never writes through its pointer: SetSize and every write refuse on views.
  buf_ = const_cast<uint8_t*>(data);
  size_ = data ? n : 0;
  cap_ = size_;
  if (n > 0) {
    pos_ = 0;
    shortfall_ = 0;
    bitsLeft_ = 8;
  }
  return true;
}

// Opens or closes a gap at the cursor and leaves the cursor in place. With size 10 and position 4,
// a delta of 3 moves bytes 4-9 to 7-12, and a delta of -3 moves bytes 7-9 to 4-6. An opened gap
// still holds old bytes until the caller overwrites it.
bool CSWFStream::ResizeAt(int64_t delta) {
  if (!owns_ || delta == 0) return true;
  const uint32_t size = GetSize();
  const uint32_t pos = Tell();
  if (delta > 0) {
    const uint64_t newSize = static_cast<uint64_t>(size) + static_cast<uint64_t>(delta);
    if (newSize > kMaxStreamSize) return false;
    // Growth has to come before the move, as the tail needs the new room and the buffer may change
    // address.
    SetSize(static_cast<uint32_t>(newSize));
    if (GetSize() != newSize) return false;
    std::memmove(buf_ + pos + delta, buf_ + pos, size - pos);
    return true;
  }
  const uint64_t want = static_cast<uint64_t>(-delta);
  if (want > size) {
    SetSize(0);
    return true;
  }
  // No more than the bytes behind the cursor can go, so data before it survives.
  const uint32_t removed = static_cast<uint32_t>(std::min<uint64_t>(want, size - pos));
  std::memmove(buf_ + pos, buf_ + pos + removed, size - pos - removed);
  SetSize(size - removed);
  return true;
}

// Adds the missing byte count to the shortfall: size 10, position 8 and 4 wanted give -2. A
// further failed read of 4 then makes it -6. The 64-bit sum is clamped so that repeated failures
// cannot overflow it.
void CSWFStream::FailRead(uint32_t wanted) {
  const uint32_t size = GetSize();
  const int64_t missing = static_cast<int64_t>(size) - Tell() - wanted;
  const int64_t next = std::max<int64_t>(static_cast<int64_t>(shortfall_) + missing, INT32_MIN + 1);
  shortfall_ = static_cast<int32_t>(next);
  pos_ = size;
  bitsLeft_ = 8;
}

// Copies from the current whole byte and ignores the bit position, so align first. On a short read
// dst still receives the bytes there were, and a null dst skips them.
bool CSWFStream::ReadBytes(void* dst, uint32_t n) {
  if (n == 0) return true;
  const uint32_t avail = GetSize() - Tell();
  if (n > avail) {
    if (avail > 0 && dst != nullptr) std::memcpy(dst, buf_ + pos_, avail);
    FailRead(n);
    return false;
  }
  if (dst != nullptr) std::memcpy(dst, buf_ + pos_, n);
  pos_ += n;
  return true;
}

// Overwrites at the cursor and extends the stream when the end is passed. src must not point into
// this stream's own buffer if it may grow, because growing can move the block.
bool CSWFStream::WriteBytes(const void* src, uint32_t n) {
  if (n == 0) return true;
  const uint64_t end = static_cast<uint64_t>(Tell()) + n;
  if (end > GetSize()) {
    if (end > kMaxStreamSize) {
      // A failed write is also recorded as shortfall, so Remaining turns negative.
      shortfall_ -= static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
      return false;
    }
    SetSize(static_cast<uint32_t>(end));
    if (GetSize() < end) {
      shortfall_ -= static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
      return false;
    }
  }
  if (bitsLeft_ == 8) {
    std::memcpy(buf_ + pos_, src, n);
    pos_ += n;
    return true;
  }
  // Unaligned: byte values go through the bit cursor.
  const auto* s = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < n; ++i)
    if (!WriteBits(8, s[i])) return false;
  return true;
}

// When the source is too short, the available bytes are still copied before the failure is
// recorded on the source, not on this stream.
bool CSWFStream::CopyFrom(CSWFStream& src, uint32_t n) {
  if (n == 0) return true;
  const uint32_t avail = src.GetSize() - src.Tell();
  const uint32_t take = std::min(n, avail);
  bool ok = true;
  if (take > 0) ok = WriteBytes(src.Current(), take);
  if (take < n) {
    src.FailRead(n);
    return false;
  }
  src.pos_ += take;
  return ok;
}

// Counts the bytes a field of n bits reaches into, including the partly used one. With 3 bits
// left, 10 bits touch (10 + 5 + 7) / 8 = 2 bytes.
uint32_t CSWFStream::BytesTouched(unsigned n) const {
  if (n == 0) return 0;
  const unsigned b = BitsLeft();
  return (n + 8 - b + 7) / 8;
}

// Handles what the inline window cannot: fields over 25 bits and those within the last bytes of
// the buffer. The field is joined from the rest of the current byte, whole bytes, then the top of
// the last one; 14 bits with 3 left split as 3 + 8 + 3. On failure u is unchanged.
bool CSWFStream::ReadBitsSlow(unsigned n, uint32_t& u) {
  if (n == 0) return true;
  if (n > 32) n = 32;
  const uint32_t touched = BytesTouched(n);
  if (static_cast<uint64_t>(Tell()) + touched > GetSize()) {
    FailRead(touched);
    return false;
  }
  const uint8_t* p = buf_ + pos_;
  const unsigned b = bitsLeft_;
  unsigned rem = n;
  const unsigned take = std::min(b, rem);
  uint64_t v = (static_cast<unsigned>(p[0]) >> (b - take)) & ((1u << take) - 1u);
  rem -= take;
  unsigned i = 1;
  while (rem >= 8) {
    v = (v << 8) | p[i++];
    rem -= 8;
  }
  if (rem > 0) v = (v << rem) | (static_cast<unsigned>(p[i]) >> (8 - rem));
  u = static_cast<uint32_t>(v);
  Advance(n);
  return true;
}

// Mirrors ReadBitsSlow and replaces only the field's own bits. Writing 10110 with 3 bits left puts
// 101 at the bottom of the current byte and 10 at the top of the next.
bool CSWFStream::WriteBitsSlow(unsigned n, uint32_t v) {
  if (n == 0) return true;
  if (n > 32) n = 32;
  const uint32_t touched = BytesTouched(n);
  const uint64_t end = static_cast<uint64_t>(Tell()) + touched;
  if (end > GetSize()) {
    if (end > kMaxStreamSize) return false;
    SetSize(static_cast<uint32_t>(end));
    if (GetSize() < end) return false;
  }
  uint8_t* p = buf_ + pos_;
  const unsigned b = bitsLeft_;
  unsigned rem = n;
  const uint64_t value = v;
  const unsigned take = std::min(b, rem);
  {
    const unsigned shift = b - take;
    const unsigned mask = ((1u << take) - 1u) << shift;
    const unsigned bits = static_cast<unsigned>((value >> (rem - take)) & ((1u << take) - 1u));
    p[0] = static_cast<uint8_t>((p[0] & ~mask) | (bits << shift));
  }
  rem -= take;
  unsigned i = 1;
  while (rem >= 8) {
    p[i++] = static_cast<uint8_t>(value >> (rem - 8));
    rem -= 8;
  }
  if (rem > 0) {
    const unsigned shift = 8 - rem;
    const unsigned mask = ((1u << rem) - 1u) << shift;
    p[i] = static_cast<uint8_t>((p[i] & ~mask) | ((value & ((1u << rem) - 1u)) << shift));
  }
  Advance(n);
  return true;
}

bool CSWFStream::ReadSignedBitsSlow(unsigned n, int32_t& s) {
  if (n == 0) return true;
  uint32_t u = 0;
  if (!ReadBits(n, u)) return false;
  if (n < 32 && (u & (1u << (n - 1))) != 0) {
    // Subtracting 2^n extends the sign: five bits 11110 read as 30, and 30 - 32 = -2. The 64-bit
    // arithmetic keeps the shift valid up to n = 31.
    s = static_cast<int32_t>(static_cast<int64_t>(u) - (int64_t{1} << n));
  } else {
    s = static_cast<int32_t>(u);
  }
  return true;
}

// A partly used byte counts as consumed: with 3 bits left in byte 4, the next field starts at byte
// 5. An aligned cursor does not move.
void CSWFStream::Align() {
  if (buf_ == nullptr || bitsLeft_ == 8) return;
  bitsLeft_ = 8;
  if (pos_ == size_) {
    if (!owns_) return;
    // The partly used byte lies just past the data, so an owning stream adds it as a zero byte
    // before stepping over it.
    SetSize(size_ + 1);
    if (pos_ == size_) return;
  }
  pos_ += 1;
}

bool CSWFStream::ReadUI8(uint8_t& v) {
  if (BitsLeft() == 8) {
    if (Tell() + 1 > GetSize()) {
      FailRead(1);
      return false;
    }
    v = buf_[pos_++];
    return true;
  }
  uint32_t u = 0;
  if (!ReadBits(8, u)) return false;
  v = static_cast<uint8_t>(u);
  return true;
}

bool CSWFStream::WriteUI8(uint8_t v) {
  return WriteBits(8, v);
}

bool CSWFStream::ReadUI16(uint16_t& v) {
  if (BitsLeft() == 8 && Tell() + 2 <= GetSize()) {
    v = static_cast<uint16_t>(buf_[pos_] | (buf_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  uint8_t lo = 0, hi = 0;
  // An unaligned value spans three bytes. Checking them all first means a short read fails as a
  // whole and v keeps its value.
  if (BytesTouched(16) + static_cast<uint64_t>(Tell()) > GetSize()) {
    FailRead(BytesTouched(16));
    return false;
  }
  if (!ReadUI8(lo) || !ReadUI8(hi)) return false;
  v = static_cast<uint16_t>(lo | (hi << 8));
  return true;
}

bool CSWFStream::WriteUI16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return WriteBytes(b, 2);
}

bool CSWFStream::ReadSI16(int16_t& v) {
  uint16_t u = 0;
  if (!ReadUI16(u)) return false;
  v = static_cast<int16_t>(u);
  return true;
}

bool CSWFStream::ReadUI32(uint32_t& v) {
  if (BitsLeft() == 8 && static_cast<uint64_t>(Tell()) + 4 <= GetSize()) {
    const uint8_t* p = buf_ + pos_;
    v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    pos_ += 4;
    return true;
  }
  if (BytesTouched(32) + static_cast<uint64_t>(Tell()) > GetSize()) {
    FailRead(BytesTouched(32));
    return false;
  }
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!ReadUI8(b)) return false;
    out |= static_cast<uint32_t>(b) << (8 * i);
  }
  v = out;
  return true;
}

bool CSWFStream::WriteUI32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return WriteBytes(b, 4);
}

int32_t CSWFStream::RoundScaled(float x, float scale) {
  float scaled = x * scale;
  // The cast below truncates toward zero, so adding half with the value's sign rounds it. 1.5 at
  // scale 256 becomes 384.5, then 384; zero becomes -0.5, which still truncates to 0.
  scaled += scaled > 0 ? 0.5f : -0.5f;
  if (!(scaled == scaled)) return 0;  // NaN
  // Casting a float outside the int32 range is undefined, so such values are clamped first.
  if (scaled >= 2147483647.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

bool CSWFStream::ReadFixed(float& v) {
  uint32_t u = 0;
  if (!ReadUI32(u)) return false;
  v = static_cast<float>(static_cast<int32_t>(u)) / 65536.0f;
  return true;
}

bool CSWFStream::WriteFixed(float v) {
  return WriteUI32(static_cast<uint32_t>(RoundScaled(v, 65536.0f)));
}

bool CSWFStream::ReadFixed8(float& v) {
  int16_t s = 0;
  if (!ReadSI16(s)) return false;
  v = static_cast<float>(s) / 256.0f;
  return true;
}

bool CSWFStream::WriteFixed8(float v) {
  const int32_t r = RoundScaled(v, 256.0f);
  // Only the low 16 bits are stored, so v has to lie from -128 to just below 128.
  return WriteUI16(static_cast<uint16_t>(r));
}

// WriteBits keeps the low n bits in two's complement, so n must have room for the sign: 1.0 scales
// to 65536 and needs 18 bits.
bool CSWFStream::WriteFixedBits(unsigned n, float x) {
  return WriteBits(n, static_cast<uint32_t>(RoundScaled(x, 65536.0f)));
}

float CSWFStream::DecodeFloat16(uint16_t w) {
  const bool neg = (w & 0x8000u) != 0;
  const unsigned e = (w >> 10) & 0x1Fu;
  const unsigned m = w & 0x3FFu;
  float v;
  // The top exponent gives a finite value of magnitude 65504, so decoding yields no infinity or
  // NaN.
  if (e == 31) {
    v = (m == 0 && neg) ? -65504.0f : 65504.0f;
    return v;
  }
  if (e == 0) {
    if (m == 0) return 0.0f;
    v = std::ldexp(static_cast<float>(m), -24);
  } else {
    // The exponent bias of 15 and the 10 mantissa bits combine into 25: 0x3C00 has e = 15 and m =
    // 0, giving 1024 * 2^-10 = 1.
    v = std::ldexp(static_cast<float>(1024 + m), static_cast<int>(e) - 25);
  }
  return neg ? -v : v;
}

// Rebuilds the half-float fields from frexp. For 1.0, frexp gives 0.5 and 1, so m = 1, E = 15 and
// M = 0, which packs to 0x3C00. Zero and NaN both encode as 0.
uint16_t CSWFStream::EncodeFloat16(float x) {
  if (x == 0.0f || !(x == x)) return 0;
  const bool neg = x < 0;
  const float a = std::fabs(x);
  int e2 = 0;
  const float frac = std::frexp(a, &e2);  // a = frac * 2^e2, 0.5 <= frac < 1
  float m = frac * 2.0f;                  // 1 <= m < 2
  int e = e2 - 1;
  int E = e + 15;
  const uint16_t sign = neg ? 0x8000u : 0u;
  if (E >= 31) return neg ? 0xFFFFu : 0x7FFFu;
  if (E <= 0) {
    // Below the normal range: the nearest subnormal (reads back as M * 2^-24).
    const float sub = a * 16777216.0f + 0.5f;
    unsigned M = sub >= 1024.0f ? 1024u : static_cast<unsigned>(sub);
    // Rounding up to 1024 leaves the subnormal range; 0x0400 is the smallest normal value and
    // equals 1024 * 2^-24.
    if (M >= 1024u) return static_cast<uint16_t>(sign | 0x0400u);
    return static_cast<uint16_t>(sign | M);
  }
  unsigned M = static_cast<unsigned>(m * 1024.0f + 0.5f) - 1024u;
  if (M >= 1024u) {
    // The mantissa rounded up: carry into the exponent (65535 becomes 0x7C00).
    M = 0;
    E += 1;
  }
  return static_cast<uint16_t>(sign | (static_cast<unsigned>(E) << 10) | M);
}

bool CSWFStream::ReadFloat16(float& v) {
  uint16_t w = 0;
  if (!ReadUI16(w)) return false;
  v = DecodeFloat16(w);
  return true;
}

bool CSWFStream::WriteFloat16(float v) {
  return WriteUI16(EncodeFloat16(v));
}

bool CSWFStream::ReadFloat(float& v) {
  uint32_t u = 0;
  if (!ReadUI32(u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}

bool CSWFStream::WriteFloat(float v) {
  uint32_t u = 0;
  std::memcpy(&u, &v, 4);
  return WriteUI32(u);
}

// The high 32-bit word comes first, though each word is little-endian inside: 1.0 is stored as 00
// 00 F0 3F 00 00 00 00. All eight bytes are checked up front so that a short read does not stop
// between the words.
bool CSWFStream::ReadDouble(double& v) {
  if (BytesTouched(64) + static_cast<uint64_t>(Tell()) > GetSize()) {
    FailRead(BytesTouched(64));
    return false;
  }
  uint32_t hi = 0, lo = 0;
  if (!ReadUI32(hi) || !ReadUI32(lo)) return false;
  const uint64_t bits = (static_cast<uint64_t>(hi) << 32) | lo;
  std::memcpy(&v, &bits, 8);
  return true;
}

bool CSWFStream::WriteDouble(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  return WriteUI32(static_cast<uint32_t>(bits >> 32)) && WriteUI32(static_cast<uint32_t>(bits));
}

// Each byte carries seven bits, lowest group first, and its top bit says that another follows: AC
// 02 gives 44 + (2 << 7) = 300. If the data ends midway, v still receives the bits gathered so
// far.
bool CSWFStream::ReadEncodedU32(uint32_t& v) {
  uint32_t value = 0;
  unsigned shift = 0;
  bool ok = true;
  for (;;) {
    uint8_t b = 0;
    if (!ReadUI8(b)) {
      ok = false;
      break;
    }
    // Shifting a 32-bit value by 32 or more is undefined, so groups after the fifth byte are read
    // but add nothing.
    if (shift < 32) value |= static_cast<uint32_t>(b & 0x7Fu) << shift;
    shift += 7;
    if ((b & 0x80u) == 0) break;
  }
  v = value;
  return ok;
}

bool CSWFStream::WriteEncodedU32(uint32_t v) {
  for (;;) {
    // The continuation bit is set while more than seven bits remain. Zero still takes one byte.
    WriteUI8(static_cast<uint8_t>((v & 0x7Fu) | (v >= 128 ? 0x80u : 0u)));
    if (v < 128) break;
    v >>= 7;
  }
  return true;
}

// Replaces up to n bytes at the cursor with their zlib form and leaves the cursor at its start.
// Bytes after those n are kept and moved to follow it.
bool CSWFStream::DeflateRest(uint32_t n) {
  n = std::min(n, GetSize() - Tell());
  if (n == 0) return true;
  uLongf outLen = compressBound(n);
  std::vector<uint8_t> out;
  try {
    out.resize(outLen);
  } catch (...) {
    return false;
  }
  if (compress2(out.data(), &outLen, buf_ + pos_, n, 9) != Z_OK) return false;
  const uint32_t start = Tell();
  const uint8_t bits = bitsLeft_;
  // Only the size difference is inserted or removed: 1000 bytes packed to 300 drop 700, and the
  // write below covers the other 300.
  if (!ResizeAt(static_cast<int64_t>(outLen) - static_cast<int64_t>(n))) return false;
  const bool ok = WriteBytes(out.data(), static_cast<uint32_t>(outLen));
  Seek(start);
  bitsLeft_ = bits;
  return ok;
}

// Unpacks into a separate buffer and then swaps the result in at the cursor. True can also mean
// partial data after a damaged or cut-off stream, so callers that care check outcome->complete.
// That flag also stays false when there was nothing to unpack.
bool CSWFStream::InflateRest(uint32_t n, uint32_t expected, InflateOutcome* outcome) {
  if (outcome != nullptr) *outcome = {};
  n = std::min(n, GetSize() - Tell());
  if (n == 0) return true;
  // Start from the expected size and grow as needed, up to the 32-bit limit of a stream.
  uint64_t cap = 2 * (static_cast<uint64_t>(expected) + n) + 66048;
  cap = std::min<uint64_t>(cap, kMaxStreamSize);
  std::vector<uint8_t> out;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = buf_ + pos_;
  zs.avail_in = n;
  int rc = Z_OK;
  try {
    // The promised size is only a hint (hostile files promise gigabytes): start
    // near the input's size and grow while the data keeps coming.
    out.resize(static_cast<size_t>(std::min<uint64_t>(cap, 4ull * n + 65536)));
    for (;;) {
      if (zs.total_out == out.size()) {
        // Bytes before the cursor stay in the stream, so they count against the limit.
        if (out.size() >= kMaxStreamSize - Tell()) {
          rc = Z_BUF_ERROR;
          break;
        }
        out.resize(static_cast<size_t>(std::min<uint64_t>(out.size() * 2, kMaxStreamSize - Tell())));
      }
      // Set again on each round because resize may have moved the buffer.
      zs.next_out = out.data() + zs.total_out;
      zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK) break;
      // Spare output room with no input left means the data was cut short. If both ran out
      // together, the loop gives zlib more room and asks again.
      if (zs.avail_in == 0 && zs.avail_out != 0) {
        rc = Z_BUF_ERROR;  // input ended before the stream did
        break;
      }
    }
  } catch (...) {
    inflateEnd(&zs);
    return false;
  }
  const uint32_t produced = static_cast<uint32_t>(zs.total_out);
  if (outcome != nullptr) {
    outcome->complete = rc == Z_STREAM_END;
    outcome->consumed = static_cast<uint32_t>(zs.total_in);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0)
      outcome->problem = "the compressed data ends early";
    else if (rc == Z_BUF_ERROR)
      outcome->problem = "the compressed data unpacks to more than a movie can hold";
    else if (rc != Z_STREAM_END)
      outcome->problem = std::string("the compressed data is damaged (zlib: ") +
                         (zs.msg != nullptr ? zs.msg : "error") + ")";
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    // Partial output is kept with a warning; only a failure that produced nothing leaves the
    // stream unchanged.
    if (produced == 0) return false;
    ReportMessage(sink_, this, kMsgCantDecompress, 0, kSeverityWarning, nullptr);
  }
  const uint32_t start = Tell();
  const uint8_t bits = bitsLeft_;
  // The whole rest is replaced: bytes after the zlib stream are dropped with it.
  const uint32_t consumed = n;
  if (!ResizeAt(static_cast<int64_t>(produced) - static_cast<int64_t>(consumed))) return false;
  const bool ok = WriteBytes(out.data(), produced);
  Seek(start);
  bitsLeft_ = bits;
  return ok;
}

// Splits the first word into code and length: 0x0243 is code 9 with 3 bytes. A length of 63 means
// the real one follows in 32 bits, and longFlag lets a writer repeat that form. The cursor must be
// byte-aligned, because the body starts at a whole byte.
bool CSWFStream::ReadTagRecord(uint16_t& code, bool& longFlag, CSWFStream& body) {
  uint16_t head = 0;
  if (!ReadUI16(head)) return false;
  code = static_cast<uint16_t>(head >> 6);
  uint32_t length = head & 0x3Fu;
  longFlag = (length == 63);
  if (length == 0) {
    body.Attach(nullptr, 0);
    return true;
  }
  if (longFlag && !ReadUI32(length)) return false;
  const int32_t rest = Remaining();
  // A negative rest means an earlier read already ran past the end, so even a short record is
  // refused.
  if (rest < 0 || length > static_cast<uint32_t>(rest)) {
    ReportMessage(sink_, this, kMsgReadDataMoreThanFile, 0, kSeverityFatalError,
                  "Requied size:%u, from absolute rest:%d. Real data size:%u, Offset:%u, tag ID:%u, "
                  "navigation terminated.",
                  length, rest, GetSize(), Tell(), static_cast<unsigned>(code));
    return false;
  }
  body.Attach(buf_ + pos_, length);
  pos_ += length;
  return true;
}

bool CSWFStream::WriteTagRecord(const CSWFStream& body, uint16_t code, bool forceLong) {
  const uint32_t n = body.GetSize();
  if (n == 0 && !forceLong) return WriteUI16(static_cast<uint16_t>(code << 6));
  // 63 is the marker for the long form, so a body of exactly 63 bytes cannot use the short one.
  const bool useLong = forceLong || n >= 63;
  bool ok = WriteUI16(static_cast<uint16_t>((code << 6) | (useLong ? 63u : n)));
  // The write stands before ok so that it is still attempted after an earlier failure.
  if (useLong) ok = WriteUI32(n) && ok;
  if (n > 0) ok = WriteBytes(body.Data(), n) && ok;
  return ok;
}

namespace {
constexpr uint32_t kShortHeaderSize = 2;
constexpr uint32_t kLongHeaderSize = 6;
}  // namespace

// The body's length is not known yet, so six bytes are reserved and the body starts at start + 6.
// The stream must own its buffer and be byte-aligned.
bool CSWFStream::BeginTagRecord() {
  if (!owns_ || BitsLeft() != 8) return false;
  // Whatever the stream held past this point is not part of what is written.
  SetSize(Tell());
  const uint8_t room[kLongHeaderSize] = {};
  return WriteBytes(room, kLongHeaderSize);
}

// Everything after the reserved room counts as the body, so nothing else may be appended before
// this call. With start 100 and size 126, the body is 20 bytes; it moves from 106 to 102 and the
// size becomes 122.
bool CSWFStream::FinishTagRecord(uint32_t start, uint16_t code, bool forceLong) {
  const uint32_t bodyAt = start + kLongHeaderSize;
  if (GetSize() < bodyAt) return false;
  const uint32_t n = GetSize() - bodyAt;
  const bool useLong = forceLong || n >= 63;
  // The body may end inside a byte. That byte is already in the size, and the header has to be
  // written on a byte boundary.
  bitsLeft_ = 8;
  if (!useLong) {
    std::memmove(buf_ + start + kShortHeaderSize, buf_ + bodyAt, n);
    SetSize(start + kShortHeaderSize + n);
  }
  pos_ = start;
  bool ok = WriteUI16(static_cast<uint16_t>((code << 6) | (useLong ? 63u : n)));
  if (useLong) ok = WriteUI32(n) && ok;
  // Back to the end, so that the next record follows this one.
  pos_ = GetSize();
  return ok;
}

// Codes below 0x80 are a single byte with an empty body. For the others the body is a view into
// this buffer, as with tag records.
bool CSWFStream::ReadActionRecord(uint8_t& code, CSWFStream& body) {
  if (!ReadUI8(code)) return false;
  if (code < 0x80) {
    body.Attach(nullptr, 0);
    return true;
  }
  uint16_t length = 0;
  if (!ReadUI16(length)) return false;
  const int32_t rest = Remaining();
  if (rest < 0 || length > static_cast<uint32_t>(rest)) {
    ReportMessage(sink_, this, kMsgReadDataMoreThanFile, 0, kSeverityFatalError,
                  "Requied size:%u, from absolute rest:%d. Real data size:%u, Offset:%u, action ID:%u, "
                  "navigation terminated.",
                  static_cast<unsigned>(length), rest, GetSize(), Tell(), static_cast<unsigned>(code));
    return false;
  }
  body.Attach(buf_ + pos_, length);
  pos_ += length;
  return true;
}

// A body passed with a code below 0x80 is not written. For other codes it must fit in 65535 bytes,
// the most the length field can express.
bool CSWFStream::WriteActionRecord(const CSWFStream& body, uint8_t code) {
  bool ok = WriteUI8(code);
  if (code < 0x80) return ok;
  const uint32_t n = body.GetSize();
  ok = WriteUI16(static_cast<uint16_t>(n)) && ok;
  if (n > 0) ok = WriteBytes(body.Data(), std::min<uint32_t>(n, 0xFFFFu)) && ok;
  return ok;
}

}  // namespace kv
