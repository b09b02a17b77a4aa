// Which class stands for each action code: one table, looked up by code and by class.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

struct ActionCatalogueEntry {
  uint8_t code;
  int classId;
  std::string_view name;  // the action's name in the file format
};

// The class id for an action code (the unknown action for codes without a class).
int ActionClassForCode(uint8_t code);
// The catalogue row for a code, or null.
const ActionCatalogueEntry* FindActionEntry(uint8_t code);
// The action code a catalogue class stands for (-1 when it stands for none).
int ActionCodeForClass(int classId);
// Classes whose records carry a length and a body (codes 0x80 and up, and the
// unknown action); they derive from CActionWithBody.
bool IsBodyActionClass(int classId);
std::span<const ActionCatalogueEntry> ActionCatalogue();

enum ActionCode : uint8_t {
  kActionEnd = 0x00,
  kActionGotoFrame = 0x81,
  kActionGetURL = 0x83,
  kActionStoreRegister = 0x87,
  kActionConstantPool = 0x88,
  kActionWaitForFrame = 0x8A,
  kActionSetTarget = 0x8B,
  kActionGoToLabel = 0x8C,
  kActionWaitForFrame2 = 0x8D,
  kActionDefineFunction2 = 0x8E,
  kActionTry = 0x8F,
  kActionWith = 0x94,
  kActionPush = 0x96,
  kActionJump = 0x99,
  kActionGetURL2 = 0x9A,
  kActionDefineFunction = 0x9B,
  kActionIf = 0x9D,
  kActionCall = 0x9E,
  kActionGotoFrame2 = 0x9F,
};

// Codes from this one on carry a UI16 length and a body.
constexpr uint8_t kFirstActionWithLength = 0x80;

}  // namespace kv
