// The accessor tables of the structs of sequence instances
// ("SequenceInstance"), tracks ("SequenceTrack" and its four extended
// classes), keyframes ("SequenceKeyframe"), evaluation nodes
// ("SequenceEvalNode") and the own "keyframes" member
// of every keyframe store; sequence_struct.cpp applies them with the other
// classes. Main thread.
#pragma once

#include "runner/sequence/keyframe_data_struct.h"

class IKeyframeStore;

// The properties of one of these classes, in their order; none for another
// class.
PropertyTable SequenceObjectStruct_Properties(SequenceStruct which);
// The 53 properties of "SequenceEvalNode".
PropertyTable EvalNodeStruct_Properties();
// The eleven properties of "SequenceInstance".
PropertyTable SequenceInstanceStruct_Properties();
// Adds to a new store its own member "keyframes", an accessor bound to it.
void SequenceObjectStruct_AddStoreMember(IKeyframeStore* store);
