// Binding instances to object types, instance_change, activation, the
// pending lists applied at the end of a phase, and the least room-list
// operations that instance creation needs.
#include "runner/object/instance_binding.h"

#include <algorithm>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"

namespace {

// Both queues hold plain pointers, so Run_ForgetObject has to remove an instance before it is
// freed.
std::vector<CInstance*> g_pendingChanges;
std::vector<CInstance*> g_pendingActivations;
int32_t g_lastInstanceId = 100000;

// Wraps the member function so that it fits a plain function pointer in the hook table.
void Bind(CInstance* instance, int32_t objectIndex, bool registerFlag) {
    instance->SetObjectIndex(objectIndex, registerFlag);
}

// Lives as long as the program, so the pointer passed on by Instance_InstallBindingHooks stays
// valid.
const InstanceBindingHooks kBindingHooks = {Bind, Instance_Detach};

// The service hooks are optional; with none installed the call does nothing.
void MarkBBoxDirty(CInstance* instance) {
    if (Object_Services().markBBoxDirty != nullptr) Object_Services().markBBoxDirty(instance);
}

void RemoveFromSpatialTree(CInstance* instance) {
    if (Object_Services().removeFromSpatialTree != nullptr)
        Object_Services().removeFromSpatialTree(instance);
}

void SetFlag(CInstance* instance, uint32_t flag, bool on) {
    if (on) {
        instance->instanceFlags |= flag;
    } else {
        instance->instanceFlags &= ~flag;
    }
}

// Collision flags sit on the objects an event names, not on their children, so the parent chain is
// climbed until one is found.
bool CollisionRelevant(const ObjectType* type) {
    for (const ObjectType* at = type; at != nullptr; at = at->parent) {
        if ((at->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_COLLISION_CHECKED)) != 0) return true;
    }
    return false;
}

// Solid, visible, persistent and the sprite from the bound type.
void TakeTypeDefaults(CInstance* instance, const ObjectType* type) {
    if ((type->flags & OBJECT_FLAG_SOLID) != 0) {
        instance->instanceFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        MarkBBoxDirty(instance);
    } else {
        instance->instanceFlags &= ~INSTANCE_FLAG_SOLID;
        // An instance leaves the spatial tree only if it is not solid, no object in its parent
        // chain collides, and nobody asked for all instances to be tracked. A missing hook counts
        // as not tracked.
        const bool tracked = Object_Services().allInstancesTracked != nullptr &&
                             Object_Services().allInstancesTracked();
        if (!tracked && !CollisionRelevant(type)) RemoveFromSpatialTree(instance);
    }
    SetFlag(instance, INSTANCE_FLAG_VISIBLE, (type->flags & OBJECT_FLAG_VISIBLE) != 0);
    SetFlag(instance, INSTANCE_FLAG_PERSISTENT, (type->flags & OBJECT_FLAG_PERSISTENT) != 0);
    instance->SetSpriteIndex(type->spriteIndex);
}

}  // namespace

// The active and deactivated lists share the same two link fields, so the instance must be
// unlinked from one before it is appended to the other.
void RoomList_Append(RoomInstanceList& list, CInstance* instance) {
    instance->roomNext = nullptr;
    instance->roomPrevious = list.last;
    if (list.last != nullptr) {
        list.last->roomNext = instance;
    } else {
        list.first = instance;
    }
    list.last = instance;
    ++list.count;
    ++g_RoomInstanceListChanges;
}

// An instance without a predecessor is either the head or not in this list, and the latter is left
// alone. One with a predecessor is taken to be in this list, so the caller must pass the right one
// or the count and ends go wrong.
void RoomList_Unlink(RoomInstanceList& list, CInstance* instance) {
    if (instance->roomPrevious != nullptr) {
        instance->roomPrevious->roomNext = instance->roomNext;
    } else if (list.first == instance) {
        list.first = instance->roomNext;
    } else {
        return;  // not in this list
    }
    if (instance->roomNext != nullptr) {
        instance->roomNext->roomPrevious = instance->roomPrevious;
    } else {
        list.last = instance->roomPrevious;
    }
    // Cleared links make a second unlink of the same instance a no-op.
    instance->roomNext = instance->roomPrevious = nullptr;
    --list.count;
    ++g_RoomInstanceListChanges;
}

// Cuts the instance loose from the pending queues, skeletons, physics, spatial tree and its
// object's list. The room's lists are not touched here; CRoom_UnlinkInstance handles those.
void Instance_Detach(CInstance* instance) {
    Run_ForgetObject(instance);
    const ObjectServices& services = Object_Services();
    if (services.freeSkeletons != nullptr) services.freeSkeletons(instance);
    if (instance->physicsObject != nullptr) {
        delete instance->physicsObject;
        instance->physicsObject = nullptr;
    }
    // Also off the index's refresh and check lists, which a queued box
    // puts it on before it has an entry.
    RemoveFromSpatialTree(instance);
    Object_UnlistInstance(instance);
    instance->previousObjectType = nullptr;
    instance->objectType = nullptr;
}

void Instance_InstallBindingHooks() {
    Instance_SetBindingHooks(&kBindingHooks);
}

// Binds at once, unlike ChangeObject, which leaves the object lists for later. The old listing is
// dropped first. If no type is found, the instance stays unbound and keeps its mask, depth and
// sprite.
void CInstance::SetObjectIndex(int32_t index, bool registerFlag) {
    objectIndex = index == -1 ? 0 : index;
    Object_UnlistInstance(this);
    objectType = nullptr;
    ObjectType* type = ObjectType_Find(index);
    if (type == nullptr) return;
    objectType = type;
    // With registerFlag false the instance is bound but missing from the type's list, so walks
    // over that list do not reach it.
    if (registerFlag) type->AddInstance(this);
    maskIndex = type->maskIndex;
    depth = float(type->depth);
    TakeTypeDefaults(this, type);
    SetFlag(this, INSTANCE_FLAG_MANAGED, (type->flags & OBJECT_FLAG_MANAGED) != 0);
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    MarkBBoxDirty(this);
}

// Changes the type, mask, sprite and physics body immediately, but moves no object list until
// Instance_ApplyPendingObjectChanges. A walk over those lists that is under way is therefore not
// disturbed by the change.
void CInstance::ChangeObject(int32_t index) {
    // Queued once however often it changes in the phase; the last index given is the one applied.
    if (std::find(g_pendingChanges.begin(), g_pendingChanges.end(), this) ==
        g_pendingChanges.end()) {
        g_pendingChanges.push_back(this);
    }
    instanceFlags |= INSTANCE_FLAG_CHANGE_PENDING;
    objectIndex = index;
    // A second change in the phase still remembers the type the instance
    // had when the phase began: those are the lists it is in.
    if (previousObjectType == nullptr) previousObjectType = objectType;
    ObjectType* type = ObjectType_Find(index);
    objectType = type;
    if (type == nullptr) return;
    maskIndex = type->maskIndex;
    TakeTypeDefaults(this, type);
    // The old body goes before a new one is made, so the two never exist side by side.
    if (physicsObject != nullptr && Object_Services().destroyPhysicsBody != nullptr) {
        Object_Services().destroyPhysicsBody(this);
    }
    if (type->physics.usesPhysics && Object_Services().createPhysicsBody != nullptr) {
        Object_Services().createPhysicsBody(this, Room_Current);
    }
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    MarkBBoxDirty(this);
}

void CInstance::ApplyObjectChange() {
    // Reset so that the next ChangeObject records its starting type afresh.
    previousObjectType = nullptr;
    // A deactivated instance is in no object's lists; activation lists it
    // under the object it then has.
    if (objectType != nullptr && (instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) == 0) {
        objectType->AddInstance(this);
    } else {
        Object_UnlistInstance(this);
    }
}

// Only sets the flag and queues the instance; CRoom_ApplyActivationChanges moves it between the
// room lists later. One already in the deactivated list needs no move and is not queued.
void CInstance::Deactivate() {
    if ((instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) == 0)
        Instance_AddPendingActivation(this);
    instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
}

void CInstance::Activate() {
    if ((instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0)
        Instance_AddPendingActivation(this);
    // Must come before the flag is cleared, since the test reads it. Only a real change from
    // deactivated to active marks the box.
    if ((instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) MarkBBoxDirty(this);
    instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
}

// Sets the flag without queuing, so by itself this moves the instance to no other list.
void CInstance::SetDeactivated(bool deactivated) {
    if (!deactivated && (instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) MarkBBoxDirty(this);
    SetFlag(this, INSTANCE_FLAG_DEACTIVATED, deactivated);
}

const std::vector<CInstance*>& Instance_PendingObjectChanges() {
    return g_pendingChanges;
}

void Instance_ApplyPendingObjectChanges() {
    // Taken first: applying a change runs no code, but the list is the
    // iterator's source and must not change under it.
    std::vector<CInstance*> changes;
    changes.swap(g_pendingChanges);
    for (CInstance* instance : changes) {
        instance->ApplyObjectChange();
        instance->instanceFlags &= ~INSTANCE_FLAG_CHANGE_PENDING;
    }
}

const std::vector<CInstance*>& Instance_PendingActivations() {
    return g_pendingActivations;
}

// Keeps each instance in the queue once, in the order of the first request.
void Instance_AddPendingActivation(CInstance* instance) {
    if (std::find(g_pendingActivations.begin(), g_pendingActivations.end(), instance) ==
        g_pendingActivations.end()) {
        g_pendingActivations.push_back(instance);
    }
}

void CRoom_ApplyActivationChanges(CRoom* room) {
    std::vector<CInstance*> pending;
    // Emptied before the room is checked, so requests pending while there is no room are dropped.
    pending.swap(g_pendingActivations);
    if (room == nullptr) return;
    for (CInstance* instance : pending) {
        const bool inDeactivated =
            (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0;
        const bool wantsDeactivated = (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
        // Requests that cancel out end here: Deactivate followed by Activate in one phase leaves
        // the queue entry, but both values are false and nothing moves.
        if (inDeactivated == wantsDeactivated) continue;
        // A deactivated instance is in no list of its object type, so that
        // walkers of those lists and of the deactivated list meet it once.
        if (wantsDeactivated) {
            RoomList_Unlink(room->activeInstances, instance);
            RoomList_Append(room->deactivatedInstances, instance);
            instance->instanceFlags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
            Object_UnlistInstance(instance);
        } else {
            RoomList_Unlink(room->deactivatedInstances, instance);
            RoomList_Append(room->activeInstances, instance);
            instance->instanceFlags &= ~INSTANCE_FLAG_IN_DEACTIVATED_LIST;
            if (instance->objectType != nullptr) instance->objectType->AddInstance(instance);
        }
    }
}

void Run_ForgetObject(CInstance* instance) {
    g_pendingChanges.erase(std::remove(g_pendingChanges.begin(), g_pendingChanges.end(), instance),
                           g_pendingChanges.end());
    g_pendingActivations.erase(
        std::remove(g_pendingActivations.begin(), g_pendingActivations.end(), instance),
        g_pendingActivations.end());
}

// Increments before returning, so the first id handed out is 100001.
int32_t Instance_NextId() {
    return ++g_lastInstanceId;
}

void Instance_SetLastId(int32_t id) {
    // Never goes below 100000: passing 500 makes the next id 100001, and passing 250000 makes it
    // 250001.
    g_lastInstanceId = std::max(id, 100000);
}

int32_t Instance_LastId() {
    return g_lastInstanceId;
}

// Enters the instance in the object container, the room's active list and the id table;
// CRoom_UnlinkInstance takes it out of all three.
void CRoom_AddInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr) return;
    ObjectContainer_Add(instance);
    RoomList_Append(room->activeInstances, instance);
    InstanceIds_Add(instance);
}

void CRoom_UnlinkInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr) return;
    // Goes by the list the instance is really in. INSTANCE_FLAG_DEACTIVATED can already differ
    // from it while a request is pending, and would pick the wrong list.
    if ((instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0) {
        RoomList_Unlink(room->deactivatedInstances, instance);
    } else {
        RoomList_Unlink(room->activeInstances, instance);
    }
    InstanceIds_Remove(instance);
    ObjectContainer_Remove(instance);
}

CInstance* Instance_CreateInRoom(CRoom* room, float x, float y, int32_t objectIndex) {
    // Checked before Instance_NextId is called, so a call without a room uses up no id.
    if (room == nullptr) return nullptr;
    auto* instance = new CInstance(x, y, Instance_NextId(), objectIndex, true);
    CRoom_AddInstance(room, instance);
    return instance;
}
