// The event record and the dispatcher.
#include "runner/object/event.h"

#include <cstdint>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/object/object_type.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"

int32_t g_CurrentEventType = 0;
int32_t g_CurrentEventNumber = 0;
int32_t g_CurrentEventObject = -1;

namespace {

int32_t g_nestingDepth = 0;
EventHooks g_hooks{};
std::vector<CEvent*> g_loadedEvents;

bool RoomChangePending() {
    return g_hooks.roomChangePending != nullptr && g_hooks.roomChangePending();
}

// The nesting level and the current event of one dispatched event, put back
// however the event ends (a script exception passes through here).
class EventScope {
public:
    EventScope(int32_t type, int32_t subEvent, int32_t owner)
        : type_(g_CurrentEventType),
          number_(g_CurrentEventNumber),
          object_(g_CurrentEventObject),
          context_(g_ErrorContext) {
        g_CurrentEventType = type;
        g_CurrentEventNumber = subEvent;
        g_CurrentEventObject = owner;
        g_ErrorContext.eventType = type;
        g_ErrorContext.eventNumber = subEvent;
        g_ErrorContext.objectIndex = owner;
    }
    ~EventScope() {
        g_CurrentEventType = type_;
        g_CurrentEventNumber = number_;
        g_CurrentEventObject = object_;
        g_ErrorContext = context_;
        --g_nestingDepth;
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    int32_t type_;
    int32_t number_;
    int32_t object_;
    ErrorContext context_;
};

bool IsInstance(const CInstance* instance) {
    return instance != nullptr && instance->objectKind == OBJECT_KIND_INSTANCE;
}

// Enters one nesting level; false (level not entered) past the limit, after
// the error was reported. The report does not throw: the refused event is
// skipped and the code that asked for it goes on.
bool EnterLevel() {
    ++g_nestingDepth;
    if (g_nestingDepth <= EVENT_NESTING_LIMIT) return true;
    --g_nestingDepth;
    static const char kMessage[] =
        "PerformEvent recursion depth failure - check for infinite loops, check objects for "
        "parenting";
    if (g_VMErrorState.suppressed) {
        g_VMErrorState.pending = true;
    } else {
        VM_ReportError(kMessage, false, true);
    }
    return false;
}

// Runs an event of an object (inherited and expanded events included).
void RunObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                    int32_t subEvent) {
    const ObjectType* object = ObjectType_Find(objectIndex);
    if (object == nullptr) return;
    CEvent* event = object->FindEvent(type, subEvent);
    if (event == nullptr) return;
    if (!EnterLevel()) return;
    EventScope scope(type, subEvent, event->owner);
    event->Execute(instance, other);
}

}  // namespace

void CEvent::LoadFromData(int32_t codeIndex) {
    code = codeIndex == -1 ? nullptr : new CCode(codeIndex, 0);
}

void CEvent::Execute(CInstance* self, CInstance* other) {
    if (code == nullptr) return;
    // argument_relative reads false while the event runs; the caller's flag
    // comes back however the code ends.
    struct RelativeFlagScope {
        bool saved = g_ArgumentRelative;
        RelativeFlagScope() { g_ArgumentRelative = false; }
        ~RelativeFlagScope() { g_ArgumentRelative = saved; }
    } relative;
    RValue result{};
    RValue_InitUndefined(&result);
    Code_ExecuteOrReport(self, other, code, &result, 0);
    RValue_Free(&result);
}

CEvent* CEvent_NewLoaded(int32_t owner, int32_t codeIndex) {
    auto* event = new CEvent();
    event->owner = owner;
    event->LoadFromData(codeIndex);
    g_loadedEvents.push_back(event);
    return event;
}

void CEvent_FreeLoaded() {
    for (CEvent* event : g_loadedEvents) {
        delete event->code;
        delete event;
    }
    g_loadedEvents.clear();
}

int32_t Event_NestingDepth() {
    return g_nestingDepth;
}

void Event_SetHooks(const EventHooks* hooks) {
    g_hooks = hooks != nullptr ? *hooks : EventHooks{};
}

const EventHooks& Event_Hooks() { return g_hooks; }

bool Event_RoomChangePending() {
    return RoomChangePending();
}

bool PerformEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                  int32_t subEvent, bool force) {
    if (!IsInstance(instance)) {
        VM_RaiseError("Attempt to dispatch event on non-instance object");
        // With errors suppressed the raise returns; nothing that follows
        // may treat the object as an instance.
        return false;
    }
    const CRoom* room = Room_Current;
    if (room == nullptr) return false;
    if (type == EVENT_CLEAN_UP) {
        if (g_VMErrorState.pending || (instance->instanceFlags & INSTANCE_FLAG_CREATED) == 0)
            return false;
    } else {
        if ((instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0) force = true;
        if (!force && RoomChangePending()) {
            if ((instance->instanceFlags & INSTANCE_FLAG_PERSISTENT) == 0 && !room->persistent)
                return false;
            if (type != EVENT_CREATE && type != EVENT_DESTROY && type != EVENT_ALARM &&
                type != EVENT_OTHER && type != EVENT_PRE_CREATE) {
                return false;
            }
        }
    }
    RunObjectEvent(instance, other, objectIndex, type, subEvent);
    return true;
}

bool Perform_Event(CInstance* instance, CInstance* other, int32_t type, int32_t subEvent) {
    if (instance == nullptr) return false;
    try {
        return PerformEvent(instance, other, instance->objectIndex, type, subEvent, false);
    } catch (const ScriptException& e) {
        VM_FatalError(e.Value());
    }
}

void PerformEventAll(int32_t type, int32_t subEvent) {
    if (RoomChangePending()) return;
    const CRoom* room = Room_Current;
    if (room == nullptr) return;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Fetched first: the event may move this instance to another list.
        CInstance* next = instance->roomNext;
        if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0) {
            PerformEvent(instance, instance, instance->objectIndex, type, subEvent, false);
        }
        instance = next;
    }
}

bool PerformEventObject(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                        int32_t subEvent) {
    RunObjectEvent(instance, other, objectIndex, type, subEvent);
    return true;
}

namespace {
int32_t g_eventDataMap = -1;
}  // namespace

int32_t Event_DataMap() { return g_eventDataMap; }

int32_t Event_SetDataMap(int32_t map) {
    const int32_t outer = g_eventDataMap;
    g_eventDataMap = map;
    return outer;
}

bool Instance_PerformEventCall(CInstance* instance, CInstance* other, int32_t type,
                               int32_t subEvent) {
    return Perform_Event(instance, other, type, subEvent);
}

bool CInstance::PerformUserEvent(CInstance* instance, CInstance* other, int32_t n) {
    if (n > INT32_MAX - EVENT_OTHER_USER0) return false;  // no event past the int32 range
    return Perform_Event(instance, other, EVENT_OTHER, n + EVENT_OTHER_USER0);
}

bool CInstance::PerformInheritedEvent(CInstance* instance, CInstance* other) {
    const ObjectType* current = ObjectType_Find(g_CurrentEventObject);
    if (current == nullptr) {
        VM_RaiseError("Attempt to dispatch event on non-instance object");
        return false;
    }
    // The linked parent: a parent index whose link was refused (it would
    // have closed a cycle) names no parent.
    if (current->parent == nullptr) return true;
    return PerformEvent(instance, other, current->parent->index, g_CurrentEventType,
                        g_CurrentEventNumber, false);
}
