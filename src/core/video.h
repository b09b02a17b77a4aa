// Embedded video: the stream definition and its frames. Frame payloads are kept
// exactly as read.
#pragma once

#include <cstdint>
#include <span>

#include "core/dumps.h"

namespace kv {

// CodecID values of DefineVideoStream.
enum VideoCodec : uint8_t {
  kVideoSorensonH263 = 2,
  kVideoScreen = 3,
  kVideoVp6 = 4,
  kVideoVp6Alpha = 5,
  kVideoScreen2 = 6,
};

class CDefineVideoStreamTag : public CTag {
  KV_CLASS(CDefineVideoStreamTag, kClassDefineVideoStreamTag)
 public:
  using CTag::CTag;
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;

  uint16_t characterId = 0;
  uint16_t frameCount = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t deblocking = 0;  // UB[2]
  bool smoothing = false;
  uint8_t codecId = 0;
  uint32_t reserved = 0;  // UB[5], as read
};

class CVideoFrameTag : public CTag {
  KV_CLASS(CVideoFrameTag, kClassVideoFrameTag)
 public:
  explicit CVideoFrameTag(CSWF* owner = nullptr, uint8_t level = 255)
      : CTag(owner, level), data_(owner, level) {}
  bool Read(CSWFStream& s) override;
  bool Write(CSWFStream& s) override;
  void SetVersion(uint8_t level) override {
    CTag::SetVersion(level);
    data_.SetVersion(level);
  }

  // The codec's bytes of this frame (for VP6 with the codec's own header byte(s) in front).
  std::span<const uint8_t> Payload() const { return data_.Bytes(); }
  void SetPayload(std::span<const uint8_t> bytes) { data_.SetBytes(bytes); }
  CDumpItem& Data() { return data_; }
  const CDumpItem& Data() const { return data_; }

  uint16_t streamId = 0;
  uint16_t frameNumber = 0;

 private:
  CDumpItem data_;
};

}  // namespace kv
