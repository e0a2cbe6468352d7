// Stand-in for the collector's interface: the OwnerStack, no-op barrier and
// hints, and array owners kept on a list until GCArrayThing_FreeAll.
#include "runner/core/gc.h"

#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"

namespace {

GCArrayThing* g_liveHead = nullptr;
int32_t g_liveCount = 0;
GCDroppedReferenceHook g_droppedHook = nullptr;
ZQObjectBase* g_globalObject = nullptr;
std::vector<const void*> g_ownerStack;

void NoteDropped(const void* object) {
    if (object != nullptr && g_droppedHook != nullptr) g_droppedHook(object);
}

// Releases every element and leaves it undefined.
void ReleaseElements(ValueArray* record) {
    for (int32_t i = 0; i < record->length; ++i) {
        RValue* element = &record->items[i];
        RValue_Free(element);
        element->v64 = 0;
        element->kind = VALUE_UNDEFINED;
    }
}

}  // namespace

GCArrayThing::GCArrayThing() : array{} {
    next_ = g_liveHead;
    if (g_liveHead != nullptr) g_liveHead->prev_ = this;
    g_liveHead = this;
    ++g_liveCount;
}

GCArrayThing::~GCArrayThing() {
    ReleaseElements(&array);
    MemoryManager_Free(array.items);
    array.items = nullptr;
    array.length = 0;
    array.capacity = 0;
    if (prev_ != nullptr) prev_->next_ = next_;
    if (next_ != nullptr) next_->prev_ = prev_;
    if (g_liveHead == this) g_liveHead = next_;
    --g_liveCount;
}

int32_t GCArrayThing_FreeAll() {
    int32_t freed = 0;
    while (g_liveHead != nullptr) {
        // Elements first, while every record is still alive: releasing an
        // element array touches that array's record.
        for (GCArrayThing* thing = g_liveHead; thing != nullptr; thing = thing->next_) {
            ReleaseElements(&thing->array);
        }
        while (g_liveHead != nullptr) {
            delete g_liveHead;
            ++freed;
        }
    }
    return freed;
}

int32_t GCArrayThing_LiveCount() { return g_liveCount; }

void GC_WriteBarrier(ZQObjectBase* owner, ZQObjectBase* target) {}
void GC_WriteBarrier(ZQObjectBase* owner, GCArrayThing* target) {}
void GC_WriteBarrier(GCArrayThing* owner, GCArrayThing* target) {}

void GC_NoteDroppedReference(ZQObjectBase* object) { NoteDropped(object); }
void GC_NoteDroppedReference(GCArrayThing* object) { NoteDropped(object); }
void GC_SetDroppedReferenceHook(GCDroppedReferenceHook hook) { g_droppedHook = hook; }

ZQObjectBase* GC_GlobalObject() { return g_globalObject; }
void GC_SetGlobalObject(ZQObjectBase* object) { g_globalObject = object; }

void OwnerStack_Push(ZQObjectBase* object) { g_ownerStack.push_back(object); }
void OwnerStack_Push(GCArrayThing* object) { g_ownerStack.push_back(object); }

void OwnerStack_Pop(int32_t n) {
    if (n <= 0) return;
    size_t count = g_ownerStack.size();
    g_ownerStack.resize(static_cast<size_t>(n) >= count ? 0 : count - static_cast<size_t>(n));
}

// Until array owners are script objects, an owner is only an identity here.
ZQObjectBase* OwnerStack_Top() {
    if (g_ownerStack.empty()) return nullptr;
    return static_cast<ZQObjectBase*>(const_cast<void*>(g_ownerStack.back()));
}

int32_t OwnerStack_Depth() { return static_cast<int32_t>(g_ownerStack.size()); }
