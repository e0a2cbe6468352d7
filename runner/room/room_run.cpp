// Entering and leaving rooms: the stored-room table, the instances carried
// from one room into the next, and the start and end events in their order.
#include <memory>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/room/camera.h"
#include "runner/room/layer_effects.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_error.h"

namespace {

std::vector<std::unique_ptr<CRoom>> g_stored;
std::vector<CInstance*> g_carried;

// Other-event numbers of the room and game start and end events.
constexpr int32_t kEventOther = 7;
constexpr int32_t kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5;
// The event type the room creation code runs under.
constexpr int32_t kRoomCreationEventType = -2;

// The current event and the error context of the room creation code, put
// back however the code ends (a script exception passes through here).
class RoomCreationScope {
public:
    RoomCreationScope()
        : type_(g_CurrentEventType), number_(g_CurrentEventNumber), context_(g_ErrorContext) {
        g_CurrentEventType = kRoomCreationEventType;
        g_CurrentEventNumber = 0;
        // Its errors get the "in Room Creation Code for room" header.
        g_ErrorContext = ErrorContext{};
        g_ErrorContext.eventType = ERROR_EVENT_ROOM_CREATION;
    }
    ~RoomCreationScope() {
        g_CurrentEventType = type_;
        g_CurrentEventNumber = number_;
        g_ErrorContext = context_;
    }
    RoomCreationScope(const RoomCreationScope&) = delete;
    RoomCreationScope& operator=(const RoomCreationScope&) = delete;

private:
    int32_t type_;
    int32_t number_;
    ErrorContext context_;
};

void RunRoomCreationCode(CRoom* room) {
    if (!room->creationCode) return;
    auto* global = reinterpret_cast<CInstance*>(GC_GlobalObject());
    RoomCreationScope scope;
    RValue result;
    RValue_InitUndefined(&result);
    Code_ExecuteOrReport(global, global, room->creationCode.get(), &result, 0);
    RValue_FreeIfCounted(&result);
}

// After each group of start or end events: the changes the events queued
// (object changes, activations) take effect and destroyed instances go.
void ApplyChanges(CRoom* room) {
    Room_ProcessPendingChanges();
    room->ProcessDestroyed();
}

// Takes a persistent or UI-layer instance out of the room being left; it
// keeps its object binding and stays alive in the object container.
void Carry(CRoom* room, RoomInstanceList& list, CInstance* instance) {
    instance->instanceFlags |= INSTANCE_FLAG_CARRIED;
    if ((instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) == 0) room->RemoveInstanceFromLayer(instance);
    InstanceIds_Remove(instance);
    RoomList_Unlink(list, instance);
    g_carried.push_back(instance);
}

}  // namespace

const std::vector<CInstance*>& Room_CarriedInstances() { return g_carried; }

CRoom* Room_GetStored(int32_t index) {
    if (index < 0 || size_t(index) >= g_stored.size()) return nullptr;
    return g_stored[size_t(index)].get();
}

int32_t Room_StoredCount() { return int32_t(g_stored.size()); }

std::unique_ptr<CRoom> Room_TakeStored(int32_t index) {
    if (index < 0 || size_t(index) >= g_stored.size() || !g_stored[size_t(index)]) return nullptr;
    std::unique_ptr<CRoom> room = std::move(g_stored[size_t(index)]);
    for (RoomView& view : room->views) view.cameraID = -1;
    return room;
}

void Room_PutStored(int32_t index, std::unique_ptr<CRoom> room) {
    if (index < 0) return;
    if (size_t(index) >= g_stored.size()) g_stored.resize(size_t(index) + 1);
    g_stored[size_t(index)] = std::move(room);
}

void Room_ResizeStored(int32_t count) { g_stored.resize(size_t(count > 0 ? count : 0)); }

void Room_SizeStoredRooms() {
    if (g_stored.size() < size_t(Room_Count())) g_stored.resize(size_t(Room_Count()));
}

void Room_ProcessDestroyedCurrent() {
    if (Room_Current != nullptr) Room_Current->ProcessDestroyed();
}

void Room_Start(int32_t index, bool gameStart) {
    Room_SizeStoredRooms();
    const CRoom* asset = Room_GetAsset(index);
    if (asset == nullptr) return;
    CRoom* room = Room_GetStored(index);
    const bool fresh = room == nullptr;
    if (fresh) {
        g_stored[size_t(index)] = std::make_unique<CRoom>();
        room = g_stored[size_t(index)].get();
        room->CopyFromAsset(asset, false, true);
    } else {
        // A stored persistent room: its instances rejoin the id map and
        // (the active ones) their objects' lists.
        for (CInstance* instance = room->activeInstances.first; instance; instance = instance->roomNext) {
            InstanceIds_Add(instance);
            if (instance->objectType) instance->objectType->AddInstance(instance);
        }
        for (CInstance* instance = room->deactivatedInstances.first; instance; instance = instance->roomNext) {
            InstanceIds_Add(instance);
        }
    }
    Room_Current = room;
    Camera_Manager().RoomStart();
    Room_UpdateWindowSize();
    // The UI-class layers of the room left come back first, then the
    // carried instances, then every element gets its runtime object.
    room->FlushPendingLayers();
    if (Room_ElementServices().placeUILayers != nullptr) Room_ElementServices().placeUILayers(room);
    for (CInstance* instance : g_carried) {
        const bool deactivated = (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0;
        RoomList_Append(deactivated ? room->deactivatedInstances : room->activeInstances, instance);
        InstanceIds_Add(instance);
        room->AddInstanceAtDepth(instance);
    }
    // The index starts over with this room's instances.
    const RoomElementServices& spatial = Room_ElementServices();
    if (fresh && spatial.spatialClearAllTracked) spatial.spatialClearAllTracked();
    if (spatial.spatialRebuildAll) spatial.spatialRebuildAll(true);
    for (CInstance* instance = room->activeInstances.first; instance; instance = instance->roomNext) {
        Room_SpatialInstanceCreated(instance);
    }
    if (Room_ElementServices().particlesRoomStart != nullptr) Room_ElementServices().particlesRoomStart();
    room->InstantiateLayers();
    if (fresh) Room_RunCreation(room);
    ApplyChanges(room);
    for (CInstance* instance : g_carried) instance->instanceFlags &= ~INSTANCE_FLAG_CARRIED;
    g_carried.clear();
    if (gameStart) {
        PerformEventAll(kEventOther, kGameStart);
        ApplyChanges(room);
    }
    if (fresh) RunRoomCreationCode(room);
    PerformEventAll(kEventOther, kRoomStart);
    EffectsManager_CallOnRoomLayers("room_start", nullptr, false);
    ApplyChanges(room);
}

void Room_End(int32_t index, bool gameEnding) {
    CRoom* room = Room_GetStored(index);
    if (room == nullptr) room = Room_Current;
    if (room == nullptr) return;
    Room_Current = room;
    ApplyChanges(room);
    EffectsManager_CallOnRoomLayers("room_end", room, false);
    PerformEventAll(kEventOther, kRoomEnd);
    ApplyChanges(room);
    if (gameEnding) {
        PerformEventAll(kEventOther, kGameEnd);
        room->PerformCleanUp();
        ApplyChanges(room);
    }
    if (Room_ElementServices().particlesRoomEnd != nullptr) Room_ElementServices().particlesRoomEnd();
    if (!gameEnding) {
        for (CInstance* instance = room->activeInstances.first; instance;) {
            CInstance* next = instance->roomNext;
            const uint32_t flags = instance->instanceFlags;
            const bool carried = (flags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_UI_LAYER)) != 0 &&
                                 (flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) == 0;
            if (carried) Carry(room, room->activeInstances, instance);
            instance = next;
        }
        // A deactivated instance of a UI-class layer goes with its layer's
        // element, which the layer carries; left behind, it would go with
        // the room and leave its element empty in the next one.
        for (CInstance* instance = room->deactivatedInstances.first; instance;) {
            CInstance* next = instance->roomNext;
            const uint32_t flags = instance->instanceFlags;
            if ((flags & INSTANCE_FLAG_ON_UI_LAYER) != 0 && (flags & INSTANCE_FLAG_DESTROYED) == 0) {
                Carry(room, room->deactivatedInstances, instance);
            }
            instance = next;
        }
    }
    for (const RoomView& view : room->views) {
        if (ViewCamera* camera = Camera_Manager().GetCamera(view.cameraID)) {
            camera->kept = room->persistent && !gameEnding;
        }
    }
    Camera_Manager().RoomEnd();
    if (room->persistent && !gameEnding) {
        room->DetachUILayers();
        // Kept for the next visit, out of the id map and the object lists.
        for (CInstance* instance = room->activeInstances.first; instance; instance = instance->roomNext) {
            InstanceIds_Remove(instance);
            Object_UnlistInstance(instance);
        }
        for (CInstance* instance = room->deactivatedInstances.first; instance; instance = instance->roomNext) {
            InstanceIds_Remove(instance);
        }
        room->UninstantiateLayers();
    } else {
        room->UninstantiateLayers();
        // Its UI-class layers go on to the next room; the game's end takes
        // them down with the rest.
        if (!gameEnding) room->ClearLayers(true);
        room->Clear();
        if (index >= 0 && size_t(index) < g_stored.size() && g_stored[size_t(index)].get() == room) {
            g_stored[size_t(index)].reset();
        }
    }
    Room_Current = nullptr;
    if (Room_ElementServices().spatialResetAll) Room_ElementServices().spatialResetAll();
}

void Room_FreeStoredRooms() {
    for (std::unique_ptr<CRoom>& room : g_stored) {
        if (!room) continue;
        room->Clear();
        room.reset();
    }
    g_stored.clear();
    Room_ReleaseCarriedInstances();
    Room_Current = nullptr;
}

void Room_ReleaseCarriedInstances() {
    Room_ReleaseCarriedLayers();
    for (CInstance* instance : g_carried) {
        instance->instanceFlags &= ~INSTANCE_FLAG_CARRIED;
        Run_ForgetObject(instance);
        Object_UnlistInstance(instance);
        instance->objectType = nullptr;
        ObjectContainer_Remove(instance);
    }
    g_carried.clear();
}
