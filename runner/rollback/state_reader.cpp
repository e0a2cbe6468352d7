// The reader of rollback saved states: checked reads, the value kinds, the
// reference headers with the RefID table, the objects it can make, and the
// work stack that fills arrays and member lists in the order they were
// written.
#include "runner/rollback/state_reader.h"

#include <cstring>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/lib/builtins_type.h"
#include "runner/object/instance_save.h"
#include "runner/object/object_type.h"
#include "runner/physics/spatial_index.h"
#include "runner/rollback/state_save.h"
#include "runner/rollback/state_writer.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace rollback_state_reader {
namespace {

// Marks a Members step whose count is still unread. A real count can't collide with it, because
// Count refuses negative numbers and so never yields more than INT32_MAX.
constexpr uint32_t kNotStarted = UINT32_MAX;
// Budget units per byte of input, and the work each made thing takes.
constexpr uint64_t kUnitsPerByte = 64;
constexpr uint64_t kObjectUnits = 16;
// An array's cells are made and cleared before its elements are read, so
// each is charged as it is made: an element takes at least 4 bytes of input,
// so an honest array costs a unit a byte, while arrays nested as each other's
// first element cannot each claim the rest of the input for nothing.
constexpr uint64_t kCellUnits = 4;
// The fewest bytes a member (a 0 byte and a kind word), a channel body and
// a point body take.
constexpr size_t kLeastMember = 5;
// An empty name's terminator (1), the type (4), the iterations (4) and the point count (4) make
// 13.
constexpr size_t kLeastChannel = 13;
// Six 4-byte floats.
constexpr size_t kLeastPoint = 24;

// Zero until Rollback_SetLoadServices fills it, so a callback may be null and is tested before it
// is called.
RollbackLoadServices g_services{};

// The GCArrayThing kind, for the table's checks.
bool IsArrayOwner(const ZQObjectBase* object) { return object != nullptr && object->objectKind == 5; }

// Tolerates null on both sides: a value decoded on its own has no container, and making an object
// can fail.
void Barrier(ZQObjectBase* container, ZQObjectBase* made) {
    if (container != nullptr && made != nullptr) GC_WriteBarrier(container, made);
}

// Makes an empty object of the kind; its body and members are read afterwards by ReadObject and
// the steps it pushes. Null has two meanings: a spent budget, which also damages the reader, or an
// unknown kind, which only raises an error and lets the reading go on.
ZQObjectBase* CreateObject(RollbackStateReader& reader, int32_t kind, ZQObjectBase* container) {
    if (!reader.Charge(kObjectUnits)) return nullptr;
    ZQObjectBase* made = nullptr;
    switch (kind) {
        case OBJECT_KIND_STRUCT: {
            RValue value{};
            RValue_InitUndefined(&value);
            Value_NewStruct(&value);
            made = RValue_Kind(&value) == VALUE_OBJECT ? value.obj : nullptr;
            if (made != nullptr) VM_SetStructName(made, "___struct___");
            break;
        }
        case 5:
            // The object handed out is the array's owner, since that is what the RefID table and
            // the write barrier deal in; the array itself sits inside it.
            made = ValueArray_Create()->owner;
            break;
        case OBJECT_KIND_ANIMCURVE:
            made = AnimCurveManager::CreateCurve();
            break;
        case OBJECT_KIND_ANIMCURVE_CHANNEL:
            made = new CAnimCurveChannel();
            break;
        case OBJECT_KIND_CURVE_POINT:
            made = new CCurvePoint();
            break;
        default:
            VM_RaiseErrorAndGoOn("No idea how to create OBJECT_KIND=%d.", kind);
            return nullptr;
    }
    Barrier(container, made);
    return made;
}

// Reads all six floats before it stores one, so input that ends early leaves the point as it was.
bool ReadPoint(RollbackStateReader& reader, CCurvePoint* point) {
    float f[6];
    for (float& v : f) {
        if (!reader.F32(&v)) return false;
    }
    point->posx = f[0];
    point->value = f[1];
    point->inHandleX = f[2];
    point->inHandleY = f[3];
    point->outHandleX = f[4];
    point->outHandleY = f[5];
    return true;
}

bool ReadChannel(RollbackStateReader& reader, CAnimCurveChannel* channel) {
    const char* name = nullptr;
    int32_t points = 0;
    // The chained reads follow the order of the stream, so they can't be rearranged. Count goes
    // last because the point bodies start right after it.
    if (!reader.Text(&name) || !reader.S32(&channel->type) || !reader.S32(&channel->iterations) ||
        !reader.Count(&points, kLeastPoint)) {
        return false;
    }
    channel->name = std::string(name);
    for (int32_t i = 0; i < points; ++i) {
        if (!reader.Charge(kObjectUnits)) return false;
        auto* point = new CCurvePoint();
        // Appended before its fields are read, so that a failed read leaves the point held by its
        // channel and not lost.
        channel->AppendPoint(point);
        if (!ReadPoint(reader, point)) return false;
    }
    return true;
}

bool ReadCurve(RollbackStateReader& reader, CAnimCurve* curve) {
    const char* name = nullptr;
    int32_t channels = 0, asset = 0;
    // The channel count comes before the asset mark, but the channels themselves come after it.
    if (!reader.Text(&name) || !reader.Count(&channels, kLeastChannel) || !reader.S32(&asset)) return false;
    curve->name = std::string(name);
    curve->loadedFromGameData = asset != 0;
    for (int32_t i = 0; i < channels; ++i) {
        if (!reader.Charge(kObjectUnits)) return false;
        auto* channel = new CAnimCurveChannel();
        curve->AppendChannel(channel);
        if (!ReadChannel(reader, channel)) return false;
    }
    return true;
}

// Leaves the count unread, because other bytes may still stand before it: a method's bound self is
// read between this push and the member count. A null holder is allowed; its members are then read
// and dropped.
void PushMembers(RollbackStateReader& reader, ZQObjectBase* holder, CInstance* owner) {
    reader.steps.push_back({RollbackReadStep::Members, holder, owner, 0, kNotStarted});
}

// What ReadReference found. With complete set, nothing more of the object follows in the stream,
// as for a back reference or the owner; when it is false, the body and the members still have to
// be read. An early return on damage also leaves it set, so callers test reader.damaged first.
struct Header {
    bool complete = true;
    ZQObjectBase* object = nullptr;
    bool hasSelf = false;
};

// A fresh method over a function id (never the cached unbound one, whose
// self slot is shared).
ZQObjectBase* MakeMethod(int32_t function, ZQObjectBase* container) {
    RValue result{};
    RValue_InitUndefined(&result);
    RValue args[2];
    args[0].flags = 0;
    // Some object has to be given as self to get a method of its own, so the global object stands
    // in when there is no container. ReadObject throws this self away and puts in the saved one or
    // none.
    RValue_InitObject(&args[0], container != nullptr ? container : GC_GlobalObject());
    args[1] = RValue_MakeReal(function);
    F_Method(result, nullptr, nullptr, 2, args);
    if (RValue_Kind(&result) != VALUE_OBJECT || result.obj == nullptr ||
        result.obj->objectKind != OBJECT_KIND_METHOD) {
        RValue_Free(&result);
        return nullptr;
    }
    return result.obj;
}

// Reads the reference kind and what belongs to it: an id for a new or back reference, and for a
// new method also the function and whether a self was saved. Bodies and members are left to
// ReadObject.
Header ReadReference(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* container, int32_t kind) {
    Header header;
    uint8_t refKind = 0;
    int32_t refId = 0;
    if (!reader.U8(&refKind)) return header;
    switch (refKind) {
        case ROLLBACK_REF_NEW: {
            if (!reader.S32(&refId)) return header;
            if (kind == OBJECT_KIND_METHOD) {
                int32_t function = 0, hasSelf = 0;
                if (!reader.S32(&function) || !reader.Charge(kObjectUnits)) return header;
                header.object = MakeMethod(function, container);
                Barrier(container, header.object);
                if (!reader.S32(&hasSelf)) return header;
                header.hasSelf = hasSelf != 0;
            } else {
                header.object = CreateObject(reader, kind, container);
            }
            // Registered before its contents are read, so that a member pointing back at its own
            // holder, directly or through others, finds it in the table.
            if (header.object != nullptr) reader.refs.Insert(refId, header.object);
            header.complete = false;
            return header;
        }
        case ROLLBACK_REF_BACK:
            if (!reader.S32(&refId)) return header;
            header.object = reader.refs.Get(refId);
            // Not damage: the id has been read in full and nothing follows it, so the stream is
            // still in step and the value becomes a null object.
            if (header.object == nullptr) VM_RaiseErrorAndGoOn("RefID %d has no object (malformed input?).", refId);
            return header;
        // Takes no further bytes. The owner is null when a value is decoded without an instance.
        case ROLLBACK_REF_OWNER:
            header.object = owner;
            return header;
        // Carries no id and is not put in the table, so no later back reference can name it.
        case ROLLBACK_REF_UNREGISTERED:
            header.object = CreateObject(reader, kind, container);
            header.complete = false;
            return header;
        default:
            VM_RaiseErrorAndGoOn("Invalid ReferenceKind %d (malformed input?).", int32_t(refKind));
            // Without a known kind there is no telling how many bytes follow, so the reading can't
            // go on.
            reader.Damage();
            return header;
    }
}

// Reads an array's header and makes its cells; the elements are left to a pushed step. The caller
// has already set out to undefined, which is what remains when this returns before the array is
// stored.
bool ReadArray(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* container, uint32_t word, RValue* out) {
    uint8_t refKind = 0;
    int32_t refId = 0;
    if (!reader.U8(&refKind)) return false;
    if (refKind == ROLLBACK_REF_BACK) {
        if (!reader.S32(&refId)) return false;
        ZQObjectBase* found = reader.refs.Get(refId);
        if (!IsArrayOwner(found)) {
            // An empty array value would mislead its readers: undefined.
            VM_RaiseErrorAndGoOn("RefID %d has no object (malformed input?).", refId);
            return true;
        }
        ValueArray* record = &static_cast<GCArrayThing*>(found)->array;
        // A back reference is one more value on the same record, so under copy-on-write it has to
        // be counted.
        if (Array_CopyOnWrite) ++record->refcount;
        out->arr = record;
        out->kind = word;
        Barrier(container, found);
        return true;
    }
    if (refKind != ROLLBACK_REF_NEW && refKind != ROLLBACK_REF_UNREGISTERED) {
        VM_RaiseErrorAndGoOn("Invalid ReferenceKind %d (malformed input?).", int32_t(refKind));
        reader.Damage();
        return false;
    }
    if (refKind == ROLLBACK_REF_NEW && !reader.S32(&refId)) return false;
    int32_t length = 0;
    if (!reader.Charge(kObjectUnits)) return false;
    ValueArray* record = ValueArray_Create();
    Barrier(container, record->owner);
    // Stored before the length is read, so that a failure from here on leaves an empty array in
    // out for the caller to free.
    out->arr = record;
    out->kind = word;
    // Registered before its elements are read, so that an array can hold itself.
    if (refKind == ROLLBACK_REF_NEW) reader.refs.Insert(refId, record->owner);
    // An element takes at least its 4-byte kind word: with 40 bytes left, a length of 10 passes
    // and 11 is damage.
    if (!reader.Count(&length, 4)) return false;
    if (length == 0) return true;
    if (!reader.Charge(uint64_t(length) * kCellUnits)) return false;
    // All cells must exist before the step runs, since Drain writes straight into items at the
    // element's index.
    if (!ValueArray_Resize(record, length)) {
        reader.Damage();
        return false;
    }
    // Pushed instead of read here, so that arrays nested in arrays grow the step list and not the
    // call stack.
    reader.steps.push_back({RollbackReadStep::Elements, record->owner, owner, 0, uint32_t(length)});
    return true;
}

bool ReadObject(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* container,
                const RollbackValuePlace& place, uint32_t word, RValue* out) {
    int32_t isNull = 0, kind = 0;
    // Set first, so that each early return leaves a proper null object, which is also the state
    // Rollback_ResolveInstanceFixups looks for.
    out->obj = nullptr;
    out->kind = word;
    if (!reader.S32(&isNull)) return false;
    if (isNull != 0) return true;
    if (!reader.S32(&kind)) return false;
    if (kind == OBJECT_KIND_INSTANCE) {
        int32_t id = 0, objectIndex = 0;
        if (!reader.S32(&id) || !reader.S32(&objectIndex)) return false;
        // Instances are saved by id, and -1 means the owner. An id that can't be found yet is
        // noted with the place of its value and tried again by Rollback_ResolveInstanceFixups.
        CInstance* instance = id == -1 ? owner : Instance_FindById(id);
        if (instance == nullptr && id != -1) reader.fixups.push_back({place, id, objectIndex});
        out->obj = instance;
        Barrier(container, instance);
        return true;
    }
    const Header header = ReadReference(reader, owner, container, kind);
    // Needed before the complete test below, because a header cut short by damage also says
    // complete.
    if (reader.damaged) return false;
    out->obj = header.object;
    Barrier(container, header.object);
    if (header.complete) return true;
    ZQObjectBase* made = header.object;
    bool ok = true;
    // Curves, channels and points have a body ahead of their members; other kinds go straight on
    // to the members. When nothing was made, the casts give null and no body is read.
    switch (kind) {
        case OBJECT_KIND_ANIMCURVE:
            if (auto* curve = dynamic_cast<CAnimCurve*>(made)) ok = ReadCurve(reader, curve);
            break;
        case OBJECT_KIND_ANIMCURVE_CHANNEL:
            if (auto* channel = dynamic_cast<CAnimCurveChannel*>(made)) ok = ReadChannel(reader, channel);
            break;
        case OBJECT_KIND_CURVE_POINT:
            if (auto* point = dynamic_cast<CCurvePoint*>(made)) ok = ReadPoint(reader, point);
            break;
        default:
            break;
    }
    if (!ok) return false;
    // Must come before the bound self is read. The nested Rollback_ReadValue below drains only the
    // steps above its own base, so this step waits beneath it until the self is complete, and the
    // member count is then next in the stream.
    PushMembers(reader, made, owner);
    if (kind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(made);
        if (method != nullptr) {
            // Drops the self that MakeMethod had to bind. Unset is what stays when no self was
            // saved.
            RValue_Free(&method->boundSelf);
            method->boundSelf.flags = 0;
            RValue_InitUnset(&method->boundSelf);
        }
        if (header.hasSelf) {
            if (method != nullptr) {
                RValue_InitUndefined(&method->boundSelf);
                return Rollback_ReadValue(reader, owner, method, {RollbackValuePlace::BoundSelf, method, -1},
                                          &method->boundSelf);
            }
            // The method could not be made, but its self still stands in the stream and has to be
            // read past before the members.
            RValue dropped{};
            RValue_InitUndefined(&dropped);
            const bool read = Rollback_ReadValue(reader, owner, nullptr, {}, &dropped);
            RValue_Free(&dropped);
            return read;
        }
    }
    return true;
}

// Reads the value's own bytes; what it holds is pushed as steps.
bool ReadOne(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* container, const RollbackValuePlace& place,
             RValue* out) {
    // Frees what out held, so it must be a valid value on entry. The kind of a plain value is
    // stored only after its payload has been read, so a short read leaves undefined.
    RValue_Free(out);
    RValue_InitUndefined(out);
    uint32_t word = 0;
    if (!reader.U32(&word)) return false;
    // The mask serves only to choose the case; the whole word is stored as the kind, so bits
    // outside the mask survive.
    switch (word & VALUE_KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL: {
            double real = 0;
            if (!reader.F64(&real)) return false;
            out->real = real;
            out->kind = word;
            return true;
        }
        case VALUE_STRING: {
            const char* text = nullptr;
            if (!reader.Text(&text)) return false;
            Value_SetString(out, text);
            out->kind = word;
            return true;
        }
        case VALUE_ARRAY:
            return ReadArray(reader, owner, container, word, out);
        case VALUE_PTR:
        case VALUE_INT64: {
            uint64_t bits = 0;
            if (!reader.U64(&bits)) return false;
            out->v64 = static_cast<int64_t>(bits);
            out->kind = word;
            return true;
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            out->kind = word;
            return true;
        case VALUE_OBJECT:
            return ReadObject(reader, owner, container, place, word, out);
        case VALUE_INT32: {
            int32_t number = 0;
            if (!reader.S32(&number)) return false;
            // Clears the wide field first, so that no old bits remain beside the 32 that are
            // written.
            out->v64 = 0;
            out->v32 = number;
            out->kind = word;
            return true;
        }
        case VALUE_REF: {
            int32_t index = 0;
            if (!reader.S32(&index)) return false;
            // With a mapping, the saved number is a position in it: for the ids {100005, 100009},
            // index 1 gives 100009. With an empty mapping it is used as the id itself. An index
            // outside the mapping raises an error and is kept unchanged, without damaging the
            // reader.
            if (!reader.mapping.empty()) {
                const auto count = int32_t(reader.mapping.size());
                if (index < 0 || index >= count) {
                    VM_RaiseErrorAndGoOn(
                        "Instance mapping is enabled but we tried to deserialise an out of range index. %d is not "
                        "in [0, %d].",
                        index, count);
                } else {
                    index = reader.mapping[size_t(index)];
                }
            }
            RValue_InitRef(out, REF_INSTANCE, index);
            out->kind = word;
            return true;
        }
        default:
            VM_RaiseErrorAndGoOn("Invalid RValue in deserialisation.");
            reader.Damage();
            return false;
    }
}

// Reads a name and a value and stores the value on target. With a null target both are still read,
// to keep the place in the stream, and then dropped. Arrays and objects inside the value may be
// stored still empty; their steps fill them later through the holder.
bool ReadMember(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* target) {
    const char* name = nullptr;
    if (!reader.Text(&name)) return false;
    const int32_t slot = target != nullptr ? Variable_FindOrAddName(name) : -1;
    if (!reader.Charge(kObjectUnits)) return false;
    RValue value{};
    RValue_InitUndefined(&value);
    const RollbackValuePlace place{RollbackValuePlace::Member, target, slot};
    const bool read = ReadOne(reader, owner, target, place, &value);
    // After damage the member is left alone, so a half-read value does not replace it.
    if (target != nullptr && slot >= 0 && !reader.damaged) {
        // The member's own flags are handed back to AddRValue, so that a load changes its value
        // but not its flags.
        const uint32_t flags = ZQObjectBase_GetOrCreateMember(target, slot)->flags;
        target->AddRValue(slot, &value, flags);
    }
    RValue_Free(&value);
    return read;
}

// Runs the steps above base; on damage drops them and answers false.
bool Drain(RollbackStateReader& reader, size_t base) {
    // Takes the newest step each time, so a nested array is filled completely before the next
    // element of the outer one, as the stream has them. Steps below base belong to a caller
    // further up and are not touched.
    while (reader.steps.size() > base && !reader.damaged) {
        const size_t index = reader.steps.size() - 1;
        RollbackReadStep& step = reader.steps[index];
        if (step.kind == RollbackReadStep::Members && step.end == kNotStarted) {
            int32_t count = 0;
            // A failed Count has marked the reader damaged, so leaving the loop ends in the
            // clean-up below.
            if (!reader.Count(&count, kLeastMember)) break;
            step.end = uint32_t(count);
            continue;
        }
        if (step.next == step.end) {
            reader.steps.pop_back();
            continue;
        }
        // The index is advanced and the holder and owner copied out before the read, because
        // reading may push steps and move the list, after which the step reference must not be
        // used.
        const uint32_t at = step.next++;
        ZQObjectBase* holder = step.holder;
        CInstance* owner = step.owner;
        if (step.kind == RollbackReadStep::Members) {
            // The result can be ignored here and below: a failed read has set damaged, which the
            // loop tests.
            ReadMember(reader, owner, holder);
        } else {
            ValueArray* record = &static_cast<GCArrayThing*>(holder)->array;
            const RollbackValuePlace place{RollbackValuePlace::Element, holder, int32_t(at)};
            ReadOne(reader, owner, holder, place, record->items + at);
        }
    }
    if (reader.damaged) {
        reader.steps.resize(base);
        return false;
    }
    return true;
}

// The membership marks an instance's record does not decide: its layer, the
// collision tree (which a read instance is not in), the deactivated list and
// a pending list move.
constexpr uint32_t kLiveFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_DEACTIVATED_LIST |
                                INSTANCE_FLAG_CHANGE_PENDING;

// Gathers the whole block before calling a setter, so a short one changes nothing. Mind the order:
// the path's position comes before its previous one, but the timeline's previous position comes
// before the current one.
bool ReadPath(RollbackStateReader& reader, CInstance* instance) {
    int32_t path = 0, endAction = 0, timeline = 0;
    float f[10];
    if (!reader.S32(&path) || !reader.F32(&f[0]) || !reader.F32(&f[1]) || !reader.F32(&f[2]) ||
        !reader.F32(&f[3]) || !reader.F32(&f[4]) || !reader.S32(&endAction) || !reader.F32(&f[5]) ||
        !reader.F32(&f[6]) || !reader.S32(&timeline) || !reader.F32(&f[7]) || !reader.F32(&f[8]) ||
        !reader.F32(&f[9])) {
        return false;
    }
    instance->SetPathIndex(path);
    instance->SetPathPosition(f[0]);
    instance->SetPathPositionPrevious(f[1]);
    instance->SetPathSpeed(f[2]);
    instance->SetPathScale(f[3]);
    instance->SetPathOrientation(f[4]);
    instance->SetPathEndAction(endAction);
    instance->SetPathStartX(f[5]);
    instance->SetPathStartY(f[6]);
    instance->SetTimelineIndex(timeline);
    instance->SetTimelinePositionPrevious(f[7]);
    instance->SetTimelinePosition(f[8]);
    instance->SetTimelineSpeed(f[9]);
    return true;
}

// registerNew: a new instance joins its object's lists (unless the record
// says deactivated); detached ones never do.
bool ReadRecord(RollbackStateReader& reader, CInstance* instance, bool newInstance, bool registerNew) {
    uint32_t flags = 0;
    int32_t objectIndex = 0, persistent = 0, hasPath = 0;
    if (!reader.U32(&flags) || !reader.S32(&objectIndex)) return false;
    // Must happen before the flags are replaced: the tree mark is not among the live flags, so it
    // would be lost while the tree still held the instance.
    if ((instance->instanceFlags & INSTANCE_FLAG_IN_SPATIAL_TREE) != 0) Instance_RemoveFromSpatialTree(instance);
    const uint32_t stored = flags & ~(kLiveFlags | INSTANCE_FLAG_IN_SPATIAL_TREE);
    // The record decides all bits but the live ones, which keep the instance's present state. A
    // record saved on a layer therefore does not mark an instance that is on none.
    instance->instanceFlags = stored | (instance->instanceFlags & kLiveFlags);
    if (newInstance) {
        // Only a new instance is bound to the recorded type, so only then must the type exist; for
        // a matched instance the index is read and ignored.
        if (ObjectType_Find(objectIndex) == nullptr) {
            reader.Damage();
            return false;
        }
        instance->SetObjectIndex(objectIndex, registerNew && (flags & INSTANCE_FLAG_DEACTIVATED) == 0);
        // The binding takes the type's defaults; the record's flags win.
        instance->instanceFlags = stored | (instance->instanceFlags & kLiveFlags);
    }
    if (!reader.S32(&instance->spriteIndex)) return false;
    for (float CInstance::*field : ROLLBACK_RECORD_IMAGE_FIELDS) {
        if (!reader.F32(&(instance->*field))) return false;
    }
    if (!reader.U32(&instance->imageBlend) || !reader.S32(&instance->maskIndex)) return false;
    for (float CInstance::*field : INSTANCE_RECORD_PLACE_FIELDS) {
        if (!reader.F32(&(instance->*field))) return false;
    }
    // Stored apart from the flags word and applied after it, so this value decides if the two
    // differ.
    if (!reader.S32(&persistent)) return false;
    if (persistent != 0) {
        instance->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    } else {
        instance->instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
    }
    for (int32_t& alarm : instance->alarm) {
        if (!reader.S32(&alarm)) return false;
    }
    if (!reader.S32(&hasPath)) return false;
    // Without a path record, the instance's path and timeline are left as they are.
    if (hasPath != 0 && !ReadPath(reader, instance)) return false;
    int16_t mouse = 0;
    if (!reader.S16(&mouse) || !reader.F32(&instance->previousFrameCount)) return false;
    // The same 16 bits seen as unsigned: a stored -1 becomes 65535.
    instance->mouseOverState = static_cast<uint16_t>(mouse);
    const size_t base = reader.steps.size();
    // The instance is both holder and owner, so owner references and the id -1 among its variables
    // mean the instance itself. Draining here uses up the record before the next one starts.
    PushMembers(reader, instance, instance);
    return Drain(reader, base);
}

}  // namespace
}  // namespace rollback_state_reader

using namespace rollback_state_reader;

// The work allowed grows with the input, plus a fixed amount for small ones: 100 bytes give 100 *
// 64 + 4096 = 10496 units. Null data counts as empty.
RollbackStateReader::RollbackStateReader(const uint8_t* data, size_t size)
    : data_(data), size_(data != nullptr ? size : 0), budget_(uint64_t(size) * kUnitsPerByte + 4096) {}

// All fixed-size reads come through here. Damage sticks: after one failure every later read fails,
// moves nothing and leaves its output alone. at_ never passes size_, so the subtraction can't
// wrap, whereas at_ + count could.
bool RollbackStateReader::Take(void* out, size_t count) {
    if (damaged || count > size_ - at_) {
        damaged = true;
        return false;
    }
    std::memcpy(out, data_ + at_, count);
    at_ += count;
    return true;
}

bool RollbackStateReader::U8(uint8_t* out) { return Take(out, 1); }
bool RollbackStateReader::S16(int16_t* out) { return Take(out, 2); }
bool RollbackStateReader::U32(uint32_t* out) { return Take(out, 4); }
bool RollbackStateReader::S32(int32_t* out) { return Take(out, 4); }
bool RollbackStateReader::U64(uint64_t* out) { return Take(out, 8); }
bool RollbackStateReader::F32(float* out) { return Take(out, 4); }
bool RollbackStateReader::F64(double* out) { return Take(out, 8); }

// Hands out a pointer into the input itself, good only as long as those bytes are. The terminating
// 0 must lie within what is left; "abc" uses and is charged 4 bytes.
bool RollbackStateReader::Text(const char** out) {
    if (damaged) return false;
    const void* end = std::memchr(data_ + at_, 0, size_ - at_);
    if (end == nullptr) {
        damaged = true;
        return false;
    }
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (data_ + at_));
    if (!Charge(length + 1)) return false;
    *out = reinterpret_cast<const char*>(data_ + at_);
    at_ += length + 1;
    return true;
}

// Refuses a count that the remaining bytes can't hold, before anything is made for it. With 100
// bytes left after the count and 24 for each item, 4 passes and 5 is damage.
bool RollbackStateReader::Count(int32_t* out, size_t leastBytes) {
    if (!S32(out)) return false;
    if (*out < 0 || size_t(*out) > Left() / leastBytes) {
        damaged = true;
        return false;
    }
    return true;
}

// Running out of budget is treated as damage, so it stops the whole reading just as a short input
// does.
bool RollbackStateReader::Charge(uint64_t units) {
    if (damaged) return false;
    if (!budget_.Take(units)) damaged = true;
    return !damaged;
}

// Reads a value together with all it holds. The base lets this run inside another Drain, as for a
// bound self, and finish only its own steps. ReadOne's result is not needed, since its failures
// set damaged.
bool Rollback_ReadValue(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* container,
                        const RollbackValuePlace& place, RValue* out) {
    const size_t base = reader.steps.size();
    ReadOne(reader, owner, container, place, out);
    return Drain(reader, base);
}

bool Rollback_ReadVariable(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* target) {
    const size_t base = reader.steps.size();
    ReadMember(reader, owner, target);
    return Drain(reader, base);
}

bool Rollback_ReadInstance(RollbackStateReader& reader, CInstance* instance, bool newInstance) {
    return ReadRecord(reader, instance, newInstance, true);
}

bool Rollback_ReadDetachedRecord(RollbackStateReader& reader, CInstance* instance) {
    return ReadRecord(reader, instance, true, false);
}

// Run once all records have been read, when instances made along the way can be found. An id that
// is still missing raises an error and leaves its value a null object.
void Rollback_ResolveInstanceFixups(RollbackStateReader& reader) {
    for (const InstanceFixup& fixup : reader.fixups) {
        CInstance* instance = Instance_FindById(fixup.id);
        if (instance == nullptr) {
            const char* name = Object_GetName(fixup.objectIndex);
            VM_RaiseErrorAndGoOn("Couldn't find instance %d of object %d (%s) referenced in rollback data.", fixup.id,
                                 fixup.objectIndex, name != nullptr ? name : "<undefined>");
            continue;
        }
        const RollbackValuePlace& place = fixup.place;
        RValue* cell = nullptr;
        // A value read without a holder has no cell to go back to.
        if (place.holder == nullptr) continue;
        switch (place.kind) {
            case RollbackValuePlace::Member:
                cell = place.holder->FindMember(place.slot);
                break;
            case RollbackValuePlace::Element: {
                ValueArray* record = &static_cast<GCArrayThing*>(place.holder)->array;
                // The length is checked again, because the array may have changed since the place
                // was noted.
                if (place.slot >= 0 && place.slot < record->length) cell = record->items + place.slot;
                break;
            }
            case RollbackValuePlace::BoundSelf:
                cell = &static_cast<CScriptRef*>(place.holder)->boundSelf;
                break;
            case RollbackValuePlace::None:
                break;
        }
        // Only a slot that still holds the empty object the read left.
        if (cell == nullptr || RValue_Kind(cell) != VALUE_OBJECT || cell->obj != nullptr) continue;
        cell->obj = instance;
        GC_WriteBarrier(place.holder, instance);
    }
    // Emptied so that a further call does not go through the same places again.
    reader.fixups.clear();
}

// Keeps a copy of the table, so later changes to the caller's struct have no effect here. Null
// takes all services away.
void Rollback_SetLoadServices(const RollbackLoadServices* services) {
    g_services = services != nullptr ? *services : RollbackLoadServices{};
}
const RollbackLoadServices& Rollback_LoadServices() { return g_services; }
