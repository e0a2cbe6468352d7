// Registration of the resource built-ins (sprites, fonts, textures, scripts,
// paths, time lines, objects, rooms, assets, animation curves, sequences,
// effects and tags), and the result-array helper they share.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

class HookListing;
struct CInstance;

// Adds the 193 resource built-ins in their fixed order, the tag built-ins
// last. Called once while the built-in families are registered.
void Builtins_Resource_Register();
// Notes each resource built-in whose registered function still answers as
// for a missing asset ("Builtin.<name>").
void Builtins_Resource_ListPending(HookListing& listing);

// The shared stub of built-ins that have no effect in this runner: answers 0
// and reads no argument. Rows of the resource and platform families.
void extension_stubfunc_real(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Makes raw storage result a new array of count elements (length and
// capacity count, every element real 0) and answers its element block (null
// when count is 0). The caller fills the elements in place.
RValue* Builtin_NewArray(RValue& result, int32_t count);
