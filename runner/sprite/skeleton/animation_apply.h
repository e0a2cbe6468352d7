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

class Bone;
class Skeleton;
class Slot;

// What a weighted value mixes with: the setup value or the current one.
enum class MixBase { Setup, Current };

// Applies animation at time (lastTime: the time it was applied at before,
// for events; -1 for none). Events, when given, get the events of keys in
// (lastTime, time], across the end once when looping.
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     KitVector<const Event*>* events, float alpha, MixBase base);

// The time within the animation at a track time: modulo the duration when
// looping (a duration above 0), else held to the duration; 0 for a time
// that is not a finite number.
float Animation_TimeAt(const Animation& animation, float time, bool loop);
// Appends the events of the keys that the track times (lastTime, time]
// pass (lastTime below 0: from the start, a key at 0 included), in key
// order, each once even across several loops: first those up to the end,
// then, when the span passes the end of a loop, those from the start.
// Nothing when time is not after lastTime. Returns how many of those
// appended come before the end was passed (all when it was not).
size_t Animation_GatherEvents(const Animation& animation, float lastTime, float time, bool loop,
                              KitVector<const Event*>* events);
// Applies one timeline at an animation time, as Animation_Apply does each
// (event timelines are skipped). For the animation state's mixing.
void Timeline_Apply(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBase base);

// The channels of a bone that timelines key, as bits.
enum BoneChannel : uint8_t {
    kBoneRotate = 1, kBoneX = 2, kBoneY = 4, kBoneScaleX = 8, kBoneScaleY = 16, kBoneShearX = 32, kBoneShearY = 64,
};
// The properties of a slot that timelines key, as bits.
enum SlotChannel : uint8_t { kSlotLight = 1, kSlotAlpha = 2, kSlotDark = 4, kSlotDeform = 8, kSlotAttachment = 16 };
// What a timeline keys: a bone (onBone) or slot, its index, the channels.
// False for draw-order and event timelines, which key no bone or slot.
bool Timeline_Keys(const Timeline& timeline, bool* onBone, int32_t* target, uint8_t* channels);
// Mixes a bone's channels (BoneChannel bits) toward their setup values by
// alpha, rotation the shorter way; alpha 1 sets them.
void Bone_MixToSetup(Bone& bone, uint8_t channels, float alpha);
// Mixes a slot's colours and deform values (SlotChannel bits; the
// attachment bit is ignored) toward their setup values by alpha; alpha 1
// sets them (the deform values to none).
void Slot_MixToSetup(Slot& slot, uint8_t channels, float alpha);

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
