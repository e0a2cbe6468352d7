// The room rows of the resource built-ins: adding, duplicating and
// overwriting rooms, and changing a room asset's size, persistence, views,
// view ports, cameras and instance records, and describing a room
// (room_get_info). They act on the asset: a change shows when the room is
// next entered afresh.
#include "runner/room/builtins_room_resource.h"

#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/room/camera.h"
#include "runner/room/room.h"
#include "runner/room/room_info.h"
#include "runner/room/room_instances.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

// Edits and describes room assets for scripts. A call turns its room argument into a checked
// index, then into a room pointer, and for view calls into one of the room's views; a null at
// either step makes the built-in do nothing or give a neutral answer. Results that name a room or
// an instance are returned as typed references, with -1 standing for none. The table at the end
// connects the functions to names that are registered beforehand.
constexpr uint32_t kRefRoom = REF_ASSET_BASE + 3;

// The room argument at `index`, range-checked against the room slots (the
// invalid-reference error past them); null for an empty slot.
int32_t RoomIndexArgument(RValue* args, int argc, int index) {
    // An index in range may still belong to an empty slot, so callers go on to test Room_Exists or
    // a null pointer.
    return Arg_GetRefIndexChecked(args, argc, index, int32_t(kRefRoom), Room_Count(), nullptr, false, false);
}
// The index defaults to 0 because the room comes first in the argument list of the built-ins that
// use this helper.
CRoom* RoomArgument(RValue* args, int argc, int index = 0) {
    return Room_GetAsset(RoomIndexArgument(args, argc, index));
}
// The view of the room that argument 1 numbers (0 to 7), or null.
RoomView* ViewArgument(CRoom* room, RValue* args, int argc) {
    // A null room is passed through, so callers can nest RoomArgument inside this call and test
    // once. Argument 1 is then not read.
    if (room == nullptr) return nullptr;
    const int32_t view = Arg_GetInt32(args, argc, 1);
    // Both ends are tested before the address is taken: -1 and 8 give null, while 0 and 7 give the
    // first and last view.
    return view >= 0 && view < ROOM_VIEW_COUNT ? &room->views[view] : nullptr;
}

// The old value is released before the reference overwrites it. An index of -1 makes a reference
// to no room.
void RoomRef(RValue& result, int32_t index) {
    RValue_Free(&result);
    RValue_InitRef(&result, kRefRoom, index);
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { RoomRef(result, Room_Add()); }

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = RoomIndexArgument(args, argc, 0);
    // The range check lets an empty slot through, so existence is tested before anything is
    // copied. The script then gets a reference holding -1.
    if (!Room_Exists(index)) {
        RoomRef(result, -1);
        return;
    }
    const int32_t copy = Room_Duplicate(index);
    // The copy's cameras outlive the room's end, as a room of the data's do.
    CRoom* room = Room_GetAsset(copy);
    for (const RoomView& view : room->views) {
        // A cameraID of -1 means the view has no camera. Other ids may also have no camera behind
        // them, hence the null test on the next line.
        if (view.cameraID == -1) continue;
        if (ViewCamera* camera = Camera_Manager().GetCamera(view.cameraID)) camera->roomCopy = false;
    }
    RoomRef(result, copy);
}

// The destination comes first and the source second. The tests short-circuit, so Room_Assign runs
// only when both rooms exist, and its own failure raises the same error.
void F_RoomAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t destination = RoomIndexArgument(args, argc, 0);
    const int32_t source = RoomIndexArgument(args, argc, 1);
    if (!Room_Exists(destination) || !Room_Exists(source) || !Room_Assign(destination, source)) {
        VM_RaiseError("Error assigning a room.");
    }
}

// The field is a template argument, so one body serves both width and height. The table picks the
// field, and the value is stored as given.
template <int32_t CRoom::*Field>
void F_RoomSetSize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CRoom* room = RoomArgument(args, argc)) room->*Field = Arg_GetInt32(args, argc, 1);
}

template <bool CRoom::*Field>
void F_RoomSetFlag(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Argument 1 is read only when the slot holds a room. The same body serves persistence and the
    // enabling of views.
    if (CRoom* room = RoomArgument(args, argc)) room->*Field = Arg_GetBool(args, argc, 1);
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RoomView* view = ViewArgument(RoomArgument(args, argc), args, argc);
    if (view == nullptr) return;
    // Arguments 0 and 1 chose the room and the view; 2 is the visibility and 3 to 6 are the port's
    // x, y, width and height.
    view->visible = Arg_GetBool(args, argc, 2);
    view->xport = Arg_GetInt32(args, argc, 3);
    view->yport = Arg_GetInt32(args, argc, 4);
    view->wport = Arg_GetInt32(args, argc, 5);
    view->hport = Arg_GetInt32(args, argc, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RoomView* view = ViewArgument(RoomArgument(args, argc), args, argc);
    // Zeroed first, so a missing room or view still returns five entries, with visibility 0, and a
    // script can index the array without testing its length.
    double port[5] = {};
    if (view != nullptr) {
        port[0] = view->visible ? 1 : 0;
        port[1] = view->xport;
        port[2] = view->yport;
        port[3] = view->wport;
        port[4] = view->hport;
    }
    RValue_Free(&result);
    Array_FromReals(&result, port, 5);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (RoomView* view = ViewArgument(RoomArgument(args, argc), args, argc)) {
        // The id is stored without looking the camera up, so code that uses it must cope with one
        // that does not exist.
        view->cameraID = Arg_GetInt32(args, argc, 2);
    }
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RoomView* view = ViewArgument(RoomArgument(args, argc), args, argc);
    // A missing view answers -1, the same as a view that has no camera.
    RValue_AssignReal(&result, view != nullptr ? view->cameraID : -1);
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CRoom* room = RoomArgument(args, argc);
    int32_t id = -1;
    if (room != nullptr) {
        // Reading x and y into locals fixes their order, since C++ leaves the evaluation order of
        // call arguments open. Argument 3 is read after them, inside the call.
        const float x = Arg_GetFloat(args, argc, 1);
        const float y = Arg_GetFloat(args, argc, 2);
        id = room->AddInstanceRecord(x, y, Arg_GetInt32(args, argc, 3));
    }
    // An id of -1, for an empty slot, still goes out as an instance reference, so the result has
    // one type on both paths.
    RValue_Free(&result);
    RValue_InitRef(&result, REF_INSTANCE, id);
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CRoom* room = RoomArgument(args, argc)) room->ClearInstanceRecords();
}

// room_get_info(room [, views, instances, layers, elements, tiles, live]):
// an optional part missing or undefined is described (live: not).
bool OptionalFlag(RValue* args, int argc, int index, bool fallback) {
    // Undefined counts as missing, so a script can skip a part and still set a later one. With
    // (room, undefined, false) views keep their default of true and instances become false.
    const RValue* value = Arg_GetValue(args, argc, index);
    if (value == nullptr || RValue_Kind(value) == VALUE_UNDEFINED) return fallback;
    return Arg_GetBool(args, argc, index);
}

void F_RoomGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = RoomIndexArgument(args, argc, 0);
    RoomInfoParts parts;
    parts.views = OptionalFlag(args, argc, 1, true);
    parts.instances = OptionalFlag(args, argc, 2, true);
    parts.layers = OptionalFlag(args, argc, 3, true);
    parts.elements = OptionalFlag(args, argc, 4, true);
    parts.tiles = OptionalFlag(args, argc, 5, true);
    const bool live = OptionalFlag(args, argc, 6, false);
    CRoom* room = Room_GetAsset(index);
    // The result is left as it came in when the slot is empty.
    if (room == nullptr) return;
    // The current room is the stored room of its index.
    if (live && Room_GetStored(index) != nullptr) room = Room_GetStored(index);
    // Released only once a room is certain to be described, as Room_Describe then fills the
    // result.
    RValue_Free(&result);
    Room_Describe(*room, parts, &result);
}

// Builtins_RoomResource_Install passes on only the name and function of a row, so the counts here
// do not reach the registry through it. For room_get_info the count covers just the required room.
const BuiltinRow kRoomResourceRows[] = {
    {"room_get_info", 1, F_RoomGetInfo},
    {"room_set_width", 2, F_RoomSetSize<&CRoom::width>},
    {"room_set_height", 2, F_RoomSetSize<&CRoom::height>},
    {"room_set_persistent", 2, F_RoomSetFlag<&CRoom::persistent>},
    {"room_set_viewport", 7, F_RoomSetViewport},
    {"room_get_viewport", 2, F_RoomGetViewport},
    {"room_set_view_enabled", 2, F_RoomSetFlag<&CRoom::enableViews>},
    {"room_add", 0, F_RoomAdd},
    {"room_duplicate", 1, F_RoomDuplicate},
    {"room_assign", 2, F_RoomAssign},
    {"room_instance_add", 4, F_RoomInstanceAdd},
    {"room_instance_clear", 1, F_RoomInstanceClear},
    {"room_get_camera", 2, F_RoomGetCamera},
    {"room_set_camera", 3, F_RoomSetCamera},
};

}  // namespace

void Builtins_RoomResource_Install() {
    Room_ForgetInfoNames();
    for (const BuiltinRow& row : kRoomResourceRows) Function_Replace(row.name, row.function);
}
