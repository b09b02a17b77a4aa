// Values of the Push action: a type byte, then the value's data. In movies below
// version 5 a float that is a property index is kept as a property value.
#pragma once

#include "core/collections.h"
#include "core/strings.h"

namespace kv {

// Base of push values.
class CPushObject : public CSWFItem {
  KV_CLASS(CPushObject, kClassPushObject)
 public:
  using CSWFItem::CSWFItem;
};

// UI8 type byte of a value class (-1 for classes that are not plain values).
int PushTypeForClass(int classId);
// The class for a type byte (-1 above 9).
int PushClassForType(uint8_t type);
// The property index a property class stands for (-1 for others), and back.
int PropertyIndexForClass(int classId);
int PropertyClassForIndex(uint32_t index);
// The property index a FLOAT's bits stand for in movies below version 5: a
// non-negative whole number 0-21 or 16384; -1 otherwise (negative zero included).
int PropertyIndexForFloatBits(uint32_t bits);

// Push values that carry no data.
template <int Id>
class CPushNoData : public CPushObject {
 public:
  static constexpr int kClassId = Id;
  using CPushObject::CPushObject;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPushNoData>(*this, owner, level);
  }
  using CSWFObject::Clone;
};

using CPONull = CPushNoData<kClassPONull>;
using CPONone = CPushNoData<kClassPONone>;

// Push values holding one number in the file's encoding.
template <int Id, class T>
class CPushNumber : public CPushObject {
 public:
  static constexpr int kClassId = Id;
  using CPushObject::CPushObject;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPushNumber>(*this, owner, level);
  }
  using CSWFObject::Clone;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  T value = 0;
};

using CPOStoreRegister = CPushNumber<kClassPOStoreRegister, uint8_t>;
using CPOBoolean = CPushNumber<kClassPOBoolean, uint8_t>;
using CPODouble = CPushNumber<kClassPODouble, double>;
using CPOU32 = CPushNumber<kClassPOU32, uint32_t>;
using CPODictionaryU8 = CPushNumber<kClassPODictionaryU8, uint8_t>;
using CPODictionaryU16 = CPushNumber<kClassPODictionaryU16, uint16_t>;

class CPOString : public CPushObject {
  KV_CLASS(CPOString, kClassPOString)
 public:
  explicit CPOString(CSWF* owner = nullptr, uint8_t level = 255)
      : CPushObject(owner, level), value(owner, level) {}
  bool Read(CSWFStream& s) override { return value.Read(s); }
  bool Write(CSWFStream& s) override { return value.Write(s); }
  C0TrmStringItem value;
};

class CPOFloat : public CPushObject {
  KV_CLASS(CPOFloat, kClassPOFloat)
 public:
  using CPushObject::CPushObject;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  float value = 0.0f;
  // When clear the float's four bytes are not written.
  bool writeValue = true;
};

// A property index pushed as a float by movies below version 5.
class CPushProperty : public CPushObject {
  KV_CLASS(CPushProperty, kClassPushProperty)
 public:
  using CPushObject::CPushObject;
  // The index this class stands for (-1 for the base).
  int PropertyIndex() const { return PropertyIndexForClass(GetClassId()); }
};

template <int Id>
class CPropertyValue : public CPushProperty {
 public:
  static constexpr int kClassId = Id;
  using CPushProperty::CPushProperty;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPropertyValue>(*this, owner, level);
  }
  using CSWFObject::Clone;
};

using CPopX = CPropertyValue<kClassPopX>;
using CPopY = CPropertyValue<kClassPopY>;
using CPopXScale = CPropertyValue<kClassPopXScale>;
using CPopYScale = CPropertyValue<kClassPopYScale>;
using CPopCurrentFrame = CPropertyValue<kClassPopCurrentFrame>;
using CPopTotalFrames = CPropertyValue<kClassPopTotalFrames>;
using CPopAplha = CPropertyValue<kClassPopAplha>;
using CPopVisibility = CPropertyValue<kClassPopVisibility>;
using CPopWidth = CPropertyValue<kClassPopWidth>;
using CPopHeight = CPropertyValue<kClassPopHeight>;
using CPopRotation = CPropertyValue<kClassPopRotation>;
using CPopTarget = CPropertyValue<kClassPopTarget>;
using CPopLoadedFrames = CPropertyValue<kClassPopLoadedFrames>;
using CPopName = CPropertyValue<kClassPopName>;
using CPopDropTarget = CPropertyValue<kClassPopDropTarget>;
using CPopURL = CPropertyValue<kClassPopURL>;
using CPopHighQuality = CPropertyValue<kClassPopHighQuality>;
using CPopShowFocusRectangle = CPropertyValue<kClassPopShowFocusRectangle>;
using CPopSoundBufferTime = CPropertyValue<kClassPopSoundBufferTime>;
using CPopQuality = CPropertyValue<kClassPopQuality>;
using CPopXMouse = CPropertyValue<kClassPopXMouse>;
using CPopYMouse = CPropertyValue<kClassPopYMouse>;
using CPopWthIt = CPropertyValue<kClassPopWthIt>;

// The values of one Push action, up to the end of its body; no terminator.
class CPushArrayItems : public CSWFItemsUnCountable {
  KV_CLASS(CPushArrayItems, kClassPushArrayItems)
 public:
  explicit CPushArrayItems(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItemsUnCountable(owner, level, kClassPushObject) {}
  // False when a value has an unknown type or is cut short.
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  bool CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId) override;
  bool WriteRecord(CSWFStream& s, CSWFObject& e) override;
  bool IsTerminator(const CSWFObject* item) const override { return item == nullptr; }
};

}  // namespace kv
