// The encodings the debugger's replies are made of: script values, texts,
// self and other references, variables by id or name, instance records,
// variable lists, the call stack, data-structure contents in pages and the
// small tables of the runner's state; and the setters that write single
// data-structure elements for the debugger. Every field is a typed write of
// the reply buffer, little-endian; a count known only at the end is written
// as 0 and filled in by seeking back. Nothing here raises an error: missing
// structures, objects and instances give their markers. Main thread, or the
// debugger thread while the main thread waits in a modal dialog.
#pragma once

#include <cstdint>
#include <string>

#include "runner/vm/code_interface.h"

class IBuffer;
struct CCode;
struct CInstance;
struct RValue;
struct ZQObjectBase;

// The data-structure kinds as the debugger numbers them.
enum DebugDsKind : int32_t {
    DEBUG_DS_LIST = 0,
    DEBUG_DS_MAP = 1,
    DEBUG_DS_STACK = 2,
    DEBUG_DS_QUEUE = 3,
    DEBUG_DS_PRIORITY = 4,
    DEBUG_DS_GRID = 5,
};

// Marker of a missing structure, an alarm that is off, a missing code entry.
constexpr uint32_t kDebugNone = 0xFFFFFFFF;
// Entries of a page of a list, map, stack, queue or priority.
constexpr int32_t kDebugPageEntries = 50;
// A grid sends all its columns only up to this many cells.
constexpr int32_t kDebugGridAllCells = 400;
// Where member slot ids start: the game data reply's variable names are sent
// as slot id - this.
constexpr int32_t kDebugVariableBase = VARIABLE_ID_MEMBER_BASE;

// The typed writes the encodings are made of.
void Debug_WriteU16(IBuffer* buffer, uint16_t value);
void Debug_WriteU32(IBuffer* buffer, uint32_t value);
void Debug_WriteS32(IBuffer* buffer, int32_t value);
void Debug_WriteU64(IBuffer* buffer, uint64_t value);
void Debug_WriteF32(IBuffer* buffer, float value);
void Debug_WriteF64(IBuffer* buffer, double value);
// A text: u32 its length plus one, its bytes, a NUL. Null is "<null>".
void Debug_WriteString(const char* text, IBuffer* buffer);
void Debug_WriteBytesString(const std::string& text, IBuffer* buffer);
// A count known only at the end: Debug_BeginCount writes u32 0 and answers
// its position; Debug_EndCount writes the count there and seeks back to the
// end.
int32_t Debug_BeginCount(IBuffer* buffer);
void Debug_EndCount(IBuffer* buffer, int32_t at, uint32_t count);

// A code entry: u32 its code index, u64 its address (DebugInfo_CodeAddress).
void Debug_WriteCodeEntry(IBuffer* buffer, const CCode* code);

// A script value: u32 the kind word, then by kind: f64 for real and bool, the
// text ("<null>" for a missing string record), u64 for array, pointer, int64
// and reference, u64 address and s32 object kind for an object, s32 for
// int32, nothing for the other kinds.
void Debug_WriteValue(const RValue* value, IBuffer* buffer);
// Self or other: u32 the id of an instance; else u32 0xFFFFFFFF and a value,
// the object (kind 6) or unset when there is none.
void Debug_WriteReference(IBuffer* buffer, ZQObjectBase* object);

// The name boundary: variables whose slot id lies below it are sent by id,
// others as s32 -1 and their name. 0 until the first game-data reply, then
// 100000 + the number of variable names it sent.
int32_t Debug_NameBoundary();
void Debug_SetNameBoundary(int32_t boundary);
// A variable by slot: s32 id (the slot id less idBase) below the boundary
// (or when the slot has no name), else s32 -1 and the name.
void Debug_WriteVariableId(IBuffer* buffer, int32_t slot, int32_t idBase);

// The instance record: 83 fields of the instance and its variables. The
// bounding box is recomputed first when out of date.
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance);
// u32 count, then each set variable by id or name and its value; count 0
// without the flag.
void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance, bool send);
// u32 count; with the flag every set global of slot 100000 or more, by id
// (slot id - 100000) or name, and its value; globals holding a container or
// accessor object of kind 3 or 7 are left out.
void Debug_WriteGlobals(IBuffer* buffer, bool send);
// u32 count; with the flag, every set variable of the object: s32 slot id,
// value.
void Debug_WriteLocals(IBuffer* buffer, ZQObjectBase* object, bool send);
// u32 count; with the flag, the members of the object and its prototypes
// (the shared instance prototype, method objects and objects without
// variables left out): name, value, accessors read through their getters.
void Debug_WriteStructMembers(IBuffer* buffer, ZQObjectBase* object, bool send);
// u32 count, then {u32 id, u32 object_index} of the current room's active
// instances in list order; count 0 without the flag.
void Debug_WriteInstanceList(IBuffer* buffer, bool send);
// Six u32: the slots of the list, stack, map, queue, priority and grid
// tables.
void Debug_WriteDsCounts(IBuffer* buffer);
// u32 size, u32 n: the page of a structure of size entries from start (in:
// the start asked for; out: the start used). Answers n (nothing follows
// when it is 0 or less).
int32_t Debug_WriteRange(IBuffer* buffer, int32_t size, int32_t* start);
// The contents of one structure from start, or u32 0xFFFFFFFF when it does
// not exist.
void Debug_WriteDsList(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsMap(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsStack(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsQueue(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsPriority(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsGrid(IBuffer* buffer, int32_t index, int32_t start);
// The contents of a structure of a debugger kind (0 to 5); nothing for
// another kind.
void Debug_WriteDsContents(IBuffer* buffer, int32_t kind, int32_t index, int32_t start);
// The interpreter's call stack from a frame outwards; u32 0xFFFFFFFF without
// the flag. Compiled code keeps no interpreter frames: with the flag it is
// the empty form (no arguments, no records).
void Debug_WriteCallStack(IBuffer* buffer, const void* frame, bool send);
// The waiting runtime error report (then forgotten), or "".
void Debug_WritePendingMessage(IBuffer* buffer);
// The captured console text (then emptied), or "".
void Debug_WriteConsoleText(IBuffer* buffer);

// One element set for the debugger: false, changing nothing, when the
// structure does not exist or the position lies outside it. The value is
// stored as a counted copy with the structure's collector proxy as owner.
bool Debug_SetDsListValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsMapValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsStackValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsQueueValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsPriorityValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsGridValue(int32_t index, int32_t column, int32_t row, const RValue* value);
