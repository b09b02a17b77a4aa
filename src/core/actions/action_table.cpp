/*
 * Translates between ActionScript byte codes, the class IDs that represent them and their names.
 * The single catalogue kActions feeds two lookup arrays built at compile time: kIndex leads from a
 * code to its entry, and kBodyClasses tells which classes carry a body. The functions at the end
 * only read these constants, so there is no set-up call and no order to keep. A new action needs
 * just one new row.
 */
#include "core/actions/action_table.h"

#include <array>

#include "core/class_ids.h"

namespace kv {

namespace {

// Every code with a class. The class name is "C" + name + "Action" except for
// RemoveSprite, CharToAscii, AsciiToChar, MBCharToAscii, MBAsciiToChar,
// GotoFrame, StoreRegister and GotoFrame2, whose classes keep older spellings.
constexpr ActionCatalogueEntry kActions[] = {
    {0x00, kClassEndAction, "End"},
    {0x04, kClassNextFrameAction, "NextFrame"},
    {0x05, kClassPreviousFrameAction, "PreviousFrame"},
    {0x06, kClassPlayAction, "Play"},
    {0x07, kClassStopAction, "Stop"},
    {0x08, kClassToggleQualityAction, "ToggleQuality"},
    {0x09, kClassStopSoundsAction, "StopSounds"},
    {0x0A, kClassAddAction, "Add"},
    {0x0B, kClassSubtractAction, "Subtract"},
    {0x0C, kClassMultiplyAction, "Multiply"},
    {0x0D, kClassDivideAction, "Divide"},
    {0x0E, kClassEqualsAction, "Equals"},
    {0x0F, kClassLessAction, "Less"},
    {0x10, kClassAndAction, "And"},
    {0x11, kClassOrAction, "Or"},
    {0x12, kClassNotAction, "Not"},
    {0x13, kClassStringEqualsAction, "StringEquals"},
    {0x14, kClassStringLengthAction, "StringLength"},
    {0x15, kClassStringExtractAction, "StringExtract"},
    {0x17, kClassPopAction, "Pop"},
    {0x18, kClassToIntegerAction, "ToInteger"},
    {0x1C, kClassGetVariableAction, "GetVariable"},
    {0x1D, kClassSetVariableAction, "SetVariable"},
    {0x20, kClassSetTarget2Action, "SetTarget2"},
    {0x21, kClassStringAddAction, "StringAdd"},
    {0x22, kClassGetPropertyAction, "GetProperty"},
    {0x23, kClassSetPropertyAction, "SetProperty"},
    {0x24, kClassCloneSpriteAction, "CloneSprite"},
    {0x25, kClassReMoveSpriteAction, "RemoveSprite"},
    {0x26, kClassTraceAction, "Trace"},
    {0x27, kClassStartDragAction, "StartDrag"},
    {0x28, kClassEndDragAction, "EndDrag"},
    {0x29, kClassStringLessAction, "StringLess"},
    {0x2A, kClassThrowAction, "Throw"},
    {0x2B, kClassCastOpAction, "CastOp"},
    {0x2C, kClassImplementsOpAction, "ImplementsOp"},
    {0x30, kClassRandomNumberAction, "RandomNumber"},
    {0x31, kClassMBStringLengthAction, "MBStringLength"},
    {0x32, kClassCharToASCIIAction, "CharToAscii"},
    {0x33, kClassASCIIToCharAction, "AsciiToChar"},
    {0x34, kClassGetTimeAction, "GetTime"},
    {0x35, kClassMBStringExtractAction, "MBStringExtract"},
    {0x36, kClassMBCharToASCIIAction, "MBCharToAscii"},
    {0x37, kClassMBASCIIToCharAction, "MBAsciiToChar"},
    {0x3A, kClassDeleteAction, "Delete"},
    {0x3B, kClassDelete2Action, "Delete2"},
    {0x3C, kClassDefineLocalAction, "DefineLocal"},
    {0x3D, kClassCallFunctionAction, "CallFunction"},
    {0x3E, kClassReturnAction, "Return"},
    {0x3F, kClassModuloAction, "Modulo"},
    {0x40, kClassNewObjectAction, "NewObject"},
    {0x41, kClassDefineLocal2Action, "DefineLocal2"},
    {0x42, kClassInitArrayAction, "InitArray"},
    {0x43, kClassInitObjectAction, "InitObject"},
    {0x44, kClassTypeOfAction, "TypeOf"},
    {0x45, kClassTargetPathAction, "TargetPath"},
    {0x46, kClassEnumerateAction, "Enumerate"},
    {0x47, kClassAdd2Action, "Add2"},
    {0x48, kClassLess2Action, "Less2"},
    {0x49, kClassEquals2Action, "Equals2"},
    {0x4A, kClassToNumberAction, "ToNumber"},
    {0x4B, kClassToStringAction, "ToString"},
    {0x4C, kClassPushDuplicateAction, "PushDuplicate"},
    {0x4D, kClassStackSwapAction, "StackSwap"},
    {0x4E, kClassGetMemberAction, "GetMember"},
    {0x4F, kClassSetMemberAction, "SetMember"},
    {0x50, kClassIncrementAction, "Increment"},
    {0x51, kClassDecrementAction, "Decrement"},
    {0x52, kClassCallMethodAction, "CallMethod"},
    {0x53, kClassNewMethodAction, "NewMethod"},
    {0x54, kClassInstanceOfAction, "InstanceOf"},
    {0x55, kClassEnumerate2Action, "Enumerate2"},
    {0x60, kClassBitAndAction, "BitAnd"},
    {0x61, kClassBitOrAction, "BitOr"},
    {0x62, kClassBitXorAction, "BitXor"},
    {0x63, kClassBitLShiftAction, "BitLShift"},
    {0x64, kClassBitRShiftAction, "BitRShift"},
    {0x65, kClassBitURShiftAction, "BitURShift"},
    {0x66, kClassStrictEqualsAction, "StrictEquals"},
    {0x67, kClassGreaterAction, "Greater"},
    {0x68, kClassStringGreaterAction, "StringGreater"},
    {0x69, kClassExtendsAction, "Extends"},
    {0x81, kClassGoToFrameAction, "GotoFrame"},
    {0x83, kClassGetURLAction, "GetURL"},
    {0x87, kClassStoreRegister2Action, "StoreRegister"},
    {0x88, kClassConstantPoolAction, "ConstantPool"},
    {0x8A, kClassWaitForFrameAction, "WaitForFrame"},
    {0x8B, kClassSetTargetAction, "SetTarget"},
    {0x8C, kClassGoToLabelAction, "GoToLabel"},
    {0x8D, kClassWaitForFrame2Action, "WaitForFrame2"},
    {0x8E, kClassDefineFunction2Action, "DefineFunction2"},
    {0x8F, kClassTryAction, "Try"},
    {0x94, kClassWithAction, "With"},
    {0x96, kClassPushAction, "Push"},
    {0x99, kClassJumpAction, "Jump"},
    {0x9A, kClassGetURL2Action, "GetURL2"},
    {0x9B, kClassDefineFunctionAction, "DefineFunction"},
    {0x9D, kClassIfAction, "If"},
    {0x9E, kClassCallAction, "Call"},
    {0x9F, kClassGoToFrame2Action, "GotoFrame2"},
};

// Direct index by code, built once from the catalogue.
constexpr std::array<int16_t, 256> BuildIndex() {
  std::array<int16_t, 256> index{};
  // Row 0 is the End action, so a code without a row needs -1; left at zero it would be taken for
  // End.
  for (auto& i : index) i = -1;
  // Codes should appear once in the catalogue, since a repeated code would keep only its last row
  // here.
  for (size_t i = 0; i < std::size(kActions); ++i) index[kActions[i].code] = static_cast<int16_t>(i);
  return index;
}
constexpr auto kIndex = BuildIndex();

// Marks classes by ID, so that a class can be tested without knowing its code. In the SWF format,
// actions with a code of 0x80 or more are followed by a length and a body: Push (0x96) is marked,
// Pop (0x17) is not.
constexpr std::array<bool, kClassCount> BuildBodyClasses() {
  std::array<bool, kClassCount> body{};
  for (const auto& e : kActions)
    if (e.code >= kFirstActionWithLength) body[static_cast<size_t>(e.classId)] = true;
  // The unknown action has no row, so the loop cannot reach it. It is marked by hand because it
  // stands for codes that may carry a body.
  body[kClassUnknownAction] = true;
  return body;
}
constexpr auto kBodyClasses = BuildBodyClasses();

}  // namespace

const ActionCatalogueEntry* FindActionEntry(uint8_t code) {
  // A uint8_t cannot go past the 256 elements, so no range test is needed. A gap in the catalogue,
  // such as 0x16, gives null. The pointer leads into a constant table and stays valid for the life
  // of the program.
  return kIndex[code] < 0 ? nullptr : &kActions[static_cast<size_t>(kIndex[code])];
}

int ActionClassForCode(uint8_t code) {
  // Has an answer for every byte: 0x96 gives kClassPushAction, and 0x16, which has no row, gives
  // kClassUnknownAction.
  const ActionCatalogueEntry* e = FindActionEntry(code);
  return e == nullptr ? kClassUnknownAction : e->classId;
}

int ActionCodeForClass(int classId) {
  // Searches the rows one by one, as there is no index by class. The result is an int so that -1
  // stays distinct from code 0x00, which is End. kClassUnknownAction also gives -1: it covers many
  // codes, so the class alone cannot tell which one was meant.
  for (const auto& e : kActions)
    if (e.classId == classId) return e.code;
  return -1;
}

bool IsBodyActionClass(int classId) {
  // Accepts any int: the range is tested before the array is read, so negative values and values
  // from kClassCount up give false.
  return classId >= 0 && classId < kClassCount && kBodyClasses[static_cast<size_t>(classId)];
}

std::span<const ActionCatalogueEntry> ActionCatalogue() {
  // A view of the table itself, not a copy, with the entries in ascending order of code. Callers
  // own nothing and can keep the span as long as they like.
  return kActions;
}

}  // namespace kv
