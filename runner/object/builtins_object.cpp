// The object and event built-ins: argument reading and the reference error;
// the object table and the dispatcher do the work.
#include "runner/object/builtins_object.h"

#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_hooks.h"
#include "runner/object/event.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/vm/function_registry.h"

namespace {

// Script-callable functions that read and change object types, send events and access alarm
// counters. A handler usually writes a default result first, then turns its arguments into indices
// or numbers and passes the work to the object table, PerformEvent or the calling instance. Object
// types are not cached: the handlers that need one look it up through ObjectType_Find on each call
// and must expect null. The tables tie names to handlers and reach the registry by different
// routes: object rows replace existing entries, event rows are added, and alarm rows are handed
// out for another table.
constexpr uint32_t kSpriteRefType = REF_ASSET_BASE + 1;

using BuiltinEntry = BuiltinRow;

// The object argument without the table check: any index, missing or not.
int32_t UncheckedObject(RValue* args, int argc, int i = 0) {
    // The count of 0 is no limit here, because the flag after nullptr switches the range test off;
    // CheckedObject passes false there. object_exists depends on this, since asking about a
    // missing object is its normal use.
    return Arg_GetRefIndexChecked(args, argc, i, int32_t(REF_OBJECT), 0, nullptr, true, false);
}
// The object argument read against the object count; an index outside it
// raises the reference error. A gap inside the range is passed on.
int32_t CheckedObject(RValue* args, int argc, int i = 0) {
    // The count is read on each call, so the limit follows the table. With a count of 5, index 5
    // raises the error but an empty slot 3 does not, which is why callers still test the
    // ObjectType_Find result for null.
    return Arg_GetRefIndexChecked(args, argc, i, int32_t(REF_OBJECT), Object_Count(), nullptr, false,
                                  false);
}

// Payload and kind must be set together, since the kind tells readers how to take v64. Nothing the
// slot held before is freed, so use this only on a slot that owns nothing. An index of -1 keeps
// its bits through the cast, as 0xFFFFFFFF.
void SetRef(RValue& result, uint32_t typeCode, int32_t index) {
    result.v64 = RValue_MakeRef(typeCode, uint32_t(index));
    result.kind = VALUE_REF;
}

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, Object_Exists(UncheckedObject(args, argc)));
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Object_GetName(UncheckedObject(args, argc));
    // A null name becomes an empty string, so the script receives a string value either way.
    Value_SetString(&result, name != nullptr ? name : "");
}

// The getters answer the "missing object" value before the check, so an
// out-of-range argument leaves it after the error.
void F_ObjectGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetRef(result, kSpriteRefType, -1);
    const ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    if (o != nullptr) SetRef(result, kSpriteRefType, o->spriteIndex);
}

void F_ObjectGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetRef(result, kSpriteRefType, -1);
    const ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    if (o != nullptr) SetRef(result, kSpriteRefType, o->maskIndex);
}

void F_ObjectGetParent(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetRef(result, REF_OBJECT, -1);
    const ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    // This is the stored parentIndex, not the linked parent pointer. The two differ when the link
    // was refused for closing a cycle: the index is still reported here, while event_inherited
    // finds no parent.
    if (o != nullptr) SetRef(result, REF_OBJECT, o->parentIndex);
}

// Shared by the solid, visible and persistent getters. The answer is a real 0 or 1, not a bool,
// and a missing object gives the same 0 as a cleared flag.
void ObjectFlag(RValue& result, int argc, RValue* args, uint32_t flag) {
    RValue_InitReal(&result, 0.0);
    const ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    if (o != nullptr && (o->flags & flag) != 0) RValue_InitReal(&result, 1.0);
}
void F_ObjectGetSolid(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    ObjectFlag(r, argc, args, OBJECT_FLAG_SOLID);
}
void F_ObjectGetVisible(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    ObjectFlag(r, argc, args, OBJECT_FLAG_VISIBLE);
}
void F_ObjectGetPersistent(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    ObjectFlag(r, argc, args, OBJECT_FLAG_PERSISTENT);
}

void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    const ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    // Physics use is a member of the physics settings rather than a bit in flags, so ObjectFlag
    // cannot serve this getter.
    if (o != nullptr && o->physics.usesPhysics) RValue_InitReal(&result, 1.0);
}

void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    const ObjectType* o = ObjectType_Find(CheckedObject(args, argc, 0));
    // Read before o is tested, so an out-of-range ancestor raises its error even when the first
    // object is missing.
    const int32_t ancestor = CheckedObject(args, argc, 1);
    if (o != nullptr && o->HasAncestor(ancestor)) RValue_InitReal(&result, 1.0);
}

// The setters change the object type only: instances take the defaults when
// they are bound to it.
void F_ObjectSetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    const int32_t sprite = Arg_GetInt32(args, argc, 1);
    // The sprite index is stored as given, without a test that such a sprite exists. The argument
    // is read before the null test, so its conversion happens for a missing object too.
    if (o != nullptr) o->spriteIndex = sprite;
}

void F_ObjectSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    const int32_t mask = Arg_GetInt32(args, argc, 1);
    if (o != nullptr) o->maskIndex = mask;
}

void SetObjectFlag(RValue& result, int argc, RValue* args, uint32_t flag) {
    RValue_InitUndefined(&result);
    ObjectType* o = ObjectType_Find(CheckedObject(args, argc));
    const bool on = Arg_GetBool(args, argc, 1);
    if (o == nullptr) return;
    // Only the given bit changes. With flags 0b101 and flag 0b010, switching on gives 0b111 and
    // switching off again gives 0b101.
    o->flags = on ? (o->flags | flag) : (o->flags & ~flag);
}
void F_ObjectSetSolid(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetObjectFlag(r, argc, args, OBJECT_FLAG_SOLID);
}
void F_ObjectSetVisible(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetObjectFlag(r, argc, args, OBJECT_FLAG_VISIBLE);
}
void F_ObjectSetPersistent(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetObjectFlag(r, argc, args, OBJECT_FLAG_PERSISTENT);
}

// The caller's own object; -1 for a caller that is not an instance, which the
// dispatcher refuses with its error.
int32_t OwnObject(const CInstance* self) {
    // PerformEvent tests the instance before it uses the object index, so this -1 is never looked
    // up as an object.
    return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE ? self->objectIndex : -1;
}

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
    RValue_InitUndefined(&result);
    // The dispatcher starts from the owner of the running event, not from self's object. If C
    // inherits from B and B from A, an event defined in B and running on a C instance continues in
    // A; starting from C would find B's event again and recurse.
    CInstance::PerformInheritedEvent(self, other);
}

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitBool(&result, false);
    const int32_t type = Arg_GetInt32(args, argc, 0);
    const int32_t number = Arg_GetInt32(args, argc, 1);
    // Passing false for force keeps the room-change filter active. The result says that the event
    // was accepted, not that code ran: it is also true when the object has no such event.
    RValue_InitBool(&result, PerformEvent(self, other, OwnObject(self), type, number, false));
}

void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitBool(&result, false);
    // The object need not be self's own or an ancestor of it. Its index is not range-checked here:
    // for a missing object the dispatcher runs nothing and still answers true.
    const int32_t object = Arg_GetInt32(args, argc, 0);
    const int32_t type = Arg_GetInt32(args, argc, 1);
    const int32_t number = Arg_GetInt32(args, argc, 2);
    RValue_InitBool(&result, PerformEvent(self, other, object, type, number, false));
}

void F_EventUser(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    // Counted in 64 bits: no event lies past the int32 range.
    const int64_t number = int64_t(EVENT_OTHER_USER0) + Arg_GetInt32(args, argc, 0);
    // Argument 2 gives sub-event 12. Argument 2147483640 gives 2147483650, which would wrap to a
    // negative number in 32 bits, so the call ends silently instead.
    if (number > INT32_MAX) return;
    PerformEvent(self, other, OwnObject(self), EVENT_OTHER, int32_t(number), false);
}

void F_EventPerformAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    const int32_t type = Arg_GetInt32(args, argc, 0);
    const int32_t map = Arg_GetInt32(args, argc, 1);
    // The script passes type then map, but the service takes map then type, so the order is
    // swapped here. Without an installed service the call does nothing.
    if (Object_Services().postAsyncEvent != nullptr) Object_Services().postAsyncEvent(map, type);
}

// Installation uses only the name and the function; the argument count in these rows is not passed
// to Function_Replace.
const BuiltinEntry kObjectResourceBuiltins[] = {
    {"object_exists", 1, F_ObjectExists},
    {"object_get_name", 1, F_ObjectGetName},
    {"object_get_sprite", 1, F_ObjectGetSprite},
    {"object_get_solid", 1, F_ObjectGetSolid},
    {"object_get_visible", 1, F_ObjectGetVisible},
    {"object_get_persistent", 1, F_ObjectGetPersistent},
    {"object_get_mask", 1, F_ObjectGetMask},
    {"object_get_parent", 1, F_ObjectGetParent},
    {"object_get_physics", 1, F_ObjectGetPhysics},
    {"object_is_ancestor", 2, F_ObjectIsAncestor},
    {"object_set_sprite", 2, F_ObjectSetSprite},
    {"object_set_solid", 2, F_ObjectSetSolid},
    {"object_set_visible", 2, F_ObjectSetVisible},
    {"object_set_persistent", 2, F_ObjectSetPersistent},
    {"object_set_mask", 2, F_ObjectSetMask},
};

bool IsInstance(const CInstance* self) { return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE; }

// alarm_get(number): the instance's alarm counter, -1 for a number outside
// 0 to 11.
void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    if (!IsInstance(self)) {
        Core_RaiseError("alarm_get() can only be called from an instance\n");
        // The raise can return to its caller, so this exit is what keeps a null or non-instance
        // self from being used below.
        return;
    }
    RValue_InitReal(&result, self->GetAlarm(Arg_GetInt32(args, argc, 0)));
}
// alarm_set(number, value): numbers outside 0 to 11 are ignored.
void F_AlarmSet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    if (!IsInstance(self)) {
        Core_RaiseError("alarm_set() can only be called from an instance\n");
        return;
    }
    // The result stays at the 0 written above, on success as well.
    self->SetAlarm(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1));
}

const BuiltinEntry kAlarmBuiltins[] = {
    {"alarm_set", 2, F_AlarmSet},
    {"alarm_get", 1, F_AlarmGet},
};

// Rows are registered from top to bottom, so moving one changes the order in which the functions
// enter the registry.
const BuiltinEntry kEventBuiltins[] = {
    {"event_inherited", 0, F_EventInherited},
    {"event_perform", 2, F_EventPerform},
    {"event_perform_async", 2, F_EventPerformAsync},
    {"event_user", 1, F_EventUser},
    {"event_perform_object", 3, F_EventPerformObject},
};

}  // namespace

void Builtins_ObjectResource_Install() {
    for (const BuiltinEntry& e : kObjectResourceBuiltins) Function_Replace(e.name, e.function);
}

void Builtins_Event_Register() {
    for (const BuiltinEntry& e : kEventBuiltins) Function_Add(e.name, e.function, e.argc);
}

// The span points at a static table, so it stays valid for the whole run and the caller need not
// copy the rows.
std::span<const BuiltinRow> Builtins_AlarmRows() { return kAlarmBuiltins; }
