// Method values, weak references, array owners and the object container:
// registration, marking, release and deletion.
#include "runner/core/object_kinds.h"

#include "runner/core/accessor.h"
#include "runner/core/gc.h"
#include "runner/core/gc_thread.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/runtime_hooks.h"

namespace {

// Construction steps shared by the core kinds: registered in the current
// allocation generation with the given kind.
void RegisterAs(ZQObjectBase* object, int32_t kind) {
    // The kind is in place before the collector learns of the object, the same order
    // ZQObjectBase_Alloc keeps.
    object->objectKind = kind;
    GC_RegisterObject(object);
}

// Leaves the cell undefined after the release, so that a second pass over the same array, as
// ~GCArrayThing makes after an earlier ReleaseElements, does not release a payload twice.
void ReleaseElement(RValue* element) {
    RValue_Free(element);
    RValue_InitUndefined(element);
}

}  // namespace

CScriptRef::CScriptRef() : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)) {
    scope.flags = 0;
    RValue_InitUnset(&scope);
    boundSelf.flags = 0;
    RValue_InitUnset(&boundSelf);
    RegisterAs(this, OBJECT_KIND_METHOD);
    const RuntimeEntryHooks& runtime = Core_RuntimeHooks();
    // Without an installed hook, or when the hook returns null, the prototype is null. The object
    // is already registered here, so a prototype that is stored is reported to the write barrier.
    prototype = runtime.methodPrototype != nullptr ? runtime.methodPrototype() : nullptr;
    if (prototype != nullptr) GC_WriteBarrier(this, prototype);
}

// The scope and bound self hold structs (not counted), so leaving them is a
// release; the destructor may run on the collector's thread.
CScriptRef::~CScriptRef() {
    RValue_InitUnset(&scope);
    RValue_InitUnset(&boundSelf);
}

// When the base returns false, nothing held here is marked. These three fields lie outside the
// member map, so a new field that holds a collected object needs its own call here, or the
// collector is not told of it.
bool CScriptRef::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    GC_MarkValue(&scope, this);
    GC_MarkValue(&boundSelf, this);
    if (staticStruct != nullptr) GC_MarkObject(staticStruct, false, this);
    return true;
}

// The object is gone when this returns. ZQObjectBase::ReleaseToPool does not come through here for
// the method kind: it clears the weak references and deletes the object itself.
void CScriptRef::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void CScriptRef::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

CWeakRef::CWeakRef() : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)) {
    RegisterAs(this, OBJECT_KIND_WEAK_REF);
    className = "WeakRef";
    // The accessor's store is the weak reference itself, so that the getter
    // reads this target whichever struct the accessor is read through.
    ZQObjectBase* property = Accessor_Create(this, WeakRef_GetRef, nullptr);
    // Without a findOrAddName hook the name resolves to -1 and nothing is stored, so the weak
    // reference is made without this member.
    AddObjectByName("ref", property, 0);
}

CWeakRef::~CWeakRef() = default;

// Takes this object off its target's list so that the target keeps no pointer to it. The defaulted
// destructor does not do this, so it has to happen before the delete.
void CWeakRef::ClearWeakRefs() {
    if (target != nullptr) {
        target->RemoveWeakRef(this);
        target = nullptr;
    }
    ZQObjectBase::ClearWeakRefs();
}

void CWeakRef::SetTarget(ZQObjectBase* newTarget) {
    // Setting the same target again keeps the existing registration; passing null only detaches.
    if (target != nullptr && target != newTarget) target->RemoveWeakRef(this);
    target = newTarget;
}

void CWeakRef::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void CWeakRef::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

RValue* WeakRef_GetRef(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
    int64_t index = ARRAY_NO_INDEX;
    // A missing or null first argument counts as no index. The raw 64-bit payload is read without
    // a look at the kind, so the caller has to pass the index as an integer.
    if (argc > 0 && args != nullptr && args[0] != nullptr) index = args[0]->v64;
    if (index != ARRAY_NO_INDEX) {
        Core_RaiseError("trying to index a property which is not an array");
        return result;
    }
    // self is the store given to Accessor_Create in the CWeakRef constructor, not an instance; the
    // cast holds only for accessors made that way.
    auto* weakRef = reinterpret_cast<CWeakRef*>(self);
    ZQObjectBase* target = weakRef != nullptr ? weakRef->target : nullptr;
    if (target != nullptr) {
        RValue_AssignObject(result, target);
    } else {
        RValue_Free(result);
        RValue_InitUndefined(result);
    }
    return result;
}

GCArrayThing::GCArrayThing() : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)), array{} {
    array.owner = this;
    RegisterAs(this, OBJECT_KIND_ARRAY);
}

// The elements go first because ReleaseElements needs both the block and its length. After
// FreeDeferred the length is already 0, so only the block is freed here.
GCArrayThing::~GCArrayThing() {
    ReleaseElements();
    MemoryManager_Free(array.items);
    array.items = nullptr;
    array.length = 0;
    array.capacity = 0;
}

void GCArrayThing::ReleaseElements() {
    for (int32_t i = 0; i < array.length; ++i) ReleaseElement(&array.items[i]);
}

bool GCArrayThing::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    GC_MarkValues(array.items, array.length, this);
    return true;
}

// The null queue means the members are released at once. The elements are left to the destructor
// that the delete runs.
void GCArrayThing::Free(bool keepSmallMap) {
    ReleaseMembers(keepSmallMap, nullptr);
    prototype = nullptr;
    delete this;
}

void GCArrayThing::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    for (int32_t i = 0; i < array.length; ++i) {
        RValue* element = &array.items[i];
        uint32_t kind = RValue_Kind(element);
        // Strings and arrays wait in the queue for the main thread; other kinds are released here.
        // Of the elements 5, "a" and an array, the first is released now and the other two are
        // pushed.
        if (queue != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
            queue->Push(element, false);
        } else {
            ReleaseElement(element);
        }
    }
    // With a length of 0 the destructor skips the cells, which the queue now answers for, and
    // frees only the block.
    array.length = 0;
    // The queued elements live in this object's element block, so it is
    // deleted only after the main thread has released them.
    if (queue != nullptr) {
        queue->PushArrayOwner(this);
    } else {
        delete this;
    }
}

GCObjectContainer::GCObjectContainer() : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)) {
    set.Init();
    RegisterAs(this, OBJECT_KIND_CONTAINER);
}

GCObjectContainer::~GCObjectContainer() { set.Destroy(); }

// Objects in the set are marked with this container as their holder, so the set keeps them alive
// only while the container itself gets marked.
bool GCObjectContainer::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    GC_MarkObjectSet(set, this);
    return true;
}

void GCObjectContainer::Free(bool keepSmallMap) {
    ReleaseMembers(keepSmallMap, nullptr);
    prototype = nullptr;
    delete this;
}

// The set does not go through the queue: the destructor destroys it at once, on the calling
// thread.
void GCObjectContainer::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}
