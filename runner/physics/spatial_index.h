// The instance spatial index: three R-trees (one per tree kind) holding the
// bounding boxes of the instances that some collision query or event can ask
// for, the lazy refresh of their entries and the rebuilds with rooms.
// Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/instance.h"
#include "runner/physics/rtree.h"

struct ObjectType;

using InstanceTree = RTree<CInstance*, float, float, 6, 2>;

// An intrusive list of instances through one of their chain links; new
// members go to the front.
struct InstanceChain {
    InstanceChainLink CInstance::*link;
    CInstance* first = nullptr;
    int32_t count = 0;
};

// Tree kinds: ordinary layers, UI layers, screen-space UI layers; 3 in a
// query stands for any kind.
constexpr int32_t SPATIAL_TREE_KINDS = 3;
constexpr int32_t SPATIAL_TREE_ANY_KIND = 3;

// The tree kind of an instance: 2 on screen-space UI layers, 1 on UI layers,
// else 0.
int32_t SpatialTree_KindOf(const CInstance* instance);
// The tree of the kind (0 to 2), made on first use.
InstanceTree* SpatialTree_Get(int32_t kind);
// The tree kind of the calling instance (0 without one).
int32_t SpatialTree_CallerKind(const CInstance* self);
// True when kind is 3 or the caller's kind.
bool SpatialTree_KindMatchesCaller(const CInstance* self, int32_t kind);

// Queues the instance's box for refresh when its type is a collision
// participant or indexed, or it is solid; then queues the collision check.
void Instance_MarkBBoxDirty(CInstance* instance);
// Puts the instance at the front of the collision-check list when its type
// is a collision participant.
void Instance_QueueCollisionCheck(CInstance* instance);
// Takes the instance off the collision-check list (nothing when not on it).
void Instance_RemoveFromCheckList(CInstance* instance);
// Recomputes the box now (updating the entry), then queues the check.
void Instance_UpdateBBoxNow(CInstance* instance);
// Moves or makes the instance's entry after its box was recomputed; the
// old box leads to the entry to remove. Nothing while its tree is searched.
void Instance_UpdateSpatialEntry(CInstance* instance, float oldLeft, float oldTop, float oldRight,
                                 float oldBottom);
// Removes the instance's entry and takes it off both lists.
void Instance_RemoveFromSpatialTree(CInstance* instance);
// Recomputes every queued box (and entry); empties the refresh list.
void Instance_FlushBBoxUpdates();

// Makes sure the instances a query for `object` names are indexed: -1
// nothing to find, 1 search the tree, 2 walk the instances.
int32_t SpatialTree_PrepareQuery(int32_t object, ObjectType** outType);
// Drops and remakes the three trees and reinserts the current room's
// relevant instances; with reset the indexed marks of the types go first.
void SpatialTree_RebuildAll(bool reset);
// Remakes the three trees empty and empties both lists.
void SpatialTree_ResetAll();
// Drops the three trees, leaving the slots empty.
void SpatialTree_DeleteAll();
// Keep managed instances out of the index while a rollback game runs, or
// let them back in; both rebuild the index.
void SpatialTree_ExcludeManaged();
void SpatialTree_IncludeManaged();

// The flag set by the first query for all instances.
bool SpatialTree_AllInstancesTracked();
void SpatialTree_ClearAllInstancesTracked();

// The two pending lists (read by the collision pass and by tests).
InstanceChain& SpatialTree_RefreshList();
InstanceChain& SpatialTree_CollisionCheckList();

// Installs the index into the objects area's services and the game end.
void Physics_InstallSpatialIndex();
