/*
 * Passes tag bodies to the action list, after a UI16 sprite ID in CDoInitActionsTag, and fails
 * when the list was cut.
 */
#include "core/actions/action_tags.h"

namespace kv {

bool CDoActionTag::Read(CSWFStream& s) {
  return actions.Read(s) && !actions.WasCut();
}

bool CDoInitActionsTag::Read(CSWFStream& s) {
  if (!s.ReadUI16(spriteId)) return false;
  return actions.Read(s) && !actions.WasCut();
}

bool CDoInitActionsTag::Write(CSWFStream& s) {
  const bool ok = s.WriteUI16(spriteId);
  return actions.Write(s) && ok;
}

}  // namespace kv
