/*
 * Keeps an ordered list of object pointers that it either owns or merely borrows, as owning_ says.
 * An owning list clones its objects when copied and destroys them when they are replaced, removed
 * or cleared; a borrowing list only handles the pointers. Slots may be null.
 */
#include "core/object_list.h"

#include <algorithm>

#include "core/object.h"

namespace kv {

CObjectList::CObjectList(const CObjectList& other) : owning_(other.owning_) {
  items_.reserve(other.items_.size());
  for (CSWFObject* p : other.items_) {
    // Null slots are copied as null, so indices mean the same in both lists.
    if (owning_ && p != nullptr) {
      items_.push_back(p->Clone().release());
    } else {
      items_.push_back(p);
    }
  }
}

CObjectList& CObjectList::operator=(const CObjectList& other) {
  if (this != &other) {
    // The clones are complete before the old contents are destroyed, so an exception while cloning
    // leaves this list as it was.
    CObjectList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CObjectList& CObjectList::operator=(CObjectList&& other) noexcept {
  if (this != &other) {
    // Must run before owning_ is overwritten: the old flag decides whether the old objects are
    // destroyed.
    Clear();
    items_ = std::move(other.items_);
    owning_ = other.owning_;
    other.items_.clear();
  }
  return *this;
}

int CObjectList::Append(CSWFObject* p) {
  items_.push_back(p);
  return static_cast<int>(items_.size()) - 1;
}

int CObjectList::IndexOf(const CSWFObject* p) const {
  const auto it = std::find(items_.begin(), items_.end(), p);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void CObjectList::Set(int index, CSWFObject* p) {
  if (index < 0) return;
  // Setting index 5 in a list of 2 grows it to 6, with slots 2 to 4 null.
  if (static_cast<size_t>(index) >= items_.size()) items_.resize(static_cast<size_t>(index) + 1, nullptr);
  CSWFObject*& slot = items_[static_cast<size_t>(index)];
  // Without this test an owning list would destroy the very object it is about to keep.
  if (slot == p) return;
  if (owning_) DestroyObject(slot);
  slot = p;
}

void CObjectList::Resize(int n) {
  items_.resize(static_cast<size_t>(std::max(0, n)), nullptr);
}

void CObjectList::RemoveAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  CSWFObject* p = items_[static_cast<size_t>(index)];
  // Taken out first, so the list holds no dangling pointer while the object is destroyed.
  items_.erase(items_.begin() + index);
  if (owning_) DestroyObject(p);
}

std::unique_ptr<CSWFObject> CObjectList::Detach(int index) {
  // A borrowing list returns null: a unique_ptr would later delete an object the list never owned.
  if (!owning_ || index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
  CSWFObject* p = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  return std::unique_ptr<CSWFObject>(p);
}

void CObjectList::InsertAt(int index, CSWFObject* p) {
  // Out-of-range positions are moved to the nearest end: -1 inserts at the front, a large index
  // appends.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, p);
}

void CObjectList::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  CSWFObject* p = items_[static_cast<size_t>(from)];
  items_.erase(items_.begin() + from);
  // The target index counts after the removal: in A B C D, Move(0, 2) gives B C A D.
  items_.insert(items_.begin() + to, p);
}

void CObjectList::Clear() {
  if (owning_)
    for (CSWFObject* p : items_) DestroyObject(p);
  items_.clear();
}

void CObjectList::ApplyLevel(unsigned char level) {
  for (CSWFObject* p : items_)
    if (p != nullptr) p->SetVersion(level);
}

}  // namespace kv
