// The debugger's encodings and data-structure setters. Walks over members
// take the slots first and look each member up again before it is read, so
// an accessor's getter that changes the object leaves the walk sound.
#include "runner/net/debug_encodings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/var_map.h"
#include "runner/data/buffer.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/debug/debug_link.h"
#include "runner/gamedata/debug_info.h"
#include "runner/object/object_services.h"
#include "runner/object/physics_variables.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"

namespace {

// Serialises the running game's state into a buffer for the debugger and stores edited values back
// into data structures. Everything passes through small typed writers: a value is a kind word
// followed by a payload that depends on the kind, and a list is a count followed by records. Where
// the count is known only at the end, Debug_BeginCount leaves a zero that Debug_EndCount
// overwrites, while larger structures are sent in pages through Debug_WriteRange. The order of the
// writes is the format itself. This variable decides in Debug_WriteVariableId whether a slot goes
// out as a name or a number.
int32_t g_nameBoundary = 0;

void WriteTyped(IBuffer* buffer, int32_t type, const RValue& value) { buffer->Write(type, &value); }

// A number of a value read as a getter gives it: 0 for anything that is no
// number.
double NumberOf(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL: return value->real;
        case VALUE_INT32: return value->v32;
        case VALUE_INT64: return double(value->v64);
        default: return 0.0;
    }
}

// A built-in instance variable's value through its getter (undefined when the
// variable or its getter is missing).
void ReadBuiltin(CInstance* instance, const char* name, RValue* out) {
    // The value is made undefined first, so that the early return below still leaves the caller
    // something it can read and free.
    out->flags = 0;
    RValue_InitUndefined(out);
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
    if (entry == nullptr || entry->getter == nullptr) return;
    // The getter is handed an unset value. When it reports failure, whatever it left there is
    // replaced by undefined.
    RValue_InitUnset(out);
    if (!entry->getter(instance, ARRAY_NO_INDEX, out)) RValue_InitUndefined(out);
}

double BuiltinNumber(CInstance* instance, const char* name) {
    RValue value;
    ReadBuiltin(instance, name, &value);
    // The number is taken out before the value is freed, since the getter may have given something
    // other than a plain number.
    const double number = NumberOf(&value);
    RValue_Free(&value);
    return number;
}

void WriteBuiltinValue(IBuffer* buffer, CInstance* instance, const char* name) {
    RValue value;
    ReadBuiltin(instance, name, &value);
    Debug_WriteValue(&value, buffer);
    RValue_Free(&value);
}

// A physics variable of an instance with a body; 0 without one.
double PhysicsNumber(CInstance* instance, int32_t variable) {
    const ObjectServices& services = Object_Services();
    // A missing physicsGet service gives 0 too, the same answer as an instance without a body.
    if (instance->physicsObject == nullptr || services.physicsGet == nullptr) return 0.0;
    RValue value;
    value.flags = 0;
    RValue_InitUndefined(&value);
    if (!services.physicsGet(instance, variable, ARRAY_NO_INDEX, &value)) RValue_InitUndefined(&value);
    const double number = NumberOf(&value);
    RValue_Free(&value);
    return number;
}

// A u32 field from a number: its integer part, wrapped to 32 bits; 0 for what
// no integer stands for.
uint32_t WordOf(double number) {
    // The limit lies just under 2^63, about 9.223e18, so the cast to int64_t below stays in range.
    // Out of range, or for a NaN, that cast would be undefined.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    // Going through int64_t keeps negative numbers defined: -1.0 becomes 0xFFFFFFFF, 3.9 becomes 3
    // and 4294967297.0 wraps to 1.
    return uint32_t(uint64_t(int64_t(number)));
}

// An f32 field from a number: past the float range it is an infinity.
float FloatOf(double number) {
    // Handled before the cast because converting a double outside the float range is undefined. A
    // NaN fails both comparisons and is passed on as a NaN.
    if (number > double(FLT_MAX)) return INFINITY;
    if (number < -double(FLT_MAX)) return -INFINITY;
    return float(number);
}

uint32_t Flag(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? 1u : 0u; }

// The set members of an object, by slot, in map order.
std::vector<int32_t> SetSlots(const ZQObjectBase* object) {
    std::vector<int32_t> slots;
    if (object == nullptr || object->members == nullptr) return slots;
    slots.reserve(size_t(object->members->count));
    object->members->ForEach([&](const VarMapEntry& entry) {
        if (entry.cell != nullptr && RValue_Kind(entry.cell) != VALUE_UNSET) slots.push_back(entry.slot);
    });
    return slots;
}

// Walks keep slots and not cells, so they make this test again after looking a slot up. A member
// that was removed or unset since SetSlots ran is then skipped and not counted.
bool IsSetMember(const RValue* cell) { return cell != nullptr && RValue_Kind(cell) != VALUE_UNSET; }

// A structure's page header for kinds with a size and a start.
template <typename Visit>
void WritePage(IBuffer* buffer, int32_t size, int32_t start, Visit&& visit) {
    // Debug_WriteRange may change start, turning a negative one into 0, so the loop must use it
    // only after this call. With size 10, start 4 and a page of at least 6 entries, n is 6 and
    // visit gets 4 to 9.
    const int32_t n = Debug_WriteRange(buffer, size, &start);
    for (int32_t i = 0; i < n; ++i) visit(start + i);
}

// Visits up to count entries of the map from position start in iteration
// order, in one walk of the map; the number visited.
template <typename Visit>
int32_t VisitMapEntries(const CDS_Map* map, int32_t start, int32_t count, Visit&& visit) {
    int32_t position = 0, visited = 0;
    map->ForEach([&](DsMapPair& pair) {
        // The position advances on every pair, and pairs after the wanted stretch are merely
        // passed over. With start 2 and count 3, the pairs at positions 2, 3 and 4 are visited.
        if (position++ < start || visited >= count) return;
        visit(pair);
        ++visited;
    });
    return visited;
}

// The element a setter writes: the value stored with the structure's proxy
// as owner of the write.
bool StoreInGridCell(CDS_Grid* grid, RValue* cell, const RValue* value) {
    // A null cell makes the setter answer false before the grid is touched.
    if (cell == nullptr) return false;
    // This runs before Proxy() is read below, so that the store gets the proxy as it stands after
    // this step.
    grid->EnsureProxyForCounted(value);
    Ds_StoreValue(cell, value, grid->Proxy());
    return true;
}

}  // namespace

void Debug_WriteU16(IBuffer* buffer, uint16_t value) { WriteTyped(buffer, buffer_u16, RValue_MakeReal(double(value))); }
void Debug_WriteU32(IBuffer* buffer, uint32_t value) { WriteTyped(buffer, buffer_u32, RValue_MakeReal(double(value))); }
void Debug_WriteS32(IBuffer* buffer, int32_t value) { WriteTyped(buffer, buffer_s32, RValue_MakeReal(double(value))); }
void Debug_WriteU64(IBuffer* buffer, uint64_t value) {
    // Sent as an int64 and not as a real like its neighbours: a double is exact only up to 2^53,
    // so a larger address or id could lose its low bits. The 32-bit writers fit a double exactly.
    WriteTyped(buffer, buffer_u64, RValue_MakeInt64(int64_t(value)));
}
void Debug_WriteF32(IBuffer* buffer, float value) { WriteTyped(buffer, buffer_f32, RValue_MakeReal(double(value))); }
void Debug_WriteF64(IBuffer* buffer, double value) { WriteTyped(buffer, buffer_f64, RValue_MakeReal(value)); }

// The length sent includes the closing zero: "abc" gives 4 and then four bytes, and an empty text
// gives 1 and a single zero byte. A null pointer is replaced by a placeholder text, so the field
// is present in either case.
void Debug_WriteString(const char* text, IBuffer* buffer) {
    if (text == nullptr) text = "<null>";
    const size_t length = std::strlen(text);
    Debug_WriteU32(buffer, uint32_t(length + 1));
    buffer->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(text), int32_t(length + 1));
}

// Takes the length from the string and not from strlen, so zero bytes inside the text are sent
// along with the rest. The extra byte is the terminator that c_str() guarantees.
void Debug_WriteBytesString(const std::string& text, IBuffer* buffer) {
    Debug_WriteU32(buffer, uint32_t(text.size() + 1));
    buffer->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.size() + 1));
}

// Answers the position from before the write, which is where Debug_EndCount must put the real
// number. A caller that returns without calling Debug_EndCount has sent a complete empty list.
int32_t Debug_BeginCount(IBuffer* buffer) {
    const int32_t at = int32_t(buffer->position);
    Debug_WriteU32(buffer, 0);
    return at;
}

// The position must come from Debug_BeginCount on the same buffer, as the four bytes there are
// overwritten in place. The count must match the records written since, or the reader loses its
// place.
void Debug_EndCount(IBuffer* buffer, int32_t at, uint32_t count) {
    const RValue value = RValue_MakeReal(double(count));
    buffer->Poke(at, buffer_u32, &value);
}

// The code is dereferenced without a test, so callers must not pass null.
void Debug_WriteCodeEntry(IBuffer* buffer, const CCode* code) {
    Debug_WriteU32(buffer, uint32_t(code->codeIndex));
    Debug_WriteU64(buffer, DebugInfo_CodeAddress(code));
}

// The kind word tells the reader how much follows: eight bytes for reals, bools, pointers and
// 64-bit numbers, four for an int32, a length and bytes for a string. Kinds that reach the default
// branch, such as undefined and unset, have no payload.
void Debug_WriteValue(const RValue* value, IBuffer* buffer) {
    Debug_WriteU32(buffer, value->kind);
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL: Debug_WriteF64(buffer, value->real); return;
        case VALUE_STRING: {
            const SharedString* record = value->str;
            Debug_WriteString(record != nullptr ? record->text : nullptr, buffer);
            return;
        }
        case VALUE_ARRAY:
        // An array goes out as its address alone, which identifies it without sending its
        // elements.
        case VALUE_PTR: Debug_WriteU64(buffer, uint64_t(reinterpret_cast<uintptr_t>(value->ptr))); return;
        case VALUE_INT64:
        case VALUE_REF: Debug_WriteU64(buffer, uint64_t(value->v64)); return;
        case VALUE_OBJECT:
            Debug_WriteU64(buffer, uint64_t(reinterpret_cast<uintptr_t>(value->obj)));
            // A null object still sends a kind, 0, so the payload of an object is twelve bytes
            // either way.
            Debug_WriteS32(buffer, value->obj != nullptr ? value->obj->objectKind : 0);
            return;
        case VALUE_INT32: Debug_WriteS32(buffer, value->v32); return;
        default: return;
    }
}

// The first word tells two forms apart. An instance is sent as its id alone, while kDebugNone
// announces that a full value follows: the object itself, or an unset value for null.
void Debug_WriteReference(IBuffer* buffer, ZQObjectBase* object) {
    if (object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE) {
        Debug_WriteU32(buffer, uint32_t(static_cast<CInstance*>(object)->id));
        return;
    }
    Debug_WriteU32(buffer, kDebugNone);
    RValue value;
    value.flags = 0;
    if (object != nullptr) {
        RValue_InitObject(&value, object);
    } else {
        RValue_InitUnset(&value);
    }
    Debug_WriteValue(&value, buffer);
}

int32_t Debug_NameBoundary() { return g_nameBoundary; }
// Until this is called the boundary is 0, so non-negative slots are sent by name wherever a name
// is found.
void Debug_SetNameBoundary(int32_t boundary) { g_nameBoundary = boundary; }

// Slots from the boundary up are sent as -1 and a name, lower ones as a number counted from
// idBase. With boundary 200 and idBase 100, slot 150 gives 50 and slot 205 gives -1 and its name.
// A slot whose name is not found falls through to the number form.
void Debug_WriteVariableId(IBuffer* buffer, int32_t slot, int32_t idBase) {
    if (slot >= g_nameBoundary) {
        // Member ids have a name table of their own that counts from 0, so their base is taken off
        // first.
        const char* name = slot >= VARIABLE_ID_MEMBER_BASE ? Variable_MemberNameAt(slot - VARIABLE_ID_MEMBER_BASE)
                                                           : Variable_NameOf(nullptr, slot);
        if (name != nullptr) {
            Debug_WriteS32(buffer, -1);
            Debug_WriteString(name, buffer);
            return;
        }
    }
    // Widened to 64 bits so that the subtraction cannot overflow before the result is cut to 32.
    Debug_WriteS32(buffer, int32_t(int64_t(slot) - idBase));
}

// Writes one instance as a long run of fields without tags, so the reader knows a field only by
// its place. For that reason a missing path, sprite or body still sends its defaults. A field
// added, dropped or moved here shifts the ones after it.
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance) {
    // Must stay ahead of the bounding box writes further down, which read the edges straight from
    // the instance.
    Object_FreshBoundingBox(instance);
    Debug_WriteU32(buffer, uint32_t(instance->id));
    Debug_WriteU32(buffer, uint32_t(instance->objectIndex));
    for (float field : {instance->x, instance->y, instance->direction, instance->friction, instance->gravity,
                        instance->gravityDirection, instance->hspeed, instance->vspeed, instance->speed,
                        instance->xprevious, instance->yprevious}) {
        Debug_WriteF32(buffer, field);
    }
    Debug_WriteU32(buffer, uint32_t(instance->spriteIndex));
    Debug_WriteF32(buffer, instance->imageAlpha);
    Debug_WriteF32(buffer, instance->imageAngle);
    Debug_WriteU32(buffer, instance->imageBlend);
    // This field and the next come through the built-in variables' getters and not from a stored
    // field. A missing getter gives 0.
    Debug_WriteF32(buffer, FloatOf(BuiltinNumber(instance, "image_index")));
    Debug_WriteU32(buffer, WordOf(BuiltinNumber(instance, "image_number")));
    Debug_WriteF32(buffer, instance->imageSpeed);
    Debug_WriteF32(buffer, instance->imageXScale);
    Debug_WriteF32(buffer, instance->imageYScale);
    // Negative alarms are sent alike, so -1 and -5 both arrive as kDebugNone.
    for (int32_t alarm : instance->alarm) Debug_WriteU32(buffer, alarm < 0 ? kDebugNone : uint32_t(alarm));
    // Path: its defaults without path state.
    const PathTimelineState* path = instance->pathTimeline;
    Debug_WriteU32(buffer, path != nullptr ? uint32_t(path->pathIndex) : kDebugNone);
    Debug_WriteF32(buffer, path != nullptr ? path->pathPosition : 0.0f);
    Debug_WriteF32(buffer, path != nullptr ? path->pathPositionPrevious : 0.0f);
    Debug_WriteU32(buffer, path != nullptr ? uint32_t(path->pathEndAction) : 0u);
    Debug_WriteF32(buffer, path != nullptr ? path->pathScale : 1.0f);
    Debug_WriteF32(buffer, path != nullptr ? path->pathSpeed : 0.0f);
    Debug_WriteF32(buffer, path != nullptr ? path->pathOrientation : 0.0f);
    Debug_WriteF32(buffer, instance->xstart);
    Debug_WriteF32(buffer, instance->ystart);
    const uint32_t flags = instance->instanceFlags;
    Debug_WriteU32(buffer, Flag(flags, INSTANCE_FLAG_PERSISTENT));
    Debug_WriteF32(buffer, instance->depth);
    Debug_WriteU32(buffer, Flag(flags, INSTANCE_FLAG_VISIBLE));
    Debug_WriteS32(buffer, instance->maskIndex);
    Debug_WriteU32(buffer, Flag(flags, INSTANCE_FLAG_SOLID));
    for (float edge : {instance->bboxTop, instance->bboxBottom, instance->bboxLeft, instance->bboxRight}) {
        Debug_WriteF32(buffer, edge);
    }
    // The sprite's size and origin at the instance's scales.
    float width = 0.0f, height = 0.0f, xorigin = 0.0f, yorigin = 0.0f;
    const ObjectServices& services = Object_Services();
    if (services.spriteSize == nullptr ||
        !services.spriteSize(instance->spriteIndex, &width, &height, &xorigin, &yorigin)) {
        // Cleared again because a spriteSize that fails may already have filled some of the four.
        width = height = xorigin = yorigin = 0.0f;
    }
    // The sign of the scale is kept: a sprite 32 wide at scale -2 is sent as -64.
    Debug_WriteF32(buffer, width * instance->imageXScale);
    Debug_WriteF32(buffer, height * instance->imageYScale);
    Debug_WriteF32(buffer, xorigin * instance->imageXScale);
    Debug_WriteF32(buffer, yorigin * instance->imageYScale);
    // Physics, all zero without a body; the angles come in degrees.
    const auto word = [&](int32_t variable) { Debug_WriteU32(buffer, WordOf(PhysicsNumber(instance, variable))); };
    const auto real = [&](int32_t variable) { Debug_WriteF32(buffer, FloatOf(PhysicsNumber(instance, variable))); };
    word(PHY_ACTIVE);
    word(PHY_FIXED_ROTATION);
    for (int32_t variable : {PHY_ANGULAR_VELOCITY, PHY_LINEAR_VELOCITY_X, PHY_LINEAR_VELOCITY_Y, PHY_SPEED_X,
                             PHY_SPEED_Y, PHY_POSITION_X, PHY_POSITION_Y, PHY_ROTATION}) {
        real(variable);
    }
    word(PHY_BULLET);
    real(PHY_COM_X);
    real(PHY_COM_Y);
    word(PHY_DYNAMIC);
    word(PHY_KINEMATIC);
    real(PHY_INERTIA);
    real(PHY_MASS);
    word(PHY_SLEEPING);
    // Time line, with its defaults without time-line state.
    Debug_WriteU32(buffer, path != nullptr ? uint32_t(path->timelineIndex) : kDebugNone);
    // The running and loop flags come from the instance's own flags, so unlike the time line's
    // index, speed and position they do not depend on path state.
    Debug_WriteU32(buffer, Flag(flags, INSTANCE_FLAG_TIMELINE_RUNNING));
    Debug_WriteF32(buffer, path != nullptr ? path->timelineSpeed : -1.0f);
    Debug_WriteF32(buffer, path != nullptr ? path->timelinePosition : -1.0f);
    Debug_WriteU32(buffer, Flag(flags, INSTANCE_FLAG_TIMELINE_LOOP));
    // These two go out as whole values with their kind, since a missing variable or a failed
    // getter gives undefined, which a plain number field could not show.
    WriteBuiltinValue(buffer, instance, "layer");
    WriteBuiltinValue(buffer, instance, "sequence_instance");
    const uint32_t onUILayer = Flag(flags, INSTANCE_FLAG_ON_UI_LAYER);
    Debug_WriteU32(buffer, onUILayer);
    // Gives 2 when the GUI-space flag is set, whatever the other flag says; otherwise it repeats
    // the 0 or 1 just sent.
    Debug_WriteU32(buffer, (flags & INSTANCE_FLAG_GUI_SPACE_UI_LAYER) != 0 ? 2u : onUILayer);
    Debug_WriteInstanceVariables(buffer, instance, true);
}

void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance, bool send) {
    const int32_t at = Debug_BeginCount(buffer);
    // The zero count is already in the buffer, so returning here sends an empty list. The other
    // list writers below rely on the same thing.
    if (!send || instance == nullptr) return;
    uint32_t count = 0;
    for (int32_t slot : SetSlots(instance)) {
        const RValue* cell = instance->FindMember(slot);
        if (!IsSetMember(cell)) continue;
        // With a base of 0, a slot below the name boundary goes out as its own number.
        Debug_WriteVariableId(buffer, slot, 0);
        Debug_WriteValue(cell, buffer);
        ++count;
    }
    Debug_EndCount(buffer, at, count);
}

void Debug_WriteGlobals(IBuffer* buffer, bool send) {
    const int32_t at = Debug_BeginCount(buffer);
    ZQObjectBase* globals = GC_GlobalObject();
    if (!send || globals == nullptr) return;
    uint32_t count = 0;
    for (int32_t slot : SetSlots(globals)) {
        // Lower slots are left out, which also keeps the number that Debug_WriteVariableId counts
        // from this base from going negative.
        if (slot < kDebugVariableBase) continue;
        const RValue* cell = globals->FindMember(slot);
        if (!IsSetMember(cell)) continue;
        // Globals holding an object of one of these two kinds are skipped before anything is
        // written or counted, so the count still matches the records. A null object pointer passes
        // and is sent as a value.
        if (RValue_Kind(cell) == VALUE_OBJECT && cell->obj != nullptr &&
            (cell->obj->objectKind == 3 || cell->obj->objectKind == OBJECT_KIND_CONTAINER)) {
            continue;
        }
        Debug_WriteVariableId(buffer, slot, kDebugVariableBase);
        Debug_WriteValue(cell, buffer);
        ++count;
    }
    Debug_EndCount(buffer, at, count);
}

void Debug_WriteLocals(IBuffer* buffer, ZQObjectBase* object, bool send) {
    const int32_t at = Debug_BeginCount(buffer);
    if (!send || object == nullptr) return;
    uint32_t count = 0;
    for (int32_t slot : SetSlots(object)) {
        const RValue* cell = object->FindMember(slot);
        if (!IsSetMember(cell)) continue;
        // Locals go out with the bare slot number, whatever the name boundary is.
        Debug_WriteS32(buffer, slot);
        Debug_WriteValue(cell, buffer);
        ++count;
    }
    Debug_EndCount(buffer, at, count);
}

// Sends name and value pairs for the object and then for its prototypes, with accessors already
// read. Repeated names are not filtered: a member that hides one of a prototype comes first, and
// the prototype's own follows later.
void Debug_WriteStructMembers(IBuffer* buffer, ZQObjectBase* object, bool send) {
    const int32_t at = Debug_BeginCount(buffer);
    if (!send || object == nullptr) return;
    // The chain is walked by depth from the object: an accessor's getter may
    // change a prototype, and its link is found again after each one. A
    // chain that comes back on itself ends there.
    const auto linkAt = [object](int32_t depth) {
        ZQObjectBase* link = object;
        for (int32_t i = 0; link != nullptr && i < depth; ++i) link = link->prototype;
        return link;
    };
    std::unordered_set<const ZQObjectBase*> seen;
    uint32_t count = 0;
    int32_t depth = 0;
    for (ZQObjectBase* link = object; link != nullptr && seen.insert(link).second; link = linkAt(++depth)) {
        const char* className = link->className != nullptr ? link->className : "";
        // These two links send no members, but the walk goes on past them because the loop's step
        // still moves to the next depth.
        if (std::strcmp(className, "[[Instance]]") == 0 || std::strcmp(className, "[[Method]]") == 0) continue;
        for (int32_t slot : SetSlots(link)) {
            RValue* cell = link->FindMember(slot);
            if (!IsSetMember(cell)) continue;
            Debug_WriteString(Variable_NameOf(nullptr, slot), buffer);
            ++count;
            // Undefined is written as it stands, without going through a read.
            if (RValue_Kind(cell) == VALUE_UNDEFINED) {
                Debug_WriteValue(cell, buffer);
                continue;
            }
            // Noted before the read, because a getter may change the object and the cell must not
            // be looked at afterwards.
            const bool runsCode = RValue_Kind(cell) == VALUE_ACCESSOR;
            RValue read;
            read.flags = 0;
            RValue_InitUndefined(&read);
            RValue held;
            // The read works on a copy of its own, so a getter that replaces or removes the member
            // does not take away the value being read.
            RValue_CopyConstruct(&held, cell);
            if (!Array_ReadElement(&read, &held, link, ARRAY_NO_INDEX, false, false)) RValue_InitUndefined(&read);
            Debug_WriteValue(&read, buffer);
            RValue_Free(&read);
            RValue_Free(&held);
            // When a getter has put another object at this depth, the remaining slots belong to a
            // link that has left the chain. The break drops them, and the outer loop goes on one
            // depth further in the chain as it now is.
            if (runsCode && linkAt(depth) != link) break;
        }
    }
    Debug_EndCount(buffer, at, count);
}

void Debug_WriteInstanceList(IBuffer* buffer, bool send) {
    const int32_t at = Debug_BeginCount(buffer);
    // Without a current room the list is sent empty.
    if (!send || Room_Current == nullptr) return;
    uint32_t count = 0;
    for (CInstance* instance = Room_Current->activeInstances.first; instance != nullptr;
         instance = instance->roomNext) {
        Debug_WriteU32(buffer, uint32_t(instance->id));
        Debug_WriteU32(buffer, uint32_t(instance->objectIndex));
        ++count;
    }
    Debug_EndCount(buffer, at, count);
}

void Debug_WriteDsCounts(IBuffer* buffer) {
    // Six words without tags, so the reader tells the structures apart by this order alone.
    for (int32_t count : {DsList_GetTable().Count(), DsStack_GetTable().Count(), DsMap_GetTable().Count(),
                          DsQueue_GetTable().Count(), DsPriority_GetTable().Count(), DsGrid_GetTable().Count()}) {
        Debug_WriteU32(buffer, uint32_t(count));
    }
}

// Writes the size and the number of entries to follow, and answers that number. A negative start
// asks for the whole structure, which is granted only when it fits one page; otherwise just the
// size is useful, and pages can be asked for by start. If a page held 100 entries and the size
// were 250, start -1 would give 0, start 100 would give 100, start 200 would give 50 and start 300
// would give 0.
int32_t Debug_WriteRange(IBuffer* buffer, int32_t size, int32_t* start) {
    Debug_WriteU32(buffer, uint32_t(size));
    int32_t n = 0;
    if (*start < 0) {
        *start = 0;
        n = size <= kDebugPageEntries ? size : 0;
    } else {
        n = int32_t(std::min<int64_t>(int64_t(size) - *start, kDebugPageEntries));
    }
    // A start past the end sends no entries: the count says 0 rather than a
    // negative number the debugger would read as four billion.
    n = std::max(n, 0);
    Debug_WriteU32(buffer, uint32_t(n));
    return n;
}

void Debug_WriteDsList(IBuffer* buffer, int32_t index, int32_t start) {
    // Held until the function returns, so the size already sent and the items read after it belong
    // to the same state of the list.
    DsMutexGuard lock;
    const CDS_List* list = DsList_GetTable().Get(index);
    // The marker stands where the size would be and nothing follows it, which lets the reader tell
    // a missing structure from an empty one.
    if (list == nullptr) return Debug_WriteU32(buffer, kDebugNone);
    WritePage(buffer, list->Size(), start, [&](int32_t i) { Debug_WriteValue(list->GetItem(i), buffer); });
}

void Debug_WriteDsMap(IBuffer* buffer, int32_t index, int32_t start) {
    DsMutexGuard lock;
    const CDS_Map* map = DsMap_GetTable().Get(index);
    if (map == nullptr) return Debug_WriteU32(buffer, kDebugNone);
    const int32_t size = map->Size();
    // Kept because Debug_WriteRange may reset start, and the message below should show what was
    // asked for.
    const int32_t asked = start;
    const int32_t n = Debug_WriteRange(buffer, size, &start);
    if (n <= 0) return;
    const int32_t sent = VisitMapEntries(map, start, n, [&](const DsMapPair& pair) {
        Debug_WriteValue(&pair.key, buffer);
        Debug_WriteValue(&pair.value, buffer);
    });
    // The count is already in the buffer at this point, so a walk that found fewer pairs is
    // reported in the log.
    if (sent < n) Core_OutputPrintf("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, asked, n);
}

void Debug_WriteDsStack(IBuffer* buffer, int32_t index, int32_t start) {
    const CDS_Stack* stack = DsStack_GetTable().Get(index);
    if (stack == nullptr) return Debug_WriteU32(buffer, kDebugNone);
    const int32_t size = stack->Size();
    // Entries are sent from the highest item down: with size 3, positions 0, 1 and 2 read items 2,
    // 1 and 0. Debug_SetDsStackValue turns positions round in the same way, and the two must stay
    // in step.
    WritePage(buffer, size, start, [&](int32_t i) { Debug_WriteValue(stack->Item(size - 1 - i), buffer); });
}

void Debug_WriteDsQueue(IBuffer* buffer, int32_t index, int32_t start) {
    const CDS_Queue* queue = DsQueue_GetTable().Get(index);
    if (queue == nullptr) return Debug_WriteU32(buffer, kDebugNone);
    // Positions count from the head, so entry 0 is the slot at HeadIndex() and not slot 0.
    WritePage(buffer, queue->Size(), start,
              [&](int32_t i) { Debug_WriteValue(queue->Slot(queue->HeadIndex() + i), buffer); });
}

void Debug_WriteDsPriority(IBuffer* buffer, int32_t index, int32_t start) {
    const CDS_Priority* priority = DsPriority_GetTable().Get(index);
    if (priority == nullptr) return Debug_WriteU32(buffer, kDebugNone);
    WritePage(buffer, priority->Size(), start, [&](int32_t i) {
        Debug_WriteValue(priority->ValueAt(i), buffer);
        // The priority follows its value as a bare f64 without a kind word, and one that is no
        // number is sent as 0.
        Debug_WriteF64(buffer, NumberOf(priority->PriorityAt(i)));
    });
}

void Debug_WriteDsGrid(IBuffer* buffer, int32_t index, int32_t start) {
    const CDS_Grid* grid = DsGrid_GetTable().Get(index);
    if (grid == nullptr) return Debug_WriteU32(buffer, kDebugNone);
    const int32_t width = std::max(grid->Width(), 0);
    const int32_t height = std::max(grid->Height(), 0);
    int32_t columns = 0;
    int32_t first = 0;
    if (start < 0) {
        // A negative start asks for the whole grid, which is sent only when its cells are few
        // enough; otherwise the reader gets the dimensions and no columns. The product is taken in
        // 64 bits, since 70000 by 70000 is 4.9 billion and would overflow 32.
        columns = int64_t(width) * height <= kDebugGridAllCells ? width : 0;
    } else if (start < width) {
        // A column past the grid is sent as no column.
        columns = 1;
        first = start;
    }
    // Without cells the dimensions still go out, but the loop below must not ask for a cell to
    // write.
    if (!grid->HasCells()) columns = 0;
    Debug_WriteU32(buffer, uint32_t(width));
    Debug_WriteU32(buffer, uint32_t(height));
    Debug_WriteU32(buffer, uint32_t(columns));
    // Cells go column by column: two columns of two rows are sent as (0,0), (0,1), (1,0), (1,1).
    for (int32_t column = first; column < first + columns; ++column) {
        for (int32_t row = 0; row < height; ++row) Debug_WriteValue(grid->Cell(column, row), buffer);
    }
}

// A kind that is not listed writes nothing, not even the marker for a missing structure.
void Debug_WriteDsContents(IBuffer* buffer, int32_t kind, int32_t index, int32_t start) {
    switch (kind) {
        case DEBUG_DS_LIST: return Debug_WriteDsList(buffer, index, start);
        case DEBUG_DS_MAP: return Debug_WriteDsMap(buffer, index, start);
        case DEBUG_DS_STACK: return Debug_WriteDsStack(buffer, index, start);
        case DEBUG_DS_QUEUE: return Debug_WriteDsQueue(buffer, index, start);
        case DEBUG_DS_PRIORITY: return Debug_WriteDsPriority(buffer, index, start);
        case DEBUG_DS_GRID: return Debug_WriteDsGrid(buffer, index, start);
        default: return;
    }
}

void Debug_WriteCallStack(IBuffer* buffer, const void*, bool send) {
    // A stack that is not wanted is this one marker word, while an empty stack is two zeros, so
    // the first word tells them apart.
    if (!send) return Debug_WriteU32(buffer, kDebugNone);
    // No interpreter frame: no arguments and no records.
    Debug_WriteU32(buffer, 0);
    Debug_WriteU32(buffer, 0);
}

void Debug_WritePendingMessage(IBuffer* buffer) {
    DebugLinkState& link = Debug_Link();
    // Writing the message also uses it up: the flag and text are cleared below, so the next call
    // sends an empty string unless a new message has arrived.
    Debug_WriteBytesString(link.hasPendingMessage ? link.pendingMessage : std::string(), buffer);
    link.hasPendingMessage = false;
    link.pendingMessage.clear();
}

void Debug_WriteConsoleText(IBuffer* buffer) { Debug_WriteBytesString(Debug_TakeConsoleCapture(), buffer); }

bool Debug_SetDsListValue(int32_t index, int32_t position, const RValue* value) {
    DsMutexGuard lock;
    CDS_List* list = DsList_GetTable().Get(index);
    // The position is checked under the same lock as the store, so the list cannot shrink in
    // between through code that takes this lock.
    if (list == nullptr || position < 0 || position >= list->Size()) return false;
    list->Replace(position, value);
    return true;
}

bool Debug_SetDsMapValue(int32_t index, int32_t position, const RValue* value) {
    DsMutexGuard lock;
    CDS_Map* map = DsMap_GetTable().Get(index);
    if (map == nullptr || position < 0 || position >= map->Size()) return false;
    const DsMapPair* pair = nullptr;
    // Finds the pair by the same iteration order that Debug_WriteDsMap sends, so a position means
    // the same entry while the map is unchanged. Only a pointer is kept, so nothing may alter the
    // map before Replace uses the key.
    VisitMapEntries(map, position, 1, [&](const DsMapPair& found) { pair = &found; });
    if (pair == nullptr) return false;
    map->Replace(&pair->key, value);
    return true;
}

bool Debug_SetDsStackValue(int32_t index, int32_t position, const RValue* value) {
    CDS_Stack* stack = DsStack_GetTable().Get(index);
    if (stack == nullptr || position < 0 || position >= stack->Size()) return false;
    // Turned round as in Debug_WriteDsStack: with size 3, position 0 stores to item 2.
    return stack->StoreAt(stack->Size() - 1 - position, value);
}

bool Debug_SetDsQueueValue(int32_t index, int32_t position, const RValue* value) {
    CDS_Queue* queue = DsQueue_GetTable().Get(index);
    // The position is handed on as it came, and the answer of StoreAt becomes the result.
    return queue != nullptr && queue->StoreAt(position, value);
}

bool Debug_SetDsPriorityValue(int32_t index, int32_t position, const RValue* value) {
    CDS_Priority* priority = DsPriority_GetTable().Get(index);
    // Only the value is passed on; the call carries no new priority.
    return priority != nullptr && priority->StoreValueAt(position, value);
}

bool Debug_SetDsGridValue(int32_t index, int32_t column, int32_t row, const RValue* value) {
    CDS_Grid* grid = DsGrid_GetTable().Get(index);
    // The column and row are not checked here: a null from Cell makes StoreInGridCell answer
    // false.
    return grid != nullptr && StoreInGridCell(grid, grid->Cell(column, row), value);
}
