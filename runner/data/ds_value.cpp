// The slot rule, the collector's proxy, nested destruction and DS_FreeAll.
#include "runner/data/ds_value.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/owner_scope.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_table.h"

bool Ds_IsCollectable(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR;
}

DS_GCProxy::DS_GCProxy(int32_t kind, void* record)
    : ZQObjectBase(0, static_cast<int32_t>(VALUE_UNSET)), structureKind(kind), structure(record) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    ObjectContainer_Add(this);
}

bool DS_GCProxy::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    switch (structureKind) {
        case DS_KIND_MAP: static_cast<const CDS_Map*>(structure)->MarkValues(this); break;
        case DS_KIND_LIST: static_cast<const CDS_List*>(structure)->MarkValues(this); break;
        case DS_KIND_STACK: static_cast<const CDS_Stack*>(structure)->MarkValues(this); break;
        case DS_KIND_QUEUE: static_cast<const CDS_Queue*>(structure)->MarkValues(this); break;
        case DS_KIND_PRIORITY: static_cast<const CDS_Priority*>(structure)->MarkValues(this); break;
        case DS_KIND_GRID: static_cast<const CDS_Grid*>(structure)->MarkValues(this); break;
        default: break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void DS_GCProxy::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

void DsProxy_Ensure(DS_GCProxy*& proxy, int32_t kind, void* record, const RValue* first,
                    const RValue* second) {
    if (proxy != nullptr) return;
    if ((first != nullptr && Ds_IsCollectable(first)) || (second != nullptr && Ds_IsCollectable(second))) {
        proxy = new DS_GCProxy(kind, record);
    }
}

void DsProxy_Release(DS_GCProxy*& proxy) {
    if (proxy == nullptr) return;
    proxy->structureKind = -1;
    proxy->structure = nullptr;
    ObjectContainer_Remove(proxy);
    proxy = nullptr;
}

void Ds_StoreValue(RValue* slot, const RValue* value, DS_GCProxy* proxy) {
    // Only collectable values need the owner for the write barrier, and the
    // owner stack belongs to the main thread: maps that other threads build
    // hold strings and reals only.
    if (!Ds_IsCollectable(value)) {
        RValue_Assign(slot, value);
        return;
    }
    OwnerScope owner(proxy);
    RValue_Assign(slot, value);
}

void Ds_ClearSlot(RValue* slot) {
    RValue old = Ds_Unmarked(slot);
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_REAL;
    RValue_Free(&old);
}

namespace {

using StructureKey = std::pair<int32_t, int32_t>;  // kind, index

struct KeyHash {
    size_t operator()(const StructureKey& key) const {
        return std::hash<int64_t>()((static_cast<int64_t>(key.first) << 32) ^ static_cast<uint32_t>(key.second));
    }
};

// The kind of structure a marked value names (the map mark wins); 0 for none.
int32_t MarkedKind(const RValue* value) {
    if ((value->kind & DS_MARK_MAP) != 0) return DS_KIND_MAP;
    if ((value->kind & DS_MARK_LIST) != 0) return DS_KIND_LIST;
    return 0;
}

// The records whose clearing is under way on this call path (guarded by
// "DsMutex"): a nested destroy that reaches one of them leaves it alone.
std::vector<const void*> g_Clearing;

bool IsClearing(const void* record) {
    return std::find(g_Clearing.begin(), g_Clearing.end(), record) != g_Clearing.end();
}

// Gathers the live structures reachable through marked values from the
// seeds (each once), skipping the records that are being cleared.
class NestedGroup {
public:

    void AddValue(const RValue* value) {
        const int32_t kind = MarkedKind(value);
        if (kind == 0) return;
        // The index is read from the plain real under the marks.
        const RValue plain = Ds_Unmarked(value);
        Add({kind, RValue_ToInt32(&plain)});
    }

    void Add(StructureKey key) {
        const void* record = key.first == DS_KIND_MAP ? static_cast<const void*>(DsMap_GetTable().Get(key.second))
                                                      : static_cast<const void*>(DsList_GetTable().Get(key.second));
        if (record == nullptr || IsClearing(record) || !visited_.insert(key).second) return;
        members_.push_back(key);
    }

    void AddValuesOf(int32_t kind, const void* record) {
        if (record == nullptr) return;
        if (kind == DS_KIND_MAP) {
            static_cast<const CDS_Map*>(record)->ForEach([this](const DsMapPair& pair) { AddValue(&pair.value); });
        } else if (kind == DS_KIND_LIST) {
            const auto* list = static_cast<const CDS_List*>(record);
            for (int32_t j = 0; j < list->Size(); ++j) AddValue(list->GetItem(j));
        }
    }

    // Follows the marked values of every member, breadth first.
    void Close() {
        for (size_t i = 0; i < members_.size(); ++i) {
            const StructureKey key = members_[i];
            if (key.first == DS_KIND_MAP) {
                AddValuesOf(key.first, DsMap_GetTable().Get(key.second));
            } else {
                AddValuesOf(key.first, DsList_GetTable().Get(key.second));
            }
        }
    }

    // Nulls every member's slot, then frees the records: a record's own
    // clearing then finds the other members gone and frees none twice.
    void Destroy() {
        std::vector<CDS_Map*> maps;
        std::vector<CDS_List*> lists;
        for (const StructureKey& key : members_) {
            if (key.first == DS_KIND_MAP) {
                maps.push_back(DsMap_GetTable().Take(key.second));
            } else {
                lists.push_back(DsList_GetTable().Take(key.second));
            }
        }
        for (CDS_Map* map : maps) delete map;
        for (CDS_List* list : lists) delete list;
    }

private:
    std::unordered_set<StructureKey, KeyHash> visited_;
    std::vector<StructureKey> members_;
};

}  // namespace

void Ds_DestroyNested(int32_t kind, const void* record) {
    DsMutexGuard lock;
    g_Clearing.push_back(record);
    NestedGroup group;
    group.AddValuesOf(kind, record);
    group.Close();
    group.Destroy();
    g_Clearing.pop_back();
}

bool Ds_DestroyWithNested(int32_t kind, int32_t index) {
    DsMutexGuard lock;
    switch (kind) {
        case DS_KIND_MAP:
        case DS_KIND_LIST: {
            NestedGroup group;
            group.Add({kind, index});
            group.Close();
            const bool found = kind == DS_KIND_MAP ? DsMap_GetTable().Get(index) != nullptr
                                                   : DsList_GetTable().Get(index) != nullptr;
            group.Destroy();
            return found;
        }
        case DS_KIND_STACK: {
            CDS_Stack* stack = DsStack_GetTable().Take(index);
            delete stack;
            return stack != nullptr;
        }
        case DS_KIND_QUEUE: {
            CDS_Queue* queue = DsQueue_GetTable().Take(index);
            delete queue;
            return queue != nullptr;
        }
        case DS_KIND_GRID: {
            CDS_Grid* grid = DsGrid_GetTable().Take(index);
            delete grid;
            return grid != nullptr;
        }
        case DS_KIND_PRIORITY: {
            CDS_Priority* priority = DsPriority_GetTable().Take(index);
            delete priority;
            return priority != nullptr;
        }
        default: return false;
    }
}

void DS_FreeAll() {
    DsMutexGuard lock;
    // Counts are read again on every pass: nested destruction frees other slots.
    for (int32_t i = 0; i < DsMap_GetTable().Count(); ++i) Ds_DestroyWithNested(DS_KIND_MAP, i);
    for (int32_t i = 0; i < DsList_GetTable().Count(); ++i) Ds_DestroyWithNested(DS_KIND_LIST, i);
    for (int32_t i = 0; i < DsStack_GetTable().Count(); ++i) Ds_DestroyWithNested(DS_KIND_STACK, i);
    for (int32_t i = 0; i < DsQueue_GetTable().Count(); ++i) Ds_DestroyWithNested(DS_KIND_QUEUE, i);
    for (int32_t i = 0; i < DsPriority_GetTable().Count(); ++i) Ds_DestroyWithNested(DS_KIND_PRIORITY, i);
    for (int32_t i = 0; i < DsGrid_GetTable().Count(); ++i) Ds_DestroyWithNested(DS_KIND_GRID, i);
}
