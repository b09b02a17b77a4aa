/*
 * Reads and writes the two video tags field by field in one fixed order, so Write puts back what
 * Read stored, the reserved bits included.
 */
#include "core/video.h"

namespace kv {

bool CDefineVideoStreamTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(characterId) || !s.ReadUI16(frameCount) || !s.ReadUI16(width) || !s.ReadUI16(height))
    return false;
  if (!ReadReserved(s, 5, 0, reserved)) return false;
  uint32_t d = 0;
  if (!s.ReadBits(2, d) || !s.ReadFlag(smoothing) || !s.ReadUI8(codecId)) return false;
  deblocking = static_cast<uint8_t>(d);
  s.Align();
  return s.Shortfall() == 0;
}

bool CDefineVideoStreamTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(characterId);
  // The call stands before `&& ok` so that a failed field does not stop the later ones from being
  // written.
  ok = s.WriteUI16(frameCount) && ok;
  ok = s.WriteUI16(width) && ok;
  ok = s.WriteUI16(height) && ok;
  ok = s.WriteBits(5, reserved) && ok;
  ok = s.WriteBits(2, deblocking) && ok;
  ok = s.WriteFlag(smoothing) && ok;
  ok = s.WriteUI8(codecId) && ok;
  s.Align();
  return ok;
}

bool CVideoFrameTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(streamId) || !s.ReadUI16(frameNumber)) return false;
  // The payload takes what is left in the stream, so its length must be set after both numbers are
  // read.
  data_.SetLengthToRest(s);
  return data_.Read(s) && s.Shortfall() == 0;
}

bool CVideoFrameTag::Write(CSWFStream& s) {
  bool ok = s.WriteUI16(streamId);
  ok = s.WriteUI16(frameNumber) && ok;
  return data_.Write(s) && ok;
}

}  // namespace kv
