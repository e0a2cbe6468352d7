// The room, instance, view, timing, event and error built-in variables.
#include <ctime>
#include <type_traits>

#include "runner/core/instance.h"
#include "runner/core/run_clock.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/console.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/vm_error.h"

namespace {

// Connects the script names for the room, its instances and views, the clock, the running event
// and the last error to the runner's state. Room and view variables work directly on Room_Current,
// and without a current room the getters give a fallback while the setters do nothing. What
// belongs to higher layers, such as changing the room or the game speed, goes through g_hooks,
// where a missing hook also means a fallback or no effect. The three register functions add the
// variables to the registry, and the first two also reset the state kept here between reads.
constexpr uint32_t kRefRoom = 0x1000003;
constexpr uint32_t kRefSurface = 0x8000004;

// A copy of the installed hooks, with members that may be null, so each use tests its member first
// or goes through HookInt.
RuntimeVariableHooks g_hooks{};
int32_t g_transitionKind = 0;

// Returns true so that a getter can store its number and report success in one return statement.
bool Real(RValue* result, double value) {
    RValue_AssignReal(result, value);
    return true;
}

bool Ref(RValue* result, uint32_t type, int32_t index) {
    // The reference is written field by field, so the old value has to be released first. An index
    // of -1 is passed on as 0xFFFFFFFF by the unsigned cast.
    RValue_Free(result);
    result->v64 = RValue_MakeRef(type, uint32_t(index));
    result->flags = 0;
    result->kind = VALUE_REF;
    return true;
}

int32_t HookInt(int32_t (*hook)(), int32_t fallback) {
    return hook ? hook() : fallback;
}

// Room.

bool GetRoom(ZQObjectBase*, int32_t, RValue* r) {
    return Ref(r, kRefRoom, HookInt(g_hooks.currentRoom, -1));
}
bool SetRoom(ZQObjectBase*, int32_t, const RValue* v) {
    int32_t room = RValue_ToInt32(v);
    // Only asks for the change: nothing is stored here, and a later read of room asks the
    // currentRoom hook again. Without a gotoRoom hook the assignment has no effect.
    if (g_hooks.gotoRoom) g_hooks.gotoRoom(room);
    return true;
}
bool GetRoomFirst(ZQObjectBase*, int32_t, RValue* r) {
    return Ref(r, kRefRoom, HookInt(g_hooks.firstRoom, -1));
}
bool GetRoomLast(ZQObjectBase*, int32_t, RValue* r) {
    return Ref(r, kRefRoom, HookInt(g_hooks.lastRoom, -1));
}

bool GetTransitionKind(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_transitionKind);
}
bool SetTransitionKind(ZQObjectBase*, int32_t, const RValue* v) {
    g_transitionKind = BuiltinVariable_Round(v);
    g_pOutputConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
        "SV_TransitionKind() .\n");
    // The value just stored is dropped again, so after a script assignment transition_kind reads
    // 0. A kind other than 0 can stay only through RuntimeVariables_SetTransitionKind.
    g_transitionKind = 0;
    return true;
}
bool GetTransitionSteps(ZQObjectBase*, int32_t, RValue* r) {
    // The steps are not stored anywhere: reads give 0 and the setter accepts a value without
    // keeping it.
    return Real(r, 0.0);
}
bool SetTransitionSteps(ZQObjectBase*, int32_t, const RValue*) {
    return true;
}

bool GetRoomWidth(ZQObjectBase*, int32_t, RValue* r) {
    // Without a room the width reads as -1, which tells a script apart from a room of width 0.
    return Real(r, Room_Current ? Room_Current->width : -1);
}
bool SetRoomWidth(ZQObjectBase*, int32_t, const RValue* v) {
    if (Room_Current) Room_Current->width = BuiltinVariable_Round(v);
    return true;
}
bool GetRoomHeight(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, Room_Current ? Room_Current->height : -1);
}
bool SetRoomHeight(ZQObjectBase*, int32_t, const RValue* v) {
    if (Room_Current) Room_Current->height = BuiltinVariable_Round(v);
    return true;
}

bool GetRoomCaption(ZQObjectBase*, int32_t, RValue* r) {
    Value_SetString(r, Room_Current ? Room_Current->caption.c_str() : "");
    return true;
}
bool SetRoomCaption(ZQObjectBase*, int32_t, const RValue* v) {
    if (!Room_Current) return true;
    // Only a string value with text counts as a caption. Assigning "" gives an empty caption with
    // hasCaption true, while assigning a number gives an empty caption with hasCaption false.
    bool text = RValue_Kind(v) == VALUE_STRING && v->str && v->str->text;
    Room_Current->caption = text ? v->str->text : "";
    Room_Current->hasCaption = text;
    return true;
}

bool GetRoomSpeed(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_hooks.gameSpeed ? g_hooks.gameSpeed() : 0.0);
}
bool SetRoomSpeed(ZQObjectBase*, int32_t, const RValue* v) {
    // The rounded value is tested but the unrounded one is handed on. 0.5 rounds to 0 (ties go to
    // even) and raises, while 0.6 rounds to 1, passes, and reaches the hook as 0.6.
    if (BuiltinVariable_Round(v) <= 0) {
        VM_RaiseError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (g_hooks.setGameSpeed) g_hooks.setGameSpeed(RValue_ToReal(v));
    return true;
}

bool GetRoomPersistent(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, Room_Current ? (Room_Current->persistent ? 1 : 0) : -1);
}
bool SetRoomPersistent(ZQObjectBase*, int32_t, const RValue* v) {
    // The flag is taken from the rounded value: 0.5 rounds to 0 and clears it, 0.6 rounds to 1 and
    // sets it, and a negative number clears it.
    if (Room_Current) Room_Current->persistent = BuiltinVariable_Flag(v);
    return true;
}

// Instances of the current room.

bool GetInstanceCount(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, Room_Current ? Room_Current->activeInstances.count : -1);
}
// The last position instance_id read, so that a loop over instance_id[i]
// walks the list once; it holds while no room list has changed.
struct InstanceIdCursor {
    // The value of g_RoomInstanceListChanges when the position was saved. A different value now
    // means that the saved instance pointer may be stale and must not be followed.
    uint32_t changes = 0;
    const CRoom* room = nullptr;
    const CInstance* first = nullptr;
    int32_t index = 0;
    CInstance* instance = nullptr;
};
// Shared by all reads of instance_id. It starts with a null instance, which GetInstanceId takes as
// nothing remembered.
InstanceIdCursor g_instanceIdCursor;

bool GetInstanceId(ZQObjectBase*, int32_t index, RValue* r) {
    CInstance* instance = nullptr;
    // An index below 0 or at or past the count skips the walk, leaves the saved position alone and
    // gives a reference to -4.
    if (Room_Current && index >= 0 && index < Room_Current->activeInstances.count) {
        const RoomInstanceList& list = Room_Current->activeInstances;
        InstanceIdCursor& cursor = g_instanceIdCursor;
        int32_t at = 0;
        instance = list.first;
        // The saved position is used only if the room, the head of its list and the change counter
        // are as they were, and only if it does not lie beyond the wanted index, because this walk
        // goes forwards only. After a read of instance_id[4], [5] takes one step, while [3] starts
        // again at the head.
        if (cursor.instance && cursor.room == Room_Current && cursor.first == list.first &&
            cursor.changes == g_RoomInstanceListChanges && cursor.index <= index) {
            at = cursor.index;
            instance = cursor.instance;
        }
        // For a loop over 100 instances the saved position brings the steps down from 4950 to 99.
        // The null test ends the walk if the chain is shorter than the count says.
        for (; instance && at < index; ++at) instance = instance->roomNext;
        // Only a found instance is remembered, so a walk that ran off the end leaves the older
        // position in place.
        if (instance) cursor = {g_RoomInstanceListChanges, Room_Current, list.first, index, instance};
    }
    return Ref(r, REF_INSTANCE, instance ? instance->id : -4);
}

// Views: the index in brackets selects view 0..7; anything else view 0.

int32_t ViewIndex(int32_t arrayIndex) {
    // Clamps to view 0 instead of raising an error, so the result can be used as an array index
    // without another check: 7 stays 7, 8 and -1 become 0.
    return arrayIndex >= 0 && arrayIndex < ROOM_VIEW_COUNT ? arrayIndex : 0;
}

// Null only when there is no current room, which is the one case its callers have to test.
RoomView* Fields(int32_t arrayIndex) {
    return Room_Current ? &Room_Current->views[ViewIndex(arrayIndex)] : nullptr;
}

bool GetViewEnabled(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, Room_Current ? (Room_Current->enableViews ? 1 : 0) : -1);
}
bool SetViewEnabled(ZQObjectBase*, int32_t, const RValue* v) {
    if (Room_Current) Room_Current->enableViews = BuiltinVariable_Flag(v);
    return true;
}
bool GetViewCurrent(ZQObjectBase*, int32_t, RValue* r) {
    // The hook is asked only while a room is current. With a room but no hook the answer is view
    // 0, and without a room it is -1.
    return Real(r, Room_Current ? HookInt(g_hooks.viewCurrent, 0) : -1);
}
bool GetViewVisible(ZQObjectBase*, int32_t i, RValue* r) {
    return Real(r, Room_Current ? (Room_Current->views[ViewIndex(i)].visible ? 1 : 0) : -1);
}
bool SetViewVisible(ZQObjectBase*, int32_t i, const RValue* v) {
    if (Room_Current) Room_Current->views[ViewIndex(i)].visible = BuiltinVariable_Flag(v);
    return true;
}

// A view field: single precision fields take the value, integer fields the
// rounded value.
template <auto Field>
bool GetViewField(ZQObjectBase*, int32_t i, RValue* r) {
    RoomView* fields = Fields(i);
    return Real(r, fields ? double(fields->*Field) : -1.0);
}
template <auto Field>
bool SetViewField(ZQObjectBase*, int32_t i, const RValue* v) {
    RoomView* fields = Fields(i);
    if (!fields) return true;
    using Type = std::remove_reference_t<decltype(fields->*Field)>;
    // Decided at compile time from the type of the field. Assigning 2.5 keeps 2.5 in a float field
    // and stores 2 in an integer field, as ties go to the even number.
    if constexpr (std::is_same_v<Type, float>) {
        fields->*Field = float(RValue_ToReal(v));
    } else {
        fields->*Field = BuiltinVariable_Round(v);
    }
    return true;
}

bool GetViewSurface(ZQObjectBase*, int32_t i, RValue* r) {
    RoomView* fields = Fields(i);
    return Ref(r, kRefSurface, fields ? fields->surfaceId : -1);
}
bool SetViewSurface(ZQObjectBase*, int32_t i, const RValue* v) {
    RoomView* fields = Fields(i);
    if (!fields) return true;
    // A reference gives its index, and any other value is converted to an integer, so scripts can
    // assign either a surface reference or a plain number.
    fields->surfaceId = RValue_Kind(v) == VALUE_REF ? RValue_RefIndex(v) : RValue_ToInt32(v);
    return true;
}
bool GetViewCamera(ZQObjectBase*, int32_t i, RValue* r) {
    return Real(r, Room_Current ? Room_Current->views[ViewIndex(i)].cameraID : 0);
}
bool SetViewCamera(ZQObjectBase*, int32_t i, const RValue* v) {
    if (Room_Current) Room_Current->views[ViewIndex(i)].cameraID = BuiltinVariable_Round(v);
    return true;
}

// Timing and date.

bool GetFps(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_hooks.fps ? g_hooks.fps() : 0.0);
}
bool GetFpsReal(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_hooks.fpsReal ? g_hooks.fpsReal() : 0.0);
}
bool GetCurrentTime(ZQObjectBase*, int32_t, RValue* r) {
    // The division is done before the conversion to double, in the clock's own type.
    return Real(r, double(Run_Now() / 1000));
}

std::tm Now() {
    std::tm broken{};
    Date_NowBrokenDown(&broken);
    return broken;
}

// Which selects a position in the parts array below. The clock is read anew on each call, so two
// parts read one after the other can come from different moments.
template <int Which>
bool GetDatePart(ZQObjectBase*, int32_t, RValue* r) {
    std::tm now = Now();
    // std::tm counts years from 1900 and months from 0, so tm_year 100 with tm_mon 0 gives 2000
    // and 1. The weekday is passed on as it is, with 0 for Sunday.
    const int parts[] = {1900 + now.tm_year, now.tm_mon + 1, now.tm_mday, now.tm_wday,
                         now.tm_hour,        now.tm_min,     now.tm_sec};
    return Real(r, parts[Which]);
}

// Events and errors.

bool GetEventType(ZQObjectBase*, int32_t, RValue* r) {
    // The event variables are views of g_ErrorContext and hold no copy, so they show whatever that
    // record says at the moment of the read.
    return Real(r, g_ErrorContext.eventType);
}
bool GetEventNumber(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_ErrorContext.eventNumber);
}
bool GetEventObject(ZQObjectBase*, int32_t, RValue* r) {
    return Ref(r, REF_OBJECT, g_ErrorContext.objectIndex);
}
bool GetEventAction(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_ErrorContext.actionNumber);
}
bool GetErrorOccurred(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_VMErrorState.occurred ? 1 : 0);
}
bool SetErrorOccurred(ZQObjectBase*, int32_t, const RValue* v) {
    g_VMErrorState.occurred = v->real >= 0.5;
    return true;
}
bool GetErrorLast(ZQObjectBase*, int32_t, RValue* r) {
    VM_GetLastErrorText(r);
    return true;
}
bool SetErrorLast(ZQObjectBase*, int32_t, const RValue* v) {
    VM_SetLastErrorString(v);
    return true;
}

}  // namespace

// The struct is copied, so the caller's own need not outlive the call, and later changes to it
// have no effect here. Null puts back a set of empty hooks.
void RuntimeVariables_SetHooks(const RuntimeVariableHooks* hooks) {
    g_hooks = hooks ? *hooks : RuntimeVariableHooks{};
}

// Gives the live set, so a reference kept by a caller shows hooks that are installed later.
// GetDebugMode reads its hook this way.
const RuntimeVariableHooks& RuntimeVariables_Hooks() {
    return g_hooks;
}

int32_t RuntimeVariables_TransitionKind() { return g_transitionKind; }

void RuntimeVariables_SetTransitionKind(int32_t kind) { g_transitionKind = kind; }

void Variable_BuiltIn_RegisterRuntimeRoom() {
    g_transitionKind = 0;
    // Each call takes the next index of the registry, so moving, adding or removing a line changes
    // the index of every variable registered after it.
    Variable_BuiltIn_Add("room", GetRoom, SetRoom);
    Variable_BuiltIn_Add("room_first", GetRoomFirst, nullptr);
    Variable_BuiltIn_Add("room_last", GetRoomLast, nullptr);
    Variable_BuiltIn_Add("transition_kind", GetTransitionKind, SetTransitionKind);
    Variable_BuiltIn_Add("transition_steps", GetTransitionSteps, SetTransitionSteps);
    Variable_BuiltIn_Add("room_width", GetRoomWidth, SetRoomWidth);
    Variable_BuiltIn_Add("room_height", GetRoomHeight, SetRoomHeight);
    Variable_BuiltIn_Add("room_caption", GetRoomCaption, SetRoomCaption);
    Variable_BuiltIn_Add("room_speed", GetRoomSpeed, SetRoomSpeed);
    Variable_BuiltIn_Add("room_persistent", GetRoomPersistent, SetRoomPersistent);
}

void Variable_BuiltIn_RegisterRuntimeInstancesAndViews() {
    using F = RoomView;
    // Nothing of an earlier run's lists is remembered.
    g_instanceIdCursor = InstanceIdCursor{};
    // A null setter makes the variable read-only in the registry: the count and the ids follow the
    // room's instance list and cannot be assigned.
    Variable_BuiltIn_Add("instance_count", GetInstanceCount, nullptr);
    Variable_BuiltIn_Add("instance_id", GetInstanceId, nullptr);
    Variable_BuiltIn_Add("view_enabled", GetViewEnabled, SetViewEnabled);
    Variable_BuiltIn_Add("view_current", GetViewCurrent, nullptr);
    Variable_BuiltIn_Add("view_visible", GetViewVisible, SetViewVisible);
    Variable_BuiltIn_Add("view_xview", GetViewField<&F::xview>, SetViewField<&F::xview>);
    Variable_BuiltIn_Add("view_yview", GetViewField<&F::yview>, SetViewField<&F::yview>);
    Variable_BuiltIn_Add("view_wview", GetViewField<&F::wview>, SetViewField<&F::wview>);
    Variable_BuiltIn_Add("view_hview", GetViewField<&F::hview>, SetViewField<&F::hview>);
    Variable_BuiltIn_Add("view_xport", GetViewField<&F::xport>, SetViewField<&F::xport>);
    Variable_BuiltIn_Add("view_yport", GetViewField<&F::yport>, SetViewField<&F::yport>);
    Variable_BuiltIn_Add("view_wport", GetViewField<&F::wport>, SetViewField<&F::wport>);
    Variable_BuiltIn_Add("view_hport", GetViewField<&F::hport>, SetViewField<&F::hport>);
    Variable_BuiltIn_Add("view_angle", GetViewField<&F::angle>, SetViewField<&F::angle>);
    Variable_BuiltIn_Add("view_hborder", GetViewField<&F::hborder>, SetViewField<&F::hborder>);
    Variable_BuiltIn_Add("view_vborder", GetViewField<&F::vborder>, SetViewField<&F::vborder>);
    Variable_BuiltIn_Add("view_hspeed", GetViewField<&F::hspeed>, SetViewField<&F::hspeed>);
    Variable_BuiltIn_Add("view_vspeed", GetViewField<&F::vspeed>, SetViewField<&F::vspeed>);
    Variable_BuiltIn_Add("view_object", GetViewField<&F::object>, SetViewField<&F::object>);
    Variable_BuiltIn_Add("view_surface_id", GetViewSurface, SetViewSurface);
    Variable_BuiltIn_Add("view_camera", GetViewCamera, SetViewCamera);
}

void Variable_BuiltIn_RegisterRuntimeTiming() {
    Variable_BuiltIn_Add("fps", GetFps, nullptr);
    Variable_BuiltIn_Add("fps_real", GetFpsReal, nullptr);
    Variable_BuiltIn_Add("current_time", GetCurrentTime, nullptr);
    // The template numbers must match the order of the parts array in GetDatePart, where the
    // weekday (3) stands between the day and the hour.
    Variable_BuiltIn_Add("current_year", GetDatePart<0>, nullptr);
    Variable_BuiltIn_Add("current_month", GetDatePart<1>, nullptr);
    Variable_BuiltIn_Add("current_day", GetDatePart<2>, nullptr);
    Variable_BuiltIn_Add("current_weekday", GetDatePart<3>, nullptr);
    Variable_BuiltIn_Add("current_hour", GetDatePart<4>, nullptr);
    Variable_BuiltIn_Add("current_minute", GetDatePart<5>, nullptr);
    Variable_BuiltIn_Add("current_second", GetDatePart<6>, nullptr);
    Variable_BuiltIn_Add("event_type", GetEventType, nullptr);
    Variable_BuiltIn_Add("event_number", GetEventNumber, nullptr);
    Variable_BuiltIn_Add("event_object", GetEventObject, nullptr);
    Variable_BuiltIn_Add("event_action", GetEventAction, nullptr);
    Variable_BuiltIn_Add("error_occurred", GetErrorOccurred, SetErrorOccurred);
    Variable_BuiltIn_Add("error_last", GetErrorLast, SetErrorLast);
}
