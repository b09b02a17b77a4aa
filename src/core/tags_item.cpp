#include "core/tags_item.h"

#include "core/class_factory.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "core/text_format.h"

namespace kv {

bool CUnKnownTag::Read(CSWFStream& s) {
  body_.SetLengthToRest(s);
  return body_.Read(s);
}

bool CUnKnownTag::Write(CSWFStream& s) {
  return body_.Write(s);
}

bool CTagsItem::ActionParsing() const {
  const CSWF* movie = GetOwner();
  return movie == nullptr || movie->GetActionParsing();
}

bool CTagsItem::IsTerminator(const CSWFObject* item) const {
  return item != nullptr && item->GetClassId() == kClassEndTag;
}

uint16_t CTagsItem::GetFrameCount() const {
  int n = 0;
  for (const CSWFObject* e : Elements())
    if (e != nullptr && e->GetClassId() == kClassShowFrameTag) ++n;
  return static_cast<uint16_t>(n);
}

uint16_t CTagsItem::FrameCountToWrite() const {
  const uint16_t n = GetFrameCount();
  // The player goes by the declared count; keep it unless our own code changed the frames.
  if (declaredFrames_ >= 0 && n == showFramesAtRead_) return static_cast<uint16_t>(declaredFrames_);
  return n;
}

int CTagsItem::AppendNew(int code) {
  const uint16_t c = static_cast<uint16_t>(code);
  auto e = CreateElement(TagClassForCode(c, spriteTimeline_, ActionParsing()));
  if (!e) return -1;
  static_cast<CTag*>(e.get())->SetTagCode(c);
  return Append(std::move(e));
}

void CTagsItem::NoteEndOfData(const CSWFStream& s, uint32_t start) const {
  CLowCoreInterface* sink = SinkFor(&s);
  if (sink == nullptr) return;
  const uint32_t size = s.GetSize();
  const uint32_t left = size > start ? size - start : 0;
  const char* where = spriteTimeline_ ? "of a sprite" : "of the movie";
  if (left == 0) {
    // The data ends between two tags: a cut only where the header says the
    // movie is longer; a timeline may end without its End tag.
    const CSWF* movie = GetOwner();
    if (spriteTimeline_ || movie == nullptr || movie->Header().GetFileLength() <= size) return;
    sink->NotifyUnread(0, Format("the file ends early: its header gives %u bytes, %u are there",
                                 movie->Header().GetFileLength(), size));
    return;
  }
  if (left < 2) {
    sink->NotifyUnread(left, Format("the data %s ends inside a tag's header at byte %u", where, start));
    return;
  }
  // The record's own header: its code and the length it claims.
  const uint8_t* p = s.Data() + start;
  const uint16_t head = static_cast<uint16_t>(p[0] | p[1] << 8);
  uint64_t length = head & 0x3Fu;
  const bool longHeader = length == 63;
  if (longHeader) {
    if (left < 6) {
      sink->NotifyUnread(left, Format("the data %s ends inside a tag's header at byte %u", where, start));
      return;
    }
    length = uint64_t{p[2]} | uint64_t{p[3]} << 8 | uint64_t{p[4]} << 16 | uint64_t{p[5]} << 24;
  }
  const TagCatalogueEntry* entry = FindTagEntry(static_cast<uint16_t>(head >> 6));
  const std::string name =
      entry != nullptr ? std::string(entry->name) + " tag" : "tag of code " + std::to_string(head >> 6);
  sink->NotifyUnread(
      left, Format("a %s at byte %u %s says it is %llu bytes long, but %u bytes follow", name.c_str(), start,
                   where, static_cast<unsigned long long>(length), left - (longHeader ? 6u : 2u)));
}

bool CTagsItem::CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int /*classId*/) {
  CSWFStream body;
  body.SetSink(s.GetSink());
  uint16_t code = 0;
  bool longFlag = false;
  const uint32_t start = s.Tell();
  if (!s.ReadTagRecord(code, longFlag, body)) {
    // End of data or a length beyond it: the list ends here, and what is left
    // of the data is lost with it.
    NoteEndOfData(s, start);
    endSupplied_ = true;
    body.Attach(nullptr, 0);
    out = CreateElement(kClassEndTag, &s);
    return out && ReadElement(body, *out);
  }
  const int cls = TagClassForCode(code, spriteTimeline_, ActionParsing());
  out = CreateElement(cls, &s);
  if (!out) return false;
  auto* tag = static_cast<CTag*>(out.get());
  tag->SetTagCode(code);
  tag->SetLongHeader(longFlag);
  if (ReadElement(body, *out)) return true;
  if (cls == kClassUnKnownTag) return false;
  // A body our reader cannot follow is carried through as it was read, so
  // the written movie keeps every byte the player would read.
  auto raw = std::make_unique<CUnKnownTag>(GetOwner(), GetLevel());
  raw->SetTagCode(code);
  raw->SetLongHeader(longFlag);
  body.Seek(0);
  body.ResetBits();
  raw->Read(body);
  out = std::move(raw);
  return true;
}

bool CTagsItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  auto& tag = static_cast<CTag&>(e);
  if (e.GetClassId() == kClassUnKnownTag) Report(&s, kMsgUnknownTag, tag.GetTagCode(), kSeverityWarning);
  if (!CSWFItemsUnCountable::ReadElement(s, e)) return false;
  const int32_t rest = s.Remaining();
  if (rest > 0) e.Report(&s, kMsgRestOfDataTooLarge, rest, kSeverityWarning);
  return true;
}

bool CTagsItem::WriteRecord(CSWFStream& s, CSWFObject& e) {
  auto& tag = static_cast<CTag&>(e);
  if (!s.OwnsBuffer() || s.BitsLeft() != 8) {
    CSWFStream scratch;
    scratch.SetSink(s.GetSink());
    if (!WriteElement(scratch, e)) return false;
    return s.WriteTagRecord(scratch, tag.GetTagCode(), tag.GetLongHeader());
  }
  // The body goes in place after room for a long header, with no copy through
  // a stream of its own; FinishTagRecord moves a short body back.
  const uint32_t start = s.Tell();
  if (!s.BeginTagRecord()) return false;
  if (!WriteElement(s, e)) return false;
  return s.FinishTagRecord(start, tag.GetTagCode(), tag.GetLongHeader());
}

bool CTagsItem::Read(CSWFStream& s) {
  wasRead_ = true;
  endSupplied_ = false;
  uint16_t declared = 0;
  s.ReadUI16(declared);
  declaredFrames_ = declared;
  CSWFItemsUnCountable::Read(s);
  if (endSupplied_) SetTerminatorWasRead(false);
  const int n = GetFrameCount();
  showFramesAtRead_ = n;
  if (n > declared) {
    Report(&s, kMsgMoreFramesThanSpecified, n - declared, kSeverityError);
  } else if (n < declared) {
    Report(&s, kMsgFewerFramesThanSpecified, declared - n, kSeverityError);
  }
  return true;
}

bool CTagsItem::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(FrameCountToWrite());
  ok = WriteElements(s) && ok;
  if (!ok) return false;
  if (WritesEndTag()) return WriteTerminator(s);
  return true;
}

}  // namespace kv
