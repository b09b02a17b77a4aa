// Ordered vector of object pointers; an owning list destroys what it drops,
// a non-owning list (the character table's) never does.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace kv {

class CSWFObject;

// Destroys an object of the model (the factory's counterpart).
void DestroyObject(CSWFObject* p);

class CObjectList {
 public:
  explicit CObjectList(bool owning) : owning_(owning) {}
  ~CObjectList() { Clear(); }
  // Owning lists copy deeply (every element cloned), others copy the pointers.
  CObjectList(const CObjectList& other);
  CObjectList& operator=(const CObjectList& other);
  CObjectList(CObjectList&& other) noexcept : items_(std::move(other.items_)), owning_(other.owning_) {}
  CObjectList& operator=(CObjectList&& other) noexcept;

  bool IsOwning() const { return owning_; }
  // Returns the new index. An owning list takes ownership.
  int Append(CSWFObject* p);
  int Append(std::unique_ptr<CSWFObject> p) { return Append(p.release()); }
  int IndexOf(const CSWFObject* p) const;
  CSWFObject* Get(int index) const {
    return (index >= 0 && static_cast<size_t>(index) < items_.size()) ? items_[static_cast<size_t>(index)]
                                                                      : nullptr;
  }
  // Stores into a slot (growing the list when needed); an owning list destroys what was there.
  void Set(int index, CSWFObject* p);
  int Count() const { return static_cast<int>(items_.size()); }
  void Reserve(int n) { items_.reserve(static_cast<size_t>(std::max(0, n))); }
  // New slots are null; shrinking drops the tail without destroying it.
  void Resize(int n);
  void RemoveAt(int index);
  // Takes the element out of an owning list without destroying it (null for other lists).
  std::unique_ptr<CSWFObject> Detach(int index);
  void InsertAt(int index, CSWFObject* p);
  void Move(int from, int to);
  void Clear();
  void ApplyLevel(unsigned char level);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<CSWFObject*> items_;
  bool owning_;
};

}  // namespace kv
