// Single values: one byte, FLOAT16, FLOAT, DOUBLE.
#pragma once

#include "core/object.h"

namespace kv {

// Abstract base: never created.
class CNumber : public CSWFItem {
 public:
  using CSWFItem::CSWFItem;
  // Subclasses replace this with their own id.
  int GetClassId() const override { return kClassNumber; }
};

// The id is part of the type, so CFloat16 and CFloat are distinct classes although both hold a
// float. That lets each have its own file format through a specialised Read and Write.
template <class T, int Id>
class CNumberOf : public CNumber {
 public:
  static constexpr int kClassId = Id;
  using CNumber::CNumber;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    // The value is the only data added, so the copy constructor is enough.
    return CloneWithCopyConstructor<CNumberOf>(*this, owner, level);
  }
  using CSWFObject::Clone;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  T GetValue() const { return value_; }
  void SetValue(T v) { value_ = v; }

 private:
  T value_ = 0;
};

using CUInt8 = CNumberOf<uint8_t, kClassUInt8>;
using CFloat16 = CNumberOf<float, kClassFloat16>;
using CFloat = CNumberOf<float, kClassFloat>;
using CDouble = CNumberOf<double, kClassDouble>;

}  // namespace kv
