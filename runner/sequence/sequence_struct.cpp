// The struct classes of the sequence objects, the plain-struct set-up, and
// the scalar properties of "Sequence".
#include "runner/sequence/sequence_struct.h"

#include <cmath>
#include <iterator>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/keyframe_data_struct.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_object_struct.h"
#include "runner/sequence/sequence_struct_lists.h"
#include "runner/sequence/struct_accessors.h"
#include "runner/vm/script_object.h"

namespace {

// "Sequence"

RValue* SequenceGetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // A read passes the index in args[0]. A write passes the value in args[0] and the index in
    // args[1], so the setters test the other slot. A refused index leaves result as it came in.
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerText(result, Accessor_Self<CSequence>(self)->name);
}

// The write converts args[0] to a string and stores it as the new name; result is handed back
// untouched, as in the other setters here.
RValue* SequenceSetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    Accessor_Self<CSequence>(self)->name = Arg_GetString(args[0], 1, 0);
    return result;
}

// The float fields and what a write stores.
struct FloatProperty {
    // A pointer to member, so that one getter and one setter template serve the float fields by
    // naming a different FloatProperty.
    float CSequence::*field;
    // Turns the script's double into the float to keep. The clamping of a property lives here and
    // not in SetFloat.
    float (*stored)(double value);
};

// Keeps the sign and only narrows to float, so a playback speed of -1 stays -1 and 0.1 becomes the
// nearest float.
float AnyReal(double value) { return float(value); }
// A length is never negative; NaN, which is not at least 0 either, stores 0.
float NotNegative(double value) { return value >= 0 ? float(value) : 0.0f; }
// The test is written so that NaN fails it and stores 0, as does -0.5. Unlike NotNegative, it also
// turns a negative zero into a plain 0.
float PositiveOrZero(double value) { return value > 0 ? float(value) : 0.0f; }

// These constants are template arguments by reference, so they must keep static storage; a local
// FloatProperty could not be used in the table below.
constexpr FloatProperty kPlaybackSpeed{&CSequence::playbackSpeed, AnyReal};
constexpr FloatProperty kLength{&CSequence::length, NotNegative};
constexpr FloatProperty kXOrigin{&CSequence::xorigin, AnyReal};
constexpr FloatProperty kYOrigin{&CSequence::yorigin, AnyReal};
constexpr FloatProperty kVolume{&CSequence::volume, PositiveOrZero};

// The property is fixed at compile time, which makes each instantiation an ordinary function whose
// address fits a row of kSequenceProperties.
template <const FloatProperty& P>
RValue* GetFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CSequence>(self)->*P.field);
}

template <const FloatProperty& P>
RValue* SetFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    // The value passes through the property's own rule before it is stored: a length of -4 is kept
    // as 0, while an xorigin of -4 is kept as -4.
    Accessor_Self<CSequence>(self)->*P.field = P.stored(RValue_ToReal(args[0]));
    return result;
}

// The enumerated fields and the line an other value logs.
struct EnumProperty {
    int32_t CSequence::*field;
    // The largest value accepted, itself included; the smallest is 0. A new mode added after the
    // present highest is refused until this is raised.
    int32_t highest;
    // Receives the value as the script gave it, before truncation, so the log shows 7.5 and not 7.
    void (*outOfBounds)(double value);
};

void LoopModeOutOfBounds(double value) {
    Core_DebugPrintf("Trying to set loopmode property of sequence to out-of-bounds value %f\n", value);
}
void SpeedTypeOutOfBounds(double value) {
    Core_DebugPrintf("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n", value);
}

// The accepted range is 0 to SEQUENCE_PING_PONG here and 0 to SEQUENCE_SPEED_PER_FRAME below, so
// both rely on those being the last values of their sets.
constexpr EnumProperty kLoopMode{&CSequence::loopmode, SEQUENCE_PING_PONG, LoopModeOutOfBounds};
constexpr EnumProperty kSpeedType{&CSequence::playbackSpeedType, SEQUENCE_SPEED_PER_FRAME, SpeedTypeOutOfBounds};

template <const EnumProperty& P>
RValue* GetEnum(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CSequence>(self)->*P.field);
}

template <const EnumProperty& P>
RValue* SetEnum(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    int32_t value = 0;
    // An out-of-range value is logged and the field keeps its former value; the script carries on,
    // as nothing is raised here.
    if (Accessor_ReadEnumValue(args[0], P.highest, P.outOfBounds, &value)) {
        Accessor_Self<CSequence>(self)->*P.field = value;
    }
    return result;
}

// The two event stores' keyframes, and the top-level tracks.
template <auto Store>
IKeyframeStore* EventStore(CSequence* sequence) {
    // Store is a pointer to a member of CSequence; the return converts that member to the common
    // keyframe-store interface, so the read and write helpers need not know which event list they
    // serve.
    return sequence->*Store;
}

template <auto Store, const char* Property>
RValue* GetEventKeyframes(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // A null store needs no test here, since SequenceStruct_ReadKeyframes answers for it.
    return SequenceStruct_ReadKeyframes(result, EventStore<Store>(Accessor_Self<CSequence>(self)), args[0]);
}

template <auto Store, const char* Property>
RValue* SetEventKeyframes(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    IKeyframeStore* store = EventStore<Store>(Accessor_Self<CSequence>(self));
    // SequenceStruct_WriteKeyframes asks the store for its keyframe count without a null test, so
    // a missing store has to be stopped here.
    if (store == nullptr) {
        VM_RaiseError("Sequence data is corrupted");
        return result;
    }
    SequenceStruct_WriteKeyframes(store, Property, args[0], args[1]);
    return result;
}

// Named arrays, because a string literal cannot be a template argument while the address of a
// static array can. The text ends up in the error messages of the write.
constexpr char kMessageEventKeyframes[] = "messageEventKeyframes";
constexpr char kMomentKeyframes[] = "momentKeyframes";

RValue* SequenceGetTracks(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SequenceStruct_ReadTracks(result, Accessor_Self<CSequence>(self)->firstTrack, args[0]);
}

RValue* SequenceSetTracks(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // The sequence is passed as the list's owner and not just its first track, because adding and
    // removing have to go through the sequence's own methods.
    SequenceStruct_WriteTracks(Accessor_Self<CSequence>(self), args[0], args[1]);
    return result;
}

// The row count is taken with std::size in kRows, so a property added here is picked up without
// another edit.
const NativeClassProperty kSequenceProperties[] = {
    {"name", SequenceGetName, SequenceSetName},
    {"loopmode", GetEnum<kLoopMode>, SetEnum<kLoopMode>},
    {"playbackSpeed", GetFloat<kPlaybackSpeed>, SetFloat<kPlaybackSpeed>},
    {"playbackSpeedType", GetEnum<kSpeedType>, SetEnum<kSpeedType>},
    {"length", GetFloat<kLength>, SetFloat<kLength>},
    {"xorigin", GetFloat<kXOrigin>, SetFloat<kXOrigin>},
    {"yorigin", GetFloat<kYOrigin>, SetFloat<kYOrigin>},
    {"volume", GetFloat<kVolume>, SetFloat<kVolume>},
    {"messageEventKeyframes", GetEventKeyframes<&CSequence::messageEventKeyframes, kMessageEventKeyframes>,
     SetEventKeyframes<&CSequence::messageEventKeyframes, kMessageEventKeyframes>},
    {"momentKeyframes", GetEventKeyframes<&CSequence::momentKeyframes, kMomentKeyframes>,
     SetEventKeyframes<&CSequence::momentKeyframes, kMomentKeyframes>},
    {"tracks", SequenceGetTracks, SequenceSetTracks},
};

// One struct class. The other object classes take their rows from their
// own tables (sequence_object_struct.h), the key classes from the
// keyframe-data tables.
struct StructRow {
    const char* className;
    const char* prototypeName;
    // Null sends SequenceStruct_Setup on to the tables of the other object classes and then to
    // those of the key classes.
    const NativeClassProperty* properties;
    int32_t count;
};

// Indexed by the value of SequenceStruct, so the rows must stand in the order of that enum. The
// prototype names are spelled out because they do not all follow from the class name:
// "SequenceColourTrack" goes with "SequenceColourPrototype".
constexpr StructRow kRows[] = {
    {"Sequence", "SequencePrototype", kSequenceProperties, int32_t(std::size(kSequenceProperties))},
    {"SequenceInstance", "SequenceInstancePrototype", nullptr, 0},
    {"SequenceTrack", "SequenceTrackPrototype", nullptr, 0},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", nullptr, 0},
    {"SequenceRealTrack", "SequenceRealTrackPrototype", nullptr, 0},
    {"SequenceColourTrack", "SequenceColourPrototype", nullptr, 0},
    {"SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype", nullptr, 0},
    {"SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0},
    {"SequenceEvalNode", "SequenceEvalNodePrototype", nullptr, 0},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", nullptr, 0},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", nullptr, 0},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", nullptr, 0},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", nullptr, 0},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", nullptr, 0},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", nullptr, 0},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", nullptr, 0},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", nullptr, 0},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", nullptr, 0},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", nullptr, 0},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", nullptr, 0},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", nullptr, 0},
    {"SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype", nullptr, 0},
    {"SequenceAudioEffectKeyframeData", "SequenceAudioEffectKeyframeDataPrototype", nullptr, 0},
};
// This compares the number of rows only. Two rows exchanged by mistake would still compile and
// give objects each other's class, so insert a row at the same place as its enumerator.
static_assert(std::size(kRows) == size_t(SequenceStruct::Count), "one row per struct class");

// Each class's shared prototype, made on first use.
ZQObjectBase* g_prototypes[size_t(SequenceStruct::Count)] = {};

// The index is not checked: which must be a real class, never Count, which would read past the
// last row.
const StructRow& RowOf(SequenceStruct which) { return kRows[size_t(which)]; }

}  // namespace

const char* SequenceStruct_ClassName(SequenceStruct which) { return RowOf(which).className; }
const char* SequenceStruct_PrototypeName(SequenceStruct which) { return RowOf(which).prototypeName; }

// Looks for the accessor table in three places, the class's own row first, and takes the first one
// that has rows. A class given rows in kRows therefore no longer reaches its entry in the other
// tables.
void SequenceStruct_Setup(ZQObjectBase* object, SequenceStruct which) {
    const StructRow& row = RowOf(which);
    PropertyTable properties{row.properties, row.count};
    if (properties.rows == nullptr) properties = SequenceObjectStruct_Properties(which);
    if (properties.rows == nullptr) properties = KeyframeDataStruct_Properties(which);
    // The address of the class's prototype slot is passed, not its value, so that the prototype
    // made for the first object can be kept there and shared by later objects of the class.
    ZQObjectBase_SetupNativeClass(object, &g_prototypes[size_t(which)], row.className, row.prototypeName,
                                  properties.rows, properties.count);
}

void Struct_InitObject(ZQObjectBase* object) {
    // Only this bit is added; flags the object already carries are kept.
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->className = "Object";
    object->getOwnProperty = Object_GetOwnProperty;
    object->defineOwnProperty = Object_DefineOwnProperty;
    object->deleteProperty = Object_DeleteProperty;
    ZQObjectBase* prototype = Object_InitPrototypes();
    object->prototype = prototype;
    // The barrier tells the collector of the new reference from object to prototype, so it follows
    // the store, and it is left out when there is no prototype to refer to.
    if (prototype != nullptr) GC_WriteBarrier(object, prototype);
}

void Struct_InitAsObject(const RValue* value) {
    // The kind is tested first, because obj is meaningful only in an object value. A null object
    // is passed over in the same way as a number or a string.
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return;
    Struct_InitObject(value->obj);
}

RValue Sequence_MakeStructArray(ZQObjectBase* const* objects, int32_t count) {
    RValue result{};
    result.arr = ValueArray_Create();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // A null objects pointer gives an empty array whatever the count, since the loop then never
    // starts.
    for (int32_t i = 0; objects != nullptr && i < count; ++i) {
        RValue item{};
        if (objects[i] != nullptr) {
            RValue_InitObject(&item, objects[i]);
        } else {
            // A null entry still takes its place, so positions match the input: {a, null, b} gives
            // three elements with b at index 2.
            RValue_InitUndefined(&item);
        }
        Array_PushValueTo(result.arr, &item);
    }
    return result;
}

// Reads value as a whole number from 0 to highest. With a highest of 2, 2.9 truncates to 2 and is
// accepted, while 3 is reported and refused. On refusal out is not written, so the caller must
// test the result before using it.
bool Accessor_ReadEnumValue(const RValue* value, int32_t highest, void (*outOfBounds)(double value), int32_t* out) {
    const double real = RValue_ToReal(value);
    // The range test is done in 64 bits, before narrowing. Cast straight to int32, 4294967296
    // would wrap to 0 and pass as a valid value.
    const int64_t truncated = Real_TruncateToInt64(real);
    if (truncated < 0 || truncated > highest) {
        outOfBounds(real);
        return false;
    }
    *out = int32_t(truncated);
    return true;
}

// Answers null for any value that is not an object of exactly this kind. Callers cast the result
// down to the class of that kind, so this test is what makes their static_cast valid.
ZQObjectBase* Accessor_ObjectOfKind(const RValue* value, int32_t kind) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr || value->obj->objectKind != kind) return nullptr;
    return value->obj;
}
