/*
 * Reads action records into typed objects and writes them back, keeping branches correct when
 * records change size. Reading first scans all record lengths, because a forward branch can only
 * be matched to a record once the sizes after it are known; each body is then parsed and its byte
 * offsets become record indexes. Writing measures every record first, then turns the indexes back
 * into offsets just before each record goes out. Both directions share the size table and its
 * running starts, so the table must be set before any branch is resolved or applied. Bodies that
 * fail to parse are carried raw.
 */
#include "core/actions/actions.h"

#include <algorithm>
#include <limits>

#include "core/class_factory.h"

namespace kv {

namespace {

// Record length of an action whose body has n bytes.
int RecordSize(uint8_t code, uint32_t n) {
  // One code byte, plus a UI16 length and the body for codes from 0x80 on: a 2-byte body makes a
  // 5-byte record.
  return code < kFirstActionWithLength ? 1 : 3 + static_cast<int>(n);
}

constexpr uint32_t kMaxActionBody = 0xFFFF;

// UI16 count and that many strings. A string at the very end of the data reads
// as empty, so a count larger than the body would make phantom strings: fail
// instead when the data runs out first.
bool ReadCountedStrings(CSWFStream& s, C0TrmStringsItem& list) {
  list.Clear();
  uint16_t n = 0;
  if (!s.ReadUI16(n)) return false;
  for (int i = 0; i < n; ++i) {
    // With a count of 3 and data for two strings, the third pass fails here; CreateAndReadElement
    // then carries the whole body raw.
    if (s.Remaining() <= 0) return false;
    auto text = std::make_unique<C0TrmStringItem>(list.GetOwner(), list.GetLevel());
    if (!text->Read(s)) return false;
    list.Append(std::move(text));
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

CActionWithBody* AsBodyAction(CSWFObject* p) {
  // The class check must come before the cast, since plain actions are not CActionWithBody and
  // have no surplus or branch methods.
  return (p != nullptr && IsBodyActionClass(p->GetClassId())) ? static_cast<CActionWithBody*>(p) : nullptr;
}

bool CActionWithBody::Read(CSWFStream& s) {
  // Drops bytes left from an earlier read. New surplus is not collected here but by
  // CActionsItem::ReadElement, once the fields have been read.
  surplus_.clear();
  return ReadFields(s);
}

bool CActionWithBody::Write(CSWFStream& s) {
  bool ok = WriteFields(s);
  if (!surplus_.empty()) ok = s.WriteBytes(surplus_.data(), static_cast<uint32_t>(surplus_.size())) && ok;
  return ok;
}

void CActionWithBody::KeepSurplus(CSWFStream& s) {
  const int32_t rest = s.Remaining();
  if (rest <= 0) return;
  s.Align();
  // Remaining is asked again after Align, which may have moved past a partly read byte. The read
  // into null below only consumes the bytes just copied, so the body ends up fully used.
  surplus_.assign(reinterpret_cast<const char*>(s.Current()), static_cast<size_t>(s.Remaining()));
  s.ReadBytes(nullptr, static_cast<uint32_t>(s.Remaining()));
}

void CActionWithBody::Resolve(const CActionsItem& list, int i, int32_t value, CBranch& b,
                              CSWFStream& s) const {
  b.target = list.BranchTarget(i, value);
  // BranchTarget gives the nearest record, so converting back shows whether the offset hit its
  // start exactly. If the next record is 5 bytes long, a value of 3 yields the record after it, 5
  // bytes away, and the branch is marked invalid.
  b.valid = list.BranchBytes(i, b.target) == value;
  if (!b.valid) Report(&s, kMsgBranchOffset, GetActionCode(), kSeverityWarning);
}

bool CActionWithBody::Apply(const CActionsItem& list, int i, const CBranch& b, int32_t lo, int32_t hi,
                            int32_t& value, CSWFStream& s) const {
  // An invalid branch leaves value untouched, so callers must preset it with the field's present
  // content, which is then written back as read.
  if (!b.valid) return true;
  const int32_t bytes = list.BranchBytes(i, b.target);
  if (bytes < lo || bytes > hi) {
    // The records between grew past what the field can hold.
    Report(&s, kMsgBranchOffset, GetActionCode(), kSeverityError, " Offset:%d", bytes);
    return false;
  }
  value = bytes;
  return true;
}

bool CUnKnownAction::ReadFields(CSWFStream& s) {
  body_.SetLengthToRest(s);
  return body_.Read(s);
}

bool CConstantPoolAction::ReadFields(CSWFStream& s) {
  if (!ReadCountedStrings(s, constants)) return false;
  // Takes the rest of the body, so ReadElement finds no surplus after a constant pool.
  rest.SetLengthToRest(s);
  return rest.Read(s);
}

bool CConstantPoolAction::WriteFields(CSWFStream& s) {
  const bool ok = constants.Write(s);
  return rest.Write(s) && ok;
}

bool CGoToFrame2Action::ReadFields(CSWFStream& s) {
  // Six reserved bits and two flags fill one byte, so the optional UI16 starts on a byte boundary.
  // WriteFields must keep the same order.
  if (!ReadReserved(s, 6, 0, reserved)) return false;
  if (!s.ReadFlag(sceneBiasFlag) || !s.ReadFlag(playFlag)) return false;
  if (sceneBiasFlag) return s.ReadUI16(sceneBias);
  return true;
}

bool CGoToFrame2Action::WriteFields(CSWFStream& s) {
  bool ok = s.WriteBits(6, reserved);
  ok = s.WriteFlag(sceneBiasFlag) && ok;
  ok = s.WriteFlag(playFlag) && ok;
  if (sceneBiasFlag) ok = s.WriteUI16(sceneBias) && ok;
  return ok;
}

bool CWithAction::ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) {
  int32_t v = size;
  if (!Apply(list, i, branch, 0, UINT16_MAX, v, s)) return false;
  size = static_cast<uint16_t>(v);
  return true;
}

bool CDefineFunctionAction::ReadFields(CSWFStream& s) {
  return name.Read(s) && ReadCountedStrings(s, parameters) && s.ReadUI16(codeSize);
}

bool CDefineFunctionAction::WriteFields(CSWFStream& s) {
  bool ok = name.Write(s);
  ok = parameters.Write(s) && ok;
  return s.WriteUI16(codeSize) && ok;
}

bool CDefineFunctionAction::ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) {
  int32_t v = codeSize;
  if (!Apply(list, i, branch, 0, UINT16_MAX, v, s)) return false;
  codeSize = static_cast<uint16_t>(v);
  return true;
}

bool CDefineFunction2Action::ReadFields(CSWFStream& s) {
  uint16_t count = 0;
  if (!name.Read(s) || !s.ReadUI16(count) || !s.ReadUI8(registerCount)) return false;
  // The array order is the bit order in the record and must match the list in WriteFields. These
  // eight flags, seven reserved bits and preloadGlobal make 16 bits.
  bool* const flags[] = {&preloadParent,     &preloadRoot,      &suppressSuper, &preloadSuper,
                         &suppressArguments, &preloadArguments, &suppressThis,  &preloadThis};
  for (bool* f : flags)
    if (!s.ReadFlag(*f)) return false;
  if (!ReadReserved(s, 7, 0, reserved) || !s.ReadFlag(preloadGlobal)) return false;
  // The count is stored ahead of the flags, apart from the parameters, so it has to be handed over
  // before they are read.
  parameters.SetDefinedCount(count);
  return parameters.Read(s) && s.ReadUI16(codeSize);
}

bool CDefineFunction2Action::WriteFields(CSWFStream& s) {
  bool ok = name.Write(s);
  ok = s.WriteUI16(static_cast<uint16_t>(parameters.GetDefinedCount())) && ok;
  ok = s.WriteUI8(registerCount) && ok;
  for (const bool f : {preloadParent, preloadRoot, suppressSuper, preloadSuper, suppressArguments,
                       preloadArguments, suppressThis, preloadThis})
    ok = s.WriteFlag(f) && ok;
  ok = s.WriteBits(7, reserved) && ok;
  ok = s.WriteFlag(preloadGlobal) && ok;
  ok = parameters.Write(s) && ok;
  return s.WriteUI16(codeSize) && ok;
}

bool CDefineFunction2Action::ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) {
  int32_t v = codeSize;
  if (!Apply(list, i, branch, 0, UINT16_MAX, v, s)) return false;
  codeSize = static_cast<uint16_t>(v);
  return true;
}

bool CTryAction::ReadFields(CSWFStream& s) {
  if (!ReadReserved(s, 5, 0, reserved)) return false;
  if (!s.ReadFlag(catchInRegister) || !s.ReadFlag(finallyBlock) || !s.ReadFlag(catchBlock)) return false;
  if (!s.ReadUI16(trySize) || !s.ReadUI16(catchSize) || !s.ReadUI16(finallySize)) return false;
  if (catchInRegister) return s.ReadUI8(catchRegister);
  return catchName.Read(s);
}

bool CTryAction::WriteFields(CSWFStream& s) {
  bool ok = s.WriteBits(5, reserved);
  ok = s.WriteFlag(catchInRegister) && ok;
  ok = s.WriteFlag(finallyBlock) && ok;
  ok = s.WriteFlag(catchBlock) && ok;
  ok = s.WriteUI16(trySize) && ok;
  ok = s.WriteUI16(catchSize) && ok;
  ok = s.WriteUI16(finallySize) && ok;
  if (catchInRegister) return s.WriteUI8(catchRegister) && ok;
  return catchName.Write(s) && ok;
}

void CTryAction::ResolveBranches(const CActionsItem& list, int i, CSWFStream& s) {
  Resolve(list, i, trySize, tryEnd, s);
  // The three blocks follow each other, so each end is measured from the end of this record as a
  // running sum: sizes 10, 5 and 3 give offsets 10, 15 and 18.
  Resolve(list, i, trySize + catchSize, catchEnd, s);
  Resolve(list, i, trySize + catchSize + finallySize, finallyEnd, s);
}

bool CTryAction::ApplyBranches(const CActionsItem& list, int i, CSWFStream& s) {
  int32_t t = trySize;
  if (!Apply(list, i, tryEnd, 0, UINT16_MAX, t, s)) return false;
  // Works on running ends and subtracts at the finish. If the try block of 10, 5 and 3 grows by 2,
  // the ends become 12, 17 and 20, and the sizes 12, 5 and 3. Starting from catchSize + t keeps
  // the old catch size when its branch is invalid. The fields change only after all three ends
  // fit.
  int32_t c = catchSize + t;
  if (!Apply(list, i, catchEnd, t, t + UINT16_MAX, c, s)) return false;
  int32_t f = finallySize + c;
  if (!Apply(list, i, finallyEnd, c, c + UINT16_MAX, f, s)) return false;
  trySize = static_cast<uint16_t>(t);
  catchSize = static_cast<uint16_t>(c - t);
  finallySize = static_cast<uint16_t>(f - c);
  return true;
}

// ---------------------------------------------------------------------------

void CActionsItem::SetRecordSizes(std::vector<int> sizes) {
  sizes_ = std::move(sizes);
  // Holds one entry more than there are records, the last being the total length: sizes 5, 1, 1
  // give starts 0, 5, 6, 7.
  starts_.assign(sizes_.size() + 1, 0);
  for (size_t k = 0; k < sizes_.size(); ++k) starts_[k + 1] = starts_[k] + sizes_[k];
}

// Binary searches over the record starts, so hostile lists full of long jumps
// cost no more than short ones.
int CActionsItem::BranchTarget(int i, int32_t value) const {
  const int n = static_cast<int>(sizes_.size());
  if (i < 0 || i >= n) return 0;
  // Offsets count from the end of record i. With starts 0, 5, 6, 7, value 1 from record 0 looks
  // for byte 6 and finds record 2; value -2 from record 2 looks for byte 5 and finds record 1.
  const int64_t end = starts_[static_cast<size_t>(i) + 1];
  const int64_t to = end + value;
  if (value >= 0) {
    // The first record from i+1 on whose start is at or past the offset.
    const auto first = starts_.begin() + i + 1;
    const auto last = starts_.begin() + n;
    const auto it = std::lower_bound(first, last, to);
    // An offset at or past the end of the list has no record to land on and gives 0; Resolve's
    // comparison with BranchBytes then tells this from a real hit on record 0.
    return it == last ? 0 : static_cast<int>(it - starts_.begin());
  }
  // The last record up to i whose start is at or before the offset.
  const auto it = std::upper_bound(starts_.begin(), starts_.begin() + i + 1, to);
  return it == starts_.begin() ? 0 : static_cast<int>(it - starts_.begin()) - 1;
}

int32_t CActionsItem::BranchBytes(int i, int j) const {
  const int n = static_cast<int>(sizes_.size());
  // A branch to its own record measures 0, never its real negative offset, so Resolve marks it
  // invalid and the field stays as read.
  if (i < 0 || i >= n || j == i) return 0;
  // Clamping lets j equal the record count, which stands for the end of the list, and keeps an
  // out-of-range index inside starts_.
  const auto at = [&](int k) { return starts_[static_cast<size_t>(std::clamp(k, 0, n))]; };
  const int64_t sum = at(j) - at(i + 1);
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

bool CActionsItem::IsTerminator(const CSWFObject* item) const {
  return item == nullptr || item->GetClassId() == kClassEndAction;
}

int CActionsItem::AppendNew(int code) {
  const auto c = static_cast<uint8_t>(code);
  auto e = CreateElement(ActionClassForCode(c));
  if (!e) return -1;
  // The code is set separately because the unknown class serves many codes and cannot derive its
  // own.
  static_cast<CAction*>(e.get())->SetActionCode(c);
  return Append(std::move(e));
}

bool CActionsItem::Read(CSWFStream& s) {
  std::vector<int> sizes;
  tail_.Clear();
  cut_ = false;
  emptyFrame_ = false;
  // Cleared so that sizes from an earlier read cannot serve this one, also on the empty path
  // below.
  SetRecordSizes({});
  if (s.Remaining() <= 0) {
    // Nothing to read: kept empty, and written back empty.
    Clear();
    SetTerminator(nullptr);
    SetTerminatorWasRead(false);
    emptyFrame_ = true;
    return s.Shortfall() == 0;
  }
  s.Align();
  // Pre-scan of the record lengths, on a silent view of the same bytes.
  CSWFStream scan;
  // The scan has its own position, so s still stands at the first record for the real read below.
  scan.Attach(s.Current(), static_cast<uint32_t>(s.Remaining()));
  for (;;) {
    uint8_t code = 0;
    CSWFStream body;
    if (scan.Remaining() <= 0 || !scan.ReadActionRecord(code, body)) break;
    sizes.push_back(RecordSize(code, body.GetSize()));
    // The End record is counted too, so a branch may land on it; bytes after it are not records
    // and go to the tail.
    if (code == kActionEnd) break;
  }
  SetRecordSizes(std::move(sizes));
  CSWFItemsUnCountable::Read(s);
  if (TerminatorWasRead() && s.Remaining() > 0) {
    Report(&s, kMsgRestOfDataTooLarge, s.Remaining(), kSeverityWarning, " after the End action, kept");
    tail_.SetLengthToRest(s);
    tail_.Read(s);
  }
  // A cut list still returns true; callers learn of it from WasCut, as the tags do.
  return true;
}

bool CActionsItem::CreateAndReadElement(CSWFStream& s, std::unique_ptr<CSWFObject>& out, int /*classId*/) {
  // The frame ended without an End action.
  if (s.Remaining() <= 0) return false;
  CSWFStream body;
  body.SetSink(s.GetSink());
  uint8_t code = 0;
  if (!s.ReadActionRecord(code, body)) {
    // Set only when a record cannot be framed, not when the data ends between records.
    cut_ = true;
    return false;
  }
  const int cls = ActionClassForCode(code);
  out = CreateElement(cls, &s);
  if (!out) return false;
  static_cast<CAction*>(out.get())->SetActionCode(code);
  if (ReadElement(body, *out)) return true;
  // The unknown class already takes any body raw, so trying it again would not help.
  if (cls == kClassUnknownAction) return false;
  // A body our reader cannot follow is carried as it was read, so its bytes
  // (and the record sizes branches count on) stay as they are.
  auto raw = std::make_unique<CUnKnownAction>(GetOwner(), GetLevel());
  raw->SetActionCode(code);
  // The failed parse left the body partly read, so position, bit state and shortfall are all reset
  // before the raw copy takes it from the start.
  body.Seek(0);
  body.ResetBits();
  body.ClearShortfall();
  raw->Read(body);
  out = std::move(raw);
  return true;
}

bool CActionsItem::ReadElement(CSWFStream& s, CSWFObject& e) {
  if (e.GetClassId() == kClassUnknownAction)
    Report(&s, kMsgUnknownAction, static_cast<CAction&>(e).GetActionCode(), kSeverityWarning);
  if (!CSWFItemsUnCountable::ReadElement(s, e)) return false;
  if (CActionWithBody* a = AsBodyAction(&e)) {
    if (s.Remaining() > 0) {
      e.Report(&s, kMsgRestOfDataTooLarge, s.Remaining(), kSeverityWarning);
      a->KeepSurplus(s);
    }
    // This record is not in the list yet, so Count() is the index it will get and matches its
    // place in the size table.
    a->ResolveBranches(*this, Count(), s);
  }
  return true;
}

bool CActionsItem::WriteElement(CSWFStream& s, CSWFObject& e) {
  if (CActionWithBody* a = AsBodyAction(&e)) {
    // Runs before the fields are written, since it updates the offsets they hold. writeIndex_ must
    // name this record's row in the size table.
    if (!a->ApplyBranches(*this, writeIndex_, s)) {
      e.Report(&s, kMsgCantWrite, 0, kSeverityError);
      return false;
    }
  }
  return CSWFItemsUnCountable::WriteElement(s, e);
}

bool CActionsItem::WriteRecord(CSWFStream& s, CSWFObject& e) {
  // The body goes to its own stream first, because its length stands ahead of it in the record.
  CSWFStream body;
  body.SetSink(s.GetSink());
  const bool ok = WriteElement(body, e);
  // Advanced only after WriteElement has used it, and also on failure.
  ++writeIndex_;
  if (!ok) return false;
  const uint8_t code = static_cast<CAction&>(e).GetActionCode();
  if (code >= kFirstActionWithLength && body.GetSize() > kMaxActionBody) {
    e.Report(&s, kMsgCantWrite, static_cast<int>(body.GetSize()), kSeverityError,
             " Action body over 65535 bytes");
    return false;
  }
  return s.WriteActionRecord(body, code);
}

bool CActionsItem::Write(CSWFStream& s) {
  // Sizes as they will be written; branch fields have fixed widths, so writing
  // them with their old values gives the same lengths.
  std::vector<int> sizes;
  for (CSWFObject* e : Elements()) {
    if (e == nullptr) continue;
    CSWFStream body;
    // The version is set before measuring because it can affect how a body is written, and so its
    // length.
    e->SetVersion(GetLevel());
    e->Write(body);
    sizes.push_back(RecordSize(static_cast<CAction*>(e)->GetActionCode(), body.GetSize()));
  }
  // The End record's single byte, so that branches to the end of the list have a start to measure
  // to.
  sizes.push_back(1);
  SetRecordSizes(std::move(sizes));
  writeIndex_ = 0;
  if (!WriteElements(s)) return false;
  // Once an action has been added to a list read from an empty frame, this no longer applies and
  // End is written as usual.
  if (emptyFrame_ && Count() == 0) return true;
  if (!WriteTerminator(s)) return false;
  return tail_.Write(s);
}

}  // namespace kv
