// One movie: header, main timeline, message sink, action-parsing flag and the
// character table built by the analysis layer.
#pragma once

#include <memory>
#include <span>

#include "core/container_codec.h"
#include "core/header_item.h"
#include "core/tags_item.h"

namespace kv {

class CSWF : public CSWFObject {
 public:
  static constexpr int kClassId = kClassSWF;
  CSWF();
  CSWF(const CSWF&) = delete;
  CSWF& operator=(const CSWF&) = delete;
  ~CSWF() override;

  int GetClassId() const override { return kClassSWF; }
  // The copy is made by writing this movie and reading it back, so every object of
  // the copy belongs to the copy; it has no sink and no character table.
  std::unique_ptr<CSWFObject> Clone(CSWF* owner, uint8_t level) const override;
  using CSWFObject::Clone;

  // Reads the whole file from position 0 of a loaded stream.
  bool Read(CSWFStream& s) override;
  // Writes the whole file into the stream from position 0, leaving the position at 0.
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override;

  CHeaderItem& Header() { return header_; }
  const CHeaderItem& Header() const { return header_; }
  CTagsItem& Tags() { return tags_; }
  const CTagsItem& Tags() const { return tags_; }
  CLowCoreInterface* GetSink() const { return sink_; }
  void SetSink(CLowCoreInterface* sink) { sink_ = sink; }
  bool GetActionParsing() const { return actionParsing_; }
  void SetActionParsing(bool v) { actionParsing_ = v; }
  // The character table (owned; built and typed by the analysis layer).
  CLowCoreObject* GetTable() const { return table_.get(); }
  void SetTable(std::unique_ptr<CLowCoreObject> table);
  // zlib bodies: 0 means libdeflate's strongest level, n > 0 also zopfli with n iterations.
  int GetZopfliIterations() const { return zopfliIterations_; }
  void SetZopfliIterations(int n) { zopfliIterations_ = n; }
  // The LZMA settings tried for a ZWS body (the smallest is kept); when every one
  // fails the body is deflated (CWS) instead.
  void SetLzmaTrials(std::span<const LzmaSettings> trials) { lzmaTrials_ = trials; }

 private:
  CHeaderItem header_;
  CTagsItem tags_;
  CLowCoreInterface* sink_ = nullptr;
  bool actionParsing_ = true;
  std::unique_ptr<CLowCoreObject> table_;
  int zopfliIterations_ = 0;
  std::span<const LzmaSettings> lzmaTrials_ = kLzmaTrials;
};

// Reads a movie from bytes into a new movie object (a convenience over Read).
std::unique_ptr<CSWF> ReadMovie(std::span<const uint8_t> bytes, CLowCoreInterface* sink, bool* ok = nullptr);

}  // namespace kv
