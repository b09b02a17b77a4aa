// Collections: lists of records ended by an empty element, or counted by a
// field in front, or counted by their owner elsewhere.
#pragma once

#include "core/object.h"
#include "core/object_list.h"

namespace kv {

class CSWFItems : public CSWFItem {
  KV_CLASS(CSWFItems, kClassSWFItems)
 public:
  CSWFItems(CSWF* owner = nullptr, uint8_t level = 255, int elementClass = kClassSWFItem)
      : CSWFItem(owner, level), elementClass_(elementClass) {}

  void SetVersion(uint8_t level) override;
  bool IsEmpty() const override { return elements_.Count() == 0; }
  void Clear() override { elements_.Clear(); }

  virtual std::unique_ptr<CSWFObject> CreateElement(int classId, const CSWFStream* s = nullptr);
  virtual bool ReadElement(CSWFStream& s, CSWFObject& e);
  virtual bool WriteElement(CSWFStream& s, CSWFObject& e);
  // `out` keeps a created element even when its reading failed.
  virtual bool CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int classId);
  virtual bool WriteRecord(CSWFStream& s, CSWFObject& e);
  // Creates an element of the element class and appends it; -1 when it cannot be created.
  virtual int AppendNew(int kind);

  int GetElementClass() const { return elementClass_; }
  void SetElementClass(int id) { elementClass_ = id; }
  int Count() const { return elements_.Count(); }
  CSWFObject* Get(int i) const { return elements_.Get(i); }
  template <class T>
  T* GetAs(int i) const {
    return static_cast<T*>(elements_.Get(i));
  }
  int Append(std::unique_ptr<CSWFObject> e) { return elements_.Append(std::move(e)); }
  void Reserve(int n) { elements_.Reserve(n); }
  CObjectList& Elements() { return elements_; }
  const CObjectList& Elements() const { return elements_; }

 protected:
  // Writes every element with WriteRecord, pre-extending the output and cutting it back.
  bool WriteElements(CSWFStream& s);

 private:
  CObjectList elements_{true};
  int elementClass_;
};

class CSWFItemsUnCountable : public CSWFItems {
  KV_CLASS(CSWFItemsUnCountable, kClassSWFItemsUnCountable)
 public:
  using CSWFItems::CSWFItems;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;
  CSWFObject* GetTerminator() const { return terminator_.get(); }
  // Stores a copy of the item; null deletes the terminator.
  void SetTerminator(const CSWFObject* item);
  void AdoptTerminator(std::unique_ptr<CSWFObject> item) { terminator_ = std::move(item); }
  virtual bool IsTerminator(const CSWFObject* item) const;
  // True when the last Read ended at a terminator found in the data.
  bool TerminatorWasRead() const { return terminatorRead_; }
  void SetTerminatorWasRead(bool v) { terminatorRead_ = v; }

 protected:
  // Writes the terminator (the stored one, or a new empty element).
  bool WriteTerminator(CSWFStream& s);

 private:
  Owned<CSWFObject> terminator_;
  bool terminatorRead_ = false;
};

class CSWFItemsCountable : public CSWFItems {
  KV_CLASS(CSWFItemsCountable, kClassSWFItemsCountable)
 public:
  using CSWFItems::CSWFItems;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  virtual bool ReadCount(CSWFStream& s, int& n);
  virtual bool WriteCount(CSWFStream& s, int n);
};

// The count is kept by the owner elsewhere.
class CSWFItemsDefineCountable : public CSWFItemsCountable {
  KV_CLASS(CSWFItemsDefineCountable, kClassSWFItemsDefineCountable)
 public:
  using CSWFItemsCountable::CSWFItemsCountable;
  CSWFItemsDefineCountable(const CSWFItemsDefineCountable& o)
      : CSWFItemsCountable(o), definedCount_(o.Count()) {}
  CSWFItemsDefineCountable& operator=(const CSWFItemsDefineCountable&) = default;
  bool ReadCount(CSWFStream& s, int& n) override;
  bool WriteCount(CSWFStream& s, int n) override;
  int GetDefinedCount() const { return Count(); }
  void SetDefinedCount(int n) { definedCount_ = n; }

 private:
  int definedCount_ = 0;
};

// The count is a field in front of the list.
class CSWFItemsAutoCountable : public CSWFItemsCountable {
  KV_CLASS(CSWFItemsAutoCountable, kClassSWFItemsAutoCountable)
 public:
  using CSWFItemsCountable::CSWFItemsCountable;
  bool ReadCount(CSWFStream& s, int& n) override { return ReadCountField(s, n); }
  bool WriteCount(CSWFStream& s, int n) override { return WriteCountField(s, n); }
  virtual bool ReadCountField(CSWFStream& s, int& n);
  virtual bool WriteCountField(CSWFStream& s, int n);
};

class CSWFItemsByteCount : public CSWFItemsAutoCountable {
  KV_CLASS(CSWFItemsByteCount, kClassSWFItemsByteCount)
 public:
  using CSWFItemsAutoCountable::CSWFItemsAutoCountable;
  bool ReadCountField(CSWFStream& s, int& n) override;
  bool WriteCountField(CSWFStream& s, int n) override;
};

class CSWFItemsEncodedU32Count : public CSWFItemsAutoCountable {
  KV_CLASS(CSWFItemsEncodedU32Count, kClassSWFItemsEncodedU32Count)
 public:
  using CSWFItemsAutoCountable::CSWFItemsAutoCountable;
  bool ReadCountField(CSWFStream& s, int& n) override;
  bool WriteCountField(CSWFStream& s, int n) override;
};

class CSWFItemsWordCount : public CSWFItemsAutoCountable {
  KV_CLASS(CSWFItemsWordCount, kClassSWFItemsWordCount)
 public:
  using CSWFItemsAutoCountable::CSWFItemsAutoCountable;
  bool ReadCountField(CSWFStream& s, int& n) override;
  bool WriteCountField(CSWFStream& s, int n) override;
};

// UI8 with an escape (0xFF) to UI16, except at format level 1.
class CSWFItemsByteWordCount : public CSWFItemsWordCount {
  KV_CLASS(CSWFItemsByteWordCount, kClassSWFItemsByteWordCount)
 public:
  using CSWFItemsWordCount::CSWFItemsWordCount;
  bool ReadCountField(CSWFStream& s, int& n) override;
  bool WriteCountField(CSWFStream& s, int n) override;
};

}  // namespace kv
