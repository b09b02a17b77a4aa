/*
 * Parses the start of a movie stream, unpacks the body in place and then reads the frame size and
 * rate from the unpacked data. Read has to go in stream order: signature, version and stored
 * length lie outside the compression, everything after them may be inside it. The container kind
 * found or corrected on the way stays in the object, and the movie picks its packing from it when
 * it writes.
 */
#include "core/header_item.h"

#include <algorithm>

#include "core/container_codec.h"
#include "core/core_messages.h"

namespace kv {

char SignatureLetter(Container c) {
  switch (c) {
    case Container::kZlib:
      return 'C';
    case Container::kLzma:
      return 'Z';
    case Container::kNone:
      break;
  }
  return 'F';
}

bool CHeaderItem::Read(CSWFStream& s) {
  const bool cleanOnEntry = s.Shortfall() == 0;
  uint8_t sig = 0;
  if (!s.ReadUI8(sig) || (sig != 'C' && sig != 'F' && sig != 'Z')) {
    // Steps back onto the rejected byte so the message can give its value; with nothing to read
    // there, 0 is reported.
    if (s.Tell() > 0 && s.Shortfall() == 0) s.Seek(s.Tell() - 1);
    const uint8_t at = (s.Current() != nullptr && s.Tell() < s.GetSize()) ? *s.Current() : 0;
    Report(&s, kMsgInvalidCompressionFlag, 0, kSeverityError, " %d", static_cast<int>(at));
    return false;
  }
  container_ = sig == 'C' ? Container::kZlib : sig == 'Z' ? Container::kLzma : Container::kNone;
  // A shortfall left from before the call fails the read, but only once the container kind has
  // been stored.
  if (!cleanOnEntry) return false;

  uint8_t w = 0, sLetter = 0;
  const bool gotWs = s.ReadUI8(w) && s.ReadUI8(sLetter);
  if (!gotWs || w != 'W' || sLetter != 'S') {
    if (gotWs) s.Seek(s.Tell() - 2);
    Report(&s, kMsgInvalidFileHeader, 0, kSeverityError);
    return false;
  }

  uint8_t version = 0;
  s.ReadUI8(version);
  if (version != version_) {
    version_ = version;
    if (container_ == Container::kZlib && version < 6)
      Report(&s, kMsgInvalidVersion, version, kSeverityWarning);
  }
  fileLength_ = 0;
  s.ReadUI32(fileLength_);
  // The stored length counts the 8 leading bytes: 1000 means a body of 992. Below 8 the result is
  // 0, as the unsigned subtraction would wrap.
  const uint32_t expected = fileLength_ >= 8 ? fileLength_ - 8 : 0;

  CLowCoreInterface* sink = SinkFor(&s);
  if (container_ == Container::kZlib) {
    const uint32_t stored = s.GetSize() - s.Tell();
    CSWFStream::InflateOutcome outcome;
    if (!s.InflateRest(stored, expected, &outcome)) {
      container_ = Container::kNone;
      Report(&s, kMsgCantDecompress, 0, kSeverityWarning);
      return false;
    }
    // What did unpack is read on; the rest of the movie is lost with the data.
    if (!outcome.complete && sink != nullptr) {
      sink->NotifyUnread(0, outcome.problem);
      // Share of the packed bytes left unused: 1000 stored and 750 consumed give 0.25.
      if (stored > 0)
        sink->NotifyUnusedStored(static_cast<double>(stored - std::min(stored, outcome.consumed)) / stored);
    }
  } else if (container_ == Container::kLzma) {
    bool partial = false;
    if (!LzmaInflateRest(s, expected, partial)) {
      container_ = Container::kNone;
      Report(&s, kMsgCantDecompress, 0, kSeverityWarning);
      return false;
    }
    if (partial) {
      Report(&s, kMsgCantDecompress, 0, kSeverityWarning);
      if (sink != nullptr) sink->NotifyUnread(0, "the compressed (LZMA) data ends early or is damaged");
    }
  } else if (fileLength_ != s.GetSize()) {
    // An uncompressed signature on a body that inflates.
    CSWFStream probe;
    // Tried on a copy, because inflating replaces the rest of the stream; s is unpacked only when
    // the copy came out complete.
    s.CloneInto(probe);
    CSWFStream::InflateOutcome probed;
    if (probe.OwnsBuffer() && probe.InflateRest(probe.GetSize() - probe.Tell(), expected, &probed) &&
        probed.complete) {
      s.InflateRest(s.GetSize() - s.Tell(), expected);
      container_ = Container::kZlib;
      Report(&s, kMsgCompressedFlagNotSet, 0, kSeverityWarning);
    }
  }
  if (fileLength_ != s.GetSize())
    Report(&s, kMsgFileSizeMissing, static_cast<int>(fileLength_), kSeverityWarning);

  frameSize_.Read(s);
  s.ReadFixed8(frameRate_);

  // The player never reads past the stored length: bytes beyond it must not come
  // alive in the output. A length too small to hold the header itself is nonsense
  // and is ignored.
  if (fileLength_ < s.GetSize() && fileLength_ >= s.Tell() + 2 && s.OwnsBuffer()) s.SetSize(fileLength_);

  // The field reads above go unchecked, so running out of data shows up here.
  if (s.Shortfall() < 0 || s.Remaining() == 0) {
    Report(&s, kMsgFileCorrupted, s.Remaining(), kSeverityError);
    return false;
  }
  return true;
}

bool CHeaderItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI8('F') && s.WriteUI8('W') && s.WriteUI8('S');
  // The call stands left of ok, so an earlier failure does not skip it.
  ok = s.WriteUI8(version_) && ok;
  ok = s.WriteUI32(0) && ok;
  ok = frameSize_.Write(s) && ok;
  ok = s.WriteFixed8(frameRate_) && ok;
  return ok;
}

}  // namespace kv
