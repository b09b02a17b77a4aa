/*
 * Turns the body of a Push into a list of values and back, each led by a type byte that selects
 * its class through a table. Below version 5, reading first checks whether a float is a property
 * index and, if so, creates a property value in place of a float. Writing reverses this: a
 * property class goes out as a float holding its index, other values as their type byte and data.
 * The lookups return -1 for no match, which the reader and writer test before going on.
 */
#include "core/actions/push_values.h"

#include <array>
#include <bit>

namespace kv {

namespace {

// Type byte -> value class.
constexpr int kPushTypes[] = {
    kClassPOString,  kClassPOFloat,  kClassPONull, kClassPONone,         kClassPOStoreRegister,
    kClassPOBoolean, kClassPODouble, kClassPOU32,  kClassPODictionaryU8, kClassPODictionaryU16,
};

struct PropertyRow {
  uint32_t index;
  int classId;
};

// Property index -> class, for the old GetProperty/SetProperty form.
constexpr PropertyRow kProperties[] = {
    {0, kClassPopX},
    {1, kClassPopY},
    {2, kClassPopXScale},
    {3, kClassPopYScale},
    {4, kClassPopCurrentFrame},
    {5, kClassPopTotalFrames},
    {6, kClassPopAplha},
    {7, kClassPopVisibility},
    {8, kClassPopWidth},
    {9, kClassPopHeight},
    {10, kClassPopRotation},
    {11, kClassPopTarget},
    {12, kClassPopLoadedFrames},
    {13, kClassPopName},
    {14, kClassPopDropTarget},
    {15, kClassPopURL},
    {16, kClassPopHighQuality},
    {17, kClassPopShowFocusRectangle},
    {18, kClassPopSoundBufferTime},
    {19, kClassPopQuality},
    {20, kClassPopXMouse},
    {21, kClassPopYMouse},
    {16384, kClassPopWthIt},
};

// Must equal the position of kClassPOFloat in kPushTypes, since reading and writing properties
// rely on it.
constexpr uint8_t kPushTypeFloat = 1;

bool ReadNumber(CSWFStream& s, uint8_t& v) {
  return s.ReadUI8(v);
}
bool ReadNumber(CSWFStream& s, uint16_t& v) {
  return s.ReadUI16(v);
}
bool ReadNumber(CSWFStream& s, uint32_t& v) {
  return s.ReadUI32(v);
}
bool ReadNumber(CSWFStream& s, double& v) {
  return s.ReadDouble(v);
}
bool WriteNumber(CSWFStream& s, uint8_t v) {
  return s.WriteUI8(v);
}
bool WriteNumber(CSWFStream& s, uint16_t v) {
  return s.WriteUI16(v);
}
bool WriteNumber(CSWFStream& s, uint32_t v) {
  return s.WriteUI32(v);
}
bool WriteNumber(CSWFStream& s, double v) {
  return s.WriteDouble(v);
}

}  // namespace

int PushTypeForClass(int classId) {
  // The position in the table is the type byte, so reordering the entries changes the format:
  // kClassPOU32 is at 7 and gives 7.
  for (size_t t = 0; t < std::size(kPushTypes); ++t)
    if (kPushTypes[t] == classId) return static_cast<int>(t);
  return -1;
}

int PushClassForType(uint8_t type) {
  return type < std::size(kPushTypes) ? kPushTypes[type] : -1;
}

int PropertyIndexForClass(int classId) {
  for (const auto& p : kProperties)
    if (p.classId == classId) return static_cast<int>(p.index);
  return -1;
}

int PropertyClassForIndex(uint32_t index) {
  for (const auto& p : kProperties)
    if (p.index == index) return p.classId;
  return -1;
}

int PropertyIndexForFloatBits(uint32_t bits) {
  if ((bits & 0x80000000u) != 0) return -1;  // negative, or negative zero
  const float f = std::bit_cast<float>(bits);
  // Written as a negated test because every comparison with NaN is false. The limit also keeps the
  // cast below within the range of uint32_t.
  if (!(f <= 16384.0f)) return -1;  // NaN and large values
  const auto whole = static_cast<uint32_t>(f);
  // Rejects fractions: 0x41200000 is 10.0 and passes as 10, while 0x41240000 is 10.25, truncates
  // to 10 and no longer matches.
  if (static_cast<float>(whole) != f) return -1;
  return PropertyClassForIndex(whole) < 0 ? -1 : static_cast<int>(whole);
}

template <int Id, class T>
bool CPushNumber<Id, T>::Read(CSWFStream& s) {
  return ReadNumber(s, value);
}

template <int Id, class T>
bool CPushNumber<Id, T>::Write(CSWFStream& s) {
  return WriteNumber(s, value);
}

// The bodies of Read() and Write() are visible only here, so a new number type needs its own line
// or linking fails.
template class CPushNumber<kClassPOStoreRegister, uint8_t>;
template class CPushNumber<kClassPOBoolean, uint8_t>;
template class CPushNumber<kClassPODouble, double>;
template class CPushNumber<kClassPOU32, uint32_t>;
template class CPushNumber<kClassPODictionaryU8, uint8_t>;
template class CPushNumber<kClassPODictionaryU16, uint16_t>;

bool CPOFloat::Read(CSWFStream& s) {
  writeValue = true;
  return s.ReadFloat(value);
}

bool CPOFloat::Write(CSWFStream& s) {
  // No data goes out in this case, so the result depends only on the stream's shortfall.
  if (!writeValue) return s.Shortfall() == 0;
  return s.WriteFloat(value);
}

bool CPushArrayItems::Read(CSWFStream& s) {
  Clear();
  // There is no count or terminator, so the end of the stream ends the list. Values read before a
  // failing one stay in it.
  while (s.Remaining() > 0) {
    std::unique_ptr<CSWFObject> e;
    if (!CreateAndReadElement(s, e, GetElementClass())) return false;
    Append(std::move(e));
  }
  return s.Shortfall() == 0;
}

bool CPushArrayItems::Write(CSWFStream& s) {
  return WriteElements(s);
}

bool CPushArrayItems::CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int /*classId*/) {
  const uint32_t at = s.Tell();
  uint8_t type = 0;
  if (!s.ReadUI8(type)) return false;
  const int cls = PushClassForType(type);
  if (cls < 0) {
    // Left unread, so the Push that holds it is carried as it was read.
    s.Seek(at);
    Report(&s, kMsgCantReadTag, type, kSeverityMessage);
    return false;
  }
  // The four bytes are only peeked at, hence the check that they are there. A float that is no
  // property index, or is cut short, goes on to the ordinary read below.
  if (type == kPushTypeFloat && MovieVersion() < 5 && s.Remaining() >= 4) {
    const uint8_t* p = s.Current();
    // Lowest byte first: 00 00 20 41 gives 0x41200000, which is index 10.
    const uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    const int index = PropertyIndexForFloatBits(bits);
    if (index >= 0) {
      out = CreateElement(PropertyClassForIndex(static_cast<uint32_t>(index)), &s);
      // The property's class already tells its index, so the float's bytes are skipped and not
      // stored.
      return out != nullptr && s.ReadBytes(nullptr, 4);
    }
  }
  out = CreateElement(cls, &s);
  return out != nullptr && ReadElement(s, *out);
}

bool CPushArrayItems::WriteRecord(CSWFStream& s, CSWFObject& e) {
  // Tested first because property classes are not in kPushTypes and would be refused below.
  // kClassPopRotation goes out as type 1 and the float 10.0.
  const int property = PropertyIndexForClass(e.GetClassId());
  if (property >= 0) {
    const bool ok = s.WriteUI8(kPushTypeFloat);
    return s.WriteFloat(static_cast<float>(property)) && ok;
  }
  const int type = PushTypeForClass(e.GetClassId());
  if (type < 0) {
    e.Report(&s, kMsgInvalidParameter, e.GetClassId(), kSeverityInternalError, "Push");
    return false;
  }
  const bool ok = s.WriteUI8(static_cast<uint8_t>(type));
  return WriteElement(s, e) && ok;
}

}  // namespace kv
