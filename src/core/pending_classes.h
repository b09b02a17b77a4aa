// Stand-ins for classes whose bodies are not modelled yet: a tag keeps its body
// raw (and is written back unchanged), a record or action reads nothing.
#pragma once

#include "core/tags_item.h"

namespace kv {

// Marks a stand-in.
struct PendingMarker {
  virtual ~PendingMarker() = default;
};

template <int Id>
class CPendingTag : public CUnKnownTag, public PendingMarker {
 public:
  static constexpr int kClassId = Id;
  using CUnKnownTag::CUnKnownTag;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPendingTag>(*this, owner, level);
  }
  using CSWFObject::Clone;
};

template <int Id>
class CPendingItem : public CSWFItem, public PendingMarker {
 public:
  static constexpr int kClassId = Id;
  using CSWFItem::CSWFItem;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPendingItem>(*this, owner, level);
  }
  using CSWFObject::Clone;
};

template <int Id>
class CPendingAction : public CAction, public PendingMarker {
 public:
  static constexpr int kClassId = Id;
  using CAction::CAction;
  int GetClassId() const override { return Id; }
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override {
    return CloneWithCopyConstructor<CPendingAction>(*this, owner, level);
  }
  using CSWFObject::Clone;
};

}  // namespace kv
