// The instance spatial index: tree slots, the refresh and collision-check
// lists, entry maintenance and the whole-index operations.
#include "runner/physics/spatial_index.h"

#include <algorithm>
#include <memory>

#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/room/room_elements.h"
#include "runner/vm/rollback_state.h"

namespace {

// Keeps instance bounding boxes findable by position, with one tree per layer class created on
// demand. A moved instance is put on a refresh list; flushing that list recomputes its box, and
// the entry update then removes the entry found under the old box and inserts one under the new.
// Instances of types that nothing has asked about stay out until a query is prepared for them,
// which marks the type and inserts its instances in bulk. The in-tree flag on each instance ties
// these paths together: insertion sets it, removal clears it, and the bulk walks use it to avoid
// double entries. The installer at the end hands these functions to the object and room code.
std::unique_ptr<InstanceTree> g_trees[SPATIAL_TREE_KINDS];
InstanceChain g_refresh{&CInstance::bboxRefreshLink};
InstanceChain g_collisionCheck{&CInstance::collisionCheckLink};
bool g_allInstancesTracked = false;

// The in-tree bit is part of the exclusion so that the bulk walks pass over instances that already
// have an entry; without it they would be inserted twice.
constexpr uint32_t kBaseExclusion = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED |
                                    INSTANCE_FLAG_IN_SPATIAL_TREE | INSTANCE_FLAG_DELAYED_DESTROY;
// Read by the bulk walks in query preparation and rebuild only. InsertEntry does not test it, so a
// new caller has to filter first.
uint32_t g_exclusionMask = kBaseExclusion;

constexpr uint32_t kTypeIndexed = OBJECT_FLAG_COLLIDES | OBJECT_FLAG_COLLISION_CHECKED;

void Unlink(InstanceChain& chain, CInstance* instance) {
    InstanceChainLink& link = instance->*chain.link;
    // The owner test makes unlinking an instance that is not on this chain a harmless no-op, which
    // lets callers unlink without checking and keeps the count right.
    if (link.owner != &chain) return;
    if (link.previous != nullptr) {
        (link.previous->*chain.link).next = link.next;
    } else {
        chain.first = link.next;
    }
    if (link.next != nullptr) (link.next->*chain.link).previous = link.previous;
    // Resetting the link also drops its owner, so a second Unlink stops at the test above.
    link = InstanceChainLink{};
    --chain.count;
}

void PushFront(InstanceChain& chain, CInstance* instance) {
    // Unlinking first means a queued instance moves to the front instead of appearing twice: with
    // A, B, C queued, pushing C gives C, A, B and the count stays 3.
    Unlink(chain, instance);
    InstanceChainLink& link = instance->*chain.link;
    link.owner = &chain;
    link.next = chain.first;
    if (chain.first != nullptr) (chain.first->*chain.link).previous = instance;
    chain.first = instance;
    ++chain.count;
}

void UnlinkAll(InstanceChain& chain) {
    while (chain.first != nullptr) Unlink(chain, chain.first);
}

bool TypeIndexed(const ObjectType* type) {
    return (type->flags & kTypeIndexed) != 0;
}

bool Relevant(const CInstance* instance) {
    return g_allInstancesTracked ||
           (instance->objectType != nullptr && TypeIndexed(instance->objectType)) ||
           (instance->instanceFlags & INSTANCE_FLAG_SOLID) != 0;
}

// Sorts each axis so that the minimum corner comes first, whichever way round the edges arrive:
// left 40 and right 8 become 8 to 40.
InstanceTree::Rect Ordered(float left, float top, float right, float bottom) {
    return InstanceTree::Rect{{std::min(left, right), std::min(top, bottom)},
                              {std::max(left, right), std::max(top, bottom)}};
}

void InsertEntry(CInstance* instance) {
    const InstanceTree::Rect r =
        Ordered(instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom);
    SpatialTree_Get(SpatialTree_KindOf(instance))->InsertRect(r.min, r.max, instance);
    // Must stay paired with the insertion, since removal and the bulk walks trust this bit rather
    // than searching the trees.
    instance->instanceFlags |= INSTANCE_FLAG_IN_SPATIAL_TREE;
}

// Removes the entry found under the box, else anywhere in the tree of the
// instance's kind, else in the other trees (an instance that changed layer
// class since it was inserted), so that no entry outlives its instance.
void RemoveEntry(CInstance* instance, const InstanceTree::Rect& box) {
    const int32_t kind = SpatialTree_KindOf(instance);
    InstanceTree* tree = SpatialTree_Get(kind);
    // Remove returns true when it found nothing, so the second, whole-tree search runs only after
    // the search by box has failed, and the other trees are tried only after both.
    if (tree->Remove(box, instance) &&
        tree->Remove(InstanceTree::NodeCover(tree->Root()), instance)) {
        for (int32_t other = 0; other < SPATIAL_TREE_KINDS; ++other) {
            InstanceTree* t = g_trees[other].get();
            // Empty slots are skipped here rather than filled, as SpatialTree_Get would do.
            if (other == kind || t == nullptr) continue;
            if (!t->Remove(InstanceTree::NodeCover(t->Root()), instance)) break;
        }
    }
    instance->instanceFlags &= ~INSTANCE_FLAG_IN_SPATIAL_TREE;
}

// Brings an out-of-date box up to date without touching the index.
void FreshBoxOnly(CInstance* instance) {
    if ((instance->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0)
        instance->ComputeBoundingBox(false);
}

void MakeTrees() {
    for (auto& tree : g_trees) tree = std::make_unique<InstanceTree>();
}

void ClearIndexedMark(ObjectType* type, void*) {
    // Only the mark added by queries goes. A type that is a collision participant by its other
    // flag still counts as indexed afterwards.
    type->flags &= ~OBJECT_FLAG_COLLISION_CHECKED;
}

}  // namespace

int32_t SpatialTree_KindOf(const CInstance* instance) {
    // The screen-space flag is tested first, so an instance carrying both flags is kind 2.
    if ((instance->instanceFlags & INSTANCE_FLAG_GUI_SPACE_UI_LAYER) != 0) return 2;
    if ((instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0) return 1;
    return 0;
}

InstanceTree* SpatialTree_Get(int32_t kind) {
    // Out-of-range kinds are clamped, not rejected: -1 gives tree 0 and 3 gives tree 2. Callers
    // that mean "any kind" must therefore loop over the kinds themselves.
    auto& slot = g_trees[std::clamp(kind, 0, SPATIAL_TREE_KINDS - 1)];
    if (slot == nullptr) slot = std::make_unique<InstanceTree>();
    return slot.get();
}

int32_t SpatialTree_CallerKind(const CInstance* self) {
    // A struct running a method is no instance and has no flag word.
    return self != nullptr && Value_IsInstance(self) ? SpatialTree_KindOf(self) : 0;
}

bool SpatialTree_KindMatchesCaller(const CInstance* self, int32_t kind) {
    return kind == SPATIAL_TREE_ANY_KIND || kind == SpatialTree_CallerKind(self);
}

void Instance_MarkBBoxDirty(CInstance* instance) {
    if (instance->objectType == nullptr) return;
    if (!TypeIndexed(instance->objectType) && (instance->instanceFlags & INSTANCE_FLAG_SOLID) == 0)
        return;
    PushFront(g_refresh, instance);
    // This applies a narrower test than the one above: a solid instance, or one whose type is
    // merely marked by a query, is refreshed but joins the check list only if its type collides.
    Instance_QueueCollisionCheck(instance);
}

void Instance_QueueCollisionCheck(CInstance* instance) {
    if (instance->objectType != nullptr &&
        (instance->objectType->flags & OBJECT_FLAG_COLLIDES) != 0)
        PushFront(g_collisionCheck, instance);
}

void Instance_RemoveFromCheckList(CInstance* instance) {
    Unlink(g_collisionCheck, instance);
}

void Instance_UpdateBBoxNow(CInstance* instance) {
    instance->ComputeBoundingBox(true);
    Instance_QueueCollisionCheck(instance);
}

void Instance_UpdateSpatialEntry(CInstance* instance, float oldLeft, float oldTop, float oldRight,
                                 float oldBottom) {
    const uint32_t flags = instance->instanceFlags;
    const bool inTree = (flags & INSTANCE_FLAG_IN_SPATIAL_TREE) != 0;
    // Skipped instances are turned away only when they have no entry; one that is already in the
    // tree goes on to the tests below.
    if (!inTree && (flags & INSTANCE_FLAGS_SKIPPED) != 0) return;
    if (instance->objectType == nullptr) return;
    InstanceTree* tree = SpatialTree_Get(SpatialTree_KindOf(instance));
    // A search is walking this tree: its entries stay put until it ends.
    if (tree->Locked()) return;
    if (!Relevant(instance)) return;
    // While a rollback game runs, managed instances get no entry through this path; PrepareQuery
    // answers 2 for managed types, so they are walked instead.
    if (g_RollbackState.running && (flags & INSTANCE_FLAG_MANAGED) != 0) return;
    // The old box is needed because the instance already holds the new one, while the tree still
    // files the entry under the old. InsertEntry then reads the new box from the instance.
    if (inTree) RemoveEntry(instance, Ordered(oldLeft, oldTop, oldRight, oldBottom));
    InsertEntry(instance);
}

void Instance_RemoveFromSpatialTree(CInstance* instance) {
    if ((instance->instanceFlags & INSTANCE_FLAG_IN_SPATIAL_TREE) != 0) {
        RemoveEntry(instance, Ordered(instance->bboxLeft, instance->bboxTop, instance->bboxRight,
                                      instance->bboxBottom));
    }
    // Done even without a tree entry, because an instance can be queued before it is ever
    // inserted, and the lists hold plain pointers to it.
    Unlink(g_refresh, instance);
    Unlink(g_collisionCheck, instance);
}

void Instance_FlushBBoxUpdates() {
    while (CInstance* instance = g_refresh.first) {
        // Unlinking before the skip test is what ends the loop: a skipped instance left at the
        // front would be picked again forever. Instances come off newest first.
        Unlink(g_refresh, instance);
        if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0)
            instance->ComputeBoundingBox(true);
    }
}

int32_t SpatialTree_PrepareQuery(int32_t object, ObjectType** outType) {
    // Negative numbers give a null type, -3 included, so outType is null for them. Any negative
    // other than -3 ends at the -1 return further down.
    ObjectType* type =
        object >= 0 && object < OBJECT_INDEX_LIMIT ? ObjectType_Find(object) : nullptr;
    if (outType != nullptr) *outType = type;
    if (object >= OBJECT_INDEX_LIMIT) return 2;
    if (g_RollbackState.running && type != nullptr && (type->flags & OBJECT_FLAG_MANAGED) != 0)
        return 2;

    if (object == -3) {
        if (g_allInstancesTracked) return 1;
        // From here on Relevant accepts all instances, and later queries for -3 return at once
        // without repeating the walk.
        g_allInstancesTracked = true;
        for (ObjectType* each : Object_All()) {
            if (TypeIndexed(each)) continue;
            each->flags |= OBJECT_FLAG_COLLISION_CHECKED;
            // Own instances suffice because the outer loop reaches each type, descendants
            // included; the with-descendants list would offer the same instance several times.
            for (SLinkedList::Node* n = each->ownInstances.Head(); n != nullptr; n = n->next) {
                CInstance* instance = n->item;
                if ((instance->instanceFlags & g_exclusionMask) != 0 ||
                    !Object_HasSpriteOrMask(instance))
                    continue;
                // The box is refreshed without an index update because the next line inserts the
                // entry itself.
                FreshBoxOnly(instance);
                InsertEntry(instance);
            }
        }
        return 1;
    }

    if (type == nullptr || type->instancesWithDescendants.Count() == 0) return -1;
    const int32_t count = type->instancesWithDescendants.Count();
    // With fewer instances than the tree has levels, walking them is preferred: one instance
    // against a root at level 2 returns 2, while two instances go on to the tree.
    if (count < SpatialTree_Get(0)->Root()->level || count < SpatialTree_Get(1)->Root()->level)
        return 2;
    if (TypeIndexed(type) || g_allInstancesTracked) return 1;
    type->MarkCollisionChecked();
    for (SLinkedList::Node* n = type->instancesWithDescendants.Head(); n != nullptr; n = n->next) {
        CInstance* instance = n->item;
        // Instances of a descendant type that was indexed earlier are on this list too; the
        // in-tree bit in the mask keeps them from a second entry.
        if ((instance->instanceFlags & g_exclusionMask) != 0) continue;
        FreshBoxOnly(instance);
        InsertEntry(instance);
    }
    return 1;
}

void SpatialTree_RebuildAll(bool reset) {
    MakeTrees();
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    // Clearing the marks makes types indexed only by a query go through PrepareQuery's bulk
    // insertion again. It happens before the loop because Relevant reads them.
    if (reset) Object_ForEach(ClearIndexedMark, nullptr);
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;
         instance = instance->roomNext) {
        // The old trees are gone, so the bit is stale. Left set, it would match the exclusion mask
        // below and the instance would never be reinserted.
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_SPATIAL_TREE;
        instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        if (Relevant(instance)) {
            PushFront(g_refresh, instance);
            Instance_QueueCollisionCheck(instance);
        }
        if ((instance->instanceFlags & g_exclusionMask) == 0)
            instance->ComputeBoundingBox(true);
    }
    for (CInstance* instance = room->deactivatedInstances.first; instance != nullptr;
         instance = instance->roomNext) {
        // Deactivated instances are not reinserted; they only lose the stale bit.
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_SPATIAL_TREE;
    }
}

void SpatialTree_ResetAll() {
    MakeTrees();
    UnlinkAll(g_refresh);
    UnlinkAll(g_collisionCheck);
}

void SpatialTree_DeleteAll() {
    for (auto& tree : g_trees) tree.reset();
}

void SpatialTree_ExcludeManaged() {
    // The mask has to change before the rebuild, which reads it while choosing the instances to
    // reinsert.
    g_exclusionMask = kBaseExclusion | INSTANCE_FLAG_MANAGED;
    SpatialTree_RebuildAll(true);
}

void SpatialTree_IncludeManaged() {
    g_exclusionMask = kBaseExclusion;
    SpatialTree_RebuildAll(true);
}

bool SpatialTree_AllInstancesTracked() {
    return g_allInstancesTracked;
}

void SpatialTree_ClearAllInstancesTracked() {
    // Only the flag changes: entries and type marks stay as they are, and the next query for -3
    // walks the types again.
    g_allInstancesTracked = false;
}

InstanceChain& SpatialTree_RefreshList() {
    return g_refresh;
}

InstanceChain& SpatialTree_CollisionCheckList() {
    return g_collisionCheck;
}

namespace {

void ComputeBoundingBoxService(CInstance* instance) {
    instance->ComputeBoundingBox(true);
}

// A new room instance: its type is indexed when an ancestor is a collision
// participant or indexed, so that queries for the ancestor find it.
void InstanceCreated(CInstance* instance) {
    ObjectType* type = instance->objectType;
    if (type != nullptr && !TypeIndexed(type)) {
        for (const ObjectType* at = type->parent; at != nullptr; at = at->parent) {
            if (TypeIndexed(at)) {
                // Marks only the new instance's own type, and the first indexed ancestor settles
                // it. If A collides, B derives from A and C from B, a new C finds A and C is
                // marked.
                type->flags |= OBJECT_FLAG_COLLISION_CHECKED;
                break;
            }
        }
    }
    // Comes after the marking, since the entry update tests the type's flags through Relevant and
    // would otherwise turn the instance away.
    Instance_UpdateBBoxNow(instance);
}

}  // namespace

void Physics_InstallSpatialIndex() {
    // Other areas may have installed their entries already: only these change.
    ObjectServices services = Object_Services();
    services.markBBoxDirty = Instance_MarkBBoxDirty;
    services.computeBoundingBox = ComputeBoundingBoxService;
    services.removeFromSpatialTree = Instance_RemoveFromSpatialTree;
    services.allInstancesTracked = SpatialTree_AllInstancesTracked;
    Object_SetServices(&services);

    // Copied, changed and set back in the same way, so that the room entries not named here
    // survive.
    RoomElementServices room = Room_ElementServices();
    room.spatialInstanceCreated = InstanceCreated;
    room.spatialRebuildAll = SpatialTree_RebuildAll;
    room.spatialResetAll = SpatialTree_ResetAll;
    room.spatialDeleteAll = SpatialTree_DeleteAll;
    room.spatialClearAllTracked = SpatialTree_ClearAllInstancesTracked;
    Room_SetElementServices(&room);
}
