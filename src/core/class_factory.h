// The class factory: a new object of the model from its class id.
#pragma once

#include <memory>

#include "core/object.h"

namespace kv {

// A new object in its empty state with the given owner and level (classes with a
// fixed level keep theirs); null for ids without a concrete class.
std::unique_ptr<CSWFObject> CreateObject(uint8_t level, CSWF* owner, int classId);

// Whether the factory makes objects of a class: its row has a creator (false for
// the few ids it never makes and for ids out of range).
bool IsModelled(int classId);

}  // namespace kv
