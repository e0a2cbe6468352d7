// Applying an animation to a skeleton: one animation at a time, from a last
// time to a time, looping or not, with a weight and a base, so that the
// animation state can mix several. Bone timelines are relative to the setup
// pose (rotate, translate and shear add to it, scale multiplies it); colour
// timelines are absolute; attachment, deform and draw-order keys set their
// values (discrete timelines ignore the weight). Events of keys in
// (last time, time] are gathered.
#pragma once

#include "runner/sprite/skeleton/animation.h"
#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class Skeleton;

// What a weighted value mixes with: the setup value or the current one.
enum class MixBase { Setup, Current };

// Applies animation at time (lastTime: the time it was applied at before,
// for events; -1 for none). Events, when given, get the events of keys in
// (lastTime, time], across the end once when looping.
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     KitVector<const Event*>* events, float alpha, MixBase base);

// The value of channel at time on a curve timeline between its keys
// (before the first key: the first key's value; after the last: the
// last's). Exposed for tests and the animation state.
float CurveTimeline_Value(const CurveTimeline& timeline, float time, int32_t channel);
// The blend of key i to key i + 1 at time for timelines whose keys hold
// arrays (deform): 0 at key i, 1 at key i + 1.
float CurveTimeline_Blend(const CurveTimeline& timeline, int32_t key, float time);
// The last key at or before time, or -1.
int32_t Timeline_KeyAt(const Timeline& timeline, float time);

}  // namespace skel
