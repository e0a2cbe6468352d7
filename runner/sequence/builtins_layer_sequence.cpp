// The layer_sequence_* built-ins and sequence_instance_exists: sequence
// elements made and destroyed on layers, their placement (with the change
// bits that make a paused or finished element show a script's change) and
// the playing state of their sequence instances.
#include "runner/sequence/builtins_layer_sequence.h"

#include "runner/core/arguments.h"
#include "runner/core/room.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

using S = LayerSequenceElement;
// Ties the kind tag to the class S: new elements are allocated with it, and the casts to S below
// are valid only after a comparison with it. The two must change together.
constexpr int32_t K = LAYER_ELEMENT_SEQUENCE;

// The destroy event of a sequence's event methods.
constexpr int32_t kEventDestroy = 1;

// Null means that the value names no sequence element; the callers test for it or pass it on to
// InstanceOf.
S* Element(RValue* args, int argc) { return FindElementAs<S>(args, argc, K); }

// An element stores the id of its instance, not a pointer, so the instance is looked up afresh in
// each call. A null element passes through as null, which lets callers chain this with Element
// without a test between.
CSequenceInstance* InstanceOf(const S* element) {
    return element != nullptr ? SequenceManager::GetInstance(element->sequenceInstanceId) : nullptr;
}

// The element's instance found from argument 0, once the count is right;
// the result is preset to fallback either way.
CSequenceInstance* Instance(RValue& result, int argc, RValue* args, int wanted, const char* name,
                            double fallback) {
    // The preset comes before the count check, so the fallback stands in all three failures: wrong
    // count, no element, or an element without an instance. The caller sees null for each and need
    // not tell them apart.
    Real(result, fallback);
    if (!CountIsNamed(argc, wanted, name)) return nullptr;
    return InstanceOf(Element(args, argc));
}

// The placement setters: the field from argument 1 (read as its type) and
// its change bit; a missing element is warned about.
template <typename T, T S::*Field, T (*Read)(const RValue*, int32_t, int32_t), uint64_t Bit, const char* Name>
void F_SetPlacement(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The setters have no other answer, so the result is -1 after success too.
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Name)) return;
    S* element = Element(args, argc);
    if (element == nullptr) {
        VM_Warning("%s() - invalid sequence element specified", Name);
        return;
    }
    element->*Field = Read(args, argc, 1);
    // The bit is added to those already set, so setting x and then alpha leaves both the position
    // and the colour bit standing. It is set even when the new value equals the old one.
    element->changeMask |= Bit;
}
// Fixes the type and the reader for float fields, so a table row gives just the field, its bit and
// its name.
template <float S::*Field, uint64_t Bit, const char* Name>
constexpr auto F_SetFloat = F_SetPlacement<float, Field, Arg_GetFloat, Bit, Name>;

void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 4, "layer_sequence_create")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    CRoom* room = Room_GetTargetRoom();
    // A missing layer and a missing target room share one message, and both are settled before the
    // sequence is looked up.
    if (layer == nullptr || room == nullptr) {
        VM_RaiseError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    CSequence* sequence = Sequence_FromValue(args, argc, 3);
    if (sequence == nullptr) {
        VM_RaiseError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    const double x = Arg_GetReal(args, argc, 1);
    const double y = Arg_GetReal(args, argc, 2);
    // The element is taken from the pool only after the layer, room and sequence have been found,
    // so a refused call leaves no unplaced element behind. The cast relies on K being the kind
    // asked for.
    auto* element = static_cast<S*>(ElementPool_Alloc(K));
    element->x = float(x);
    element->y = float(y);
    // The element keeps the sequence's index rather than a pointer; sequence_instance_exists later
    // compares this number.
    element->sequence = sequence->index;
    Real(result, PlaceNewElement(room, layer, element));
}

void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sequence_destroy")) return;
    // The id is kept as a number because the element is looked up twice, once before and once
    // after the destroy event.
    const int32_t id = Arg_GetInt32(args, argc, 0);
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return;
    LayerElement* element = room->FindElementById(id);
    if (element == nullptr || element->kind != K) {
        // Only a stored room or an asset loses an element of another kind.
        if (room != Room_Current && element != nullptr) Room_DestroyElementLater(room, element);
        return;
    }
    // An element without an instance has nobody to receive the event and goes straight to its
    // removal.
    if (CSequenceInstance* instance = InstanceOf(static_cast<S*>(element))) {
        // The event runs before the removal is requested, so its code can still find the element.
        SequenceManager::CallInstanceEvent(instance, kEventDestroy, 0);
        // The event is game code: the element is found again in its room (a
        // target room the event set is not the one this call named).
        element = room->FindElementById(id);
        // The event may itself have removed the element, and then nothing is left to do. The
        // pointer from before the event must not be used, and the kind is tested again because
        // this is a fresh lookup.
        if (element == nullptr || element->kind != K) return;
    }
    Room_DestroyElementLater(room, element);
}

void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_sequence_exists")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    const RValue* idValue = Arg_GetValue(args, argc, 1);
    // An undefined id answers 0 here, before the conversion to an integer is tried.
    if (layer == nullptr || RValue_Kind(idValue) == VALUE_UNDEFINED) return;
    const int32_t id = Arg_GetInt32(args, argc, 1);
    // Just this layer's own list is walked, so a sequence element that lies on another layer
    // answers 0.
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->id != id) continue;
        // The first element with the id decides: if it is of another kind the answer is 0 and the
        // walk ends.
        Real(result, e->kind == K ? 1 : 0);
        return;
    }
}

void F_LayerSequenceHeadpos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_sequence_headpos")) return;
    // The element and its instance are fetched separately, not through Instance, because both are
    // needed: the head lives on the instance and the change bit on the element.
    S* element = Element(args, argc);
    CSequenceInstance* instance = InstanceOf(element);
    if (instance == nullptr) return;
    float p = Arg_GetFloat(args, argc, 1);
    // Written as a negated comparison so that NaN, which fails every comparison, becomes 0
    // together with the negative values.
    if (!(p > 0.0f)) p = 0.0f;
    const CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    // The head may stand on the length itself. With a length of 60, the arguments -5, 30 and 75
    // give 0, 30 and 60. If the sequence cannot be found, just the lower limit applies.
    if (sequence != nullptr && !(p < sequence->length)) p = sequence->length;
    // Both values must match for the call to be a no-op. If the head has just moved from 29 to 30,
    // setting 30 still has work to do, as the previous head must become 30 too. A true no-op
    // leaves the change bit alone.
    if (p == instance->headPosition && p == instance->previousHead) return;
    instance->headPosition = p;
    // The previous head moves along, so the jump leaves no stretch between the old and the new
    // position.
    instance->previousHead = p;
    element->changeMask |= SEQUENCE_CHANGE_HEAD_POSITION;
}

void F_LayerSequenceHeaddir(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CSequenceInstance* instance = Instance(result, argc, args, 2, "layer_sequence_headdir", -1);
    if (instance == nullptr) return;
    const float direction = Arg_GetFloat(args, argc, 1);
    // Only the sign counts: 2.5 is stored as 1 and -0.2 as -1. Zero and NaN pass neither test and
    // keep the present direction.
    if (direction > 0.0f) instance->headDirection = 1.0f;
    if (direction < 0.0f) instance->headDirection = -1.0f;
}

void F_LayerSequenceSpeedscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CSequenceInstance* instance = Instance(result, argc, args, 2, "layer_sequence_speedscale", -1);
    // The factor is stored as given, with no limits applied.
    if (instance != nullptr) instance->speedScale = Arg_GetFloat(args, argc, 1);
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CSequenceInstance* instance = Instance(result, argc, args, 1, "layer_sequence_pause", -1)) instance->Pause();
}

void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CSequenceInstance* instance = Instance(result, argc, args, 1, "layer_sequence_play", -1);
    if (instance == nullptr) return;
    instance->Play();
    // An instance that had not finished resumes where its head stands; the rewinding below is for
    // finished ones alone.
    if (!instance->finished) return;
    // A finished instance starts again from the end it plays away from.
    if (instance->headDirection < 0.0f) {
        if (const CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex)) {
            // Playing backwards, the start is one frame before the length: for a length of 60 the
            // head goes to 59. If the sequence is not found the head stays where it was, yet the
            // finished flag is still cleared.
            instance->headPosition = instance->previousHead = sequence->length - 1.0f;
        }
    } else {
        // Playing forwards, both head values return to the beginning, so no movement is left
        // between them.
        instance->headPosition = instance->previousHead = 0.0f;
    }
    instance->finished = false;
}

// The instance getters: a value of the element's instance, or the fallback.
template <const char* Name, int Fallback, double (*Read)(const CSequenceInstance&)>
void F_InstanceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The name, fallback and reader are template arguments, so each getter is a function of its
    // own with the plain built-in signature. The fallback is already in the result when Instance
    // returns null.
    if (const CSequenceInstance* instance = Instance(result, argc, args, 1, Name, Fallback)) {
        Real(result, Read(*instance));
    }
}

double HeadPosition(const CSequenceInstance& i) { return i.headPosition; }
double HeadDirection(const CSequenceInstance& i) { return i.headDirection; }
double SpeedScale(const CSequenceInstance& i) { return i.speedScale; }
// Answers 1 or 0, which a script can tell from the -1 given when there is no instance. The
// finished state below works alike.
double Paused(const CSequenceInstance& i) { return i.paused ? 1 : 0; }
double Finished(const CSequenceInstance& i) { return i.finished ? 1 : 0; }

void F_LayerSequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSequenceInstance* instance = Instance(result, argc, args, 1, "layer_sequence_get_length", -1);
    // The length belongs to the sequence, not to the instance, so a second lookup is needed. If
    // either is missing the -1 stays.
    const CSequence* sequence = instance != nullptr ? SequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence != nullptr) Real(result, sequence->length);
}

// Used after Instance has already put the fallback into the result: that value is released before
// the object takes its place.
void AnswerObject(RValue& result, ZQObjectBase* object) {
    RValue_Free(&result);
    RValue_InitObject(&result, object);
}

void F_LayerSequenceGetSequence(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CSequenceInstance* instance = Instance(result, argc, args, 1, "layer_sequence_get_sequence", -1);
    CSequence* sequence = instance != nullptr ? SequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence != nullptr) AnswerObject(result, sequence);
}

void F_LayerSequenceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CSequenceInstance* instance = Instance(result, argc, args, 1, "layer_sequence_get_instance", -1)) {
        AnswerObject(result, instance);
    }
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Bool(result, false);
    if (!CountIsNamed(argc, 1, "sequence_instance_exists")) return;
    // The argument is compared with the sequence index of the elements, so it names a sequence and
    // not an element or a playing instance.
    const int32_t sequence = Arg_GetInt32(args, argc, 0);
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return;
    for (size_t i = 0; i < room->sequenceElementIds.size(); ++i) {
        // An id in the room's list may no longer lead to an element, so null is passed over and
        // the search goes on.
        const LayerElement* element = room->FindElementById(room->sequenceElementIds[i]);
        // The kind is tested before the cast. One element that places the sequence is enough;
        // whether it has an instance at the moment is not asked.
        if (element != nullptr && element->Kind() == K && static_cast<const S*>(element)->sequence == sequence) {
            Bool(result, true);
            return;
        }
    }
}

// Named arrays are needed because a string literal cannot be a template argument, while the
// address of a constant with static storage can.
constexpr char kX[] = "layer_sequence_x", kY[] = "layer_sequence_y", kXScale[] = "layer_sequence_xscale",
               kYScale[] = "layer_sequence_yscale", kAngle[] = "layer_sequence_angle",
               kAlpha[] = "layer_sequence_alpha", kBlend[] = "layer_sequence_blend", kGetX[] = "layer_sequence_get_x",
               kGetY[] = "layer_sequence_get_y", kGetXScale[] = "layer_sequence_get_xscale",
               kGetYScale[] = "layer_sequence_get_yscale", kGetAngle[] = "layer_sequence_get_angle",
               kGetHeadpos[] = "layer_sequence_get_headpos", kGetHeaddir[] = "layer_sequence_get_headdir",
               kGetSpeedscale[] = "layer_sequence_get_speedscale", kIsPaused[] = "layer_sequence_is_paused",
               kIsFinished[] = "layer_sequence_is_finished";

// The x and y rows share one change bit, as do the two scales, and as do alpha and blend. Blend is
// spelled out in full because its field is an integer. The fallback for headdir is 1 where the
// other getters use -1, so a missing instance reads as playing forwards.
const BuiltinRow kLayerSequenceBuiltins[] = {
    {"layer_sequence_create", 4, F_LayerSequenceCreate},
    {"layer_sequence_destroy", 1, F_LayerSequenceDestroy},
    {"layer_sequence_exists", 2, F_LayerSequenceExists},
    {"layer_sequence_x", 2, F_SetFloat<&S::x, SEQUENCE_CHANGE_POSITION, kX>},
    {"layer_sequence_y", 2, F_SetFloat<&S::y, SEQUENCE_CHANGE_POSITION, kY>},
    {"layer_sequence_xscale", 2, F_SetFloat<&S::xscale, SEQUENCE_CHANGE_SCALE, kXScale>},
    {"layer_sequence_yscale", 2, F_SetFloat<&S::yscale, SEQUENCE_CHANGE_SCALE, kYScale>},
    {"layer_sequence_angle", 2, F_SetFloat<&S::angle, SEQUENCE_CHANGE_ANGLE, kAngle>},
    {"layer_sequence_alpha", 2, F_SetFloat<&S::alpha, SEQUENCE_CHANGE_COLOUR, kAlpha>},
    {"layer_sequence_blend", 2, F_SetPlacement<int32_t, &S::blend, Arg_GetInt32, SEQUENCE_CHANGE_COLOUR, kBlend>},
    {"layer_sequence_headpos", 2, F_LayerSequenceHeadpos},
    {"layer_sequence_headdir", 2, F_LayerSequenceHeaddir},
    {"layer_sequence_speedscale", 2, F_LayerSequenceSpeedscale},
    {"layer_sequence_pause", 1, F_LayerSequencePause},
    {"layer_sequence_play", 1, F_LayerSequencePlay},
    {"layer_sequence_get_x", 1, F_GetElementFloat<S, K, &S::x, kGetX, -1>},
    {"layer_sequence_get_y", 1, F_GetElementFloat<S, K, &S::y, kGetY, -1>},
    {"layer_sequence_get_xscale", 1, F_GetElementFloat<S, K, &S::xscale, kGetXScale, -1>},
    {"layer_sequence_get_yscale", 1, F_GetElementFloat<S, K, &S::yscale, kGetYScale, -1>},
    {"layer_sequence_get_angle", 1, F_GetElementFloat<S, K, &S::angle, kGetAngle, -1>},
    {"layer_sequence_get_headpos", 1, F_InstanceGet<kGetHeadpos, -1, HeadPosition>},
    {"layer_sequence_get_headdir", 1, F_InstanceGet<kGetHeaddir, 1, HeadDirection>},
    {"layer_sequence_get_speedscale", 1, F_InstanceGet<kGetSpeedscale, -1, SpeedScale>},
    {"layer_sequence_is_paused", 1, F_InstanceGet<kIsPaused, -1, Paused>},
    {"layer_sequence_is_finished", 1, F_InstanceGet<kIsFinished, -1, Finished>},
    {"layer_sequence_get_length", 1, F_LayerSequenceGetLength},
    {"layer_sequence_get_sequence", 1, F_LayerSequenceGetSequence},
    {"layer_sequence_get_instance", 1, F_LayerSequenceGetInstance},
    {"sequence_instance_exists", 1, F_SequenceInstanceExists},
};

}  // namespace

void Builtins_LayerSequence_Install() {
    // Replacement goes by name, so this has to run once the rows exist. The row's number is not
    // passed on; the bodies check their own counts.
    for (const BuiltinRow& row : kLayerSequenceBuiltins) Function_Replace(row.name, row.function);
}
