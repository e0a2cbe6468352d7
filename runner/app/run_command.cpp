// The instance commands.
#include "runner/app/run_command.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "runner/app/run_room.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/gamedata/game_file.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object_type.h"
#include "runner/room/room_instances.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/variable_clone.h"
#include "runner/vm/vm_error.h"

namespace {

// Carries out requests from game code on the current room: instances are made, copied, changed,
// destroyed, measured and counted, and room changes are requested. Creation checks the room and
// object, links the owner, then sends pre-create and create events. Destruction goes through
// DestroyOnce, whose flags keep it from happening twice; it marks instances and does not free
// them. Searches and counts walk the room's active list or an object's list and pass over
// instances that Live rejects. Events run game code that may call back into these commands, so
// marks are set and lists gathered with that in mind.
constexpr int32_t kTargetAll = -3;
// Splits target numbers: from 100000 up they are instance ids, below that object indexes or the
// negative special targets.
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kEventCreate = 0, kEventDestroy = 1, kEventCleanUp = 12, kEventPreCreate = 14;

// Two flags, because the list must not start again after it has finished nor from inside itself
// while one of its own entries is running.
bool g_gameEndCodeRan = false;
bool g_gameEndCodeRunning = false;

bool IsInstance(const CInstance* instance) {
    return instance != nullptr && instance->objectKind == OBJECT_KIND_INSTANCE;
}

// Reads the flags directly, so callers rule out null first.
bool Live(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0; }

// Tests the type the instance has now, not the list it sits in; the two can differ while an object
// change waits to be applied. An instance without a type belongs to no object.
bool OfObject(const CInstance* instance, int32_t object) {
    const ObjectType* type = instance->objectType;
    return type != nullptr && (type->index == object || type->HasAncestor(object));
}

void SetOwner(CInstance* instance, ZQObjectBase* owner) {
    // Without an owner the three sequence flags stay as they were, so an ordinary instance is not
    // taken for one a sequence drives.
    if (owner == nullptr) return;
    instance->instanceFlags |=
        INSTANCE_FLAG_CREATED_BY_SEQUENCE | INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;
    instance->owningSequence = owner;
    // Tells the collector about the reference just stored; a store it does not hear of could let
    // it miss that owner is still in use.
    GC_WriteBarrier(instance, owner);
}

// Calls f for every live instance of the target: the room's active list for
// -3, else the object's instances including descendants.
template <typename F>
void EachOfTarget(int32_t target, F f) {
    // An instance id yields nothing here, so nearest and furthest return null for one;
    // Command_InstanceNumber handles ids before it gets this far.
    if (Room_Current == nullptr || target >= kFirstInstanceId) return;
    if (target == kTargetAll) {
        // Links are followed after f returns, so f must not unlink the instance it is given. The
        // callbacks in use only compare or count.
        for (CInstance* instance = Room_Current->activeInstances.first; instance; instance = instance->roomNext) {
            if (Live(instance)) f(instance);
        }
        return;
    }
    const ObjectType* type = ObjectType_Find(target);
    if (type == nullptr) return;
    for (const SLinkedList::Node* node = type->instancesWithDescendants.Head(); node; node = node->next) {
        if (node->item && Live(node->item)) f(node->item);
    }
}

CInstance* Extreme(float x, float y, int32_t target, bool nearest) {
    CInstance* best = nullptr;
    // Both start values lose to an ordinary distance. For furthest it is -1 rather than 0, so that
    // a lone instance exactly on the point, at distance 0, is still found.
    float bestDistance = nearest ? FLT_MAX : -1.0f;
    EachOfTarget(target, [&](CInstance* instance) {
        const float dx = instance->x - x;
        const float dy = instance->y - y;
        // Squared distances order the same way as real ones, so no root is taken: from (0, 0),
        // instances at (3, 4) and (6, 8) compare as 25 and 100.
        const float d = dx * dx + dy * dy;
        if (nearest ? d < bestDistance : d > bestDistance) {
            bestDistance = d;
            best = instance;
        }
    });
    return best;
}

}  // namespace

namespace {

// Whether an instance of the object can be made: a room runs and the object
// is loaded (an object that is not is reported).
bool CanCreate(int32_t object) {
    if (Room_Current == nullptr) return false;
    if (Object_Exists(object)) return true;
    VM_RaiseError("Creating instance for non-existing object: %d", object);
    return false;
}

// The initial values, the created mark and the create event.
void FinishCreation(CInstance* instance, ZQObjectBase* initial) {
    // Comes before the create event, so that the event's code already sees the initial values.
    if (initial != nullptr) Instance_RebindStructMethods(instance, initial);
    instance->instanceFlags |= INSTANCE_FLAG_CREATED;
    Perform_Event(instance, instance, kEventCreate, 0);
}

CInstance* CreateOnLayer(int32_t object, float x, float y, RoomLayer* layer, ZQObjectBase* owner,
                         ZQObjectBase* initial) {
    CInstance* instance = Room_Current->CreateInstanceOnLayer(x, y, layer, object);
    // Set before pre-create, so that even the first event finds the owner in place.
    SetOwner(instance, owner);
    // An instance whose events are refused (a room change is pending) is
    // made, but not created.
    if (Perform_Event(instance, instance, kEventPreCreate, 0)) FinishCreation(instance, initial);
    return instance;
}

}  // namespace

CInstance* Command_CreateInstanceDepth(int32_t object, float x, float y, int32_t depth, ZQObjectBase* owner,
                                       ZQObjectBase* initial) {
    if (!CanCreate(object)) return nullptr;
    CInstance* instance = Room_Current->CreateInstanceAtDepth(x, y, depth, object);
    SetOwner(instance, owner);
    Perform_Event(instance, instance, kEventPreCreate, 0);
    FinishCreation(instance, initial);
    return instance;
}

CInstance* Command_CreateInstanceLayer(int32_t object, float x, float y, int32_t layerId, ZQObjectBase* owner,
                                       ZQObjectBase* initial) {
    // Has to come before the layer lookup, which uses Room_Current without a check of its own.
    if (!CanCreate(object)) return nullptr;
    RoomLayer* layer = Room_Current->FindLayerById(layerId);
    if (layer == nullptr) {
        VM_RaiseError("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    return CreateOnLayer(object, x, y, layer, owner, initial);
}

CInstance* Command_CreateInstanceLayerName(int32_t object, float x, float y, const char* layerName,
                                           ZQObjectBase* owner, ZQObjectBase* initial) {
    if (!CanCreate(object)) return nullptr;
    RoomLayer* layer = Room_Current->FindLayerByName(layerName);
    if (layer == nullptr) {
        // A null name is shown as an empty one, since %s needs a real string.
        VM_RaiseError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(object, x, y, layer, owner, initial);
}

namespace {

// What a copy does not take over from its source: the marks of the lists,
// index and layer the source sits in, and where its life stands, so that the
// copy is a live instance in the active list.
constexpr uint32_t kNotCopied = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE |
                                INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_CHANGE_PENDING |
                                INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROYED |
                                INSTANCE_FLAG_DESTROY_STARTED | INSTANCE_FLAG_DELAYED_DESTROY |
                                INSTANCE_FLAG_DELAYED_DESTROY_EVENT;

}  // namespace

CInstance* Command_InstanceCopy(CInstance* source, bool events) {
    if (Room_Current == nullptr) return nullptr;
    if (!IsInstance(source)) {
        VM_RaiseError("instance_copy : source is not an instance");
        return nullptr;
    }
    // The managed mark is not among kNotCopied, so the copy is managed exactly when its source is,
    // and the source's mark answers for both.
    Rollback_CheckManagedCreate((source->instanceFlags & INSTANCE_FLAG_MANAGED) != 0);
    const int32_t id = Instance_NextId();
    auto* copy = new CInstance(source->x, source->y, id, source->objectIndex, true);
    copy->CopyFrom(source, true);
    // Written again after CopyFrom, so that the copy is sure to carry its own id, not the
    // source's, when it joins the room.
    copy->id = id;
    // Must precede AddInstance. A source copied from within its own destroy event has the
    // destroy-started mark; if the copy kept it, DestroyOnce would return at once and the copy
    // could not be destroyed.
    copy->instanceFlags &= ~kNotCopied;
    Room_Current->AddInstance(copy);
    if (events) {
        Perform_Event(copy, copy, kEventPreCreate, 0);
        copy->instanceFlags |= INSTANCE_FLAG_CREATED;
        Perform_Event(copy, copy, kEventCreate, 0);
    }
    return copy;
}

namespace {

// In rollback mode a managed instance is only marked pending, once, stamped
// with the current frame; the room completes it once that frame is
// confirmed. immediate destroys at once in any mode.
void DestroyOnce(CInstance* instance, bool destroyEvent, bool immediate) {
    if (!IsInstance(instance)) {
        VM_RaiseError("not an instance");
        return;
    }
    // Also stops recursion: a destroy event that destroys its own instance comes back here and
    // returns.
    if ((instance->instanceFlags & INSTANCE_FLAG_DESTROY_STARTED) != 0) return;
    Rollback_CheckManagedDestroy((instance->instanceFlags & INSTANCE_FLAG_MANAGED) != 0);
    if (!immediate && g_RollbackState.rollbackMode && (instance->instanceFlags & INSTANCE_FLAG_MANAGED) != 0) {
        // A repeated request changes nothing: an instance stamped at frame 10 and asked for again
        // at frame 12 keeps stamp 10, and the first call's choice about the destroy event stands.
        if ((instance->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY) != 0) return;
        instance->instanceFlags |= INSTANCE_FLAG_DELAYED_DESTROY;
        if (destroyEvent) instance->instanceFlags |= INSTANCE_FLAG_DELAYED_DESTROY_EVENT;
        instance->delayedDestroyFrame = g_RollbackState.currentFrame;
        Room_CountDelayedDestroy();
        return;
    }
    // The real destruction replaces a pending one, so the waiting marks go before the events run.
    instance->instanceFlags &= ~(INSTANCE_FLAG_DELAYED_DESTROY | INSTANCE_FLAG_DELAYED_DESTROY_EVENT);
    // Set ahead of the events, because the check above relies on it when they call back in.
    instance->instanceFlags |= INSTANCE_FLAG_DESTROY_STARTED;
    if (destroyEvent) Perform_Event(instance, instance, kEventDestroy, 0);
    Perform_Event(instance, instance, kEventCleanUp, 0);
    // Follows both events, so their code still finds the instance without the destroyed mark.
    instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    Room_CountDestroyed();
}

}  // namespace

void Instance_Destroy(CInstance* instance) { DestroyOnce(instance, true, false); }

void Instance_DestroyNow(CInstance* instance, bool destroyEvent) { DestroyOnce(instance, destroyEvent, true); }

void Instance_DestroyCall(int32_t target, CInstance* self, CInstance* other, bool destroyEvent) {
    // Gathered first: destroy events may make or destroy instances.
    std::vector<CInstance*> doomed;
    InstanceIterator walk;
    for (walk.Init(target, self, other, false); walk.Current() != nullptr; walk.Advance()) {
        ZQObjectBase* object = walk.Current();
        // A target can also name objects that are not instances; they are passed over before the
        // cast below, which would be wrong for them.
        if (object->objectKind != OBJECT_KIND_INSTANCE) continue;
        auto* instance = static_cast<CInstance*>(object);
        if ((instance->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) == 0) {
            doomed.push_back(instance);
        }
    }
    // An earlier instance's event may already have destroyed a later one in the list; DestroyOnce
    // then sees its mark and returns, so its events do not run twice.
    for (CInstance* instance : doomed) DestroyOnce(instance, destroyEvent, false);
}

bool Instance_ExistsCall(int32_t target, CInstance* self, CInstance* other) {
    // Self and other are tested directly, without a walk; a caller that is null or a struct simply
    // gives false.
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        const CInstance* instance = target == TARGET_SELF ? self : other;
        return IsInstance(instance) && Live(instance);
    }
    InstanceIterator walk;
    for (walk.Init(target, self, other, false); walk.Current() != nullptr; walk.Advance()) {
        const ZQObjectBase* object = walk.Current();
        if (object->objectKind == OBJECT_KIND_INSTANCE && Live(static_cast<const CInstance*>(object))) return true;
    }
    return false;
}

void Command_InstanceChange(CInstance* instance, int32_t object, bool events) {
    if (!Object_Exists(object)) {
        VM_RaiseError("Asking to change into non-existing object: %d", object);
        return;
    }
    // Changing to the object it already has does nothing, not even events. The null test only
    // protects this comparison; a null instance is reported by the next check.
    if (instance != nullptr && instance->objectIndex == object) return;
    if (!IsInstance(instance)) {
        VM_RaiseError("not an instance");
        return;
    }
    if (!events) {
        instance->ChangeObject(object);
        return;
    }
    // An instance already being destroyed has had, or is now having, these events, so they are not
    // sent again. They precede ChangeObject so that the old object handles them; pre-create and
    // create follow it and go to the new one.
    if ((instance->instanceFlags & INSTANCE_FLAG_DESTROY_STARTED) == 0) {
        Perform_Event(instance, instance, kEventDestroy, 0);
        Perform_Event(instance, instance, kEventCleanUp, 0);
    }
    instance->ChangeObject(object);
    Perform_Event(instance, instance, kEventPreCreate, 0);
    Perform_Event(instance, instance, kEventCreate, 0);
}

void Command_PositionDestroy(float x, float y) {
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Read before any event runs, so that the walk does not depend on what the event does to
        // this instance's link.
        CInstance* next = instance->roomNext;
        if (instance->CollisionPoint(x, y, true)) Instance_Destroy(instance);
        instance = next;
    }
}

void Command_PositionChange(float x, float y, int32_t object, bool events) {
    // Checked once up front, so a bad object gives one error rather than one for each instance
    // hit, and gives it even when nothing lies under the point.
    if (!Object_Exists(object)) {
        VM_RaiseError("Asking to change into non-existing object: %d", object);
        return;
    }
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->roomNext;
        if (instance->CollisionPoint(x, y, true)) Command_InstanceChange(instance, object, events);
        instance = next;
    }
}

void Command_RoomGoto(int32_t room) {
    // Refused without an error, so that a late room change cannot replace the end already under
    // way.
    if (Run_IsGameEnding()) {
        g_pDebugConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    // transition_kind needs no reset: it always reads 0.
    if (!Room_Exists(room)) {
        // The end is requested before the error is raised, so that the game
        // ends even when the error unwinds the caller.
        Run_RequestRoomSwitch(ROOM_REQUEST_FATAL);
        VM_RaiseError("Unexisting room number: %d", room);
        return;
    }
    Run_RequestRoomSwitch(room);
}

void Command_RoomGotoNext() {
    // Tested before Room_Next is asked, as the last room has no successor. The fatal request again
    // precedes the error.
    if (g_RunRoom.currentRoom == Room_Last()) {
        Run_RequestRoomSwitch(ROOM_REQUEST_FATAL);
        VM_RaiseError("Moving to next room after the last room.");
        return;
    }
    // Counts from the current room, not from a request still waiting, and goes through
    // Command_RoomGoto for its game-ending and existence checks.
    Command_RoomGoto(Room_Next(g_RunRoom.currentRoom));
}

void Command_RoomGotoPrevious() {
    if (g_RunRoom.currentRoom == Room_First()) {
        Run_RequestRoomSwitch(ROOM_REQUEST_FATAL);
        VM_RaiseError("Moving to previous room before the first room.");
        return;
    }
    Command_RoomGoto(Room_Previous(g_RunRoom.currentRoom));
}

void Command_RunGameEndCode() {
    // The running flag covers an entry that itself ends the game: the nested call returns and the
    // outer loop carries on.
    if (g_gameEndCodeRan || g_gameEndCodeRunning) return;
    g_gameEndCodeRunning = true;
    // The code runner takes instance pointers for self and other, so the global object is passed
    // under that type.
    auto* global = reinterpret_cast<CInstance*>(GC_GlobalObject());
    for (uint32_t index : GameFile_GameEndCode()) {
        CCode code(int32_t(index), 0);
        RValue scratch;
        RValue_InitUndefined(&scratch);
        Code_ExecuteOrReport(global, global, &code, &scratch, 0);
        // Each entry gets a fresh result that is released here, so a counted value it returns does
        // not leak.
        RValue_FreeIfCounted(&scratch);
    }
    g_gameEndCodeRan = true;
    g_gameEndCodeRunning = false;
}

bool Command_GameEndCodeRunning() { return g_gameEndCodeRunning; }

void Command_ResetGameEndCode() {
    g_gameEndCodeRan = false;
    g_gameEndCodeRunning = false;
}

void Command_MoveSnap(CInstance* instance, float h, float v) {
    if (!IsInstance(instance)) {
        VM_RaiseError("current self is not an instance");
        return;
    }
    float x = instance->x;
    float y = instance->y;
    // A step of zero or less leaves that axis alone, which also avoids dividing by zero. With h =
    // 16, x = 24 gives 1.5, rounds to 2 and lands on 32; x = 40 gives 2.5, also rounds to 2 and
    // lands on 32.
    if (h > 0.0f) x = std::nearbyint(x / h) * h;
    if (v > 0.0f) y = std::nearbyint(y / v) * v;
    instance->SetPosition(x, y);
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) { return Extreme(x, y, target, true); }

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) { return Extreme(x, y, target, false); }

int32_t Command_InstanceNumber(int32_t target) {
    if (Room_Current == nullptr) return 0;
    // An id names at most one instance, so the answer is 1 or 0.
    if (target >= kFirstInstanceId) {
        const CInstance* instance = Instance_FindById(target);
        return instance != nullptr && Live(instance) ? 1 : 0;
    }
    int32_t count = 0;
    // For all, the active list is the whole answer; pending object changes do not matter because
    // no object is compared.
    if (target == kTargetAll) {
        EachOfTarget(target, [&](CInstance*) { ++count; });
        return count;
    }
    if (ObjectType_Find(target) == nullptr) return 0;
    EachOfTarget(target, [&](CInstance* instance) {
        // An instance waiting for its change may still sit in its old object's list, so it is left
        // out here and counted below by its present type. If one of 5 listed instances is changing
        // to an unrelated object, this object counts 4.
        if ((instance->instanceFlags & INSTANCE_FLAG_CHANGE_PENDING) == 0) ++count;
    });
    for (const CInstance* instance : Instance_PendingObjectChanges()) {
        if (Live(instance) && OfObject(instance, target)) ++count;
    }
    for (const CInstance* instance : Instance_PendingActivations()) {
        // Only instances still in the deactivated list are added; one that has left it is no
        // longer waiting, and adding it could count it twice.
        if ((instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0 && Live(instance) &&
            OfObject(instance, target)) {
            ++count;
        }
    }
    return count;
}
