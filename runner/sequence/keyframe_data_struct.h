// The accessor tables of the keyframe-data structs, the script faces of the
// track keys; sequence_struct.cpp applies them with the other classes.
#pragma once

#include <cstdint>

#include "runner/sequence/sequence_struct.h"

struct NativeClassProperty;

struct PropertyTable {
    const NativeClassProperty* rows;
    int32_t count;
};

// The properties of a key struct class, in their order; none for a class
// that is not a key's.
PropertyTable KeyframeDataStruct_Properties(SequenceStruct which);
