// How the collision queries read a handle: an array of handles tried in
// order, a tile-map reference for the tile tests, an object or instance
// reference, or any other value read as an int32 target. References of other
// types are reported with the calling query's message and read as targets.
// Also the instance iterator of the target numbers. Internal to the
// collision area.
#pragma once

#include <cstdint>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/object/object_type.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/data/ds_list.h"
#include "runner/physics/collision_queries.h"

namespace collision_handles {

// Calls visit on every instance a target names (-3 the room's active
// instances, an object with its descendants, an instance id), in list
// order, until it answers false.
template <typename Visit>
void ForEachTarget(int32_t object, Visit visit) {
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    if (object == -3) {
        for (CInstance* i = room->activeInstances.first; i != nullptr;) {
            CInstance* next = i->roomNext;
            if (!visit(i)) return;
            i = next;
        }
    } else if (object >= OBJECT_INDEX_LIMIT) {
        if (CInstance* i = Instance_FindById(object)) visit(i);
    } else if (object >= 0) {
        ObjectType* type = ObjectType_Find(object);
        if (type == nullptr) return;
        for (SLinkedList::Node* n = type->instancesWithDescendants.Head(); n != nullptr;) {
            SLinkedList::Node* next = n->next;
            if (!visit(n->item)) return;
            n = next;
        }
    }
}

inline bool IsTileMap(const RValue* handle) {
    return RValue_Kind(handle) == VALUE_REF && RValue_RefType(handle) == REF_TILEMAP;
}

// A handle that is not an array or a tile map, as a target.
inline int32_t TargetOf(const RValue* handle, const char* query) {
    if (RValue_Kind(handle) == VALUE_REF) {
        const uint32_t type = RValue_RefType(handle);
        if (type != REF_INSTANCE && type != REF_OBJECT) Collision_ReportHandleType(query, handle);
        return RValue_RefIndex(handle);
    }
    return RValue_AsInt32(handle);
}

// Calls each(element) on the handle's elements (an array) or on the handle,
// until it answers false.
template <typename Each>
void ForEachHandle(const RValue* handle, Each each) {
    if (RValue_Kind(handle) != VALUE_ARRAY) {
        each(handle);
        return;
    }
    const int32_t n = Array_Length(handle);
    for (int32_t i = 0; i < n && handle->arr != nullptr; ++i) {
        if (!each(ValueArray::ItemAt(handle->arr, i))) return;
    }
}

// A single query over a handle: result starts as the instance reference -4
// and becomes the first hit's reference (the tile-map element itself for a
// tile hit). instances(target, list) is the core; tiles(map id, list) the
// tile test.
template <typename Instances, typename Tiles>
void QueryByHandle(const RValue* handle, const char* query, RValue* result, Instances instances, Tiles tiles) {
    RValue_InitRef(result, REF_INSTANCE, COLLISION_NO_INSTANCE);
    ForEachHandle(handle, [&](const RValue* h) {
        if (IsTileMap(h)) {
            if (!tiles(RValue_RefIndex(h), static_cast<CDS_List*>(nullptr))) return true;
            *result = *h;
            return false;
        }
        CInstance* hit = instances(TargetOf(h, query), static_cast<CDS_List*>(nullptr));
        if (hit == nullptr) return true;
        RValue_InitRef(result, REF_INSTANCE, hit->id);
        return false;
    });
}

// The list form: every element collects into found.
template <typename Instances, typename Tiles>
void CollectByHandle(const RValue* handle, const char* query, CDS_List* found, Instances instances, Tiles tiles) {
    ForEachHandle(handle, [&](const RValue* h) {
        if (IsTileMap(h)) {
            tiles(RValue_RefIndex(h), found);
        } else {
            instances(TargetOf(h, query), found);
        }
        return true;
    });
}

}  // namespace collision_handles
