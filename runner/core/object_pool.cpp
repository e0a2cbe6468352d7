// Allocation of script objects through the per-kind pools, and the release
// of a dead object on the main thread.
#include <typeinfo>

#include "runner/core/gc.h"
#include "runner/core/object.h"

namespace {

// Keeps dead script objects on one linked list per kind and hands them out again before allocating
// new ones. ZQObjectBase_Alloc takes the head of the list or makes a new object, resets it and
// registers it with the collector. ReleaseToPool goes the other way: it gives up the collector
// slot, frees the contents and pushes the object back. The links are fields of the objects
// themselves, and no lock is taken, so callers must not use the pools at the same time.
struct KindPool {
    ZQObjectBase* head = nullptr;
    int32_t count = 0;
};

KindPool g_pools[OBJECT_KIND_POOLS];

bool HasPool(int32_t kind) { return kind >= 0 && kind < OBJECT_KIND_POOLS; }

ZQObjectBase* TakeFromPool(int32_t kind) {
    if (!HasPool(kind)) return nullptr;
    KindPool& pool = g_pools[kind];
    ZQObjectBase* object = pool.head;
    if (object == nullptr) return nullptr;
    pool.head = object->nextFree;
    if (pool.head != nullptr) pool.head->prevFree = nullptr;
    --pool.count;
    return object;
}

}  // namespace

ZQObjectBase* ZQObjectBase_Alloc(int32_t capacityHint, int32_t defaultMemberKind, int32_t objectKind) {
    ZQObjectBase* object = TakeFromPool(objectKind);
    if (object != nullptr) {
        // The largest hint only grows while the current one follows the request: an object once
        // asked for 16 and now for 4 keeps 16 and 4.
        if (object->largestCapacityHint < capacityHint) object->largestCapacityHint = capacityHint;
        object->capacityHint = capacityHint;
        object->nextFree = nullptr;
        object->prevFree = nullptr;
        object->prototype = nullptr;
        object->defaultMemberKind = defaultMemberKind;
    } else {
        object = new ZQObjectBase(capacityHint, defaultMemberKind);
    }
    object->objectKind = objectKind;
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    GC_RegisterObject(object);
    return object;
}

void ObjectPool_Push(ZQObjectBase* object) {
    int32_t kind = object->objectKind;
    if (!HasPool(kind)) return;
    KindPool& pool = g_pools[kind];
    object->prevFree = nullptr;
    object->nextFree = pool.head;
    if (pool.head != nullptr) pool.head->prevFree = object;
    pool.head = object;
    ++pool.count;
}

// The chain must already be linked from head to tail. count is added without a walk, so it has to
// match: 2 objects spliced onto 3 give 5.
void ObjectPool_Splice(int32_t objectKind, ZQObjectBase* head, ZQObjectBase* tail, int32_t count) {
    if (!HasPool(objectKind) || head == nullptr || tail == nullptr) return;
    KindPool& pool = g_pools[objectKind];
    tail->nextFree = pool.head;
    if (pool.head != nullptr) pool.head->prevFree = tail;
    head->prevFree = nullptr;
    pool.head = head;
    pool.count += count;
}

int32_t ObjectPool_Count(int32_t objectKind) { return HasPool(objectKind) ? g_pools[objectKind].count : 0; }

void ObjectPool_FreeAll() {
    for (KindPool& pool : g_pools) {
        while (pool.head != nullptr) {
            ZQObjectBase* object = pool.head;
            // The link lives in the object, so it is read before the delete.
            pool.head = object->nextFree;
            delete object;
        }
        pool.count = 0;
    }
}

void ZQObjectBase::ReleaseToPool(bool keepSmallMap) {
    if (objectKind == OBJECT_KIND_METHOD) {
        GC_Slots().Release(this);
        ClearWeakRefs();
        delete this;
        return;
    }
    GC_Slots().Release(this);
    generation = 0;
    className = nullptr;
    prototype = nullptr;
    flags = OBJECT_FLAG_EXTENSIBLE;
    if (ObjectPool_IsPooledKind(objectKind)) {
        // For pooled kinds Free must leave the object itself alive, because it is pushed right
        // after.
        Free(keepSmallMap);
        ObjectPool_Push(this);
        return;
    }
    // Subclasses delete themselves in Free; an object made by
    // ZQObjectBase_Alloc with a kind that has no pool is deleted here, so
    // that it is not lost.
    bool plainObject = typeid(*this) == typeid(ZQObjectBase);
    Free(keepSmallMap);
    // Uses the type noted before Free, as a subclass object no longer exists at this point.
    if (plainObject) delete this;
}
