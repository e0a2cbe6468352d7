// Activation and deactivation of instances by tree kind: the lists of active
// and of deactivated instances of a kind in the current room, and the
// operations behind the instance_activate_* and instance_deactivate_*
// built-ins. Deactivation and activation set the flag and queue the list
// move that the main loop applies after the phase. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;

// A rectangle (edges included) and which side of it an operation acts on:
// inside true acts on the instances that meet it, false on those wholly
// outside it.
struct InstanceRegion {
    float left, top, right, bottom;
    bool inside;
};

// The current room's instances of a tree kind (3: every kind) that are
// neither destroyed, deactivated nor waiting for a delayed destroy: the
// active list in order, then, while activation changes wait to be applied,
// the deactivated list. The list is the process's one scratch list, valid
// until the next call; empty without a room.
const std::vector<CInstance*>& Instance_CollectActive(int32_t kind);
// The same for the instances that are deactivated and neither destroyed nor
// waiting for a delayed destroy (the active list is looked at first, and
// only, while activation changes wait). Its own scratch list.
const std::vector<CInstance*>& Instance_CollectDeactivated(int32_t kind);

// instance_activate_object: -1 and -2 activate self or other, -3 every
// deactivated instance of the kind, an instance id that instance, an object
// the deactivated instances of the kind of it and its descendants. Destroyed
// and delayed-destroy instances stay as they are.
void Instance_ActivateObject(int32_t target, CInstance* self, CInstance* other, int32_t kind);
// instance_deactivate_object: every live instance of the kind that the
// target names.
void Instance_DeactivateObject(int32_t target, CInstance* self, CInstance* other, int32_t kind);
// The per-instance step of instance_activate_region: an instance with a
// sprite or mask is placed by its bounding box (made current), one without
// by its position; it is activated when it lies on the region's side and is
// deactivated and neither destroyed nor waiting for a delayed destroy.
void Instance_ActivateIfInRegion(CInstance* instance, const InstanceRegion& region);
// The per-instance step of instance_deactivate_region, by bounding box
// (made current).
void Instance_DeactivateIfInRegion(CInstance* instance, const InstanceRegion& region);
