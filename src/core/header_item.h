// The file header: signature, version, stored length, frame size and rate.
#pragma once

#include "core/object.h"
#include "core/rect_item.h"

namespace kv {

// How the body after the first 8 bytes is stored.
enum class Container : uint8_t { kNone = 0, kZlib = 1, kLzma = 2 };

char SignatureLetter(Container c);

class CHeaderItem : public CSWFItem {
  KV_CLASS(CHeaderItem, kClassHeaderItem)
 public:
  explicit CHeaderItem(CSWF* owner = nullptr, uint8_t level = 255)
      : CSWFItem(owner, level), frameSize_(owner, level) {}
  bool Read(CSWFStream& s) override;
  // Always writes an uncompressed header with a zero length; the movie finishes it.
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override {
    CSWFItem::SetVersion(level);
    frameSize_.SetVersion(level);
  }

  bool GetCompressed() const { return container_ != Container::kNone; }
  void SetCompressed(bool c) { container_ = c ? Container::kZlib : Container::kNone; }
  Container GetContainer() const { return container_; }
  void SetContainer(Container c) { container_ = c; }
  uint8_t GetVersion() const { return version_; }
  void SetSwfVersion(uint8_t v) { version_ = v; }
  uint32_t GetFileLength() const { return fileLength_; }
  void SetFileLength(uint32_t n) { fileLength_ = n; }
  CRectItem& FrameSize() { return frameSize_; }
  const CRectItem& FrameSize() const { return frameSize_; }
  float GetFrameRate() const { return frameRate_; }
  void SetFrameRate(float r) { frameRate_ = r; }

 private:
  Container container_ = Container::kZlib;
  uint8_t version_ = 6;
  uint32_t fileLength_ = 0;
  CRectItem frameSize_;
  float frameRate_ = 12.0f;
};

}  // namespace kv
