// The object model: every object of a movie reads and writes itself on a
// stream, copies itself deeply and answers its class id.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "core/class_ids.h"
#include "core/core_messages.h"
#include "core/low_core_object.h"
#include "core/swf_stream.h"

namespace kv {

class CSWF;

class CSWFObject : public CLowCoreObject {
 public:
  explicit CSWFObject(CSWF* owner = nullptr, uint8_t level = 255) : owner_(owner), level_(level) {}

  virtual bool Read(CSWFStream& s);
  virtual bool Write(CSWFStream& s);
  virtual void SetVersion(uint8_t level) { level_ = level; }
  static constexpr int kClassId = kClassSWFObject;
  int GetClassId() const override { return kClassSWFObject; }
  // Deep copy; the copy gets the given owner and level (fixed-level classes keep theirs).
  virtual std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const;
  std::unique_ptr<CSWFObject> Clone() const { return Clone(owner_, level_); }

  CSWF* GetOwner() const { return owner_; }
  void SetOwner(CSWF* owner) { owner_ = owner; }
  uint8_t GetLevel() const { return level_; }
  // Fixed-level classes (shapes, texts, lossless images, filters) ignore SetVersion.
  virtual bool HasFixedLevel() const { return false; }
  // The SWF version of the owning movie's header (0 without a movie).
  uint8_t MovieVersion() const;
  // Where this object's reports go: the stream's sink, else the owner movie's.
  CLowCoreInterface* SinkFor(const CSWFStream* s) const;
  void Report(const CSWFStream* s, int code, int data, uint8_t severity, const char* details = nullptr,
              ...) const;

  // Used by Clone after the copy is made.
  void AdoptCreation(CSWF* owner, uint8_t level) {
    owner_ = owner;
    if (!HasFixedLevel()) level_ = level;
  }

 protected:
  void SetLevelField(uint8_t level) { level_ = level; }

 private:
  CSWF* owner_;
  uint8_t level_;
};

// Copies an object deeply and returns it as its own type.
template <class T>
std::unique_ptr<T> CloneAs(const T& src) {
  return std::unique_ptr<T>(static_cast<T*>(src.Clone().release()));
}

template <class T>
std::unique_ptr<CSWFObject> CloneWithCopyConstructor(const T& src, CSWF* owner, uint8_t level) {
  auto p = std::make_unique<T>(src);
  p->AdoptCreation(owner, level);
  return p;
}

// Class id, type test support and deep copy for a concrete class.
#define KV_CLASS(Self, Id)                                                       \
 public:                                                                         \
  static constexpr int kClassId = Id;                                            \
  int GetClassId() const override {                                              \
    return Id;                                                                   \
  }                                                                              \
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override { \
    return CloneWithCopyConstructor<Self>(*this, owner, level);                  \
  }                                                                              \
  using CSWFObject::Clone;

// Class id only, for classes that write their own Clone.
#define KV_CLASS_CUSTOM_CLONE(Self, Id)                                         \
 public:                                                                        \
  static constexpr int kClassId = Id;                                           \
  int GetClassId() const override {                                             \
    return Id;                                                                  \
  }                                                                             \
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override; \
  using CSWFObject::Clone;

// Type test by class id (exact class), returning null when the class differs.
template <class T>
T* As(CSWFObject* p) {
  return (p != nullptr && p->GetClassId() == T::kClassId) ? static_cast<T*>(p) : nullptr;
}
template <class T>
const T* As(const CSWFObject* p) {
  return (p != nullptr && p->GetClassId() == T::kClassId) ? static_cast<const T*>(p) : nullptr;
}

// An owned member object that copies deeply.
template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(std::unique_ptr<T> p) : p_(std::move(p)) {}  // NOLINT: implicit by design
  Owned(const Owned& o) : p_(o.p_ ? CloneAs<T>(*o.p_) : nullptr) {}
  Owned& operator=(const Owned& o) {
    if (this != &o) p_ = o.p_ ? CloneAs<T>(*o.p_) : nullptr;
    return *this;
  }
  Owned(Owned&&) noexcept = default;
  Owned& operator=(Owned&&) noexcept = default;
  Owned& operator=(std::unique_ptr<T> p) {
    p_ = std::move(p);
    return *this;
  }

  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_.reset(); }
  std::unique_ptr<T> release() { return std::move(p_); }

 private:
  std::unique_ptr<T> p_;
};

// Base of records.
class CSWFItem : public CSWFObject {
  KV_CLASS(CSWFItem, kClassSWFItem)
 public:
  using CSWFObject::CSWFObject;
  bool Read(CSWFStream& s) override { return s.Shortfall() == 0; }
  bool Write(CSWFStream& s) override { return s.Shortfall() == 0; }
  virtual bool IsEmpty() const { return false; }
  virtual void Clear() {}

  // A reserved field: kept as read; an unexpected value is reported, an unreadable one fails.
  bool ReadReserved(CSWFStream& s, unsigned bits, uint32_t expected, uint32_t& stored);
};

// Base of tags: the body only; the record header belongs to the tag list.
class CTag : public CSWFItem {
  KV_CLASS(CTag, kClassTag)
 public:
  using CSWFItem::CSWFItem;
  bool IsEmpty() const override { return tagCode_ == 0; }
  void Clear() override { tagCode_ = 0; }
  uint16_t GetTagCode() const { return tagCode_; }
  void SetTagCode(uint16_t code) { tagCode_ = code; }
  bool GetLongHeader() const { return longHeader_; }
  void SetLongHeader(bool v) { longHeader_ = v; }

 private:
  bool longHeader_ = false;
  uint16_t tagCode_ = 0;
};

// Base of action records: the body only; the list adds the record header.
class CAction : public CSWFItem {
  KV_CLASS(CAction, kClassAction)
 public:
  using CSWFItem::CSWFItem;
  bool IsEmpty() const override { return actionCode_ == 0; }
  void Clear() override { actionCode_ = 0; }
  uint8_t GetActionCode() const { return actionCode_; }
  void SetActionCode(uint8_t code) { actionCode_ = code; }

 private:
  uint8_t actionCode_ = 0;
};

// Every object of the model except the movie and the plain object is an item.
inline CSWFItem* AsItem(CSWFObject* p) {
  if (p == nullptr || p->GetClassId() == kClassSWFObject || p->GetClassId() == kClassSWF) return nullptr;
  return static_cast<CSWFItem*>(p);
}
inline const CSWFItem* AsItem(const CSWFObject* p) {
  return AsItem(const_cast<CSWFObject*>(p));
}

}  // namespace kv
