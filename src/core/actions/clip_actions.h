// Clip actions of PlaceObject2 and PlaceObject3: event flags (two bytes before
// version 6, four from it on) and the action records run on those events.
#pragma once

#include "core/actions/actions.h"

namespace kv {

// Bit of each event in the flags mask (of the little-endian value).
enum ClipEvent : uint8_t {
  kClipEventLoad = 0,
  kClipEventEnterFrame = 1,
  kClipEventUnload = 2,
  kClipEventMouseMove = 3,
  kClipEventMouseDown = 4,
  kClipEventMouseUp = 5,
  kClipEventKeyDown = 6,
  kClipEventKeyUp = 7,
  kClipEventData = 8,
  kClipEventInitialize = 9,
  kClipEventPress = 10,
  kClipEventRelease = 11,
  kClipEventReleaseOutside = 12,
  kClipEventRollOver = 13,
  kClipEventRollOut = 14,
  kClipEventDragOver = 15,
  kClipEventDragOut = 16,
  kClipEventKeyPress = 17,
  kClipEventConstruct = 18,
};

constexpr uint32_t kClipEventMask = 0x7FFFF;

class CClipEventFlagsItem : public CSWFItem {
  KV_CLASS(CClipEventFlagsItem, kClassClipEventFlagsItem)
 public:
  using CSWFItem::CSWFItem;
  // UI32 in movies of version 6 and later (bits above the 19 events dropped), else UI16.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return mask_ == 0; }
  void Clear() override { mask_ = 0; }

  uint32_t GetMask() const { return mask_; }
  void SetMask(uint32_t mask) { mask_ = mask & kClipEventMask; }
  bool Has(ClipEvent e) const { return (mask_ >> e) & 1u; }
  void Set(ClipEvent e, bool on) { mask_ = on ? (mask_ | (1u << e)) : (mask_ & ~(1u << e)); }

 private:
  uint32_t mask_ = 0;
};

// Event flags, UI32 size, key code (with KeyPress), action records. A record
// with no event ends the list and has nothing after its flags.
class CClipActionsRecordItem : public CSWFItem {
  KV_CLASS(CClipActionsRecordItem, kClassClipActionsRecordItem)
 public:
  explicit CClipActionsRecordItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), events(owner, level), actions(owner, level) {}
  // False when the size runs past the data or the actions are cut.
  bool Read(CSWFStream& s) override;
  // The size is recomputed from what is written.
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return events.IsEmpty(); }
  void Clear() override {
    events.Clear();
    actions.Clear();
  }
  void SetVersion(uint8_t level) override {
    CSWFItem::SetVersion(level);
    events.SetVersion(level);
    actions.SetVersion(level);
  }

  CClipEventFlagsItem events;
  uint8_t keyCode = 0;  // with KeyPress
  CActionsItem actions;
};

class CClipActionsRecordsItem : public CSWFItemsUnCountable {
  KV_CLASS(CClipActionsRecordsItem, kClassClipActionsRecordsItem)
 public:
  explicit CClipActionsRecordsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassClipActionsRecordItem) {}
  // False unless every record reads and the empty record that ends the list is there.
  bool Read(CSWFStream& s) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;

 private:
  bool failed_ = false;
};

// UI16 reserved, all-event flags, the records.
class CClipActionsItem : public CSWFItem {
  KV_CLASS(CClipActionsItem, kClassClipActionsItem)
 public:
  explicit CClipActionsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), allEvents(owner, level), records(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override {
    CSWFItem::SetVersion(level);
    allEvents.SetVersion(level);
    records.SetVersion(level);
  }

  CClipEventFlagsItem allEvents;
  CClipActionsRecordsItem records;
};

}  // namespace kv
