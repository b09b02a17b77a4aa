/*
 * Reads and writes the filter list of a placement or button record, and maps filter IDs to classes
 * and blend bytes to names. The list hands each entry to an item that reads the ID byte, makes the
 * matching filter object and lets it take its own fields in stream order. A filter's read stops at
 * the first field that fails, while its write goes on through the later fields and returns the
 * combined result. Filters that hold counted lists check the counts before they write their first
 * byte.
 */
#include "core/filters.h"

#include <cmath>

#include "core/class_factory.h"
#include "core/numbers.h"

namespace kv {

namespace {

// The raw mode byte is the index, so the order must follow BlendMode. The 15 entries cover bytes 0
// to 14.
constexpr std::string_view kBlendNames[] = {
    "normal", "normal",   "layer",  "multiply", "screen", "lighten", "darken",    "difference",
    "add",    "subtract", "invert", "alpha",    "erase",  "overlay", "hardlight",
};

// Filter ID -> class.
constexpr int kFilterClasses[] = {
    kClassDropShadowFilter,   kClassBlurFilter,        kClassGlowFilter,        kClassBevelFilter,
    kClassGradientGlowFilter, kClassConvolutionFilter, kClassColorMatrixFilter, kClassGradientBevelFilter,
};

bool ReadFixed16(CSWFStream& s, double& v) {
  uint32_t u = 0;
  if (!s.ReadUI32(u)) return false;
  // The signed cast must come before the division to keep negative values: 0xFFFF8000 becomes
  // -32768 and then -0.5, where the unsigned value would give 65535.5.
  v = static_cast<double>(static_cast<int32_t>(u)) / 65536.0;
  return true;
}

bool WriteFixed16(CSWFStream& s, double v) {
  // Rounds to the nearest 1/65536, so 1.5 becomes 98304 and a value that was read goes out with
  // the same bits.
  double scaled = std::round(v * 65536.0);
  // NaN is the one value that differs from itself. It would slip through both range tests below,
  // and casting it to an integer is undefined, so it is written as 0.
  if (!(scaled == scaled)) scaled = 0;
  // Values out of range are clamped, since casting them would be undefined too: 40000.0 scales to
  // 2621440000 and is stored as 2147483647.
  if (scaled > INT32_MAX) scaled = INT32_MAX;
  if (scaled < INT32_MIN) scaled = INT32_MIN;
  return s.WriteUI32(static_cast<uint32_t>(static_cast<int32_t>(scaled)));
}

// Fills the fields in list order, which is the file order. After a failure the fields already read
// keep their new values.
bool ReadFixedFields(CSWFStream& s, std::initializer_list<double*> fields) {
  for (double* f : fields)
    if (!ReadFixed16(s, *f)) return false;
  return true;
}

bool WriteFixedFields(CSWFStream& s, std::initializer_list<double> fields) {
  bool ok = true;
  // The call stands left of && so that it runs even after an earlier failure; swapped, one failure
  // would skip the remaining fields.
  for (const double f : fields) ok = WriteFixed16(s, f) && ok;
  return ok;
}

bool ReadFlags(CSWFStream& s, std::initializer_list<bool*> flags) {
  for (bool* f : flags)
    if (!s.ReadFlag(*f)) return false;
  return true;
}

bool WriteFlags(CSWFStream& s, std::initializer_list<bool> flags) {
  bool ok = true;
  for (const bool f : flags) ok = s.WriteFlag(f) && ok;
  return ok;
}

bool ReadPasses(CSWFStream& s, unsigned bits, uint8_t& passes) {
  uint32_t v = 0;
  if (!s.ReadBits(bits, v)) return false;
  // Callers ask for 4 or 5 bits, so the value is at most 31 and the narrowing loses nothing.
  passes = static_cast<uint8_t>(v);
  return true;
}

// A list the filter counts itself: the count first, then its elements.
bool ReadCounted(CSWFStream& s, CSWFItemsDefineCountable& list, int n) {
  list.SetDefinedCount(n);
  return list.Read(s);
}

}  // namespace

std::string_view BlendModeName(uint8_t mode) {
  return mode < std::size(kBlendNames) ? kBlendNames[mode] : "";
}

int FilterClassForId(uint8_t id) {
  return id < std::size(kFilterClasses) ? kFilterClasses[id] : -1;
}

// Inverse of FilterClassForId by linear search; a class outside the table gives -1, which
// CFilterItem::Write treats as having no filter to write.
int FilterIdForClass(int classId) {
  for (size_t i = 0; i < std::size(kFilterClasses); ++i)
    if (kFilterClasses[i] == classId) return static_cast<int>(i);
  return -1;
}

bool CDropShadowFilter::Read(CSWFStream& s) {
  // The colour is a public member whose level can be changed from outside, so the filter level is
  // set again before each read and write to keep the alpha byte in the record.
  color.SetVersion(kFilterLevel);
  return color.Read(s) && ReadFixedFields(s, {&blurX, &blurY, &angle, &distance}) && s.ReadFixed8(strength) &&
         ReadFlags(s, {&innerShadow, &knockout, &compositeSource}) && ReadPasses(s, 5, passes);
}

bool CDropShadowFilter::Write(CSWFStream& s) {
  color.SetVersion(kFilterLevel);
  bool ok = color.Write(s);
  ok = WriteFixedFields(s, {blurX, blurY, angle, distance}) && ok;
  ok = s.WriteFixed8(strength) && ok;
  ok = WriteFlags(s, {innerShadow, knockout, compositeSource}) && ok;
  return s.WriteBits(5, passes) && ok;
}

bool CBlurFilter::Read(CSWFStream& s) {
  // Five bits of passes and three reserved bits fill one byte, so the next filter ID starts on a
  // byte boundary.
  return ReadFixedFields(s, {&blurX, &blurY}) && ReadPasses(s, 5, passes) && ReadReserved(s, 3, 0, reserved);
}

bool CBlurFilter::Write(CSWFStream& s) {
  bool ok = WriteFixedFields(s, {blurX, blurY});
  ok = s.WriteBits(5, passes) && ok;
  return s.WriteBits(3, reserved) && ok;
}

bool CGlowFilter::Read(CSWFStream& s) {
  color.SetVersion(kFilterLevel);
  return color.Read(s) && ReadFixedFields(s, {&blurX, &blurY}) && s.ReadFixed8(strength) &&
         ReadFlags(s, {&innerGlow, &knockout, &compositeSource}) && ReadPasses(s, 5, passes);
}

bool CGlowFilter::Write(CSWFStream& s) {
  color.SetVersion(kFilterLevel);
  bool ok = color.Write(s);
  ok = WriteFixedFields(s, {blurX, blurY}) && ok;
  ok = s.WriteFixed8(strength) && ok;
  ok = WriteFlags(s, {innerGlow, knockout, compositeSource}) && ok;
  return s.WriteBits(5, passes) && ok;
}

bool CBevelFilter::Read(CSWFStream& s) {
  shadowColor.SetVersion(kFilterLevel);
  highlightColor.SetVersion(kFilterLevel);
  // The fourth flag, onTop, leaves only 4 bits of the byte for passes, against 5 in the drop
  // shadow and glow filters.
  return shadowColor.Read(s) && highlightColor.Read(s) &&
         ReadFixedFields(s, {&blurX, &blurY, &angle, &distance}) && s.ReadFixed8(strength) &&
         ReadFlags(s, {&innerShadow, &knockout, &compositeSource, &onTop}) && ReadPasses(s, 4, passes);
}

bool CBevelFilter::Write(CSWFStream& s) {
  shadowColor.SetVersion(kFilterLevel);
  highlightColor.SetVersion(kFilterLevel);
  bool ok = shadowColor.Write(s);
  ok = highlightColor.Write(s) && ok;
  ok = WriteFixedFields(s, {blurX, blurY, angle, distance}) && ok;
  ok = s.WriteFixed8(strength) && ok;
  ok = WriteFlags(s, {innerShadow, knockout, compositeSource, onTop}) && ok;
  return s.WriteBits(4, passes) && ok;
}

bool CGradientFilter::Read(CSWFStream& s) {
  uint8_t n = 0;
  // One count byte serves both lists: with n = 3, three colours come first and then three ratios.
  return s.ReadUI8(n) && ReadCounted(s, colors, n) && ReadCounted(s, ratios, n) &&
         ReadFixedFields(s, {&blurX, &blurY, &angle, &distance}) && s.ReadFixed8(strength) &&
         ReadFlags(s, {&innerShadow, &knockout, &compositeSource, &onTop}) && ReadPasses(s, 4, passes);
}

bool CGradientFilter::Write(CSWFStream& s) {
  const int n = colors.GetDefinedCount();
  // Checked before anything is written: 256 colours would be cast to a count of 0, and ratios of
  // another number would shift every field after them when read back.
  if (n > 255 || ratios.GetDefinedCount() != n) {
    Report(&s, kMsgInvalidParameter, n, kSeverityError, "Gradient filter colours and ratios");
    return false;
  }
  colors.SetVersion(kFilterLevel);
  bool ok = s.WriteUI8(static_cast<uint8_t>(n));
  ok = colors.Write(s) && ok;
  ok = ratios.Write(s) && ok;
  ok = WriteFixedFields(s, {blurX, blurY, angle, distance}) && ok;
  ok = s.WriteFixed8(strength) && ok;
  ok = WriteFlags(s, {innerShadow, knockout, compositeSource, onTop}) && ok;
  return s.WriteBits(4, passes) && ok;
}

bool CConvolutionFilter::Read(CSWFStream& s) {
  defaultColor.SetVersion(kFilterLevel);
  // The product is evaluated only once both size bytes have been read. It is an int of at most 255
  // x 255 = 65025, so it cannot overflow; a 3 x 3 matrix reads 9 values.
  return s.ReadUI8(matrixX) && s.ReadUI8(matrixY) && s.ReadFloat(divisor) && s.ReadFloat(bias) &&
         ReadCounted(s, values, matrixX * matrixY) && defaultColor.Read(s) &&
         ReadReserved(s, 6, 0, reserved) && ReadFlags(s, {&clamp, &preserveAlpha});
}

bool CConvolutionFilter::Write(CSWFStream& s) {
  // The file holds no separate count of values, so a reader relies on the two size bytes alone to
  // find the default colour behind them.
  if (values.GetDefinedCount() != matrixX * matrixY) {
    Report(&s, kMsgInvalidParameter, values.GetDefinedCount(), kSeverityError, "Convolution matrix size");
    return false;
  }
  defaultColor.SetVersion(kFilterLevel);
  bool ok = s.WriteUI8(matrixX);
  ok = s.WriteUI8(matrixY) && ok;
  ok = s.WriteFloat(divisor) && ok;
  ok = s.WriteFloat(bias) && ok;
  ok = values.Write(s) && ok;
  ok = defaultColor.Write(s) && ok;
  ok = s.WriteBits(6, reserved) && ok;
  return WriteFlags(s, {clamp, preserveAlpha}) && ok;
}

bool CColorMatrixFilter::Read(CSWFStream& s) {
  return ReadCounted(s, values, kValues);
}

bool CColorMatrixFilter::Write(CSWFStream& s) {
  // The record carries no count, so any number other than 20 would move the start of the next
  // filter.
  if (values.GetDefinedCount() != kValues) {
    Report(&s, kMsgInvalidParameter, values.GetDefinedCount(), kSeverityError, "Colour matrix size");
    return false;
  }
  return values.Write(s);
}

bool CFilterItem::SetFilterId(uint8_t id) {
  const int cls = FilterClassForId(id);
  if (cls < 0) return false;
  // Keeps the existing object and its settings when the kind does not change.
  if (filter_ && filter_->GetClassId() == cls) return true;
  auto made = CreateObject(kFilterLevel, GetOwner(), cls);
  if (!made) return false;
  // The old filter is replaced only after the new one exists, so a failed call leaves it in place.
  // The cast relies on each class in kFilterClasses deriving from CFilter.
  filter_ = std::unique_ptr<CFilter>(static_cast<CFilter*>(made.release()));
  return true;
}

bool CFilterItem::Read(CSWFStream& s) {
  // The sink is told before the ID is read, so it also hears of an entry that then fails.
  if (CLowCoreInterface* sink = SinkFor(&s)) sink->NotifyFiltersFound();
  uint8_t id = 0;
  if (!s.ReadUI8(id)) return false;
  if (!SetFilterId(id)) {
    Report(&s, kMsgInvalidParameter, id, kSeverityInternalError, "Filter");
    return false;
  }
  return filter_->Read(s);
}

bool CFilterItem::Write(CSWFStream& s) {
  if (CLowCoreInterface* sink = SinkFor(&s)) sink->NotifyFiltersFound();
  const int id = GetFilterId();
  // An item without a filter ends here, which is why filter_ can be used below without a null
  // test.
  if (id < 0) {
    Report(&s, kMsgInvalidParameter, id, kSeverityInternalError, "Filter");
    return false;
  }
  const bool ok = s.WriteUI8(static_cast<uint8_t>(id));
  return filter_->Write(s) && ok;
}

bool CFilterListItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  const bool ok = CSWFItemsByteCount::ReadElement(s, e);
  // The failure of a single element is remembered here, so Read can fail the whole list whatever
  // the base class returns.
  if (!ok) failed_ = true;
  return ok;
}

bool CFilterListItem::Read(CSWFStream& s) {
  // Cleared first so that reading the same list again does not inherit an earlier failure.
  failed_ = false;
  const bool ok = CSWFItemsByteCount::Read(s);
  return ok && !failed_;
}

bool CFilterListItem::Write(CSWFStream& s) {
  if (Count() > 255) {
    Report(&s, kMsgInvalidParameter, Count(), kSeverityError, "Filter list over 255 filters");
    return false;
  }
  return CSWFItemsByteCount::Write(s);
}

}  // namespace kv
