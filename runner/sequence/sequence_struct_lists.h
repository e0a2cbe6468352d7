// The array-valued properties the sequence structs share: a list of tracks
// (a sequence's top-level tracks, a track's sub-tracks), a keyframe store's
// keyframes and a keyframe's channels. Each whole read makes a fresh array
// of struct references; each write follows the assignment rules of its list
// and changes nothing when a check fails (after raising). None of them
// marks a change stamp. Main thread.
#pragma once

#include "runner/core/rvalue.h"

class CSequenceBaseClass;
class CSequenceBaseTrack;
class IKeyframeStore;
class KeyframeBase;

// The tracks from first along their siblings, first to last: a new array,
// or with an index the one track there.
RValue* SequenceStruct_ReadTracks(RValue* result, CSequenceBaseTrack* first, const RValue* index);
// Track-list assignment on the list owner holds (a sequence or a track):
// a whole array becomes the list in its order; an indexed write replaces
// the track at the index or, just past the last, appends.
void SequenceStruct_WriteTracks(CSequenceBaseClass* owner, const RValue* value, const RValue* index);

// The store's keyframes in store order (-1 without a store), or the one at
// the index.
RValue* SequenceStruct_ReadKeyframes(RValue* result, IKeyframeStore* store, const RValue* index);
// Keyframe assignment on a store, the messages naming property: a whole
// array becomes the store's keyframes in array order (nothing sorted); an
// indexed write overwrites a keyframe or, just past the last, appends. A
// keyframe of another key class than the store's is refused as a value
// that is no keyframe.
void SequenceStruct_WriteKeyframes(IKeyframeStore* store, const char* property, const RValue* value,
                                   const RValue* index);

// The keyframe's channels by ascending channel number, or with an index
// the channel stored under that number.
RValue* SequenceStruct_ReadChannels(RValue* result, KeyframeBase* keyframe, const RValue* index);
// Channel assignment: a whole array replaces the map, each key under its
// own channel number; an indexed write stores the key under the index,
// which becomes its channel number. A key of another class than the
// keyframe's is refused as a value that is no keyframe channel.
void SequenceStruct_WriteChannels(KeyframeBase* keyframe, const RValue* value, const RValue* index);
