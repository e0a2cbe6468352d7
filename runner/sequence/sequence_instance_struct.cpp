// The properties of "SequenceInstance": the sequence it plays (switched
// without touching the playing state), the head, speed and volume, the
// read-only state, the top-level evaluation nodes, the id of the element
// that plays it and the two event maps.
#include <cmath>
#include <iterator>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/object/object_services.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_object_struct.h"
#include "runner/sequence/struct_accessors.h"
#include "runner/vm/script_object.h"

namespace {

using Instance = CSequenceInstance;

// The answer has two forms: the sequence's struct while its index still resolves, otherwise the
// bare index as a real. With sequenceIndex 7 and no sequence 7, a script reads the number 7.
RValue* GetSequence(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Getters receive the array index in args[0]; setters receive the value there and the index in
    // args[1].
    if (Accessor_RefuseIndex(args[0])) return result;
    const Instance* instance = Accessor_Self<Instance>(self);
    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (sequence == nullptr) return Accessor_AnswerReal(result, instance->sequenceIndex);
    // Whatever result held is released before it is initialised again as an object reference.
    RValue_Free(result);
    RValue_InitObject(result, sequence);
    return result;
}

// The sequence switch: only the index changes; the head, the state and the
// evaluation nodes stay as they were.
RValue* SetSequence(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const RValue* value = args[0];
    CSequence* sequence = nullptr;
    // Either form that GetSequence answers is accepted here: a struct, or any other value
    // converted to a sequence index.
    if (RValue_Kind(value) == VALUE_OBJECT) {
        if (value->obj == nullptr) {
            Core_DebugPrintf("sequence property - invalid sequence specified\n");
            return result;
        }
        // The kind has to be tested before the downcast below, since a script can assign any
        // struct to this property.
        if (value->obj->objectKind != OBJECT_KIND_SEQUENCE) {
            Core_DebugPrintf("sequence property - specified object is not a sequence\n");
            return result;
        }
        sequence = static_cast<CSequence*>(value->obj);
    } else {
        sequence = SequenceManager::GetSequence(RValue_ToInt32(value));
        if (sequence == nullptr) {
            Core_DebugPrintf("sequence property - specified sequence does not exist\n");
            return result;
        }
    }
    // The instance is touched only once the value has resolved to a sequence, so every refused
    // write leaves it as it was.
    Instance* instance = Accessor_Self<Instance>(self);
    instance->sequenceIndex = sequence->index;
    // The instance stores only an integer index, so the collector is told of the new link
    // explicitly.
    GC_WriteBarrier(instance, sequence);
    Core_DebugPrintf("setting sequence ID %d!!!\n", sequence->index);
    return result;
}

// The float fields and what a write stores (the instance given for the
// clamps that depend on its sequence).
struct FloatProperty {
    float Instance::*field;
    // Receives the field's current value as old, so that a rule can reject a write by returning
    // it.
    float (*stored)(const Instance* instance, float old, double value);
};

// Nothing is clamped: negative values are stored too, and InstanceSpeed leaves the speed unscaled
// when the stored scale is 0.
float AnyReal(const Instance*, float, double value) { return float(value); }
// NaN fails the comparison and so becomes 0, as negative values do.
float PositiveOrZero(const Instance*, float, double value) { return value > 0 ? float(value) : 0.0f; }
// Only the sign of the value counts: 0.25 stores 1 and -3 stores -1. Zero and NaN fail both tests
// and keep the old direction.
float Direction(const Instance*, float old, double value) {
    if (value > 0) return 1;
    if (value < 0) return -1;
    return old;
}
// From 0 (NaN too) up to the sequence's length while it exists.
float Head(const Instance* instance, float, double value) {
    if (!(value > 0)) return 0;
    const CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    // With a length of 60, writing 75 stores 60. When the sequence no longer exists there is no
    // upper bound, and 75 is stored as it is.
    if (sequence != nullptr && value > double(sequence->length)) return sequence->length;
    return float(value);
}

// These objects serve as template arguments by reference, which needs static storage; each one
// gives GetFloat and SetFloat a separate instantiation that fits the property table as a plain
// function.
constexpr FloatProperty kHead{&Instance::headPosition, Head};
constexpr FloatProperty kDirection{&Instance::headDirection, Direction};
constexpr FloatProperty kSpeedScale{&Instance::speedScale, AnyReal};
constexpr FloatProperty kVolume{&Instance::volume, PositiveOrZero};

template <const FloatProperty& P>
RValue* GetFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Instance>(self)->*P.field);
}

// A head write also resets previousHead, because ForEachCrossed takes the span from previousHead
// to headPosition as the distance travelled. After a jump from 10 to 50, a previousHead left at 10
// would make the skipped keyframes look crossed.
template <const FloatProperty& P>
RValue* SetFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const double value = RValue_ToReal(args[0]);
    Instance* instance = Accessor_Self<Instance>(self);
    instance->*P.field = P.stored(instance, instance->*P.field, value);
    // A head moved by script has no step behind it.
    if (&P == &kHead) instance->previousHead = instance->headPosition;
    return result;
}

template <bool Instance::*Field>
RValue* GetFlag(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Instance>(self)->*Field ? 1 : 0);
}

// The sibling list is copied into a vector to give it a size and random access. Only the top level
// is gathered; children of a node are not followed. Unlike the other getters, this one uses
// args[0] as an index into the list.
RValue* GetActiveTracks(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* node = Accessor_Self<Instance>(self)->activeTracks; node != nullptr; node = node->nextSibling) {
        nodes.push_back(node);
    }
    // The reader refers to the local vector, so it must not be kept beyond this call.
    return Accessor_ReadList(
        result, nodes.size(), args[0], [&nodes](size_t at, RValue* out) { RValue_InitObject(out, nodes[at]); },
        ListRangeText::Index);
}

// Accepts null, so the result of FindElementById can be passed straight in. The kind is tested
// before the cast, because only sequence elements carry a sequenceInstanceId.
bool PlaysInstance(const LayerElement* element, const Instance* instance) {
    return element != nullptr && element->Kind() == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const LayerSequenceElement*>(element)->sequenceInstanceId == instance->id;
}

// The element of the current room that plays the instance: the cached id
// while it still does, else the first in layer order.
int32_t FindElementId(Instance* instance) {
    CRoom* room = Room_Current;
    if (room == nullptr) return instance->elementID = -1;
    // The cached id is checked against the room again, since the element may have gone or may now
    // play another instance.
    if (instance->elementID != -1 && PlaysInstance(room->FindElementById(instance->elementID), instance)) {
        return instance->elementID;
    }
    for (const RoomLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        for (const LayerElement* element = layer->first; element != nullptr; element = element->next) {
            // The hit is cached, so later reads skip the scan while the element keeps playing this
            // instance.
            if (PlaysInstance(element, instance)) return instance->elementID = element->id;
        }
    }
    // A miss is stored as -1, which makes the next read scan all layers again.
    return instance->elementID = -1;
}

RValue* GetElementId(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, FindElementId(Accessor_Self<Instance>(self)));
}

// The ds_map index a built-in variable holds, as a plain real.
template <int32_t (*ObjectServices::*Map)()>
RValue* GetEventMap(CInstance*, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    // The service is a function pointer that may be unset, in which case the answer is -1. It is
    // called on each read, so the script gets the map index current at that moment.
    const auto read = Object_Services().*Map;
    return Accessor_AnswerReal(result, read != nullptr ? read() : -1);
}

// Each row holds the name, the getter and the setter; a null setter marks a property with no write
// function.
const NativeClassProperty kInstanceProperties[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetFloat<kHead>, SetFloat<kHead>},
    {"headDirection", GetFloat<kDirection>, SetFloat<kDirection>},
    {"speedScale", GetFloat<kSpeedScale>, SetFloat<kSpeedScale>},
    {"volume", GetFloat<kVolume>, SetFloat<kVolume>},
    {"paused", GetFlag<&Instance::paused>, nullptr},
    {"finished", GetFlag<&Instance::finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetEventMap<&ObjectServices::asyncLoadMap>, nullptr},
    {"event_data", GetEventMap<&ObjectServices::eventDataMap>, nullptr},
};

}  // namespace

PropertyTable SequenceInstanceStruct_Properties() {
    // The table is passed as a pointer and a count into the static array, and std::size keeps the
    // count right when rows are added.
    return PropertyTable{kInstanceProperties, int32_t(std::size(kInstanceProperties))};
}
