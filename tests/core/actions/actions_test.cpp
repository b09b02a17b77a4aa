// Action lists: record bodies both ways, branch fields held as record indexes,
// and hostile lists that must end in reports, never in damaged bytes.
#include "core/actions/actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/record_io.h"

namespace kv {
namespace {

using test::Hex;
using test::HexOf;
using test::RecordingSink;

// The list is built with a plain pointer to the movie. Members are destroyed in reverse order, so
// the list, declared after the movie, goes first; keep this order.
struct Listed {
  std::unique_ptr<CSWF> movie;
  std::unique_ptr<CActionsItem> list;
  bool ok = false;
};

// The movie gets the address of the sink, so the caller must declare the sink before the result to
// make it live longer.
Listed ReadList(const std::vector<uint8_t>& bytes, RecordingSink& sink, uint8_t version = 8) {
  Listed r;
  r.movie = test::MovieOfVersion(version, &sink);
  r.list = std::make_unique<CActionsItem>(r.movie.get(), 255);
  r.ok = test::ReadFrom(*r.list, bytes, &sink);
  return r;
}

// Gets record i as a T. If the record is absent or of another class, the test is marked as failed
// and a blank static object is returned, so the caller's field access doesn't go through a null
// pointer. That object is shared by later failed calls for the same T.
template <class T>
T& At(const CActionsItem& list, int i) {
  T* a = As<T>(list.Get(i));
  EXPECT_NE(a, nullptr) << "record " << i << " is " << (list.Get(i) ? list.Get(i)->GetClassName() : "absent");
  static T none;
  return a != nullptr ? *a : none;
}

struct BodyCase {
  const char* name;
  const char* bytes;  // a whole list, End included
  // Looks at the fields after reading and before the list is written, so a row shows both that the
  // bytes survive and that they were understood.
  std::function<void(const CActionsItem&)> check;
};

// Each list is read, checked, written back byte for byte, and cloned.
const BodyCase kBodies[] = {
    {"GotoFrame", "81 02 00 05 00 00",
     [](const CActionsItem& l) { EXPECT_EQ(At<CGoToFrameAction>(l, 0).frame, 5); }},
    {"GetURL", "83 0b 00 61 2e 73 77 66 00 5f 74 6f 70 00 00",
     [](const CActionsItem& l) {
       // The 11 body bytes are two zero-ended strings: "a.swf" takes 6 and "_top" takes 5.
       EXPECT_EQ(At<CGetURLAction>(l, 0).url.GetText(), "a.swf");
       EXPECT_EQ(At<CGetURLAction>(l, 0).target.GetText(), "_top");
     }},
    {"StoreRegister", "87 01 00 03 00",
     [](const CActionsItem& l) { EXPECT_EQ(At<CStoreRegister2Action>(l, 0).registerNumber, 3); }},
    {"ConstantPool with two bytes after its strings", "88 08 00 02 00 61 00 62 00 ee ff 00",
     [](const CActionsItem& l) {
       // Of the 8 body bytes, the count takes 2 and the strings "a" and "b" take 2 each. The
       // remaining ee ff go to rest, which is written back after the strings.
       auto& pool = At<CConstantPoolAction>(l, 0);
       ASSERT_EQ(pool.constants.Count(), 2);
       EXPECT_EQ(pool.constants.GetAs<C0TrmStringItem>(1)->GetText(), "b");
       EXPECT_EQ(HexOf(pool.rest.Bytes()), "ee ff");
     }},
    {"WaitForFrame", "8a 03 00 10 00 02 00",
     [](const CActionsItem& l) {
       EXPECT_EQ(At<CWaitForFrameAction>(l, 0).frame, 16);
       EXPECT_EQ(At<CWaitForFrameAction>(l, 0).skipCount, 2);
     }},
    {"SetTarget and GoToLabel", "8b 03 00 6d 63 00 8c 02 00 78 00 00",
     [](const CActionsItem& l) {
       EXPECT_EQ(At<CSetTargetAction>(l, 0).text.GetText(), "mc");
       EXPECT_EQ(At<CGoToLabelAction>(l, 1).text.GetText(), "x");
     }},
    {"WaitForFrame2", "8d 01 00 04 00",
     [](const CActionsItem& l) { EXPECT_EQ(At<CWaitForFrame2Action>(l, 0).skipCount, 4); }},
    {"GetURL2 keeps its flag byte", "9a 01 00 c1 00",
     [](const CActionsItem& l) { EXPECT_EQ(At<CGetURL2Action>(l, 0).flags, 0xc1); }},
    {"Call has an empty body", "9e 00 00 00",
     [](const CActionsItem& l) { EXPECT_EQ(l.Get(0)->GetClassId(), kClassCallAction); }},
    {"GotoFrame2 without scene bias", "9f 01 00 01 00",
     [](const CActionsItem& l) {
       EXPECT_TRUE(At<CGoToFrame2Action>(l, 0).playFlag);
       EXPECT_FALSE(At<CGoToFrame2Action>(l, 0).sceneBiasFlag);
     }},
    {"GotoFrame2 with scene bias", "9f 03 00 02 34 12 00",
     [](const CActionsItem& l) {
       // The flag byte 02 has only the scene bias bit set. The bias then follows as two bytes, low
       // byte first: 34 12 is 0x1234.
       EXPECT_TRUE(At<CGoToFrame2Action>(l, 0).sceneBiasFlag);
       EXPECT_EQ(At<CGoToFrame2Action>(l, 0).sceneBias, 0x1234);
     }},
    {"DefineFunction", "9b 0a 00 66 00 02 00 61 00 62 00 01 00 07 00",
     [](const CActionsItem& l) {
       auto& f = At<CDefineFunctionAction>(l, 0);
       EXPECT_EQ(f.name.GetText(), "f");
       EXPECT_EQ(f.parameters.Count(), 2);
       EXPECT_EQ(f.codeSize, 1);
       // The code size is held as the index of the first record after the function body. One byte
       // of code covers record 1, so the target is 2, the place of the End action, which is a
       // valid target although it isn't counted as a record.
       EXPECT_EQ(f.branch.target, 2);
     }},
    {"DefineFunction2", "8e 0f 00 67 00 02 00 04 25 01 01 61 00 02 62 00 00 00 00",
     [](const CActionsItem& l) {
       auto& f = At<CDefineFunction2Action>(l, 0);
       EXPECT_EQ(f.name.GetText(), "g");
       EXPECT_EQ(f.registerCount, 4);
       // The flag bytes are 25 01. 0x25 has three bits set (0x20, 0x04 and 0x01) and the second
       // byte has one, which gives the four flags checked here.
       EXPECT_TRUE(f.suppressSuper);
       EXPECT_TRUE(f.preloadArguments);
       EXPECT_TRUE(f.preloadThis);
       EXPECT_TRUE(f.preloadGlobal);
       ASSERT_EQ(f.parameters.Count(), 2);
       // In this record a parameter is a register number followed by a name, so 02 62 00 is
       // register 2 and "b".
       EXPECT_EQ(f.parameters.GetAs<CRegisterParam>(1)->registerNumber, 2);
       EXPECT_EQ(f.parameters.GetAs<CRegisterParam>(1)->name.GetText(), "b");
     }},
    {"Try with a catch register", "8f 08 00 07 01 00 01 00 00 00 03 06 07 00",
     [](const CActionsItem& l) {
       auto& t = At<CTryAction>(l, 0);
       EXPECT_TRUE(t.catchInRegister);
       EXPECT_TRUE(t.catchBlock);
       EXPECT_TRUE(t.finallyBlock);
       EXPECT_EQ(t.catchRegister, 3);
       // The three sizes follow on from each other. Try is 1 byte (record 1) and ends at record 2,
       // catch is 1 byte (record 2) and ends at 3, and finally is 0 bytes, so it ends where catch
       // does.
       EXPECT_EQ(t.tryEnd.target, 2);
       EXPECT_EQ(t.catchEnd.target, 3);
       EXPECT_EQ(t.finallyEnd.target, 3);
     }},
    {"Try with a catch name", "8f 09 00 01 01 00 01 00 00 00 65 00 06 07 00",
     [](const CActionsItem& l) {
       auto& t = At<CTryAction>(l, 0);
       // The flag byte is 01 here and 07 in the row above. With bit 0x04 clear, the catch variable
       // is a zero-ended name instead of one register byte.
       EXPECT_FALSE(t.catchInRegister);
       EXPECT_EQ(t.catchName.GetText(), "e");
       EXPECT_TRUE(t.tryEnd.valid && t.catchEnd.valid && t.finallyEnd.valid);
     }},
    {"With", "94 02 00 01 00 06 00",
     [](const CActionsItem& l) { EXPECT_EQ(At<CWithAction>(l, 0).branch.target, 2); }},
    {"unknown action 0xFF keeps its body", "ff 03 00 01 02 03 00",
     [](const CActionsItem& l) {
       auto& u = At<CUnKnownAction>(l, 0);
       EXPECT_EQ(u.GetActionCode(), 0xff);
       // 0xFF is in the range of codes with a length field, so its body can be kept without
       // knowing its meaning. 0x7F in the next row is below that range and is a single byte.
       EXPECT_EQ(HexOf(u.Body().Bytes()), "01 02 03");
     }},
    {"unknown action 0x7F is one byte", "7f 00",
     [](const CActionsItem& l) { EXPECT_EQ(At<CUnKnownAction>(l, 0).GetActionCode(), 0x7f); }},
    {"plain actions", "07 06 0a 47 00",
     [](const CActionsItem& l) {
       EXPECT_EQ(l.Get(0)->GetClassId(), kClassStopAction);
       EXPECT_EQ(l.Get(3)->GetClassId(), kClassAdd2Action);
     }},
};

TEST(ActionBodies, ReadWriteAndCloneGiveTheSameBytes) {
  for (const BodyCase& c : kBodies) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    const auto bytes = Hex(c.bytes);
    Listed l = ReadList(bytes, sink);
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(l.list->TerminatorWasRead());
    c.check(*l.list);
    EXPECT_EQ(HexOf(test::WriteOf(*l.list, &sink)), HexOf(bytes));
    // The clone is written as well, which shows that it carries over the fields, any bytes after
    // them and the branch targets.
    auto copy = CloneAs(*l.list);
    EXPECT_EQ(HexOf(test::WriteOf(*copy, &sink)), HexOf(bytes));
    // Some rows hold unknown codes on purpose, so that one report is allowed; any other would mean
    // that a well-formed record was misread.
    for (const auto& r : sink.reports)
      if (r.code != kMsgUnknownAction) ADD_FAILURE() << "unexpected report " << std::hex << r.code;
  }
}

TEST(ActionBodies, UnknownActionIsReportedWithItsCode) {
  RecordingSink sink;
  Listed l = ReadList(Hex("ff 01 00 09 00"), sink);
  const auto* r = sink.Find(kMsgUnknownAction);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data, 0xff);
  EXPECT_EQ(r->severity, kSeverityWarning);
}

TEST(ActionBodies, BytesAfterTheFieldsAreReportedAndKept) {
  RecordingSink sink;
  // GotoFrame with a 4-byte body: the two extra bytes stay.
  const auto bytes = Hex("81 04 00 05 00 aa bb 00");
  Listed l = ReadList(bytes, sink);
  EXPECT_EQ(At<CGoToFrameAction>(*l.list, 0).frame, 5);
  ASSERT_NE(sink.Find(kMsgRestOfDataTooLarge), nullptr);
  // The report carries the number of bytes left over: a body of 4 less the 2 of the frame number.
  EXPECT_EQ(sink.Find(kMsgRestOfDataTooLarge)->data, 2);
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), HexOf(bytes));
}

TEST(ActionBodies, AppendNewMakesTheClassOfTheCode) {
  CActionsItem list;
  // The return value is the index of the new record, here 0 for the first.
  ASSERT_EQ(list.AppendNew(0x99), 0);
  EXPECT_EQ(list.Get(0)->GetClassId(), kClassJumpAction);
  EXPECT_EQ(list.ActionAt(0)->GetActionCode(), 0x99);
  ASSERT_EQ(list.AppendNew(0x42), 1);
  EXPECT_EQ(list.Get(1)->GetClassId(), kClassInitArrayAction);
  // Code 0x01 has no class, and the factory gives the unknown action, which still writes its own
  // code.
  list.AppendNew(0x01);
  EXPECT_EQ(list.Get(2)->GetClassId(), kClassUnknownAction);
  // A new list always ends with End.
  EXPECT_EQ(HexOf(test::WriteOf(list)), "99 02 00 00 00 42 01 00");
}

// ---------------------------------------------------------------------------
// Branches

TEST(ActionBranches, JumpOverTwoRecordsFollowsThemWhenTheyGrow) {
  RecordingSink sink;
  // Jump +8 over Push (3 bytes) and SetTarget "a" (5 bytes), onto Play.
  const auto bytes = Hex("99 02 00 08 00  96 00 00  8b 02 00 61 00  06  00");
  Listed l = ReadList(bytes, sink);
  auto& jump = At<CJumpAction>(*l.list, 0);
  // The offset counts from the end of the Jump. 3 + 5 = 8 bytes further on is the start of record
  // 3, and it is this index that is kept.
  EXPECT_EQ(jump.branch.target, 3);
  EXPECT_TRUE(jump.branch.valid);
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), HexOf(bytes));

  // A null value adds one type byte, so the Push grows from 3 to 4 bytes. The longer text below
  // takes SetTarget from 5 to 6, and the offset becomes 4 + 6 = 10.
  At<CPushAction>(*l.list, 1).values.Append(std::make_unique<CPONull>());
  At<CSetTargetAction>(*l.list, 2).text.SetText("ab");
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), "99 02 00 0a 00 96 01 00 02 8b 03 00 61 62 00 06 00");
  // Writing also updates the offset field from the target index. Before the write it would still
  // hold the 8 that was read.
  EXPECT_EQ(jump.offset, 10);
  // The last entry is the End action, so there is one size more than there are records.
  EXPECT_EQ(l.list->RecordSizes(), (std::vector<int>{5, 4, 6, 1, 1}));
  EXPECT_EQ(sink.Count(kMsgBranchOffset), 0);
}

TEST(ActionBranches, BackwardIfFollowsAGrownRecord) {
  RecordingSink sink;
  // Push (3) then If -8: back to the Push.
  Listed l = ReadList(Hex("96 00 00  9d 02 00 f8 ff  00"), sink);
  // The offset counts from the end of the If, at byte 3 + 5 = 8, so -8 leads to byte 0. Once the
  // Push has 4 bytes, the If ends at 9 and the offset must be -9, written as f7 ff.
  auto& branch = At<CIfAction>(*l.list, 1);
  EXPECT_EQ(branch.branch.target, 0);
  EXPECT_TRUE(branch.branch.valid);
  At<CPushAction>(*l.list, 0).values.Append(std::make_unique<CPONone>());
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), "96 01 00 03 9d 02 00 f7 ff 00");
}

TEST(ActionBranches, DefineFunctionWithAndTryFollowGrownBodies) {
  RecordingSink sink;
  // DefineFunction (code 3: one Push), With (size 3: one Push), Try (try 3, catch 0, finally 3).
  Listed l = ReadList(Hex("9b 06 00 66 00 00 00 03 00  96 00 00"
                          "94 02 00 03 00  96 00 00"
                          "8f 08 00 01 03 00 00 00 03 00 00  96 00 00  96 00 00  00"),
                      sink);
  ASSERT_EQ(sink.Count(kMsgBranchOffset), 0);
  // The indexes are the Push records; 0, 2 and 4 are DefineFunction, With and Try. A body of one
  // Push goes from 3 to 4 bytes, and so do the four sizes that cover one, while the empty catch
  // stays 0.
  for (const int i : {1, 3, 5, 6}) At<CPushAction>(*l.list, i).values.Append(std::make_unique<CPONull>());
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)),
            "9b 06 00 66 00 00 00 04 00 96 01 00 02 "
            "94 02 00 04 00 96 01 00 02 "
            "8f 08 00 01 04 00 00 00 04 00 00 96 01 00 02 96 01 00 02 00");
}

struct BadBranch {
  const char* name;
  const char* bytes;
};

// Branches that land on no record start: reported once, written back as read,
// even after the records around them grow.
const BadBranch kBadBranches[] = {
    {"If to its own start", "96 00 00 9d 02 00 fb ff 00"},
    {"Jump into the middle of a record", "99 02 00 02 00 96 00 00 00"},
    {"Jump past the End action", "99 02 00 09 00 96 00 00 00"},
    {"Jump before the first record", "96 00 00 99 02 00 f0 ff 00"},
    {"With into the middle of a record", "94 02 00 01 00 8b 02 00 61 00 00"},
};

// The branch field of the first Jump, If or With of a list.
int32_t BranchField(const CActionsItem& list) {
  // The first branch found decides, so a row should hold just one. The field has a different name
  // and meaning per class: an offset for Jump and If, a size for With.
  for (CSWFObject* e : list.Elements()) {
    if (auto* j = As<CJumpAction>(e)) return j->offset;
    if (auto* i = As<CIfAction>(e)) return i->offset;
    if (auto* w = As<CWithAction>(e)) return w->size;
  }
  ADD_FAILURE() << "no branch in the list";
  return 0;
}

TEST(ActionBranches, InvalidBranchesAreReportedAndWrittenAsRead) {
  for (const BadBranch& c : kBadBranches) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    const auto bytes = Hex(c.bytes);
    Listed l = ReadList(bytes, sink);
    // Reading alone gives the report, before anything is written, and just one per bad branch.
    ASSERT_EQ(sink.Count(kMsgBranchOffset), 1);
    EXPECT_EQ(sink.Find(kMsgBranchOffset)->severity, kSeverityWarning);
    EXPECT_EQ(HexOf(test::WriteOf(*l.list)), HexOf(bytes));
    // A grown record elsewhere changes nothing in the invalid field.
    const int32_t before = BranchField(*l.list);
    // Grows the Push records in place. The With row has none, so there the second write simply
    // repeats the first.
    for (CSWFObject* e : l.list->Elements())
      if (auto* push = As<CPushAction>(e)) push->values.Append(std::make_unique<CPONull>());
    // Called for its effect on the branch fields; the bytes are not needed.
    test::WriteOf(*l.list);
    EXPECT_EQ(BranchField(*l.list), before);
  }
}

TEST(ActionBranches, SelfBranchKeepsItsOffsetAfterGrowth) {
  RecordingSink sink;
  // The If is 5 bytes long, so -5 leads back to its own start. This is treated as an invalid
  // branch and keeps its number. As the If itself doesn't grow, -5 still means its own start after
  // the Push before it has grown.
  Listed l = ReadList(Hex("96 00 00 9d 02 00 fb ff 00"), sink);
  At<CPushAction>(*l.list, 0).values.Append(std::make_unique<CPONull>());
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), "96 01 00 02 9d 02 00 fb ff 00");
}

TEST(ActionBranches, ABranchThatNoLongerFitsRefusesToWrite) {
  RecordingSink sink;
  // Jump over a Push that then grows past the SI16 range.
  Listed l = ReadList(Hex("99 02 00 03 00 96 00 00 06 00"), sink);
  auto& push = At<CPushAction>(*l.list, 1);
  // A string takes a type byte, its text and a zero: 3 × 12002 = 36006 bytes. That is over the
  // 32767 a signed 16-bit offset can hold but under the 65535 of a record length, so it is the
  // branch that makes the write fail.
  for (int i = 0; i < 3; ++i) {
    auto text = std::make_unique<CPOString>();
    text->value.SetText(std::string(12000, 'x'));
    push.values.Append(std::move(text));
  }
  bool ok = true;
  test::WriteOf(*l.list, &sink, &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(sink.Find(kMsgBranchOffset), nullptr);
}

TEST(ActionBranches, CloneKeepsTargetsAndSharesNothing) {
  RecordingSink sink;
  Listed l = ReadList(Hex("99 02 00 03 00 96 00 00 06 00"), sink);
  auto copy = CloneAs(*l.list);
  // Only the copy is changed. Its Jump goes from 3 to 4 because it follows the Push in its own
  // list, while the original still writes 3.
  At<CPushAction>(*copy, 1).values.Append(std::make_unique<CPONull>());
  EXPECT_EQ(HexOf(test::WriteOf(*copy)), "99 02 00 04 00 96 01 00 02 06 00");
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), "99 02 00 03 00 96 00 00 06 00");
}

TEST(ActionBranches, TargetWalkTable) {
  CActionsItem list;
  // Records of 5, 3, 5, 1 and End.
  list.SetRecordSizes({5, 3, 5, 1, 1});
  // The records start at bytes 0, 5, 8, 13 and 14, and the list ends at 15. A value counts from
  // the end of record i: for record 0, 9 leads to 5 + 9 = 14, the End action at index 4.
  struct Row {
    int i;
    int32_t value;
    int target;
    // False when the value leads inside a record, outside the list or to the record's own start.
    bool lands;
  };
  // Inside a record, the target is the next record start: 0 with 2 leads to byte 7, so the answer
  // is 2. Outside the list it is 0: byte 15 for 0 with 10, byte -1 for 2 with -14.
  const Row rows[] = {
      {0, 0, 1, true},   {0, 3, 2, true},  {0, 8, 3, true},   {0, 9, 4, true},   {0, 2, 2, false},
      {0, 10, 0, false}, {2, -8, 1, true}, {2, -13, 0, true}, {2, -5, 2, false}, {2, -14, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "record " << r.i << " value " << r.value);
    EXPECT_EQ(list.BranchTarget(r.i, r.value), r.target);
    // A target index alone doesn't tell whether a branch is good. It is good when turning the
    // index back into bytes gives the original value: 0 with 2 gives target 2, which is 3 bytes
    // away and not 2.
    EXPECT_EQ(list.BranchBytes(r.i, r.target) == r.value, r.lands);
  }
}

// ---------------------------------------------------------------------------
// Frames that end early, and hostile records

TEST(ActionLists, AListWithoutEndIsWrittenWithOne) {
  RecordingSink sink;
  Listed l = ReadList(Hex("07 06"), sink);
  EXPECT_EQ(l.list->Count(), 2);
  EXPECT_FALSE(l.list->TerminatorWasRead());
  // The data stops between two records, so nothing was cut off. Only the missing End action is
  // added when the list is written.
  EXPECT_FALSE(l.list->WasCut());
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), "07 06 00");
}

TEST(ActionLists, AnEmptyFrameStaysEmpty) {
  RecordingSink sink;
  Listed l = ReadList({}, sink);
  // No bytes at all is a state of its own: such a list is written as nothing, unlike the list
  // above, which gains an End action.
  EXPECT_TRUE(l.list->WasEmpty());
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(test::WriteOf(*l.list).size(), 0u);
}

TEST(ActionLists, BytesAfterTheEndActionAreKept) {
  RecordingSink sink;
  const auto bytes = Hex("07 00 99 02 00");
  Listed l = ReadList(bytes, sink);
  EXPECT_EQ(l.list->Count(), 1);
  // Bytes after End are not read as records. These would start a Jump with its offset missing, yet
  // they give no cut list, only a tail that is written back after End.
  EXPECT_EQ(HexOf(l.list->Tail().Bytes()), "99 02 00");
  EXPECT_EQ(sink.Count(kMsgRestOfDataTooLarge), 1);
  EXPECT_EQ(HexOf(test::WriteOf(*l.list)), HexOf(bytes));
}

struct Hostile {
  const char* name;
  const char* bytes;
  // At least one report with this code is needed; others may come with it.
  int code;             // the report it must give
  bool cut;             // the list stops inside a record
  const char* written;  // what the list writes back
};

// Two kinds of damage. If the length field is incomplete or claims more than there is, the list
// stops and keeps only the records before it, so 06 is written with an End. If the length fits but
// the fields inside don't, the whole body is kept: 81 01 00 05 has one byte where a frame number
// needs two, and comes back unchanged.
const Hostile kHostile[] = {
    {"record claiming 65535 bytes", "06 96 ff ff 00 02", kMsgReadDataMoreThanFile, true, "06 00"},
    {"length field cut", "06 96 ff", kMsgCantReadTag, true, "06 00"},
    {"body shorter than its fields", "81 01 00 05 00", kMsgCantRead, false, "81 01 00 05 00"},
    {"push of an unknown type", "96 02 00 0a 01 00", kMsgCantRead, false, "96 02 00 0a 01 00"},
    {"push string without its zero", "96 03 00 00 61 62 00", kMsgCantRead, false, "96 03 00 00 61 62 00"},
    {"push double cut short", "96 04 00 06 00 00 f8 00", kMsgCantRead, false, "96 04 00 06 00 00 f8 00"},
    {"constant pool promising more strings than it holds", "88 05 00 ff ff 61 00 00 00", kMsgCantRead, false,
     "88 05 00 ff ff 61 00 00 00"},
    {"DefineFunction2 promising 65535 parameters", "8e 0a 00 00 ff ff 00 00 00 01 61 00 00 00", kMsgCantRead,
     false, "8e 0a 00 00 ff ff 00 00 00 01 61 00 00 00"},
    {"Try cut in its sizes", "8f 03 00 00 01 00 00", kMsgCantRead, false, "8f 03 00 00 01 00 00"},
};

TEST(ActionLists, HostileRecordsGiveReportsAndKeepTheirBytes) {
  for (const Hostile& c : kHostile) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    Listed l = ReadList(Hex(c.bytes), sink);
    // Reading still succeeds, even when the list is cut; the damage shows only in the reports and
    // in WasCut().
    EXPECT_TRUE(l.ok);
    EXPECT_GT(sink.Count(c.code), 0);
    EXPECT_EQ(l.list->WasCut(), c.cut);
    EXPECT_EQ(HexOf(test::WriteOf(*l.list)), c.written);
  }
}

TEST(ActionLists, RecordClaimingMoreThanTheDataGivesTheDetails) {
  std::vector<std::string> lines;
  // This sink turns reports into text lines, which RecordingSink isn't used for here. The lambda
  // writes to lines by reference, so lines is declared first.
  CLowCoreMessages sink([&](const std::string& line) { lines.push_back(line); });
  auto movie = test::MovieOfVersion(8, &sink);
  CActionsItem list(movie.get(), 255);
  test::ReadFrom(list, Hex("96 ff ff 00"), &sink);
  // Must stop the test when there is no line, because lines[0] is used next.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("Fatal error"), std::string::npos);
  // The claimed length ff ff is 65535 and the code 0x96 is 150 in decimal. The texts are matched
  // letter for letter, so a change of wording in the sink has to be made here too.
  EXPECT_NE(lines[0].find("Requied size:65535"), std::string::npos);
  EXPECT_NE(lines[0].find("action ID:150"), std::string::npos);
}

TEST(ActionLists, ABodyOver65535BytesIsRefused) {
  RecordingSink sink;
  CActionsItem list;
  list.AppendNew(0x96);
  auto* push = As<CPushAction>(list.Get(0));
  auto text = std::make_unique<CPOString>();
  // 70000 characters can't be described by the 16-bit length field of a record, whose largest
  // value is 65535. The list has no branch, so the refusal comes from the record size alone.
  text->value.SetText(std::string(70000, 'x'));
  push->values.Append(std::move(text));
  bool ok = true;
  test::WriteOf(list, &sink, &ok);
  EXPECT_FALSE(ok);
  EXPECT_GT(sink.Count(kMsgCantWrite), 0);
}

}  // namespace
}  // namespace kv
