// Debug references ("dbgref" values): records naming a variable of an
// instance or struct, a global variable, or an element of an array reached
// through other references, which the debug views' controls read every frame
// and write back when the user changes them. One process-wide table; entries
// are never removed while the run lasts. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/rvalue.h"

struct CWeakRef;
struct ZQObjectBase;

// The reference type of dbgref values.
constexpr uint32_t REF_DBGREF = 0x4000002;
// The array index that means the whole value.
constexpr int32_t DBGREF_WHOLE = INT32_MIN;

struct DbgRef {
    DbgRef* parent = nullptr;       // its value is the array or struct this one reaches into
    DbgRef* indexSource = nullptr;  // its value, as int32, is the array index
    CWeakRef* owner = nullptr;      // the object whose variable this is (none with a parent)
    int32_t slot = -1;              // variable-name slot id; -1 none
    int32_t arrayIndex = DBGREF_WHOLE;
    std::string name;               // default label and the JSON key of its value
};

// A new reference in the table (first empty entry, else appended); with an
// owner object, a weak reference to it kept alive by the global object
// container. Answers its table index.
int32_t DbgRef_Add(DbgRef* parent, DbgRef* indexSource, ZQObjectBase* owner, int32_t slot,
                   int32_t arrayIndex, std::string name);
// The entry of an index, or null.
DbgRef* DbgRef_At(int32_t index);
// Entries in use and the table's capacity.
int32_t DbgRef_Count();
int32_t DbgRef_Capacity();
// Drops every entry (a new run in the process; the weak references went
// with the old run's objects and are not touched).
void DbgRef_Reset();

// Reads the referenced value into out (a counted copy the caller frees; out
// holds nothing on entry). Never raises: a dead owner, a missing variable,
// an index outside the array or a value of the wrong kind answer false.
bool DbgRef_Get(const DbgRef* ref, RValue* out);
// Writes the value the way script code does; false when there is nothing
// to write into (dead owner, unreadable parent).
bool DbgRef_Set(const DbgRef* ref, const RValue* value);
