// Events: the event record, the numbering of event types and sub-events,
// the current event that event_type, event_number and event_object read, and
// the dispatcher with its room-change filter, clean-up rule and nesting limit.
// Main thread only.
#pragma once

#include <cstdint>

struct CCode;
struct CInstance;

// Event types.
constexpr int32_t EVENT_CREATE = 0;
constexpr int32_t EVENT_DESTROY = 1;
constexpr int32_t EVENT_ALARM = 2;
constexpr int32_t EVENT_STEP = 3;
constexpr int32_t EVENT_COLLISION = 4;
constexpr int32_t EVENT_KEYBOARD = 5;
constexpr int32_t EVENT_MOUSE = 6;
constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t EVENT_KEY_PRESS = 9;
constexpr int32_t EVENT_KEY_RELEASE = 10;
constexpr int32_t EVENT_CLEAN_UP = 12;
constexpr int32_t EVENT_GESTURE = 13;
constexpr int32_t EVENT_PRE_CREATE = 14;
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;
// Number of event types in an object's event table.
constexpr int32_t EVENT_TYPE_COUNT = 15;

// Step sub-events.
constexpr int32_t EVENT_STEP_NORMAL = 0;
constexpr int32_t EVENT_STEP_BEGIN = 1;
constexpr int32_t EVENT_STEP_END = 2;

// Other sub-events.
constexpr int32_t EVENT_OTHER_OUTSIDE_ROOM = 0;
constexpr int32_t EVENT_OTHER_INTERSECT_BOUNDARY = 1;
constexpr int32_t EVENT_OTHER_GAME_START = 2;
constexpr int32_t EVENT_OTHER_GAME_END = 3;
constexpr int32_t EVENT_OTHER_ROOM_START = 4;
constexpr int32_t EVENT_OTHER_ROOM_END = 5;
constexpr int32_t EVENT_OTHER_USER0 = 10;
constexpr int32_t EVENT_OTHER_OUTSIDE_VIEW0 = 40;
constexpr int32_t EVENT_OTHER_BOUNDARY_VIEW0 = 50;

// Dispatch nests at most this deep.
constexpr int32_t EVENT_NESTING_LIMIT = 32;

// One event of an object type or a time-line moment.
struct CEvent {
    CCode* code = nullptr;  // null: the event exists but runs nothing
    int32_t owner = -1;     // object that defined it (ancestor for inherited ones)

    // Makes the code entry of a code index; -1 gives an event without code.
    void LoadFromData(int32_t codeIndex);
    // Runs the code with self and other, argument_relative false meanwhile.
    void Execute(CInstance* self, CInstance* other);
};

// A new event record owned by the loaded object types (freed with them).
CEvent* CEvent_NewLoaded(int32_t owner, int32_t codeIndex);
// Frees every record made by CEvent_NewLoaded, with its code entry.
void CEvent_FreeLoaded();

// The current event: saved and restored around every dispatched event.
extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventNumber;
extern int32_t g_CurrentEventObject;
// The dispatch nesting depth.
int32_t Event_NestingDepth();

// What the dispatcher asks of the layers above it. A null member: no room
// change pending.
struct EventHooks {
    bool (*roomChangePending)();  // the requested room is not -1
};
// Installs the hooks (copied); null removes them.
void Event_SetHooks(const EventHooks* hooks);
// The installed hooks (members null where none is installed).
const EventHooks& Event_Hooks();
// True while a room change is requested (through the hook).
bool Event_RoomChangePending();

// The dispatcher: runs event (type, subEvent) of object objectIndex on
// instance with other. False when the event was refused (room-change filter,
// clean-up rule, no room, or the target is not an instance); true otherwise,
// also when the object or event does not exist.
bool PerformEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                  int32_t subEvent, bool force);
// PerformEvent with the instance's own object; false for a null instance.
// A script exception escaping the event goes to the fatal-error handler.
bool Perform_Event(CInstance* instance, CInstance* other, int32_t type, int32_t subEvent);
// Sends the event to every active instance of the current room that is
// neither destroyed, deactivated nor waiting for a delayed destroy; nothing
// while a room change is pending.
void PerformEventAll(int32_t type, int32_t subEvent);
// Runs that object's event on the instance with no instance, room or
// room-change test, with the nesting limit and the current-event bookkeeping.
bool PerformEventObject(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                        int32_t subEvent);
// event_perform as compiled code calls it: Perform_Event. (event_user and
// event_inherited are CInstance::PerformUserEvent and
// CInstance::PerformInheritedEvent.)
bool Instance_PerformEventCall(CInstance* instance, CInstance* other, int32_t type,
                               int32_t subEvent);

// The ds_map index that the built-in variable event_data names while an
// event that carries a map runs (animation and gesture events); -1 outside.
int32_t Event_DataMap();
// Sets it and answers the value it replaces, which a sender puts back when
// its events are done (an event sent from inside another one nests).
int32_t Event_SetDataMap(int32_t map);
