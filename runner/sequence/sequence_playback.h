// Sequence playback: the per-step update of a room's sequence elements (the
// head advanced by the sequence's speed and the game speed, the loop mode
// applied, the instance's objects and emitters made at its first update,
// finishing), the loop-mode rule for any head, and the element's root
// transform. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/matrix.h"

class CSequence;
class CSequenceBaseClass;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct CRoom;
struct LayerSequenceElement;

namespace SequenceManager {

// One step of every sequence element of the room, in the order of the
// room's sequence-element list (its length read again before each element,
// each element looked up again by id, since game code run by an update may
// remove elements). Called once per step by the update's step phase.
void UpdateRoom(CRoom* room);
// One update of one element: outside the draw pass it advances a playing
// instance's head; a paused or finished instance, and any instance in the
// draw pass, is updated only while the element's change mask is set (a
// paused instance's first update, which makes its objects, always runs).
// The first update runs game code (the made instances' create events):
// the element may be gone when it returns.
void Update(LayerSequenceElement* element, bool drawPass);
// Evaluates a sibling list of tracks at the head into the node chain of the
// slot (nodes made on first visit, matched to the tracks that take one by
// their place), owned by a node or the instance, under the world matrix,
// which is restored on return; force re-evaluates every node
// (track_evaluation.cpp).
void EvaluateTracks(LayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                    TrackEvalNode** slot, CSequenceBaseClass* owner, Matrix4* matrix, CSequenceBaseTrack* parentTrack,
                    CSequenceBaseTrack* firstTrack, float head, float previousHead, float direction, bool force);

}  // namespace SequenceManager

// What the loop mode did to a head.
struct SequenceWrap {
    bool finished = false;
    bool wrapped = false;
};
// Applies the sequence's loop mode to a head moving in a direction: play
// once clamps to 0 and the length (finished when clamped in the direction
// of travel), loop wraps into [0, length), ping-pong reflects and sets the
// direction to exactly +1 or -1; another mode, and a loop or ping-pong of
// no length, leave head and direction as they are. Also the sprites'
// frame sequences use it.
SequenceWrap Sequence_WrapHeadPosition(const CSequence& sequence, float* head, float* direction);

// The element's root transform: T(-origin) x S(scale) x R(angle) x
// T(position + layer offset), row vectors. False, with the identity, when
// origin, position, angle, scale and layer offset are all at rest.
bool SequenceElement_RootMatrix(const LayerSequenceElement& element, const CSequence& sequence, Matrix4* out);
