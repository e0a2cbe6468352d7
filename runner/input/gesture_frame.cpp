// The gesture frame: the active recognisers, the queue of this frame's
// gesture events and their maps, the instances under a gesture, and the
// sending of gesture events.
#include <algorithm>
#include <memory>
#include <utility>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/run_clock.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/input/gesture.h"
#include "runner/input/input_events.h"
#include "runner/input/input_internal.h"
#include "runner/input/touch_history.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_type.h"

namespace gesture_frame {

namespace {

// Once the game has at least one gesture event, Gesture_Update empties the queue left by the
// previous update, lets every listed recogniser process the touch state, and sends the events they
// queued. Recognisers whose state is -1 are dropped after the sending. Only then are new ones
// started: an unknown gesture for a pressed device that no recogniser owns, and pinches or
// rotations for pairs of touch records. A recogniser started at that point therefore first runs in
// the next update. The recognisers reach the shared list, queue and hooks through the free
// functions here.
GestureHooks g_hooks{};
std::vector<std::unique_ptr<CGesture>> g_gestures;
std::vector<GestureEvent> g_queue;
int32_t g_nextId = 0;
// Object types having each gesture sub-event, summed; -1 until first counted.
int32_t g_eventCount = -1;

// A type listed for both the plain and the global form of a kind counts twice. That does no harm,
// as the sum is only tested against zero.
int32_t CountGestureEvents() {
    int32_t count = 0;
    for (int32_t kind = 0; kind < GESTURE_KIND_COUNT; ++kind) {
        count += int32_t(Object_EventList(EVENT_GESTURE, kind).size());
        count += int32_t(Object_EventList(EVENT_GESTURE, GESTURE_GLOBAL_BASE + kind).size());
    }
    return count;
}

bool HasEvent(const CInstance* instance, int32_t subEvent) {
    const ObjectType* object = ObjectType_Find(instance->objectIndex);
    return object != nullptr && object->HasEvent(EVENT_GESTURE, subEvent);
}

bool OwnedByAny(int32_t device) {
    for (const auto& gesture : g_gestures)
        if (gesture->OwnsTouch(device)) return true;
    return false;
}

// The instance ids are read again after every event: an earlier event may
// have destroyed the instance or ended the frame's queue.
void SendEvent(size_t index) {
    const int64_t pass = Event_TakePass();
    // Copied out because an event may empty the queue, and the global part below still needs the
    // kind.
    const int32_t kind = g_queue[index].kind;
    // The previous map is put back at the end, so a send nested inside another event leaves that
    // event its own map.
    const int32_t outer = Event_SetDataMap(g_queue[index].map);
    for (size_t i = 0; index < g_queue.size() && i < g_queue[index].instances.size(); ++i) {
        CInstance* instance = Instance_FindById(g_queue[index].instances[i]);
        if (instance == nullptr || Event_InstanceSkipped(instance, pass) || !HasEvent(instance, kind)) continue;
        Perform_Event(instance, instance, EVENT_GESTURE, kind);
    }
    // The global form goes to instances on the event's list without a hit test, even when the loop
    // above reached nobody.
    const int32_t global = GESTURE_GLOBAL_BASE + kind;
    Event_ForEachListed(EVENT_GESTURE, global, pass, false,
                        [global](CInstance* instance) { Perform_Event(instance, instance, EVENT_GESTURE, global); });
    Event_SetDataMap(outer);
}

}  // namespace

// Ids run from 0 and wrap from INT32_MAX back to 0, so they never turn negative.
int32_t NextId() {
    const int32_t id = g_nextId;
    g_nextId = g_nextId == INT32_MAX ? 0 : g_nextId + 1;
    return id;
}

}  // namespace gesture_frame

void Gesture_SetHooks(const GestureHooks& hooks) { gesture_frame::g_hooks = hooks; }
const GestureHooks& Gesture_GetHooks() { return gesture_frame::g_hooks; }

void Gesture_WindowToRoom(int32_t view, int32_t x, int32_t y, double* roomX, double* roomY) {
    using gesture_frame::g_hooks;
    *roomX = x;
    *roomY = y;
    // A negative view means none. The window position stays as the result when no hook applies,
    // and a view without a view hook falls back to the whole-window hook.
    if (view >= 0 && g_hooks.viewToRoom != nullptr) {
        g_hooks.viewToRoom(view, x, y, roomX, roomY);
    } else if (g_hooks.windowToRoom != nullptr) {
        g_hooks.windowToRoom(x, y, roomX, roomY);
    }
}

int32_t Gesture_ViewAt(int32_t x, int32_t y) {
    return gesture_frame::g_hooks.viewAtWindow != nullptr ? gesture_frame::g_hooks.viewAtWindow(x, y) : -1;
}

CGesture::CGesture(Type type, int64_t now)
    : id(gesture_frame::NextId()), type(type), startTime(now), lastUpdateTime(now) {}

void Gesture_Add(std::unique_ptr<CGesture> gesture) { gesture_frame::g_gestures.push_back(std::move(gesture)); }

// The queue takes the map over and destroys it in GestureEventQueue_Clear, so each event needs a
// map of its own. The serial is read now, while the slot surely holds this map.
void Gesture_Queue(int32_t kind, int32_t map, std::vector<int32_t> instances) {
    GestureEvent event;
    event.kind = kind;
    event.map = map;
    event.mapSerial = DsMap_SerialAt(map);
    event.instances = std::move(instances);
    gesture_frame::g_queue.push_back(std::move(event));
}

const std::vector<std::unique_ptr<CGesture>>& Gesture_List() { return gesture_frame::g_gestures; }

// Takes a window position and stores ids, not pointers, so an instance destroyed before sending is
// simply not found. With keep, new ids join the list without duplicates: {5} followed by hits on 5
// and 8 gives {5, 8}.
void Gesture_FindInstances(int32_t kind, int32_t x, int32_t y, std::vector<int32_t>& ids, bool keep) {
    if (!keep) ids.clear();
    double roomX = x;
    double roomY = y;
    Gesture_WindowToRoom(-1, x, y, &roomX, &roomY);
    Event_ForEachListed(EVENT_GESTURE, kind, Event_TakePass(), false, [&](CInstance* instance) {
        if (!Event_InstanceHitAt(instance, x, y, roomX, roomY)) return;
        if (keep && std::find(ids.begin(), ids.end(), instance->id) != ids.end()) return;
        ids.push_back(instance->id);
    });
}

int32_t Gesture_EventSubtype(int32_t kind, bool global) {
    if (kind < 0 || kind >= GESTURE_KIND_COUNT) return -1;
    return global ? GESTURE_GLOBAL_BASE + kind : kind;
}

void GestureEventQueue_Clear() {
    // The queue is emptied before any map goes, which also ends a send loop that is running. Maps
    // from one update stay readable until the next update gets here.
    std::vector<GestureEvent> events = std::exchange(gesture_frame::g_queue, {});
    DsMutexGuard lock;
    // The game may have destroyed a map itself and made another in its slot.
    for (const GestureEvent& event : events) DestroyDsMapIfSame(event.map, event.mapSerial, true);
}

void Gesture_DispatchEvents() {
    // The size is read again on each turn, so an event queued during the sending is sent too.
    for (size_t index = 0; index < gesture_frame::g_queue.size(); ++index) gesture_frame::SendEvent(index);
}

void Gesture_Update() {
    using namespace gesture_frame;
    // Counted once and kept until Gesture_Shutdown sets it back to -1.
    if (g_eventCount < 0) g_eventCount = CountGestureEvents();
    if (g_eventCount == 0) return;
    GestureEventQueue_Clear();
    const int64_t now = Run_Now();
    TouchHistory_Update(now);
    // Recognisers added by others during the walk are visited too; the list
    // owns them, so the pointers stay valid when it grows.
    for (size_t i = 0; i < g_gestures.size(); ++i) {
        CGesture* gesture = g_gestures[i].get();
        gesture->Process(now);
        // Set after Process, which needs the time of the previous update to work out speeds.
        gesture->lastUpdateTime = now;
    }
    Gesture_DispatchEvents();
    // Finished recognisers must go before the devices are looked at, so that OwnedByAny asks only
    // those still running and a finger pressed again can start afresh.
    std::erase_if(g_gestures, [](const std::unique_ptr<CGesture>& gesture) { return gesture->state == -1; });
    for (int32_t device = 0; device < IO_POINTER_DEVICES; ++device) {
        if (!IO_MouseButtonDown(1, device) || gesture_frame::OwnedByAny(device)) continue;
        Gesture_Add(std::make_unique<CGestureUnknown>(device, now, Input_DeviceRawX(device), Input_DeviceRawY(device)));
    }
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

// Returns to the uncounted state with ids starting from 0 again. The hooks stay as they were set.
void Gesture_Shutdown() {
    using namespace gesture_frame;
    GestureEventQueue_Clear();
    g_gestures.clear();
    TouchHistory_Clear();
    g_nextId = 0;
    g_eventCount = -1;
}
