// Applying animations to skeletons.
#include "runner/sprite/skeleton/animation_apply.h"

#include <algorithm>
#include <cmath>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"

namespace skel {
namespace {

// The point at s of a cubic Bezier from p0 to p3 through handles p1, p2.
float Cubic(float p0, float p1, float p2, float p3, float s) {
    // The four weights add up to 1, so s = 0 gives p0, s = 1 gives p3, and four equal points give
    // that same value back. The one formula serves for times and for values.
    const float u = 1 - s;
    return u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
}

// Solves the curve's time for a key time: the s at which the Bezier from
// t0 to t1 through handle times c1 and c2 reaches time. Newton's steps from
// the linear guess (a few reach float precision); where a step fails (a
// flat stretch, a step out of 0 .. 1) bisection, which always ends.
float SolveBezier(float t0, float c1, float c2, float t1, float time) {
    // Written as negations so that a time that is not a number returns here. Two keys at the same
    // time also leave by one of these two lines, so the division below never has a zero divisor.
    if (!(time > t0)) return 0;
    if (!(time < t1)) return 1;
    float s = (time - t0) / (t1 - t0);
    for (int i = 0; i < 8; ++i) {
        const float u = 1 - s;
        const float f = Cubic(t0, c1, c2, t1, s) - time;
        // The derivative of Cubic by s, in seconds. With handle times in order between t0 and t1
        // it is not negative, and the bisection below relies on the same rise in time.
        const float slope = 3 * u * u * (c1 - t0) + 6 * u * s * (c2 - c1) + 3 * s * s * (t1 - c2);
        // A slope near zero would throw the step far away, and the negated test also catches one
        // that is not a number.
        if (!(slope > 1e-12f)) break;
        const float next = s - f / slope;
        if (!(next >= 0 && next <= 1)) break;
        if (std::fabs(next - s) <= 1e-7f) return next;
        s = next;
    }
    // Eight steps that do not settle end up here too. Forty halvings of 0 .. 1 go beyond what a
    // float can tell apart, so the count bounds the work without costing precision.
    float lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const float mid = (lo + hi) / 2;
        if (Cubic(t0, c1, c2, t1, mid) < time) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

// The shorter way from one angle to another, in degrees.
float AngleDelta(float from, float to) {
    // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction is
    // enough. From 350 to 10: -340, then 20. A half turn keeps its sign: 180 stays 180 and -180
    // stays -180.
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return delta;
}

// Keeps only the channel mask of Timeline_Keys. The mask starts at 0 because that function leaves
// it unset for draw order and event timelines.
uint8_t KeyedChannels(const Timeline& t) {
    bool onBone = false;
    int32_t target = 0;
    uint8_t channels = 0;
    Timeline_Keys(t, &onBone, &target, &channels);
    return channels;
}

// Bone keys are relative to the setup pose: rotation, translation and shear are added to it, scale
// multiplies it. The base only decides where the mix starts. With setup x 10, key value 4, current
// x 20 and alpha 0.5, the target is 14: a setup base gives 12, otherwise the result is 17.
void ApplyBone(const CurveTimeline& t, Skeleton& skeleton, float time, float alpha, MixBase base) {
    Bone& bone = *skeleton.bones[size_t(t.target)];
    const BoneData& setup = bone.data;
    if (time < t.times[0]) {
        // Before its first key a timeline gives the setup values of its own
        // channels only (the bone's others may be keyed by other timelines).
        if (base == MixBase::Setup) Bone_MixToSetup(bone, KeyedChannels(t), 1);
        // With another base the bone keeps what earlier timelines or animations gave it.
        return;
    }
    const float v0 = CurveTimeline_Value(t, time, 0);
    // A one-channel kind has no channel 1: reading it would fetch the next key's value, or run
    // past the end at the last key.
    const float v1 = t.channels > 1 ? CurveTimeline_Value(t, time, 1) : 0;
    auto add = [&](float* value, float setupValue, float delta) {
        const float from = base == MixBase::Setup ? setupValue : *value;
        *value = Mix(from, setupValue + delta, alpha);
    };
    // A factor of 1 means the setup scale: setup 2 with key value 1.5 aims at 3.
    auto scale = [&](float* value, float setupValue, float factor) {
        const float from = base == MixBase::Setup ? setupValue : *value;
        *value = Mix(from, setupValue * factor, alpha);
    };
    switch (t.Kind()) {
    case TimelineKind::Rotate: {
        const float from = base == MixBase::Setup ? setup.rotation : bone.rotation;
        // Turns the shorter way even for large keys: from 0 to a target of 270 at alpha 0.5 gives
        // -45, not 135. The result is not wrapped into one turn.
        bone.rotation = from + AngleDelta(from, setup.rotation + v0) * alpha;
        break;
    }
    case TimelineKind::Translate: add(&bone.x, setup.x, v0); add(&bone.y, setup.y, v1); break;
    case TimelineKind::TranslateX: add(&bone.x, setup.x, v0); break;
    case TimelineKind::TranslateY: add(&bone.y, setup.y, v0); break;
    case TimelineKind::Scale: scale(&bone.scaleX, setup.scaleX, v0); scale(&bone.scaleY, setup.scaleY, v1); break;
    case TimelineKind::ScaleX: scale(&bone.scaleX, setup.scaleX, v0); break;
    case TimelineKind::ScaleY: scale(&bone.scaleY, setup.scaleY, v0); break;
    case TimelineKind::Shear: add(&bone.shearX, setup.shearX, v0); add(&bone.shearY, setup.shearY, v1); break;
    case TimelineKind::ShearX: add(&bone.shearX, setup.shearX, v0); break;
    case TimelineKind::ShearY: add(&bone.shearY, setup.shearY, v0); break;
    default: break;
    }
}

// Colour keys are absolute, unlike bone keys: they replace the setup colour instead of being added
// to it. The work is done on copies, and both colours are written back once at the end.
void ApplyColor(const CurveTimeline& t, Skeleton& skeleton, float time, float alpha, MixBase base) {
    Slot& slot = *skeleton.slots[size_t(t.target)];
    Color light = slot.color, dark = slot.darkColor;
    // A slot without a dark setup colour uses its current dark colour instead, so a setup base has
    // a defined start for the mix.
    const Color setupLight = slot.data.color, setupDark = slot.data.hasDarkColor ? slot.data.darkColor : dark;
    if (time < t.times[0]) {
        if (base == MixBase::Setup) Slot_MixToSetup(slot, KeyedChannels(t), 1);
        return;
    }
    // Seven is the widest colour kind, rgba2: four light channels and three dark ones.
    float v[7];
    for (int32_t c = 0; c < t.channels; ++c) v[c] = CurveTimeline_Value(t, time, c);
    float* lightCh[4] = {&light.r, &light.g, &light.b, &light.a};
    const float setupL[4] = {setupLight.r, setupLight.g, setupLight.b, setupLight.a};
    float* darkCh[3] = {&dark.r, &dark.g, &dark.b};
    const float setupD[3] = {setupDark.r, setupDark.g, setupDark.b};
    auto set = [&](float* value, float setupValue, float to) {
        *value = Mix(base == MixBase::Setup ? setupValue : *value, to, alpha);
    };
    switch (t.Kind()) {
    case TimelineKind::Rgba:
        for (int c = 0; c < 4; ++c) set(lightCh[c], setupL[c], v[c]);
        break;
    case TimelineKind::Rgb:
        for (int c = 0; c < 3; ++c) set(lightCh[c], setupL[c], v[c]);
        break;
    case TimelineKind::Alpha: set(&light.a, setupLight.a, v[0]); break;
    case TimelineKind::Rgba2:
        for (int c = 0; c < 4; ++c) set(lightCh[c], setupL[c], v[c]);
        // The dark channels follow the light ones within a key: from index 4 after r, g, b, a
        // here, from index 3 in rgb2, which has no alpha.
        for (int c = 0; c < 3; ++c) set(darkCh[c], setupD[c], v[4 + c]);
        break;
    case TimelineKind::Rgb2:
        for (int c = 0; c < 3; ++c) set(lightCh[c], setupL[c], v[c]);
        for (int c = 0; c < 3; ++c) set(darkCh[c], setupD[c], v[3 + c]);
        break;
    default: break;
    }
    // A Bezier may overshoot its keys and a key may lie outside 0 .. 1: the
    // colours stay colours.
    light.Clamp();
    dark.Clamp();
    slot.color = light;
    slot.darkColor = dark;
}

void ApplyDeform(const DeformTimeline& t, Skeleton& skeleton, float time, float alpha, MixBase base) {
    Slot& slot = *skeleton.slots[size_t(t.target)];
    // The offsets fit only the attachment they were keyed for, so the slot must be showing that
    // very object. The time test also ensures that the key index below is not -1.
    if (slot.GetAttachment() != t.attachment || time < t.times[0]) return;
    const VertexAttachment& va = *t.attachment;
    const size_t n = size_t(t.deformLength);
    // The target: the keys' offsets blended, added to the setup positions
    // when the vertices are not weighted.
    KitVector<float> from(n), to(n);
    const int32_t key = Timeline_KeyAt(t, time);
    t.KeyVertices(key, from.data());
    // After the last key its offsets are held, and the second buffer stays unused.
    if (key + 1 < t.FrameCount()) {
        t.KeyVertices(key + 1, to.data());
        const float blend = CurveTimeline_Blend(t, key, time);
        for (size_t i = 0; i < n; ++i) from[i] = Mix(from[i], to[i], blend);
    }
    // Weighted vertices keep plain offsets, so slot.deform holds positions for one sort and
    // offsets for the other. Slot_MixToSetup depends on the same distinction.
    if (!va.Weighted()) {
        for (size_t i = 0; i < n; ++i) from[i] += va.vertices[i];
    }
    // A different size means there is no deform yet or one of another length, so the mix has to
    // start from the setup shape: zeros when weighted, the stored vertices otherwise.
    if (slot.deform.size() != n || base == MixBase::Setup) {
        slot.deform.assign(n, 0.0f);
        // The copy and the sum above together require an unweighted attachment to have exactly n
        // vertex values: more would overrun slot.deform, fewer would be read past their end.
        if (!va.Weighted()) std::copy(va.vertices.begin(), va.vertices.end(), slot.deform.begin());
    }
    // For an unweighted setup value 5 and a blended offset of 2, alpha 0.5 from setup gives 6.
    for (size_t i = 0; i < n; ++i) slot.deform[i] = Mix(slot.deform[i], from[i], alpha);
}

// Attachments cannot be blended, so there is no alpha: the latest key at or before the time
// applies in full until the next one.
void ApplyAttachment(const AttachmentTimeline& t, Skeleton& skeleton, float time, MixBase base) {
    Slot& slot = *skeleton.slots[size_t(t.slot)];
    const int32_t key = Timeline_KeyAt(t, time);
    if (key < 0) {
        if (base == MixBase::Setup) skeleton.SetSlotToSetupAttachment(t.slot);
        return;
    }
    // The key stores a name, not a pointer, so the lookup goes through the skeleton being posed
    // each time.
    slot.SetAttachment(t.hasName[size_t(key)] ? skeleton.GetAttachment(t.slot, t.names[size_t(key)]) : nullptr);
}

void ApplyDrawOrder(const DrawOrderTimeline& t, Skeleton& skeleton, float time, MixBase base) {
    const int32_t key = Timeline_KeyAt(t, time);
    if (key < 0) {
        // The slots list is itself the setup order, so copying it undoes earlier reordering.
        if (base == MixBase::Setup) skeleton.drawOrder = skeleton.slots;
        return;
    }
    // The order holds slot indices, which would be out of range or incomplete for a skeleton with
    // another number of slots. The current order is then left alone.
    if (t.slotCount != int32_t(skeleton.slots.size())) return;
    KitVector<int32_t> order(size_t(t.slotCount));
    t.OrderAt(key, order.data());
    // Place i receives the slot drawn there. With three slots and the single move (0, +2), OrderAt
    // writes 1, 2, 0, so slot 0 is drawn last.
    for (size_t i = 0; i < order.size(); ++i) skeleton.drawOrder[i] = skeleton.slots[size_t(order[i])];
}

// Events of keys in (from, to].
void GatherEvents(const EventTimeline& t, float from, float to, KitVector<const Event*>* out) {
    // Open at the start and closed at the end, so adjoining ranges deliver a key once: an event at
    // 0.5 falls in (0, 0.5] and not in (0.5, 1]. The pointers refer into the timeline and are
    // valid only while its events stay in place.
    for (const Event& e : t.events) {
        if (e.time > from && e.time <= to) out->push_back(&e);
    }
}

// Events come out timeline by timeline, so with several event timelines the list is not sorted by
// time overall.
void GatherAll(const Animation& animation, float from, float to, KitVector<const Event*>* out) {
    for (const Timeline* timeline : animation.timelines) {
        if (timeline->Kind() == TimelineKind::Event) GatherEvents(*static_cast<const EventTimeline*>(timeline), from, to, out);
    }
}

}  // namespace

int32_t Timeline_KeyAt(const Timeline& timeline, float time) {
    // Needs times in ascending order. The result is -1 before the first key, and the last of
    // several keys at the same time: times 0, 1, 1, 2 at time 1 give key 2.
    const auto it = std::upper_bound(timeline.times.begin(), timeline.times.end(), time);
    return int32_t(it - timeline.times.begin()) - 1;
}

// Gives one share from 0 at this key to 1 at the next, to be applied to a whole vertex array. The
// caller must make sure that a next key exists.
float CurveTimeline_Blend(const CurveTimeline& t, int32_t key, float time) {
    const float t0 = t.times[size_t(key)], t1 = t.times[size_t(key) + 1];
    if (!(t1 > t0)) return 0;
    const CurveType curve = t.curves[size_t(key)];
    if (curve == CurveType::Stepped) return 0;
    const float linear = std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f);
    if (curve == CurveType::Linear) return linear;
    // Bezier: the handles' values are in the blend's unit, 0 at the key
    // and 1 at the next.
    const float* h = t.handles.data() + size_t(key) * 4 * size_t(t.channels);
    // First the curve's s is found from the handle times, then the handle values are evaluated at
    // that s. For keys at 0 and 1 with handles (0, 1, 0, 1), time 0.125 gives s = 0.5 and a blend
    // of 0.875.
    return Cubic(0, h[1], h[3], 1, SolveBezier(t0, h[0], h[2], t1, time));
}

float CurveTimeline_Value(const CurveTimeline& t, float time, int32_t channel) {
    const size_t ch = size_t(t.channels), c = size_t(channel);
    // Before the first key the index is raised from -1 to 0, and the test below then returns the
    // first key's value unblended.
    const int32_t key = std::max(Timeline_KeyAt(t, time), 0);
    const float v0 = t.values[size_t(key) * ch + c];
    // The last key's value is held from its time on, which also keeps the reads of the next key in
    // range.
    if (key + 1 >= t.FrameCount() || time < t.times[0]) return v0;
    const float v1 = t.values[(size_t(key) + 1) * ch + c];
    const float t0 = t.times[size_t(key)], t1 = t.times[size_t(key) + 1];
    switch (t.curves[size_t(key)]) {
    case CurveType::Stepped: return v0;
    // Value 10 at 1 s and 20 at 3 s give 12.5 at 1.5 s.
    case CurveType::Linear: return t1 > t0 ? Mix(v0, v1, (time - t0) / (t1 - t0)) : v0;
    case CurveType::Bezier: break;
    }
    // The handles are (cx1, cy1, cx2, cy2) per channel.
    const float* h = t.handles.data() + size_t(key) * 4 * ch + 4 * c;
    // Handle values are in the channel's own unit here, so the ends are v0 and v1 rather than 0
    // and 1. With two channels, key 3 and channel 1 start at handle 3 * 8 + 4 = 28.
    return Cubic(v0, h[1], h[3], v1, SolveBezier(t0, h[0], h[2], t1, time));
}

// Tells which bone or slot a timeline changes and which of its channels. The mask has meaning only
// together with onBone, which selects the bone or the slot flags.
bool Timeline_Keys(const Timeline& timeline, bool* onBone, int32_t* target, uint8_t* channels) {
    *onBone = false;
    switch (timeline.Kind()) {
    case TimelineKind::DrawOrder:
    // Neither belongs to a single bone or slot. Target and channels stay unwritten, so callers
    // must test the result or set them beforehand.
    case TimelineKind::Event: return false;
    case TimelineKind::Attachment:
        *target = static_cast<const AttachmentTimeline&>(timeline).slot;
        *channels = kSlotAttachment;
        // Returns early because an attachment timeline is not a CurveTimeline, and the cast after
        // the switch would be invalid for it.
        return true;
    case TimelineKind::Deform: *channels = kSlotDeform; break;
    case TimelineKind::Rgba: *channels = kSlotLight | kSlotAlpha; break;
    case TimelineKind::Rgb: *channels = kSlotLight; break;
    case TimelineKind::Alpha: *channels = kSlotAlpha; break;
    case TimelineKind::Rgba2: *channels = kSlotLight | kSlotAlpha | kSlotDark; break;
    case TimelineKind::Rgb2: *channels = kSlotLight | kSlotDark; break;
    case TimelineKind::Rotate: *onBone = true; *channels = kBoneRotate; break;
    case TimelineKind::Translate: *onBone = true; *channels = kBoneX | kBoneY; break;
    case TimelineKind::TranslateX: *onBone = true; *channels = kBoneX; break;
    case TimelineKind::TranslateY: *onBone = true; *channels = kBoneY; break;
    case TimelineKind::Scale: *onBone = true; *channels = kBoneScaleX | kBoneScaleY; break;
    case TimelineKind::ScaleX: *onBone = true; *channels = kBoneScaleX; break;
    case TimelineKind::ScaleY: *onBone = true; *channels = kBoneScaleY; break;
    case TimelineKind::Shear: *onBone = true; *channels = kBoneShearX | kBoneShearY; break;
    case TimelineKind::ShearX: *onBone = true; *channels = kBoneShearX; break;
    case TimelineKind::ShearY: *onBone = true; *channels = kBoneShearY; break;
    }
    *target = static_cast<const CurveTimeline&>(timeline).target;
    return true;
}

// Moves the chosen channels from their current values towards setup by alpha, and leaves the
// others alone.
void Bone_MixToSetup(Bone& bone, uint8_t channels, float alpha) {
    const BoneData& setup = bone.data;
    if (channels & kBoneRotate) bone.rotation += AngleDelta(bone.rotation, setup.rotation) * alpha;
    if (channels & kBoneX) bone.x = Mix(bone.x, setup.x, alpha);
    if (channels & kBoneY) bone.y = Mix(bone.y, setup.y, alpha);
    if (channels & kBoneScaleX) bone.scaleX = Mix(bone.scaleX, setup.scaleX, alpha);
    if (channels & kBoneScaleY) bone.scaleY = Mix(bone.scaleY, setup.scaleY, alpha);
    if (channels & kBoneShearX) bone.shearX = Mix(bone.shearX, setup.shearX, alpha);
    if (channels & kBoneShearY) bone.shearY = Mix(bone.shearY, setup.shearY, alpha);
    // The shorter way can end whole turns away from setup: rotation 370 with setup 10 has a delta
    // of 0 and would stay 370. A full mix therefore stores the setup angle itself.
    if (alpha == 1 && (channels & kBoneRotate)) bone.rotation = setup.rotation;
}

void Slot_MixToSetup(Slot& slot, uint8_t channels, float alpha) {
    const SlotData& setup = slot.data;
    if (channels & kSlotLight) {
        slot.color.r = Mix(slot.color.r, setup.color.r, alpha);
        slot.color.g = Mix(slot.color.g, setup.color.g, alpha);
        slot.color.b = Mix(slot.color.b, setup.color.b, alpha);
    }
    if (channels & kSlotAlpha) slot.color.a = Mix(slot.color.a, setup.color.a, alpha);
    // Without a dark setup colour there is nothing to mix towards, so the slot's dark colour stays
    // as it is.
    if ((channels & kSlotDark) && setup.hasDarkColor) {
        slot.darkColor.r = Mix(slot.darkColor.r, setup.darkColor.r, alpha);
        slot.darkColor.g = Mix(slot.darkColor.g, setup.darkColor.g, alpha);
        slot.darkColor.b = Mix(slot.darkColor.b, setup.darkColor.b, alpha);
    }
    if (!(channels & kSlotDeform) || slot.deform.empty()) return;
    const Attachment* a = slot.GetAttachment();
    // Guards the cast below: these attachment types are not treated as vertex attachments, and
    // their deform is dropped instead.
    const bool vertices = a != nullptr && a->Type() != AttachmentType::Region && a->Type() != AttachmentType::Point &&
                          a->Type() != AttachmentType::Path;
    const auto* va = vertices ? static_cast<const VertexAttachment*>(a) : nullptr;
    // An empty deform stands for the setup shape, so a full mix just clears it. It is also cleared
    // when its length does not fit the current attachment, since its values cannot be matched to
    // those vertices.
    if (alpha == 1 || va == nullptr || int32_t(slot.deform.size()) != va->DeformLength()) {
        slot.deform.clear();
        return;
    }
    // Unweighted deform values are positions (the setup ones the stored
    // vertices), weighted ones offsets (the setup ones 0).
    for (size_t i = 0; i < slot.deform.size(); ++i) {
        slot.deform[i] = Mix(slot.deform[i], va->Weighted() ? 0.0f : va->vertices[i], alpha);
    }
}

float Animation_TimeAt(const Animation& animation, float time, bool loop) {
    // Keeps infinities and values that are not numbers out of fmod and the key search.
    if (!std::isfinite(time)) return 0;
    const float duration = animation.duration;
    // With duration 2, time 5 becomes 1 and time 4 becomes 0, not 2. fmod keeps the sign, so a
    // negative time stays negative and lies before a key at 0.
    if (loop && duration > 0) return std::fmod(time, duration);
    return time > duration ? duration : time;
}

// Appends the events passed between two unwrapped times. The result is the number added, except
// when a loop end was crossed: then it counts only those before that end, so the caller can tell
// where the new pass begins.
size_t Animation_GatherEvents(const Animation& animation, float lastTime, float time, bool loop,
                              KitVector<const Event*>* events) {
    const size_t start = events->size();
    // Only forward: a time moved back by hand, or one that is not a number,
    // delivers nothing.
    if (!(time > lastTime) || !std::isfinite(time)) return 0;
    const float duration = animation.duration;
    // Ranges are open at the start, so a negative last time becomes -1 to let an event at 0
    // through on the first call.
    const float last = lastTime < 0 ? -1 : Animation_TimeAt(animation, lastTime, loop);
    const float at = Animation_TimeAt(animation, time, loop);
    if (loop && duration > 0) {
        // Counting from 0 prevents a negative last time, whose floor would be -1, from looking
        // like a crossed loop end.
        const float from = lastTime < 0 ? 0 : lastTime;
        // With duration 2, going from 1.5 to 2.5 raises the pass number from 0 to 1: events in
        // (1.5, 2] are gathered first, then those in (-1, 0.5], including one at 0.
        if (std::floor(time / duration) > std::floor(from / duration)) {
            GatherAll(animation, last, duration, events);
            const size_t beforeEnd = events->size() - start;
            GatherAll(animation, -1, at, events);
            return beforeEnd;
        }
    }
    // Without looping, both times are cut to the duration once the animation has ended, so they
    // are equal and its last events are not delivered again.
    if (at > last) GatherAll(animation, last, at, events);
    return events->size() - start;
}

void Timeline_Apply(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBase base) {
    // The apply functions read the first key's time unchecked and rely on this test.
    if (timeline.times.empty()) return;
    switch (timeline.Kind()) {
    case TimelineKind::Attachment:
        ApplyAttachment(static_cast<const AttachmentTimeline&>(timeline), skeleton, time, base);
        break;
    case TimelineKind::DrawOrder:
        ApplyDrawOrder(static_cast<const DrawOrderTimeline&>(timeline), skeleton, time, base);
        break;
    // Events change nothing in the pose; Animation_GatherEvents delivers them, as it needs a time
    // range rather than one moment.
    case TimelineKind::Event:
        break;
    case TimelineKind::Deform:
        ApplyDeform(static_cast<const DeformTimeline&>(timeline), skeleton, time, alpha, base);
        break;
    case TimelineKind::Rgba:
    case TimelineKind::Rgb:
    case TimelineKind::Alpha:
    case TimelineKind::Rgba2:
    case TimelineKind::Rgb2:
        ApplyColor(static_cast<const CurveTimeline&>(timeline), skeleton, time, alpha, base);
        break;
    // What remains are the bone transforms, all of them curve timelines.
    default:
        ApplyBone(static_cast<const CurveTimeline&>(timeline), skeleton, time, alpha, base);
        break;
    }
}

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     KitVector<const Event*>* events, float alpha, MixBase base) {
    const float at = Animation_TimeAt(animation, time, loop);
    // List order matters: with a base other than setup, a later timeline on the same channel mixes
    // on top of the earlier one's result.
    for (const Timeline* timeline : animation.timelines) Timeline_Apply(*timeline, skeleton, at, alpha, base);
    // Takes the times as given, not the wrapped one, because a crossed loop end could not be seen
    // from the wrapped time.
    if (events != nullptr) Animation_GatherEvents(animation, lastTime, time, loop, events);
}

}  // namespace skel
