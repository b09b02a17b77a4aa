#include "core/movie.h"

#include <cstring>

#include "core/container_codec.h"

namespace kv {

CSWF::CSWF() : CSWFObject(nullptr, 255), header_(this, 255), tags_(this, 255) {}

CSWF::~CSWF() = default;

void CSWF::SetTable(std::unique_ptr<CLowCoreObject> table) {
  table_ = std::move(table);
}

void CSWF::SetVersion(uint8_t level) {
  CSWFObject::SetVersion(level);
  header_.SetVersion(level);
  tags_.SetVersion(level);
}

std::unique_ptr<CSWFObject> CSWF::Clone(CSWF* /*owner*/, uint8_t /*level*/) const {
  auto copy = std::make_unique<CSWF>();
  copy->actionParsing_ = actionParsing_;
  CSWFStream s;
  // Written uncompressed: the copy reads the same tags, and packing a body only
  // to unpack it again costs more than the whole copy.
  auto& self = const_cast<CSWF&>(*this);
  const Container container = header_.GetContainer();
  self.header_.SetContainer(Container::kNone);
  const bool written = self.Write(s);
  self.header_.SetContainer(container);
  if (!written) return copy;
  copy->Read(s);
  copy->header_.SetContainer(container);
  return copy;
}

bool CSWF::Read(CSWFStream& s) {
  s.Seek(0);
  s.ResetBits();
  // Items test Shortfall() == 0, so one left from earlier use would fail this read.
  s.ClearShortfall();
  if (!header_.Read(s)) return false;
  return tags_.Read(s);
}

bool CSWF::Write(CSWFStream& s) {
  // What the stream held (often the file that was read) must not show
  // through the padding bits of what is written now.
  if (s.OwnsBuffer()) {
    s.Empty();
  } else {
    s = CSWFStream();
  }
  s.ResetBits();
  s.ClearShortfall();
  bool ok = header_.Write(s);
  // The call stands before ok so that the tags are written even when the header failed.
  ok = tags_.Write(s) && ok;
  // Cut to the last byte written (a partial one included).
  s.SetSize(s.Tell() + (s.BitsLeft() != 8 ? 1u : 0u));
  s.Seek(4);
  s.ResetBits();
  ok = s.WriteUI32(s.GetSize()) && ok;
  const Container container = header_.GetContainer();
  if (container != Container::kNone && s.GetSize() >= 8) {
    s.Seek(8);
    Container written = container;
    bool packed = false;
    if (container == Container::kLzma) {
      packed = LzmaDeflateRest(s, lzmaTrials_);
      if (!packed) {
        // Deflate is readable by every player that reads LZMA.
        header_.Report(&s, kMsgZlibNotApplied, 0, kSeverityWarning,
                       " LZMA failed; the body is deflated (CWS)");
        // The failed attempt may have moved the position; packing must start at the body again.
        s.Seek(8);
        written = Container::kZlib;
      }
    }
    if (written == Container::kZlib) packed = DeflateRestWith(s, zopfliIterations_);
    s.Seek(0);
    // The signature letter waits until the outcome is known, so it names the packing really used.
    if (packed) {
      s.WriteUI8(static_cast<uint8_t>(SignatureLetter(written)));
    } else {
      header_.Report(&s, kMsgZlibNotApplied, 0, kSeverityWarning);
    }
  }
  s.Seek(0);
  s.ResetBits();
  return ok && s.Shortfall() == 0;
}

std::unique_ptr<CSWF> ReadMovie(std::span<const uint8_t> bytes, CLowCoreInterface* sink, bool* ok) {
  auto movie = std::make_unique<CSWF>();
  movie->SetSink(sink);
  CSWFStream s;
  s.SetSink(sink);
  s.SetSize(static_cast<uint32_t>(bytes.size()));
  // An empty span may have null data, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(s.MutableData(), bytes.data(), bytes.size());
  const bool r = movie->Read(s);
  if (ok != nullptr) *ok = r;
  return movie;
}

}  // namespace kv
