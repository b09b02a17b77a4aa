// Buttons: DefineButton, DefineButton2 with its condition actions, the button
// records of both, DefineButtonCxform and DefineButtonSound.
#pragma once

#include <array>
#include <vector>

#include "core/actions/actions.h"
#include "core/cxform_item.h"
#include "core/filters.h"
#include "core/matrix_item.h"
#include "core/sounds.h"

namespace kv {

// Format levels of button records: DefineButton's and DefineButton2's.
constexpr uint8_t kButtonLevel = 5;
constexpr uint8_t kButton2Level = 6;

// Flag byte, then character ID, depth, MATRIX, and at level 6 CXFORMWITHALPHA,
// filters and blend mode. A zero flag byte ends the record list; players read a
// record for any other byte, so one without a state flag is read and kept too.
class CButtonRecord : public CSWFItem {
  KV_CLASS(CButtonRecord, kClassButtonRecord)
 public:
  explicit CButtonRecord(CSWF* owner = nullptr, uint8_t level = 255);
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return FlagByte() == 0; }
  void Clear() override;
  // Level 6 gives the record a colour transform, any other level removes it.
  void SetVersion(uint8_t level) override;

  CCXFormItem* ColorTransform() const { return cxform_.get(); }
  // At level 6 only; HasFilterList follows its presence there.
  CFilterListItem* Filters() const { return filters_.get(); }
  CFilterListItem& CreateFilters();
  void RemoveFilters() { filters_.reset(); }

  uint32_t reserved = 0;  // UB[2]
  bool hasBlendMode = false;
  bool hasFilterList = false;  // as read at level 5, where no list follows
  bool stateHitTest = false;
  bool stateDown = false;
  bool stateOver = false;
  bool stateUp = false;
  uint16_t characterId = 0;
  uint16_t placeDepth = 0;
  CMatrixItem matrix;
  uint8_t blendMode = 0;

 private:
  uint8_t FlagByte() const;

  Owned<CCXFormItem> cxform_;
  Owned<CFilterListItem> filters_;
};

// Button records ended by a zero byte. Fails unless every record reads and the
// zero byte is there.
class CButtonRecordsItem : public CSWFItemsUnCountable {
  KV_CLASS(CButtonRecordsItem, kClassButtonRecordsItem)
 public:
  explicit CButtonRecordsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassButtonRecord) {}
  bool Read(CSWFStream& s) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;

 private:
  bool failed_ = false;
};

// Conditions of a condition action: the 16-bit field, first byte first.
enum ButtonCondition : uint16_t {
  kCondIdleToOverDown = 0x8000,
  kCondOutDownToIdle = 0x4000,
  kCondOutDownToOverDown = 0x2000,
  kCondOverDownToOutDown = 0x1000,
  kCondOverDownToOverUp = 0x0800,
  kCondOverUpToOverDown = 0x0400,
  kCondOverUpToIdle = 0x0200,
  kCondIdleToOverUp = 0x0100,
  kCondKeyPressMask = 0x00FE,  // UB[7] key code
  kCondOverDownToIdle = 0x0001,
};

// The conditions and the actions they run. Read from the frame its size field
// gives, so an entry without conditions keeps its bytes too.
class CButtonCondActionItem : public CSWFItem {
  KV_CLASS(CButtonCondActionItem, kClassButtonCondActionItem)
 public:
  explicit CButtonCondActionItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), actions(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool IsEmpty() const override { return conditions == 0; }
  void Clear() override {
    conditions = 0;
    actions.Clear();
  }
  void SetVersion(uint8_t level) override {
    CSWFItem::SetVersion(level);
    actions.SetVersion(level);
  }

  uint8_t KeyCode() const { return static_cast<uint8_t>((conditions & kCondKeyPressMask) >> 1); }
  void SetKeyCode(uint8_t key) {
    conditions = static_cast<uint16_t>((conditions & ~kCondKeyPressMask) | ((key & 0x7F) << 1));
  }

  uint16_t conditions = 0;
  CActionsItem actions;
};

// Each entry behind a UI16 size: the distance to the next entry, 0 for the last
// one, which runs to the end of the tag.
class CButtonCondActionsItem : public CSWFItems {
  KV_CLASS(CButtonCondActionsItem, kClassButtonCondActionsItem)
 public:
  explicit CButtonCondActionsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItems(owner, level, kClassButtonCondActionItem) {}
  // False when a size runs past the data or an entry cannot be read.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

 private:
  // The last entry was read with a size other than 0, and is written so again.
  bool lastSized_ = false;
};

class CDefineButtonTag : public CTag {
  KV_CLASS(CDefineButtonTag, kClassDefineButtonTag)
 public:
  explicit CDefineButtonTag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CTag(owner, kButtonLevel), records(owner, kButtonLevel), actions(owner, kButtonLevel) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t buttonId = 0;
  CButtonRecordsItem records;
  CActionsItem actions;
};

class CDefineButton2Tag : public CTag {
  KV_CLASS(CDefineButton2Tag, kClassDefineButton2Tag)
 public:
  explicit CDefineButton2Tag(CSWF* owner = nullptr, uint8_t /*level*/ = 255)
      : CTag(owner, kButton2Level),
        records(owner, kButton2Level),
        conditionActions(owner, kButton2Level),
        gap(owner, kButton2Level) {}
  bool HasFixedLevel() const override { return true; }
  void SetVersion(uint8_t /*level*/) override {}
  // The condition actions are read where the action offset points; bytes between
  // the records and that place are kept. An offset into the records fails the read.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t buttonId = 0;
  uint32_t reserved = 0;  // UB[7]
  bool trackAsMenu = false;
  CButtonRecordsItem records;
  CButtonCondActionsItem conditionActions;
  CDumpItem gap;  // bytes between the records' end and the condition actions
};

// UI16 button ID, then colour transforms without alpha, one per button
// character in order (often one, sometimes more).
class CDefineButtonCXFormTag : public CTag {
  KV_CLASS(CDefineButtonCXFormTag, kClassDefineButtonCXFormTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t buttonId = 0;
  std::vector<CCXFormItem> transforms;
};

// UI16 button ID, then up to four UI16 sound IDs, each followed by a SOUNDINFO
// when it is not 0: OverUpToIdle, IdleToOverUp, OverUpToOverDown,
// OverDownToOverUp. Tags that stop after fewer entries are written the same way.
class CDefineButtonSoundTag : public CTag {
  KV_CLASS(CDefineButtonSoundTag, kClassDefineButtonSoundTag)
 public:
  static constexpr int kTransitions = 4;
  struct Entry {
    uint16_t soundId = 0;
    Owned<CSoundInfoItem> info;
  };
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  // The sound info of a transition (0-3), made when it has none.
  CSoundInfoItem& CreateInfo(int transition);

  uint16_t buttonId = 0;
  std::array<Entry, kTransitions> sounds;
  // The number of entries read (all four for a new tag).
  int entries = kTransitions;
};

}  // namespace kv
