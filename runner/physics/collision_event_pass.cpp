// The collision-event pass: collection of (mover, other) pairs through the
// spatial index, then the events of each pair, then the brute-force pairing
// of managed instances while a rollback game runs.
#include "runner/physics/collision_event_pass.h"

#include <algorithm>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/room.h"
#include "runner/debug/profiler.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_type.h"
#include "runner/physics/spatial_index.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/rollback_state.h"

namespace {

struct InstancePair {
    CInstance* mover;
    CInstance* other;
};

// Kept between passes and reused; grows through the memory manager.
InstancePair* g_pairs = nullptr;
int32_t g_pairCount = 0;
int32_t g_pairCapacity = 0;
int32_t g_passNumber = 0;

bool Gone(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0; }
bool Solid(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_FLAG_SOLID) != 0; }
bool Deactivated(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0; }

void AddPair(CInstance* mover, CInstance* other) {
    if (g_pairCount == g_pairCapacity) {
        const int32_t capacity = 2 * std::max(g_pairCapacity, 32);
        g_pairs = static_cast<InstancePair*>(
            MemoryManager_Realloc(g_pairs, sizeof(InstancePair) * size_t(capacity), __FILE__, __LINE__, false));
        g_pairCapacity = capacity;
    }
    g_pairs[g_pairCount++] = InstancePair{mover, other};
}

// Whether a's object type has a collision event with b's object. Children
// were given their parents' collision events when the objects were linked,
// so the exact lookup covers ancestors on both sides.
bool Interested(const CInstance* a, const CInstance* b) {
    return a->objectType != nullptr && a->objectType->FindEvent(EVENT_COLLISION, b->objectIndex) != nullptr;
}

struct Collector {
    CInstance* mover;
    static bool Visit(CInstance* candidate, void* context) {
        CInstance* e = static_cast<Collector*>(context)->mover;
        if (candidate == e || candidate->collisionPassStamp == g_passNumber) return true;
        if (Interested(e, candidate) || Interested(candidate, e)) AddPair(e, candidate);
        return true;
    }
};

// A precise mask of several frames changes without a move, so its owner is
// examined again in the next pass.
bool StaysQueued(const CInstance* instance) {
    if ((instance->instanceFlags & INSTANCE_FLAG_PRECISE_MASK) == 0) return false;
    const int32_t index = instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex;
    const CSprite* sprite = index >= 0 ? Sprite_Get(index) : nullptr;
    return sprite != nullptr && sprite->MaskCount() > 1;
}

void Collect() {
    InstanceChain& list = SpatialTree_CollisionCheckList();
    std::vector<CInstance*> kept;
    while (CInstance* e = list.first) {
        Instance_RemoveFromCheckList(e);
        if (Gone(e)) continue;
        // Managed instances meet their partners in the brute-force pairing
        // while a rollback game runs; searching from them too would send
        // each of their events twice.
        if (g_RollbackState.running && (e->instanceFlags & INSTANCE_FLAG_MANAGED) != 0) continue;
        InstanceTree* tree = SpatialTree_Get(SpatialTree_KindOf(e));
        const float lo[2] = {std::min(e->bboxLeft, e->bboxRight), std::min(e->bboxTop, e->bboxBottom)};
        const float hi[2] = {std::max(e->bboxLeft, e->bboxRight), std::max(e->bboxTop, e->bboxBottom)};
        Collector collector{e};
        tree->Search(lo, hi, &Collector::Visit, &collector);
        if (StaysQueued(e)) kept.push_back(e);
        e->collisionPassStamp = g_passNumber;
    }
    ++g_passNumber;
    for (CInstance* e : kept) Instance_QueueCollisionCheck(e);
}

void PutBack(CInstance* instance) {
    instance->SetPosition(instance->xprevious, instance->yprevious);
    PathTimelineState* path = instance->pathTimeline;
    if (path != nullptr && path->pathIndex >= 0) instance->SetPathPosition(path->pathPositionPrevious);
}

void ReAdvance(CInstance* instance) {
    if (instance->pathTimeline != nullptr && instance->pathTimeline->pathIndex >= 0) instance->AdvancePath();
    instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
}

// The events of an overlapping pair: solids back first, e's event, w's,
// then the legacy re-advance.
void Collide(CInstance* e, CInstance* w) {
    const bool solid = Solid(e) || Solid(w);
    if (solid) {
        PutBack(e);
        PutBack(w);
    }
    Perform_Event(e, w, EVENT_COLLISION, w->objectIndex);
    Perform_Event(w, e, EVENT_COLLISION, e->objectIndex);
    if (Sprite_InclusiveBBox() && (Solid(e) || Solid(w))) {
        ReAdvance(e);
        ReAdvance(w);
        if (e->CollisionInstance(w, true)) {
            PutBack(e);
            PutBack(w);
        }
    }
}

bool Managed(const ObjectType* type) { return type != nullptr && (type->flags & OBJECT_FLAG_MANAGED) != 0; }

// Managed instances are kept out of the index while a rollback game runs:
// every pair of object types with a collision event is tried instance by
// instance.
void PairManaged() {
    std::vector<ObjectType*> types = Object_All();
    for (ObjectType* a : types) {
        for (ObjectType* b : types) {
            if (a == nullptr || b == nullptr || a->index > b->index) continue;
            if (!Managed(a) && !Managed(b)) continue;
            if (!Object_HasCollisionPair(a->index, b->index)) continue;
            for (SLinkedList::Node* n = a->ownInstances.Head(); n != nullptr; n = n->next) {
                for (SLinkedList::Node* m = b->ownInstances.Head(); m != nullptr; m = m->next) {
                    CInstance* e = n->item;
                    CInstance* f = m->item;
                    if (Gone(e) || Gone(f)) continue;
                    if (e->CollisionInstance(f, true)) Collide(e, f);
                }
            }
        }
    }
}

}  // namespace

void Collision_EventPass() {
    CRoom* room = Room_Current;
    if (room == nullptr || room->physicsWorld) return;
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_HANDLE_COLLISION);
    g_pairCount = 0;
    Instance_FlushBBoxUpdates();
    Collect();
    const int32_t count = g_pairCount;
    for (int32_t i = 0; i < count; ++i) {
        // Copied: events may add pairs and move the array.
        const InstancePair pair = g_pairs[i];
        CInstance* e = pair.mover;
        CInstance* w = pair.other;
        if (!e->CollisionInstance(w, false) || Deactivated(e) || Deactivated(w)) continue;
        Instance_QueueCollisionCheck(w);
        Collide(e, w);
    }
    if (g_RollbackState.running) PairManaged();
}

int32_t Collision_PassNumber() { return g_passNumber; }
int32_t Collision_LastPairCount() { return g_pairCount; }
int32_t Collision_PairCapacity() { return g_pairCapacity; }
