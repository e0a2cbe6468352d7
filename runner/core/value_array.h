// Script arrays: growable vectors of values in a ValueArray record owned by a
// collector object (GCArrayThing), with copy-on-write sharing, immutable
// arrays, implicit creation and growth, and the out-of-range error state.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

class GCArrayThing;

// Flag bits of ValueArray::flags.
constexpr int32_t ARRAY_FLAG_IMMUTABLE = 1;
constexpr int32_t ARRAY_FLAG_GROW = 2;  // grow capacity by 1.5x, not to the exact need

// Index meaning "no index": the whole value is read or assigned.
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;  // 0x80000000
// Count for ValueArray_CloneRange meaning "to the end of the source".
constexpr int32_t ARRAY_ALL = INT32_MAX;
// The most elements an array grows to (1 GiB of values); a growth past it
// raises "<name> :: length N is past the largest array (67108864 elements)"
// and leaves the array as it was.
constexpr int32_t ARRAY_MAX_LENGTH = int32_t(1) << 26;

// Names the built-in that a refused growth's error reports, for the scope's
// life ("array" when none is named, as for writes from compiled code). Main
// thread.
class ArrayGrowthName {
public:
    explicit ArrayGrowthName(const char* name);
    ~ArrayGrowthName();
    ArrayGrowthName(const ArrayGrowthName&) = delete;
    ArrayGrowthName& operator=(const ArrayGrowthName&) = delete;

private:
    const char* previous_;
};

// The array record, made together with its GCArrayThing.
struct ValueArray {
    GCArrayThing* owner;
    RValue* items;        // tracked allocation, null while capacity is 0
    int64_t ownerToken;   // code that may write without copying
    int32_t refcount;     // values holding the record, while copy-on-write is on
    int32_t flags;
    int32_t reserved;
    int32_t length;
    int32_t capacity;

    // Address of element i (no range check).
    static RValue* ItemAt(ValueArray* record, int32_t i) { return record->items + i; }
    // Number of elements.
    static int32_t Length(const ValueArray* record) { return record->length; }
};

// State left by a failed indexed access for the caller to report.
struct ArrayIndexErrorState {
    int32_t raised;       // 1 after a failure; callers clear it
    int32_t index;
    int32_t index2;       // 0
    int32_t length;       // the array's length then, 0 without an array
    int32_t marker;       // -1
};
// The last failed indexed access; nothing here clears it.
extern ArrayIndexErrorState ArrayIndexError;

// Copy-on-write switch from the game options (on by default). While off,
// reference counts and copying are skipped.
extern bool Array_CopyOnWrite;
// Runtime-wide owner token compared by copy-on-write; 0 while compiled code runs.
extern int64_t Array_CurrentOwnerToken;
// The GCArrayThing of the outer array after a write-mode Array_ReadElement;
// the caller's store uses it as the owner for the write barrier.
extern GCArrayThing* Array_PendingWriteOwner;
// The object holding the variable that Array_ReadElement is reading; set by
// variable access around the call (null: the global object).
extern ZQObjectBase* Array_VariableOwner;

// A new empty record with its GCArrayThing (refcount 1, token 0 when
// copy-on-write is on).
ValueArray* ValueArray_Create();
// Turns value into an empty array with a new record (the old value released);
// the barrier runs from owner to the record.
ValueArray* Array_MakeEmpty(RValue* value, ZQObjectBase* owner);
// A new record holding copies of count elements from offset (ARRAY_ALL: to the
// end), stamped with ownerToken; with copy-on-write on, the source loses one
// reference. A null source gives null.
ValueArray* ValueArray_CloneRange(ValueArray* source, int64_t ownerToken, int32_t offset, int32_t count);

// Sets the length: a shrink releases the dropped elements to undefined (they
// stay in the capacity), a growth exposes elements that read as real 0.
// Negative lengths count as 0. False when memory runs out; past
// ARRAY_MAX_LENGTH raises and answers false, changing nothing.
bool ValueArray_Resize(ValueArray* record, int32_t length);

// Grows the record to index + 1 elements when shorter: the capacity becomes
// index + 1, or with growByHalf at least 1.5 times the old capacity. False
// when memory runs out or past ARRAY_MAX_LENGTH (raised), changing nothing.
bool ValueArray_GrowTo(ValueArray* record, int32_t index, bool growByHalf);

// Read-only element address, or null when not an array, no record or out of range.
const RValue* Array_GetElement(const RValue* value, int32_t index);
// Element address for a read by compiled code; raises on a non-array (giving
// the value itself) or an index out of bounds (giving null).
RValue* RValue_ArrayElement(RValue* value, int32_t index);
// Writable element address: makes the value an array when needed, copies a
// shared array, grows to index + 1. Null for a negative index.
RValue* Array_GetElementForWrite(RValue* value, int32_t index);
// Array_GetElementForWrite, then pushes the array's GCArrayThing on the
// OwnerStack; the caller stores the element and pops.
RValue* Array_GetElementForWriteWithOwner(RValue* value, int32_t index);
// Stores a copy of source at destination[index] (ARRAY_NO_INDEX: assigns the
// whole destination), creating, copying and growing the array as needed.
void Array_SetElement(RValue* destination, const RValue* source, ZQObjectBase* self, int32_t index);
// The same store into the value's existing array, without copy-on-write and
// without creating the array.
void Array_SetElementNoCopy(RValue* arrayValue, const RValue* source, ZQObjectBase* self, int32_t index);
// Element read for variable access; write mode gives a pointer value to the
// element for a following write (nested arrays made on demand).
bool Array_ReadElement(RValue* result, RValue* value, ZQObjectBase* self, int32_t index, bool writeMode,
                       bool grow);

// Value helpers for built-ins that hand back small arrays.
//
// A new array of count reals in result (an empty array for 0).
void Array_FromReals(RValue* result, const double* reals, int32_t count);
// One element of Array_FromRealsOrStrings: a string copy of text when text is
// given, else the real.
struct ArrayRealOrText {
    double real;
    const char* text;
};
// A new array in result with one element per entry.
void Array_FromRealsOrStrings(RValue* result, const ArrayRealOrText* elements, int32_t count);
// Appends a copy of value to the array held by arrayValue (length + 1, the
// array its owner for the write barrier; strings, arrays and structs shared by
// reference). Anything but an array is left alone.
void Array_PushValue(RValue* arrayValue, const RValue* value);
// The same on an array record; null is left alone.
void Array_PushValueTo(ValueArray* record, const RValue* value);
// The length of an array value, -1 for any other value.
int32_t Array_Length(const RValue* value);

// True when the value is a struct whose object is an accessor property.
bool RValue_IsAccessor(const RValue* value);
// Reads through an accessor's getter, or assigns the value to the result.
void Accessor_Get(RValue* result, const RValue* value, ZQObjectBase* self, int32_t index);
// Writes through an accessor's setter, or assigns the source to the cell.
void RValue_SetOrCallSetter(RValue* cell, const RValue* source, ZQObjectBase* self, int32_t index);

// Accessor operations that need script objects; the object layer installs
// them. Until then no value is an accessor.
struct AccessorHooks {
    bool (*isAccessor)(const ZQObjectBase* object);
    void (*get)(RValue* result, ZQObjectBase* property, ZQObjectBase* self, int32_t index);
    void (*set)(ZQObjectBase* property, const RValue* source, ZQObjectBase* self, int32_t index);
};
void Accessor_SetHooks(const AccessorHooks* hooks);
// The installed accessor operations (members null where none is installed).
const AccessorHooks& Accessor_Hooks();
