// The runner's variable-name tables: one numbering of member slots (slot id
// 100000 + n names entry n of the member-name list), the member-name map from
// name to slot id, the global-name list, and name lookups that fall back to
// the built-in variables. Main thread only.
#pragma once

#include <cstdint>

// Sets up empty tables: the global-name list for globalCount names, the
// member-name list for instanceCount names and an empty member-name map.
// Slots handed out before are forgotten. The third argument is not used.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t unused);
// True once Code_Variable_Init has set the tables up (runtime errors are
// thrown as script exceptions only from then on).
bool Code_Variable_TablesReady();
// Slot id of a variable name while the link records are first read: the
// member slot it already has, else its built-in variable index, else a new
// member slot.
int32_t Code_Variable_FindOrAdd(const char* name);
// Appends a copy of name to the global-name list (the first pass does, in
// link order).
void Code_Variable_AddGlobalName(const char* name);
// Number of names in the global-name list.
int32_t Code_Variable_GlobalNameCount();
// Slot id of a link record that has no member slot: the built-in variable
// index, else the member slot of the name (a new one when it has none).
int32_t Code_Variable_ResolveLinkName(const char* name);
// The tables the data's VARI chunk set up (and gave the byte code's slot
// ids from) are kept for the link resolution of the same load: its first
// pass adds the compiled code's names to them instead of starting again, so
// that byte code and native code share one numbering. The VARI reader marks
// them; the first pass takes (and clears) the mark, as do forgetting the
// code chunk and Code_Variable_Free.
void Code_Variable_KeepForLink();
bool Code_Variable_TakeKeptForLink();

// Releases the tables and forgets the counts; runtime errors are shown, not
// thrown, until Code_Variable_Init sets them up again. The runner's shutdown
// calls it, so a further pass in the same process (a game change, the next
// test-harness run) starts without the last game's names.
void Code_Variable_Free();

// The runner's global and instance variable counts (from the VARI chunk or
// the descriptor); the instance count sizes new script objects.
int32_t Code_Variable_GlobalCount();
int32_t Code_Variable_InstanceCount();
void Code_Variable_SetCounts(int32_t globalCount, int32_t instanceCount);

// Slot id of a name at run time: member slot, else built-in variable index,
// else a new member slot. -1 for a null name.
int32_t Variable_FindOrAddName(const char* name);
// The member slot of a name, or -1.
int32_t Variable_FindMemberName(const char* name);
// The member slot of a name, else its built-in variable index, else -1.
int32_t Variable_FindName(const char* name);
// The built-in variable index of a name; else for kinds 0, 1, 2 and 4 its
// member slot; else -1.
int32_t Variable_FindByKind(const char* name, int32_t kind);
// Name of a slot: the built-in variable's name below 100000, the member name
// above, "<unknown variable>" for a slot no name has. The first argument is
// not used.
const char* Variable_NameOf(const void* unused, int32_t slotId);
// Number of member slots handed out (slot id 100000 + n for n below it), and
// the name of one (null for none).
int32_t Variable_MemberNameCount();
const char* Variable_MemberNameAt(int32_t index);
// Enters name as the name of member slot slotId (an existing slot or the next
// new one). False, changing nothing, when the slot names another variable or
// the name already has another slot: two names never share a slot.
bool Variable_AddMemberName(const char* name, int32_t slotId);

// The built-in variable registry as seen from here: index of a name (-1 when
// none) and name of an index. Installed by the registry; until then no name is
// a built-in variable and every index is "<unknown built-in variable>".
using BuiltinVariableFind = int32_t (*)(const char* name);
using BuiltinVariableName = const char* (*)(int32_t index);
void Variable_SetBuiltInLookup(BuiltinVariableFind find, BuiltinVariableName nameOf);
