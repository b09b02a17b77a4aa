// Action records (the first scripting generation's bytecode): the action list with
// its record-size table, the action classes and their bodies, and the branch
// fields, which are held as record indexes so jumps stay right when records
// change size.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/actions/action_table.h"
#include "core/collections.h"
#include "core/dumps.h"
#include "core/actions/push_values.h"
#include "core/strings.h"

namespace kv {

class CActionsItem;

// Actions whose code has no body (below 0x80).
template <int Id>
class CPlainAction : public CAction {
 public:
  static constexpr int kClassId = Id;
  using CAction::CAction;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPlainAction>(*this, owner, level);
  }
  using CSWFObject::Clone;
};

using CEndAction = CPlainAction<kClassEndAction>;
using CNextFrameAction = CPlainAction<kClassNextFrameAction>;
using CPreviousFrameAction = CPlainAction<kClassPreviousFrameAction>;
using CPlayAction = CPlainAction<kClassPlayAction>;
using CStopAction = CPlainAction<kClassStopAction>;
using CToggleQualityAction = CPlainAction<kClassToggleQualityAction>;
using CStopSoundsAction = CPlainAction<kClassStopSoundsAction>;
using CAddAction = CPlainAction<kClassAddAction>;
using CSubtractAction = CPlainAction<kClassSubtractAction>;
using CMultiplyAction = CPlainAction<kClassMultiplyAction>;
using CDivideAction = CPlainAction<kClassDivideAction>;
using CEqualsAction = CPlainAction<kClassEqualsAction>;
using CLessAction = CPlainAction<kClassLessAction>;
using CAndAction = CPlainAction<kClassAndAction>;
using COrAction = CPlainAction<kClassOrAction>;
using CNotAction = CPlainAction<kClassNotAction>;
using CStringEqualsAction = CPlainAction<kClassStringEqualsAction>;
using CStringLengthAction = CPlainAction<kClassStringLengthAction>;
using CStringExtractAction = CPlainAction<kClassStringExtractAction>;
using CPopAction = CPlainAction<kClassPopAction>;
using CToIntegerAction = CPlainAction<kClassToIntegerAction>;
using CGetVariableAction = CPlainAction<kClassGetVariableAction>;
using CSetVariableAction = CPlainAction<kClassSetVariableAction>;
using CSetTarget2Action = CPlainAction<kClassSetTarget2Action>;
using CStringAddAction = CPlainAction<kClassStringAddAction>;
using CGetPropertyAction = CPlainAction<kClassGetPropertyAction>;
using CSetPropertyAction = CPlainAction<kClassSetPropertyAction>;
using CCloneSpriteAction = CPlainAction<kClassCloneSpriteAction>;
using CReMoveSpriteAction = CPlainAction<kClassReMoveSpriteAction>;
using CTraceAction = CPlainAction<kClassTraceAction>;
using CStartDragAction = CPlainAction<kClassStartDragAction>;
using CEndDragAction = CPlainAction<kClassEndDragAction>;
using CStringLessAction = CPlainAction<kClassStringLessAction>;
using CThrowAction = CPlainAction<kClassThrowAction>;
using CCastOpAction = CPlainAction<kClassCastOpAction>;
using CImplementsOpAction = CPlainAction<kClassImplementsOpAction>;
using CRandomNumberAction = CPlainAction<kClassRandomNumberAction>;
using CMBStringLengthAction = CPlainAction<kClassMBStringLengthAction>;
using CCharToASCIIAction = CPlainAction<kClassCharToASCIIAction>;
using CASCIIToCharAction = CPlainAction<kClassASCIIToCharAction>;
using CGetTimeAction = CPlainAction<kClassGetTimeAction>;
using CMBStringExtractAction = CPlainAction<kClassMBStringExtractAction>;
using CMBCharToASCIIAction = CPlainAction<kClassMBCharToASCIIAction>;
using CMBASCIIToCharAction = CPlainAction<kClassMBASCIIToCharAction>;
using CCharToMBASCIIAction = CPlainAction<kClassCharToMBASCIIAction>;
using CDeleteAction = CPlainAction<kClassDeleteAction>;
using CDelete2Action = CPlainAction<kClassDelete2Action>;
using CDefineLocalAction = CPlainAction<kClassDefineLocalAction>;
using CCallFunctionAction = CPlainAction<kClassCallFunctionAction>;
using CReturnAction = CPlainAction<kClassReturnAction>;
using CModuloAction = CPlainAction<kClassModuloAction>;
using CNewObjectAction = CPlainAction<kClassNewObjectAction>;
using CDefineLocal2Action = CPlainAction<kClassDefineLocal2Action>;
using CInitArrayAction = CPlainAction<kClassInitArrayAction>;
using CInitObjectAction = CPlainAction<kClassInitObjectAction>;
using CTypeOfAction = CPlainAction<kClassTypeOfAction>;
using CTargetPathAction = CPlainAction<kClassTargetPathAction>;
using CEnumerateAction = CPlainAction<kClassEnumerateAction>;
using CAdd2Action = CPlainAction<kClassAdd2Action>;
using CLess2Action = CPlainAction<kClassLess2Action>;
using CEquals2Action = CPlainAction<kClassEquals2Action>;
using CToNumberAction = CPlainAction<kClassToNumberAction>;
using CToStringAction = CPlainAction<kClassToStringAction>;
using CPushDuplicateAction = CPlainAction<kClassPushDuplicateAction>;
using CStackSwapAction = CPlainAction<kClassStackSwapAction>;
using CGetMemberAction = CPlainAction<kClassGetMemberAction>;
using CSetMemberAction = CPlainAction<kClassSetMemberAction>;
using CIncrementAction = CPlainAction<kClassIncrementAction>;
using CDecrementAction = CPlainAction<kClassDecrementAction>;
using CCallMethodAction = CPlainAction<kClassCallMethodAction>;
using CNewMethodAction = CPlainAction<kClassNewMethodAction>;
using CInstanceOfAction = CPlainAction<kClassInstanceOfAction>;
using CEnumerate2Action = CPlainAction<kClassEnumerate2Action>;
using CBitAndAction = CPlainAction<kClassBitAndAction>;
using CBitOrAction = CPlainAction<kClassBitOrAction>;
using CBitXorAction = CPlainAction<kClassBitXorAction>;
using CBitLShiftAction = CPlainAction<kClassBitLShiftAction>;
using CBitRShiftAction = CPlainAction<kClassBitRShiftAction>;
using CBitURShiftAction = CPlainAction<kClassBitURShiftAction>;
using CStrictEqualsAction = CPlainAction<kClassStrictEqualsAction>;
using CGreaterAction = CPlainAction<kClassGreaterAction>;
using CStringGreaterAction = CPlainAction<kClassStringGreaterAction>;
using CExtendsAction = CPlainAction<kClassExtendsAction>;

// A branch field held as the index of the record it lands on. Invalid branches
// (not landing on a record start) are written back as read.
struct CBranch {
  int target = 0;
  bool valid = true;
};

// Actions whose record carries a length (codes 0x80 and up). Bytes of the body
// after the fields are kept and written back after them: players skip them, but
// a branch may land inside them.
class CActionWithBody : public CAction {
 public:
  using CAction::CAction;
  bool Read(CSWFStream& s) final;
  bool Write(CSWFStream& s) final;

  std::span<const uint8_t> Surplus() const {
    return {reinterpret_cast<const uint8_t*>(surplus_.data()), surplus_.size()};
  }
  // Takes every byte left in the body.
  void KeepSurplus(CSWFStream& s);
  void ClearSurplus() { surplus_.clear(); }

  // Branch fields: resolved into record indexes after reading (record i of the
  // list), turned back into byte counts before writing.
  virtual void ResolveBranches(const CActionsItem& /*list*/, int /*i*/, CSWFStream& /*s*/) {}
  virtual bool ApplyBranches(const CActionsItem& /*list*/, int /*i*/, CSWFStream& /*s*/) { return true; }

 protected:
  virtual bool ReadFields(CSWFStream& s) { return s.Shortfall() == 0; }
  virtual bool WriteFields(CSWFStream& s) { return s.Shortfall() == 0; }
  // Resolves one branch value; reports 0x801B when it does not land on a record.
  void Resolve(const CActionsItem& list, int i, int32_t value, CBranch& b, CSWFStream& s) const;
  // The byte count of a valid branch, refused (0x801B) when it leaves [lo, hi].
  bool Apply(const CActionsItem& list, int i, const CBranch& b, int32_t lo, int32_t hi, int32_t& value,
             CSWFStream& s) const;

 private:
  std::string surplus_;
};

// The class of a body action, or null.
CActionWithBody* AsBodyAction(CSWFObject* p);

class CUnKnownAction : public CActionWithBody {
  KV_CLASS(CUnKnownAction, kClassUnknownAction)
 public:
  using CActionWithBody::CActionWithBody;
  CDumpItem& Body() { return body_; }
  const CDumpItem& Body() const { return body_; }

 protected:
  bool ReadFields(CSWFStream& s) override;
  bool WriteFields(CSWFStream& s) override { return body_.Write(s); }

 private:
  CDumpItem body_;
};

class CCallAction : public CActionWithBody {
  KV_CLASS(CCallAction, kClassCallAction)
 public:
  using CActionWithBody::CActionWithBody;
};

class CGoToFrameAction : public CActionWithBody {
  KV_CLASS(CGoToFrameAction, kClassGoToFrameAction)
 public:
  using CActionWithBody::CActionWithBody;
  uint16_t frame = 0;

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadUI16(frame); }
  bool WriteFields(CSWFStream& s) override { return s.WriteUI16(frame); }
};

class CGetURLAction : public CActionWithBody {
  KV_CLASS(CGetURLAction, kClassGetURLAction)
 public:
  explicit CGetURLAction(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), url(owner, level), target(owner, level) {}
  C0TrmStringItem url;
  C0TrmStringItem target;

 protected:
  bool ReadFields(CSWFStream& s) override { return url.Read(s) && target.Read(s); }
  bool WriteFields(CSWFStream& s) override {
    const bool ok = url.Write(s);
    return target.Write(s) && ok;
  }
};

class CStoreRegister2Action : public CActionWithBody {
  KV_CLASS(CStoreRegister2Action, kClassStoreRegister2Action)
 public:
  using CActionWithBody::CActionWithBody;
  uint8_t registerNumber = 0;

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadUI8(registerNumber); }
  bool WriteFields(CSWFStream& s) override { return s.WriteUI8(registerNumber); }
};

// UI16 count and the strings; bytes after them are kept raw.
class CConstantPoolAction : public CActionWithBody {
  KV_CLASS(CConstantPoolAction, kClassConstantPoolAction)
 public:
  explicit CConstantPoolAction(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), constants(owner, level), rest(owner, level) {}
  C0TrmStringsItem constants;
  CDumpItem rest;

 protected:
  bool ReadFields(CSWFStream& s) override;
  bool WriteFields(CSWFStream& s) override;
};

class CWaitForFrameAction : public CActionWithBody {
  KV_CLASS(CWaitForFrameAction, kClassWaitForFrameAction)
 public:
  using CActionWithBody::CActionWithBody;
  uint16_t frame = 0;
  uint8_t skipCount = 0;

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadUI16(frame) && s.ReadUI8(skipCount); }
  bool WriteFields(CSWFStream& s) override {
    const bool ok = s.WriteUI16(frame);
    return s.WriteUI8(skipCount) && ok;
  }
};

// SetTarget and GoToLabel: one string.
template <int Id>
class CStringAction : public CActionWithBody {
 public:
  static constexpr int kClassId = Id;
  explicit CStringAction(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), text(owner, level) {}
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CStringAction>(*this, owner, level);
  }
  using CSWFObject::Clone;
  C0TrmStringItem text;

 protected:
  bool ReadFields(CSWFStream& s) override { return text.Read(s); }
  bool WriteFields(CSWFStream& s) override { return text.Write(s); }
};

using CSetTargetAction = CStringAction<kClassSetTargetAction>;
using CGoToLabelAction = CStringAction<kClassGoToLabelAction>;

class CWaitForFrame2Action : public CActionWithBody {
  KV_CLASS(CWaitForFrame2Action, kClassWaitForFrame2Action)
 public:
  using CActionWithBody::CActionWithBody;
  uint8_t skipCount = 0;

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadUI8(skipCount); }
  bool WriteFields(CSWFStream& s) override { return s.WriteUI8(skipCount); }
};

class CGetURL2Action : public CActionWithBody {
  KV_CLASS(CGetURL2Action, kClassGetURL2Action)
 public:
  using CActionWithBody::CActionWithBody;
  uint8_t flags = 0;  // send-vars method, load target and load variables, kept as one byte

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadUI8(flags); }
  bool WriteFields(CSWFStream& s) override { return s.WriteUI8(flags); }
};

class CGoToFrame2Action : public CActionWithBody {
  KV_CLASS(CGoToFrame2Action, kClassGoToFrame2Action)
 public:
  using CActionWithBody::CActionWithBody;
  uint32_t reserved = 0;  // UB[6]
  bool sceneBiasFlag = false;
  bool playFlag = false;
  uint16_t sceneBias = 0;

 protected:
  bool ReadFields(CSWFStream& s) override;
  bool WriteFields(CSWFStream& s) override;
};

// Jump and If: SI16 branch offset from the end of the record.
template <int Id>
class CBranchAction : public CActionWithBody {
 public:
  static constexpr int kClassId = Id;
  using CActionWithBody::CActionWithBody;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CBranchAction>(*this, owner, level);
  }
  using CSWFObject::Clone;
  void ResolveBranches(const CActionsItem& list, int i, CSWFStream& s) override {
    Resolve(list, i, offset, branch, s);
  }
  bool ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) override {
    int32_t v = offset;
    if (!Apply(list, i, branch, INT16_MIN, INT16_MAX, v, s)) return false;
    offset = static_cast<int16_t>(v);
    return true;
  }
  int16_t offset = 0;
  CBranch branch;

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadSI16(offset); }
  bool WriteFields(CSWFStream& s) override { return s.WriteSI16(offset); }
};

using CJumpAction = CBranchAction<kClassJumpAction>;
using CIfAction = CBranchAction<kClassIfAction>;

class CWithAction : public CActionWithBody {
  KV_CLASS(CWithAction, kClassWithAction)
 public:
  using CActionWithBody::CActionWithBody;
  void ResolveBranches(const CActionsItem& list, int i, CSWFStream& s) override {
    Resolve(list, i, size, branch, s);
  }
  bool ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) override;
  uint16_t size = 0;  // bytes of the block after this record
  CBranch branch;

 protected:
  bool ReadFields(CSWFStream& s) override { return s.ReadUI16(size); }
  bool WriteFields(CSWFStream& s) override { return s.WriteUI16(size); }
};

class CPushAction : public CActionWithBody {
  KV_CLASS(CPushAction, kClassPushAction)
 public:
  explicit CPushAction(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), values(owner, level) {}
  void SetVersion(uint8_t level) override {
    CActionWithBody::SetVersion(level);
    values.SetVersion(level);
  }
  CPushArrayItems values;

 protected:
  bool ReadFields(CSWFStream& s) override { return values.Read(s); }
  bool WriteFields(CSWFStream& s) override { return values.Write(s); }
};

class CDefineFunctionAction : public CActionWithBody {
  KV_CLASS(CDefineFunctionAction, kClassDefineFunctionAction)
 public:
  explicit CDefineFunctionAction(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), name(owner, level), parameters(owner, level) {}
  void ResolveBranches(const CActionsItem& list, int i, CSWFStream& s) override {
    Resolve(list, i, codeSize, branch, s);
  }
  bool ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) override;
  C0TrmStringItem name;
  C0TrmStringsItem parameters;
  uint16_t codeSize = 0;
  CBranch branch;

 protected:
  bool ReadFields(CSWFStream& s) override;
  bool WriteFields(CSWFStream& s) override;
};

// One parameter of DefineFunction2: UI8 register, string name.
class CRegisterParam : public CSWFItem {
  KV_CLASS(CRegisterParam, kClassRegisterParam)
 public:
  explicit CRegisterParam(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), name(owner, level) {}
  bool Read(CSWFStream& s) override { return s.ReadUI8(registerNumber) && name.Read(s); }
  bool Write(CSWFStream& s) override {
    const bool ok = s.WriteUI8(registerNumber);
    return name.Write(s) && ok;
  }
  uint8_t registerNumber = 0;
  C0TrmStringItem name;
};

// The parameters of DefineFunction2; the action keeps their count.
class CRegisterParamS : public CSWFItemsDefineCountable {
  KV_CLASS(CRegisterParamS, kClassRegisterParamS)
 public:
  explicit CRegisterParamS(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsDefineCountable(owner, level, kClassRegisterParam) {}
};

class CDefineFunction2Action : public CActionWithBody {
  KV_CLASS(CDefineFunction2Action, kClassDefineFunction2Action)
 public:
  explicit CDefineFunction2Action(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), name(owner, level), parameters(owner, level) {}
  void ResolveBranches(const CActionsItem& list, int i, CSWFStream& s) override {
    Resolve(list, i, codeSize, branch, s);
  }
  bool ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) override;
  C0TrmStringItem name;
  uint8_t registerCount = 0;
  bool preloadParent = false;
  bool preloadRoot = false;
  bool suppressSuper = false;
  bool preloadSuper = false;
  bool suppressArguments = false;
  bool preloadArguments = false;
  bool suppressThis = false;
  bool preloadThis = false;
  uint32_t reserved = 0;  // UB[7]
  bool preloadGlobal = false;
  CRegisterParamS parameters;
  uint16_t codeSize = 0;
  CBranch branch;

 protected:
  bool ReadFields(CSWFStream& s) override;
  bool WriteFields(CSWFStream& s) override;
};

class CTryAction : public CActionWithBody {
  KV_CLASS(CTryAction, kClassTryAction)
 public:
  explicit CTryAction(CSWF* owner = nullptr, uint8_t level = 255)
      : CActionWithBody(owner, level), catchName(owner, level) {}
  void ResolveBranches(const CActionsItem& list, int i, CSWFStream& s) override;
  bool ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) override;
  uint32_t reserved = 0;  // UB[5]
  bool catchInRegister = false;
  bool finallyBlock = false;
  bool catchBlock = false;
  uint16_t trySize = 0;
  uint16_t catchSize = 0;
  uint16_t finallySize = 0;
  uint8_t catchRegister = 0;  // with catchInRegister
  C0TrmStringItem catchName;  // without it
  CBranch tryEnd, catchEnd, finallyEnd;

 protected:
  bool ReadFields(CSWFStream& s) override;
  bool WriteFields(CSWFStream& s) override;
};

// An action list, ended by the End action. Each list runs to the end of the
// frame that holds it (tag body, clip action record, condition action), so bytes
// after its End action belong to it and are kept.
class CActionsItem : public CSWFItemsUnCountable {
  KV_CLASS(CActionsItem, kClassActionsItem)
 public:
  explicit CActionsItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassAction), tail_(owner, level) {}

  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId) override;
  bool ReadElement(CSWFStream& s, CSWFObject& e) override;
  bool WriteElement(CSWFStream& s, CSWFObject& e) override;
  bool WriteRecord(CSWFStream& s, CSWFObject& e) override;
  bool IsTerminator(const CSWFObject* item) const override;
  // Creates the class of an action code, sets the code, appends it; returns the index.
  int AppendNew(int code) override;

  CAction* ActionAt(int i) const { return static_cast<CAction*>(Get(i)); }
  // Byte length of each record (header included, End last): as found by the last
  // Read, or as written by the last Write.
  const std::vector<int>& RecordSizes() const { return sizes_; }
  void SetRecordSizes(std::vector<int> sizes);
  // The record a branch value of record i lands on (0 when it leaves the list).
  int BranchTarget(int i, int32_t value) const;
  // Bytes from the end of record i to the start of record j.
  int32_t BranchBytes(int i, int j) const;

  // The last Read stopped inside a record whose length runs past the data.
  bool WasCut() const { return cut_; }
  // Bytes after the End action, kept as read.
  CDumpItem& Tail() { return tail_; }
  const CDumpItem& Tail() const { return tail_; }
  // The list was read from an empty frame and is written back empty, without End.
  bool WasEmpty() const { return emptyFrame_; }

 private:
  std::vector<int> sizes_;
  std::vector<int64_t> starts_{0};  // byte offset of each record, and the end
  CDumpItem tail_;
  int writeIndex_ = 0;
  bool cut_ = false;
  bool emptyFrame_ = false;
};

}  // namespace kv
