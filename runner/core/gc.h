// The collector's interface as the value layer sees it: the write barrier,
// dropped-reference hints, the OwnerStack and the owner object of an array.
// Until the collector exists the barrier and the hint do nothing, and array
// owners live until GCArrayThing_FreeAll.
#pragma once

#include <cstdint>

#include "runner/core/value_array.h"

struct ZQObjectBase;

// Owner of one array record; the collector decides its life. Made by
// ValueArray_Create (never on the stack).
class GCArrayThing {
public:
    GCArrayThing();
    // Releases every element, frees the element block and the record.
    ~GCArrayThing();
    GCArrayThing(const GCArrayThing&) = delete;
    GCArrayThing& operator=(const GCArrayThing&) = delete;

    ValueArray array;  // the record, allocated together with its owner

private:
    friend int32_t GCArrayThing_FreeAll();
    GCArrayThing* next_ = nullptr;  // list of live owners
    GCArrayThing* prev_ = nullptr;
};

// Frees every array owner still alive (stands in for the collector at
// shutdown and in tests). Returns how many were freed. Main thread.
int32_t GCArrayThing_FreeAll();
// Number of array owners alive.
int32_t GCArrayThing_LiveCount();

// Records that owner now references target. Null owner or target: nothing.
void GC_WriteBarrier(ZQObjectBase* owner, ZQObjectBase* target);
void GC_WriteBarrier(ZQObjectBase* owner, GCArrayThing* target);
void GC_WriteBarrier(GCArrayThing* owner, GCArrayThing* target);
// Hint that a reference to an array owner, struct or accessor was overwritten
// by undefined. Null is ignored.
void GC_NoteDroppedReference(ZQObjectBase* object);
void GC_NoteDroppedReference(GCArrayThing* object);
// Test hook called with every non-null dropped-reference hint; null removes it.
using GCDroppedReferenceHook = void (*)(const void* object);
void GC_SetDroppedReferenceHook(GCDroppedReferenceHook hook);

// The object that owns global variables; the barrier owner of writes with an
// empty OwnerStack. Null until the global object is made.
ZQObjectBase* GC_GlobalObject();
void GC_SetGlobalObject(ZQObjectBase* object);

// The stack of objects that own the values about to be written. A null owner
// is pushed as static_cast<ZQObjectBase*>(nullptr).
void OwnerStack_Push(ZQObjectBase* object);
void OwnerStack_Push(GCArrayThing* object);
// Pops n owners, never below empty.
void OwnerStack_Pop(int32_t n);
// The top owner, or null when the stack is empty.
ZQObjectBase* OwnerStack_Top();
// Number of owners on the stack.
int32_t OwnerStack_Depth();
