// Instances in rooms: building a running room from its asset, placing
// instances on layers, freeing destroyed instances and tearing a room down.
#include "runner/room/room_instances.h"

#include <cmath>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/room/camera.h"
#include "runner/room/room_elements.h"
#include "runner/vm/code.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/vm_error.h"

namespace {

// The number of instances marked destroyed and not yet freed. One count serves all rooms, and at 0
// ProcessDestroyed skips its walk through the lists, so code that sets the destroyed flag has to
// raise it too.
int32_t g_destroyedCount = 0;
// The number of destroys still waiting for their frame. FinishDelayedDestroys sets it anew from
// the lists whenever it runs its walk.
int32_t g_delayedDestroyCount = 0;
// Turned on at the end of CopyFromAsset for the first room. While it is off, that room may use its
// stored creation order.
bool g_firstRoomEntered = false;

constexpr uint32_t kSkipped = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY;

// While a room change is requested, an instance's creation codes run only
// where the instance or the room outlives the change.
bool RunsCreationCode(const CRoom* room, const CInstance* instance) {
    // With no change pending the codes run. With one pending, they run if the room is persistent,
    // or if the instance is persistent or on a UI layer.
    return !Event_RoomChangePending() || room->persistent ||
           (instance->instanceFlags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_UI_LAYER)) != 0;
}

// A new instance of an object that uses physics gets its body in the room's
// world, before its create event.
void CreatePhysicsBody(CRoom* room, CInstance* instance) {
    // An instance without an object type, or a build without the physics service, gets no body and
    // no error.
    if (instance->objectType == nullptr || !instance->objectType->physics.usesPhysics) return;
    if (Object_Services().createPhysicsBody != nullptr) Object_Services().createPhysicsBody(instance, room);
}

// A new instance of a managed object is refused while managed instances are
// read-only (the error raised; made anyway when it is suppressed).
void CheckCreate(int32_t objectIndex) {
    // An index that names no object counts as not managed and passes the check.
    const ObjectType* type = ObjectType_Find(objectIndex);
    Rollback_CheckManagedCreate(type != nullptr && (type->flags & OBJECT_FLAG_MANAGED) != 0);
}

}  // namespace

// Sets the instance's side of the link: its flags and its layer id. The layer's element is not
// touched, so callers link or unlink that themselves. A null layer leaves the instance on none,
// with the id -1.
void Room_SetInstanceLayer(CInstance* instance, const RoomLayer* layer) {
    constexpr uint32_t kClassFlags = INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_GUI_SPACE_UI_LAYER;
    const uint32_t oldClass = instance->instanceFlags & kClassFlags;
    instance->instanceFlags &= ~(INSTANCE_FLAG_ON_LAYER | kClassFlags);
    instance->layer = -1;
    if (layer != nullptr) {
        instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        // A GUI layer sets both class flags, as it too is not a room layer; another UI layer sets
        // the first flag alone, and a room layer neither.
        if (layer->layerClass != LAYER_CLASS_ROOM) instance->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
        if (layer->layerClass == LAYER_CLASS_GUI) instance->instanceFlags |= INSTANCE_FLAG_GUI_SPACE_UI_LAYER;
        instance->layer = layer->id;
    }
    // Only a change of class marks the bounding box. A move from one room layer to another leaves
    // both class flags clear before and after, so the box stays as it is.
    if ((instance->instanceFlags & kClassFlags) != oldClass) Object_MarkBBoxDirty(instance);
}

void Room_SpatialInstanceCreated(CInstance* instance) {
    if (Room_ElementServices().spatialInstanceCreated) Room_ElementServices().spatialInstanceCreated(instance);
}

void Room_SpatialRebuild() {
    const RoomElementServices& spatial = Room_ElementServices();
    // The rebuild comes first and the tracked entries are cleared after it. A hook that is not set
    // is passed over.
    if (spatial.spatialRebuildAll) spatial.spatialRebuildAll(true);
    if (spatial.spatialClearAllTracked) spatial.spatialClearAllTracked();
}

// Raises the count and marks no instance; the destroyed flag is a separate step, and an instance
// without it is not freed by ProcessDestroyed.
void Room_CountDestroyed() { ++g_destroyedCount; }

int32_t Room_DestroyedCount() { return g_destroyedCount; }

void Room_CountDelayedDestroy() { ++g_delayedDestroyCount; }

namespace {

// Completes the pending destroys whose frame the confirmed frame has reached:
// each gets its destroy event when it was wanted and its clean-up, and is
// marked destroyed for the pass that frees. Gathered by id first: the events
// run game code that may make, destroy or free instances.
void FinishDelayedDestroys(CRoom* room) {
    if (g_delayedDestroyCount == 0) return;
    const int64_t confirmed = g_RollbackState.confirmedFrame;
    std::vector<int32_t> due;
    int32_t waiting = 0;
    // Both lists are walked, because an instance may be deactivated while its destroy is pending.
    for (RoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        for (CInstance* instance = list->first; instance; instance = instance->roomNext) {
            const uint32_t flags = instance->instanceFlags;
            if ((flags & INSTANCE_FLAG_DELAYED_DESTROY) == 0 || (flags & INSTANCE_FLAG_DESTROYED) != 0) continue;
            // The frame itself counts as reached: a destroy set for frame 120 waits while 119 is
            // confirmed and is due at 120.
            if (instance->delayedDestroyFrame <= confirmed) {
                due.push_back(instance->id);
            } else {
                ++waiting;
            }
        }
    }
    // Set before the events run, so that a delayed destroy counted by one of them adds to this
    // number and is not overwritten.
    g_delayedDestroyCount = waiting;
    auto finish = Room_ElementServices().finishDelayedDestroy;
    for (int32_t id : due) {
        // Each id is looked up and its flags are tested again, since the event of an earlier
        // instance may have freed this one, destroyed it or called off its delay.
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY) == 0 ||
            (instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0)
            continue;
        const bool destroyEvent = (instance->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY_EVENT) != 0;
        // The marks go before finish runs, so game code started from there no longer sees this
        // instance as pending. The wish for a destroy event was read into destroyEvent beforehand.
        instance->instanceFlags &= ~(INSTANCE_FLAG_DELAYED_DESTROY | INSTANCE_FLAG_DELAYED_DESTROY_EVENT);
        if (finish != nullptr) {
            finish(instance, destroyEvent);
        } else {
            // Without the service no events run. The instance is marked and counted here, so
            // ProcessDestroyed, which calls this function first, frees it in the same pass.
            instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
            ++g_destroyedCount;
        }
    }
}

}  // namespace

bool Room_FirstRoomEntered() { return g_firstRoomEntered; }

// After this the first room may follow its stored creation order again on its next entry.
void Room_ResetFirstRoomEntered() { g_firstRoomEntered = false; }

// Ties an instance to an element of a layer. If the room already has an element for the instance's
// id, with no instance attached, that element is filled in; otherwise a new one is made. An
// instance that is already on a layer is left alone, so a move has to remove it first.
void CRoom::AddInstanceToLayer(RoomLayer* layer, CInstance* instance, int32_t elementDepth) {
    if (layer == nullptr || instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0) return;
    LayerInstanceElement* element = instanceElementMap.Get(instance->id);
    // An element that already has an instance means the id is in use on a layer, so the call warns
    // and changes nothing.
    if (element != nullptr && element->instance != nullptr) {
        VM_Warning("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    // elementDepth is used for a new element only; one that exists keeps the depth it has.
    const bool fresh = element == nullptr;
    if (fresh) {
        element = static_cast<LayerInstanceElement*>(ElementPool_Alloc(LAYER_ELEMENT_INSTANCE));
        element->id = Layer_NextElementId();
        element->instanceId = instance->id;
        element->elementDepth = elementDepth;
    } else if (element->layer != nullptr) {
        // The layer the element sits on wins over the one passed in, so the instance lands where
        // the room placed it, and its layer id agrees with the element.
        layer = element->layer;
    }
    element->instance = instance;
    element->instantiated = true;
    Room_SetInstanceLayer(instance, layer);
    // The layer's depth replaces the instance's own: an instance of depth 50 put on a layer at 100
    // ends up at 100.
    instance->depth = float(layer->depth);
    const bool deactivated = (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0;
    if (fresh) {
        LinkElement(layer, element, deactivated);
    } else if (deactivated && layer->layerClass == LAYER_CLASS_ROOM && element->layer == layer) {
        // An existing element is already in the layer's list as an active one. For a deactivated
        // instance it is taken out and linked again with the deactivated argument, as a new
        // element would be.
        UnlinkElement(layer, element);
        LinkElement(layer, element, true);
    }
}

// Looks for a layer in a fixed order: that of an existing element, then the instance's layer id,
// then a dynamic layer at its depth, and last a new dynamic layer. AddInstanceToLayer does the
// linking. The instance's depth must be set before the call.
void CRoom::AddInstanceAtDepth(CInstance* instance) {
    if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0) return;
    // An instance the room already has an element for (one carried back
    // into the room that placed it) goes back to that element's layer.
    RoomLayer* layer = nullptr;
    if (LayerInstanceElement* element = instanceElementMap.Get(instance->id)) layer = element->layer;
    // A layer id of -1 means none. An id that this room does not know gives null, and the search
    // goes on by depth.
    if (layer == nullptr && instance->layer >= 0) layer = FindLayerById(instance->layer);
    if (layer == nullptr) {
        const int32_t d = Real_ClampToInt32(instance->depth);
        // The walk relies on the layers being linked in rising depth, so it can stop at the first
        // one past d. A layer at the same depth that is not dynamic is passed over: with only such
        // a layer at 100, an instance of depth 100 gets a new dynamic layer.
        for (RoomLayer* at = firstLayer; at; at = at->next) {
            if (at->depth > d) break;
            if (at->depth == d && at->dynamic) {
                layer = at;
                break;
            }
        }
        if (layer == nullptr) layer = CreateDynamicLayer(d);
    }
    AddInstanceToLayer(layer, instance, 0);
}

void CRoom::RemoveInstanceFromLayer(CInstance* instance) {
    if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) return;
    // The element is found by instance id: a `layer` write may have changed
    // the instance's layer id without moving its element.
    LayerInstanceElement* element = instanceElementMap.Get(instance->id);
    if (element != nullptr && element->layer != nullptr) {
        RemoveInstanceElement(element->layer, instance);
        return;
    }
    // There is no linked element to take away, so only the instance's flags and layer id are
    // cleared.
    Room_SetInstanceLayer(instance, nullptr);
}

// Takes the element out of both maps, the layer and the pool, then clears the instance's side. It
// may also free the layer, so a caller must not use a pointer to a dynamic layer after this call.
void CRoom::RemoveInstanceElement(RoomLayer* layer, CInstance* instance) {
    if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) return;
    LayerInstanceElement* element = instanceElementMap.Get(instance->id);
    if (element == nullptr || element->layer == nullptr) return;
    // The element's own layer is the truth here. When the caller names another, nothing is
    // unlinked, as that would upset the lists of the wrong layer.
    if (element->layer != layer) {
        VM_Warning("Layer system integrity compromised, instance %d not on layer %d\n", instance->id, layer->id);
        return;
    }
    // The element leaves the maps and the layer before it goes back to the pool, since its id and
    // links are needed for that. The cache is cleared too, or it would point at a freed element.
    instanceElementMap.Remove(instance->id);
    elementMap.Remove(element->id);
    UnlinkElement(layer, element);
    if (elementCache == element) elementCache = nullptr;
    ElementPool_Free(element);
    Room_SetInstanceLayer(instance, nullptr);
    // A dynamic layer lasts as long as it has elements. It is unlinked and dropped from the map
    // before it is freed, and its id is read while it still exists.
    if (layer->dynamic && layer->elementCount == 0) {
        UnlinkLayer(layer);
        layerMap.Remove(layer->id);
        LayerPool_Free(layer);
    }
}

// Makes the instance, adds it and gives it its body. Its create event is not run here. The check
// comes first, so that an error leaves no id used up and no half-added instance.
CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
    CheckCreate(objectIndex);
    auto* instance = new CInstance(x, y, Instance_NextId(), objectIndex, true);
    // The depth is set before AddInstance, which picks the layer by it.
    instance->depth = float(depth);
    AddInstance(instance);
    CreatePhysicsBody(this, instance);
    return instance;
}

// Enters the instance in its object's container, the active list, the id index and a layer, and
// reports it to the spatial index last, once its layer is settled.
void CRoom::AddInstance(CInstance* instance) {
    ObjectContainer_Add(instance);
    RoomList_Append(activeInstances, instance);
    InstanceIds_Add(instance);
    AddInstanceAtDepth(instance);
    Room_SpatialInstanceCreated(instance);
}

// Like CreateInstanceAtDepth, but on a layer the caller names, so no search by depth takes place.
// A null layer returns null before an id is taken.
CInstance* CRoom::CreateInstanceOnLayer(float x, float y, RoomLayer* layer, int32_t objectIndex) {
    if (layer == nullptr) return nullptr;
    CheckCreate(objectIndex);
    auto* instance = new CInstance(x, y, Instance_NextId(), objectIndex, true);
    instance->depth = float(layer->depth);
    ObjectContainer_Add(instance);
    RoomList_Append(activeInstances, instance);
    InstanceIds_Add(instance);
    AddInstanceToLayer(layer, instance, 0);
    Room_SpatialInstanceCreated(instance);
    CreatePhysicsBody(this, instance);
    return instance;
}

void CRoom::CopyFromAsset(const CRoom* asset, bool reset, bool createInstances) {
    // The reset runs even for a null asset, so such a call with reset set leaves a room of default
    // values.
    if (reset) SetDefaults();
    if (asset == nullptr) return;
    caption = asset->caption;
    hasCaption = asset->hasCaption;
    width = asset->width;
    height = asset->height;
    speed = asset->speed;
    persistent = asset->persistent;
    creationCodeText = asset->creationCodeText;
    creationCode = asset->creationCode;
    physicsEnabled = asset->physicsEnabled;
    physicsGravityX = asset->physicsGravityX;
    physicsGravityY = asset->physicsGravityY;
    physicsPixToMeters = asset->physicsPixToMeters;
    // The world comes before the instances, which make their bodies in it.
    physicsWorld.reset();
    if (asset->physicsWorld && Room_ElementServices().copyPhysicsWorld != nullptr) {
        physicsWorld.reset(Room_ElementServices().copyPhysicsWorld(*asset->physicsWorld));
    }
    enableViews = asset->enableViews;
    clearViewportBackground = asset->clearViewportBackground;
    clearDisplayBuffer = asset->clearDisplayBuffer;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        // The surface id of the running view is carried over the copy, which would otherwise
        // replace it with the asset's. The camera is cloned, so changes made to it while the room
        // runs do not reach the asset's camera; a view with no camera to clone gets -1.
        const int32_t surface = views[i].surfaceId;
        views[i] = asset->views[i];
        views[i].surfaceId = surface;
        const ViewCamera* copy = Camera_Manager().Clone(asset->views[i].cameraID);
        views[i].cameraID = copy != nullptr ? copy->id : -1;
    }
    name = asset->name;
    // The layers are copied before the instances are made, because the loop below looks up their
    // instance elements by id.
    CopyLayersFrom(*asset);
    if (madeAtRunTime) {
        // A room made at run time is an asset of its own: its own entry and
        // its own copy of the source's records.
        MakeBlankEntry(asset->ownedEntry ? asset->ownedEntry->speed : asset->speed);
        instanceRecords = asset->instanceRecords
                              ? std::make_shared<std::vector<RoomInstanceRecord>>(*asset->instanceRecords)
                              : nullptr;
    } else {
        // Other rooms share the entry and the records with the asset, so these must not be changed
        // through this room.
        dataEntry = asset->dataEntry;
        ownedEntry = asset->ownedEntry;
        instanceRecords = asset->instanceRecords;
    }

    // The asset is what is compared, not this running copy of it.
    const bool first = Room_IsFirstRoom(asset);
    creationOrder.clear();
    // The stored order rules the first entry of the first room. Data that
    // stores none (older entries, an empty list) keeps the record order, so
    // that the first room's instances still get their creation events.
    const bool storedOrder = !asset->creationOrder.empty() && !g_firstRoomEntered && first;
    if (storedOrder) creationOrder = asset->creationOrder;

    if (createInstances && dataEntry != nullptr && instanceRecords) {
        const std::vector<CInstance*>& carried = Room_CarriedInstances();
        for (const RoomInstanceRecord& r : *instanceRecords) {
            // A negative object index marks a record with no object to make an instance of.
            if (r.objectIndex < 0) continue;
            bool replaced = false;
            // An instance carried over from the last room that has this record's id takes its
            // place. Making a second one would put two instances under one id.
            for (const CInstance* c : carried) replaced = replaced || c->id == r.id;
            if (replaced) continue;
            auto* instance = new CInstance(float(r.x), float(r.y), r.id, r.objectIndex, true);
            instance->creationCode = Code_Get(r.creationCode);
            instance->preCreationCode = Code_Get(r.preCreationCode);
            instance->SetImageXScale(r.xscale);
            instance->SetImageYScale(r.yscale);
            instance->imageSpeed = r.imageSpeed;
            // The two sequence heads start at the same value as the image index, so the first step
            // sees no jump between the old and the new position.
            instance->imageIndex = instance->sequenceHead = instance->sequenceHeadPrevious = float(r.imageIndex);
            // The low 24 bits are the blend colour and the high 8 the alpha: 0x80FF0000 gives a
            // blend of 0xFF0000 and an alpha of 128 / 255, about 0.5.
            instance->imageBlend = r.colour & 0xFFFFFF;
            instance->UpdateSimpleDrawFlag();
            instance->imageAlpha = float(r.colour >> 24) / 255.0f;
            instance->UpdateSimpleDrawFlag();
            instance->SetImageAngle(r.angle);
            // The layer data normally has an element waiting for this id, and the instance fills
            // it. A record without one is placed by the instance's depth.
            if (LayerInstanceElement* element = instanceElementMap.Get(r.id); element && element->layer) {
                AddInstanceToLayer(element->layer, instance, 0);
            } else {
                AddInstanceAtDepth(instance);
            }
            ObjectContainer_Add(instance);
            RoomList_Append(activeInstances, instance);
            InstanceIds_Add(instance);
            Room_SpatialInstanceCreated(instance);
            // Without a stored order the ids are noted in record order, leaving out the records
            // skipped above. Room_RunCreation later works through this list.
            if (!storedOrder) creationOrder.push_back(r.id);
        }
        // Bodies once every instance is in place: a body whose object data
        // raises an error leaves a whole room behind.
        for (CInstance* instance = activeInstances.first; instance; instance = instance->roomNext) {
            // Instances that already have a body are passed over, so none gets a second one.
            if (instance->physicsObject == nullptr) CreatePhysicsBody(this, instance);
        }
    }
    // Set last, as storedOrder above reads the old value. It is set even when createInstances is
    // false.
    if (first) g_firstRoomEntered = true;
}

// Takes the instance out of its layer, the id index, its room list and its object's container,
// running no events. The list is chosen by the instance's flag, so that flag has to agree with the
// list it is really in.
void Room_RemoveInstance(CRoom* room, CInstance* instance) {
    room->RemoveInstanceFromLayer(instance);
    InstanceIds_Remove(instance);
    Instance_Detach(instance);
    if ((instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0) {
        RoomList_Unlink(room->deactivatedInstances, instance);
    } else {
        RoomList_Unlink(room->activeInstances, instance);
    }
    ObjectContainer_Remove(instance);
}

void CRoom::RemoveManagedInstances() {
    for (RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        for (CInstance* instance = list->first; instance;) {
            // The next link is read before the removal, which takes the instance out of the list
            // being walked.
            CInstance* next = instance->roomNext;
            if ((instance->instanceFlags & INSTANCE_FLAG_MANAGED) != 0) {
                // An instance removed here will not be met by ProcessDestroyed, so what it added
                // to the two counts is taken back.
                if ((instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) --g_destroyedCount;
                if ((instance->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY) != 0) --g_delayedDestroyCount;
                instance->instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
                Room_RemoveInstance(this, instance);
            }
            instance = next;
        }
    }
    // The counts serve as a test against 0, and a negative one would make ProcessDestroyed walk
    // the lists for nothing.
    if (g_destroyedCount < 0) g_destroyedCount = 0;
    if (g_delayedDestroyCount < 0) g_delayedDestroyCount = 0;
}

void CRoom::ProcessDestroyed() {
    // Comes before the count is tested, as the destroys finished here can raise it and are then
    // freed in the same pass.
    FinishDelayedDestroys(this);
    if (g_destroyedCount == 0) return;
    // A mass free drops the index first and rebuilds it once afterwards
    // instead of removing the entries one by one.
    int32_t freeing = 0;
    // The running count is a cheap first test. Since it is not kept per room, the instances of
    // this room are then counted, and that number decides.
    if (g_destroyedCount > ROOM_SPATIAL_MASS_FREE) {
        for (RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
            for (CInstance* instance = list->first; instance; instance = instance->roomNext) {
                if ((instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) ++freeing;
            }
        }
    }
    const RoomElementServices& spatial = Room_ElementServices();
    // The limit itself is not a mass free: with exactly ROOM_SPATIAL_MASS_FREE instances to free,
    // the index stays and is not rebuilt.
    const bool massFree = freeing > ROOM_SPATIAL_MASS_FREE;
    if (massFree && spatial.spatialDeleteAll) spatial.spatialDeleteAll();
    for (RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        for (CInstance* instance = list->first; instance;) {
            CInstance* next = instance->roomNext;
            if ((instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) Room_RemoveInstance(this, instance);
            instance = next;
        }
    }
    g_destroyedCount = 0;
    // Rebuilt after the last removal, so the new index holds no freed instance.
    if (massFree && spatial.spatialRebuildAll) spatial.spatialRebuildAll(false);
}

void CRoom::PerformCleanUp() {
    for (CInstance* instance = activeInstances.first; instance;) {
        CInstance* next = instance->roomNext;
        // Runs event 12 for the persistent instances of the active list, which Clear leaves out
        // when it runs the same event. Nothing is removed here.
        if ((instance->instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0) Perform_Event(instance, instance, 12, 0);
        instance = next;
    }
}

// Empties the room in two passes, first the events and then the removals, so that event code still
// finds the other instances in place. The room's data is then dropped and its fields return to
// their defaults.
void CRoom::Clear() {
    CRoom* previous = Room_Current;
    // The events run with this room as the current one, so game code that asks for the current
    // room gets the one being cleared.
    Room_Current = this;
    constexpr uint32_t kKept = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_UI_LAYER;
    for (RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        for (CInstance* instance = list->first; instance;) {
            CInstance* next = instance->roomNext;
            // In the active list, instances flagged as deactivated are skipped as well. For the
            // other list the flag is no reason to skip, or its instances would get no event.
            const uint32_t skip = list == &activeInstances ? kKept | INSTANCE_FLAG_DEACTIVATED : kKept;
            if ((instance->instanceFlags & skip) == 0) {
                instance->instanceFlags |= INSTANCE_FLAG_DESTROY_STARTED;
                Perform_Event(instance, instance, 12, 0);
            }
            instance = next;
        }
    }
    // Takes the first instance until the list is empty, persistent ones included, so an instance
    // that is to live on must have left the room before Clear. The loop ends only if each removal
    // unlinks the head of this very list.
    for (RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        while (CInstance* instance = list->first) Room_RemoveInstance(this, instance);
    }
    instanceRecords.reset();
    dataEntry = nullptr;
    ownedEntry.reset();
    SetDefaults();
    // The former current room is put back, unless it was this one, which is now empty; then there
    // is none.
    Room_Current = previous == this ? nullptr : previous;
    Room_SpatialRebuild();
}

void Room_RunCreation(CRoom* room) {
    std::vector<int32_t> order;
    // The swap empties the room's own list, so a second call finds nothing to do, and event code
    // that changes that list does not disturb this loop.
    order.swap(room->creationOrder);
    for (int32_t id : order) {
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr) continue;
        // A carried instance was created in an earlier room, so it gets no creation events here.
        // The mark is cleared, so that it counts for this one entry.
        if ((instance->instanceFlags & INSTANCE_FLAG_CARRIED) != 0) {
            instance->instanceFlags &= ~INSTANCE_FLAG_CARRIED;
            continue;
        }
        // An event of an earlier instance may have destroyed this one already, so its creation is
        // skipped.
        if ((instance->instanceFlags & kSkipped) != 0) continue;
        RValue result;
        RValue_InitUndefined(&result);
        Perform_Event(instance, instance, 14, 0);
        // The order is event 14, the pre-creation code, event 0, then the creation code.
        // RunsCreationCode is asked anew before each code, since an event just run may have
        // requested a room change: if event 0 does so, the creation code of a non-persistent
        // instance in a non-persistent room is left out, unless it is on a UI layer.
        if (instance->preCreationCode && RunsCreationCode(room, instance))
            Code_ExecuteOrReport(instance, instance, instance->preCreationCode, &result, 0);
        instance->instanceFlags |= INSTANCE_FLAG_CREATED;
        Perform_Event(instance, instance, 0, 0);
        if (instance->creationCode && RunsCreationCode(room, instance))
            Code_ExecuteOrReport(instance, instance, instance->creationCode, &result, 0);
        RValue_FreeIfCounted(&result);
    }
}
