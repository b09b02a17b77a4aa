// The tag list of a timeline (the movie's or a sprite's), and the unknown tag
// that carries any body it cannot parse.
#pragma once

#include "core/collections.h"
#include "core/dumps.h"

namespace kv {

// A tag kept as raw bytes and written back unchanged.
class CUnKnownTag : public CTag {
  KV_CLASS(CUnKnownTag, kClassUnKnownTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  CDumpItem& Body() { return body_; }
  const CDumpItem& Body() const { return body_; }

 private:
  CDumpItem body_;
};

class CTagsItem : public CSWFItemsUnCountable {
  KV_CLASS(CTagsItem, kClassTagsItem)
 public:
  explicit CTagsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassTag) {}

  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;
  bool WriteRecord(CSWFStream& s, CSWFObject& e) override;
  bool IsTerminator(const CSWFObject* item) const override;
  // Creates the tag class of a code, sets the code, appends it; returns the index.
  int AppendNew(int code) override;

  CTag* TagAt(int i) const { return static_cast<CTag*>(Get(i)); }
  // The number of ShowFrame tags in the list.
  uint16_t GetFrameCount() const;
  // The frame count the timeline declared when it was read (-1 for a new timeline).
  int GetDeclaredFrameCount() const { return declaredFrames_; }
  // The count the writer puts in front of the list: the declared count while the
  // ShowFrame tags are as read, else the ShowFrame count.
  uint16_t FrameCountToWrite() const;
  bool IsSpriteTimeline() const { return spriteTimeline_; }
  void SetSpriteTimeline(bool v) { spriteTimeline_ = v; }
  // Whether the writer ends the list with an End tag: when one was read, or for a
  // timeline built by our own code.
  bool WritesEndTag() const { return !wasRead_ || TerminatorWasRead(); }
  void SetWritesEndTag(bool v) {
    wasRead_ = true;
    SetTerminatorWasRead(v);
  }

 private:
  bool ActionParsing() const;
  // The data ended, or a tag claimed more than is left, at `start`: tells the
  // sink what is lost (nothing when the data simply ends between tags).
  void NoteEndOfData(const CSWFStream& s, uint32_t start) const;

  int declaredFrames_ = -1;
  int showFramesAtRead_ = 0;
  bool spriteTimeline_ = false;
  bool wasRead_ = false;
  bool endSupplied_ = false;
};

}  // namespace kv
