// Tags whose body is an action list: DoAction, and DoInitAction with its sprite ID.
#pragma once

#include "core/actions/actions.h"

namespace kv {

class CDoActionTag : public CTag {
  KV_CLASS(CDoActionTag, kClassDoActionTag)
 public:
  explicit CDoActionTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), actions(owner, level) {}
  // False when the list is cut inside a record: the tag list then keeps the body raw.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override { return actions.Write(s); }
  void SetVersion(uint8_t level) override {
    CTag::SetVersion(level);
    actions.SetVersion(level);
  }
  CActionsItem actions;
};

class CDoInitActionsTag : public CTag {
  KV_CLASS(CDoInitActionsTag, kClassDoInitActionsTag)
 public:
  explicit CDoInitActionsTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), actions(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override {
    CTag::SetVersion(level);
    actions.SetVersion(level);
  }
  uint16_t spriteId = 0;
  CActionsItem actions;
};

}  // namespace kv
