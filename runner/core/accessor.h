// Accessor properties: "Property" objects (object kind 4) whose reads and
// writes call a native getter and setter instead of touching a value. A
// struct value that points at one is an accessor for the array and variable
// access of the value layer, which reaches it through the hooks installed here.
#pragma once

#include <cstdint>

#include "runner/core/object_kinds.h"

// Member slots of a Property object: the native store, the getter, the setter.
constexpr int32_t PROPERTY_SLOT_STORE = 0;
constexpr int32_t PROPERTY_SLOT_GETTER = 1;
constexpr int32_t PROPERTY_SLOT_SETTER = 2;

// Installs the value layer's accessor hooks (the Property dispatch). VM_Init.
void Accessor_InstallHooks();
// A new Property object over a native store (passed as self and other to the
// functions; null: the object read through is self), a getter and a setter
// (either may be null), with the standard property hooks of the runtime
// entry table and a write barrier to the base struct prototype. Installs the
// value layer's accessor hooks. Main thread.
ZQObjectBase* Accessor_Create(void* store, ScriptFunction getter, ScriptFunction setter);
