// The core's own kinds of script object: method and function values
// (CScriptRef), weak references (CWeakRef), array owners (GCArrayThing) and
// the object container that keeps engine-held objects alive
// (GCObjectContainer). Each registers itself with the collector when made.
#pragma once

#include <cstdint>

#include "runner/core/object.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/value_array.h"

struct CInstance;
struct CScript;

// A compiled script function: (self, other, result, argument count,
// argument pointers) → result.
using ScriptFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
// A built-in function: (result, self, other, argument count, arguments).
using NativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A method or function value (object kind 3).
struct CScriptRef : ZQObjectBase {
    // Registered, kind 3, scope and bound self unset, no extension function.
    CScriptRef();
    ~CScriptRef() override;
    // Also greys the captured scope, the bound self and the static struct.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    CScript* script = nullptr;            // interpreted script, or null
    NativeFunction builtin = nullptr;     // built-in function, or null
    int32_t builtinArgc = -1;             // its registered argument count (-1: any)
    ScriptFunction compiled = nullptr;    // compiled function, or null
    RValue scope;                         // captured scope value
    RValue boundSelf;                     // struct value or unset
    ZQObjectBase* staticStruct = nullptr;
    void* hasInstanceHook = nullptr;
    void* constructHook = nullptr;
    const char* name = nullptr;
    int32_t extensionIndex = -1;
};

// A weak reference (object kind 6): reads its target through the member
// "ref" without keeping it alive.
struct CWeakRef : ZQObjectBase {
    // Registered, kind 6, class "WeakRef", no target; gets the accessor
    // member "ref" when member names can be resolved.
    CWeakRef();
    ~CWeakRef() override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;
    void ClearWeakRefs() override;
    // Leaves the old target's list and takes the new target; the caller then
    // registers on it with ZQObjectBase::AddWeakRef.
    void SetTarget(ZQObjectBase* newTarget);

    ZQObjectBase* target = nullptr;  // null once the target died
};

// Owner of one array record (object kind 5), allocated together with it.
// Made by ValueArray_Create.
class GCArrayThing : public ZQObjectBase {
public:
    // Registered, kind 5, an empty record owned by this object.
    GCArrayThing();
    // Releases every element, frees the element block.
    ~GCArrayThing() override;
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;
    // Releases every element and leaves it undefined (main thread).
    void ReleaseElements();

    ValueArray array;
};

// Keeps alive every object in its set (object kind 7).
struct GCObjectContainer : ZQObjectBase {
    // Registered, kind 7, an empty set of capacity 8.
    GCObjectContainer();
    ~GCObjectContainer() override;
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    ObjectHashSet set;
};

// The accessor getter of a weak reference's "ref": the target as a struct
// value, undefined once it died; any index raises "trying to index a
// property which is not an array".
RValue* WeakRef_GetRef(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
