/*
 * Gives each of the four number types its own Read and Write, because the stream has a separate
 * call per format. Success also requires a stream without shortfall, so an overrun before this
 * value makes it fail too.
 */
#include "core/numbers.h"

namespace kv {

template <>
bool CUInt8::Read(CSWFStream& s) {
  uint8_t v = 0;
  // The call's own result is not used; the shortfall test below decides.
  s.ReadUI8(v);
  value_ = v;
  return s.Shortfall() == 0;
}
template <>
bool CUInt8::Write(CSWFStream& s) {
  return s.WriteUI8(value_) && s.Shortfall() == 0;
}

template <>
bool CFloat16::Read(CSWFStream& s) {
  return s.ReadFloat16(value_) && s.Shortfall() == 0;
}
template <>
bool CFloat16::Write(CSWFStream& s) {
  return s.WriteFloat16(value_) && s.Shortfall() == 0;
}

template <>
bool CFloat::Read(CSWFStream& s) {
  return s.ReadFloat(value_) && s.Shortfall() == 0;
}
template <>
bool CFloat::Write(CSWFStream& s) {
  return s.WriteFloat(value_) && s.Shortfall() == 0;
}

template <>
bool CDouble::Read(CSWFStream& s) {
  return s.ReadDouble(value_) && s.Shortfall() == 0;
}
template <>
bool CDouble::Write(CSWFStream& s) {
  return s.WriteDouble(value_) && s.Shortfall() == 0;
}

}  // namespace kv
