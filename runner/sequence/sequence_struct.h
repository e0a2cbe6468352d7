// The script faces of the sequence objects: one row per struct class (class
// name, shared prototype, accessor properties), the set-up that applies a
// row to an object, and the plain-struct set-up of objects that have no
// class prototype of their own. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct ZQObjectBase;

// The struct classes of the sequence objects, in the order of their rows.
enum class SequenceStruct : int32_t {
    Sequence,
    SequenceInstance,
    Track,
    ClipMaskTrack,
    RealTrack,
    ColourTrack,
    AudioEffectTrack,
    Keyframe,
    EvalNode,
    KeyBase,
    GraphicKey,
    AudioKey,
    RealKey,
    ColourKey,
    BoolKey,
    StringKey,
    SequenceKey,
    SpriteFramesKey,
    InstanceKey,
    MessageEventKey,
    TextKey,
    ParticleKey,
    AudioEffectKey,
    Count,
};

// The row's class name ("Sequence", "SequenceColourTrack", ...) and prototype
// name ("SequenceColourPrototype", ...).
const char* SequenceStruct_ClassName(SequenceStruct which);
const char* SequenceStruct_PrototypeName(SequenceStruct which);
// The object becomes a struct of the class: extensible, the plain-struct
// property hooks, the class name, and the class's shared prototype (made on
// first use, kept by the object container) with a write barrier.
void SequenceStruct_Setup(ZQObjectBase* object, SequenceStruct which);

// The object becomes a plain script struct in place: extensible, class name
// "Object", the plain-struct property hooks, and the base struct prototype
// (made when missing) with a write barrier.
void Struct_InitObject(ZQObjectBase* object);
// The same for the object a value holds; any other value: nothing.
void Struct_InitAsObject(const RValue* value);

// A new array of count elements (none for a count of 0 or less), element i
// a struct value holding objects[i] (undefined for a null entry). The array
// is the caller's to free.
RValue Sequence_MakeStructArray(ZQObjectBase* const* objects, int32_t count);
