// The places where variable access looks for the instances that a target
// names (the room's active list, an object type's instance list, the list of
// instances whose object changed this step, the deactivation queue) and the
// object-type facts its messages and checks need, reached through hooks that
// the objects area installs. The list walkers have the shape of the `with`
// sources (vm_call.h), so the same functions serve both. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/vm/vm_call.h"

struct CInstance;

// Special targets of variable access and `with`.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
// Targets from here up are instance ids; below are object indices.
constexpr int32_t TARGET_INSTANCE_ID_BASE = 100000;

// What the lookups need of the objects area; any member may be null (that
// list is empty, no object type exists).
struct InstancePlaceHooks {
    void (*forEachActive)(WithVisitor visit, void* user);
    // The instance list of an object index, descendants included.
    void (*forEachOfObject)(int32_t objectIndex, WithVisitor visit, void* user);
    void (*forEachChanged)(WithVisitor visit, void* user);
    void (*forEachDeactivating)(WithVisitor visit, void* user);
    // True when the object `objectIndex` is `ancestorIndex` or descends from it.
    bool (*objectIsA)(int32_t objectIndex, int32_t ancestorIndex);
    // True when an object type has that index.
    bool (*objectExists)(int32_t objectIndex);
    // The object type's name, or null when there is none.
    const char* (*objectName)(int32_t objectIndex);
    // True when the object type is managed by the rollback session (bit 7
    // of its flag byte).
    bool (*objectManaged)(int32_t objectIndex);
};
// Installs the hooks (copied); null removes them. Main thread, at start-up.
void InstancePlaces_SetHooks(const InstancePlaceHooks* hooks);
const InstancePlaceHooks& InstancePlaces_Hooks();

// True when none of the destroyed, deactivated and pending-destroy bits is set.
bool InstancePlaces_IsLive(const CInstance* instance);
// The object's name, "(null)" when it has none.
const char* InstancePlaces_ObjectNameOrNull(int32_t objectIndex);
// The live instances a target names, in lookup order: -3 the active list;
// an instance id that instance; an object index its own list, then the
// matching instances of the changed-object list and (withQueue) of the
// deactivation queue. Collected first, so that writes made while visiting
// cannot disturb the walk.
std::vector<CInstance*> InstancePlaces_Collect(int32_t target, bool withQueue);
// The first live instance of an object index in its three places: its
// instance list, the changed-object list, the deactivation queue.
CInstance* Variable_GetFirstOfObject(int32_t objectIndex);
// The first live instance of the active list, or null.
CInstance* InstancePlaces_FirstActive();

// The lists of an object index's lookup.
enum class InstancePlace { ObjectList, Changed, DeactivationQueue };
// The first live instance of one place that belongs to the object index
// (by ancestry in the two run lists), or null.
CInstance* InstancePlaces_FirstIn(InstancePlace place, int32_t objectIndex);
