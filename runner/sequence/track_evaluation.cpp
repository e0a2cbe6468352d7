// The walk of track evaluation over a sibling list of tracks: nodes matched
// to tracks by place, re-evaluation of the parameter sub-tracks, the local
// transform and its combination with the parent node, the world transform,
// the per-type steps and the sub-tracks; and the integral of a real
// track's channel that image-speed tracks give.
#include "runner/sequence/track_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"

namespace {

// The forms of parameter track a kind accepts, as bits.
constexpr uint8_t kFormReal = 1;
constexpr uint8_t kFormColour = 2;
constexpr uint8_t kFormEffect = 4;

// Sorts a track by its own type code into one form bit. Zero means the track is no parameter
// track: SequenceTrack_EvaluateParameters skips it, and TakesNode may give it a node of its own.
uint8_t FormOf(int32_t type) {
    switch (type) {
        case CSequenceRealTrack::kTypeCode:
            return kFormReal;
        case CSequenceColorTrack::kTypeCode:
            return kFormColour;
        case CSequenceAudioEffectTrack::kTypeCode:
            return kFormEffect;
        default:
            return 0;
    }
}

// Gives the mask that SequenceTrack_EvaluateParameters tests a sub-track's form against. Transform
// and blend kinds take all three forms, since ReadReal and ReadColour convert between numbers and
// packed colours. A kind added to WriteKind must be listed here too, or its sub-tracks are dropped
// before they write.
uint8_t AcceptedForms(int32_t kind) {
    switch (kind) {
        case PARAM_ROTATION:
        case PARAM_BLEND_ADD:
        case PARAM_BLEND_MULTIPLY:
        case PARAM_POSITION:
        case PARAM_SCALE:
        case PARAM_ORIGIN:
            return kFormReal | kFormColour | kFormEffect;
        case PARAM_TEXT_CORE_COLOUR:
        case PARAM_TEXT_GLOW_COLOUR:
        case PARAM_TEXT_OUTLINE_COLOUR:
        case PARAM_TEXT_SHADOW_COLOUR:
            return kFormColour;
        case PARAM_GAIN:
        case PARAM_PITCH:
        case PARAM_FALLOFF:
        case PARAM_IMAGE_SPEED:
        case PARAM_IMAGE_INDEX:
        case PARAM_FRAME_SIZE:
        case PARAM_CHARACTER_SPACING:
        case PARAM_LINE_SPACING:
        case PARAM_PARAGRAPH_SPACING:
        case PARAM_TEXT_THICKNESS:
        case PARAM_TEXT_GLOW_START:
        case PARAM_TEXT_GLOW_END:
        case PARAM_TEXT_OUTLINE_DIST:
        case PARAM_TEXT_SHADOW_SOFTNESS:
        case PARAM_TEXT_SHADOW_OFFSET:
            return kFormReal;
        default:
            // A kind outside both the cases above and this range accepts no form, so its sub-track
            // writes nothing and sets no written bit.
            return kind >= PARAM_AUDIO_BUS && kind <= PARAM_AUDIO_EFFECT_LAST ? kFormEffect : 0;
    }
}

// Parameter, bool and string tracks feed their parent's node; disabled
// tracks are passed over.
bool TakesNode(const CSequenceBaseTrack* track) {
    if (FormOf(track->type) != 0 || track->type == CSequenceBoolTrack::kTypeCode ||
        track->type == CSequenceStringTrack::kTypeCode) {
        return false;
    }
    return track->IsEnabled();
}

// One channel of a sub-track at the head, in the form its link end gives
// it: a packed colour from a colour track, a number from the others.
struct ChannelRead {
    bool ok = false;
    bool packed = false;
    ParameterValue value{};
};

ChannelRead ReadChannel(CSequenceBaseTrack* sub, int32_t channel, float head, float length) {
    ChannelRead read;
    read.ok = SequenceTrack_EvaluateThroughLinks(sub, channel, head, length, &read.value);
    // The type is taken from the link end and not from sub, because a linked sub-track can end at
    // a track of another type, and that type decides which member of the value is valid.
    const CSequenceBaseTrack* end = SequenceTrack_ResolveLinkEnd(sub);
    read.packed = end != nullptr && end->type == CSequenceColorTrack::kTypeCode;
    return read;
}

// A number; a packed colour reads as the number it packs.
bool ReadReal(CSequenceBaseTrack* sub, int32_t channel, float head, float length, float* out) {
    const ChannelRead read = ReadChannel(sub, channel, head, length);
    // A failed read leaves *out alone, so the node field behind it keeps what it held before.
    if (!read.ok) return false;
    *out = read.packed ? float(read.value.colour) : read.value.real;
    return true;
}

// A packed colour 0xAABBGGRR, starting from `start`: a number names the
// colour it equals, and one that names none (not whole, negative, past 32
// bits, NaN) leaves the start.
uint32_t ReadColour(CSequenceBaseTrack* sub, float head, float length, uint32_t start) {
    const ChannelRead read = ReadChannel(sub, 0, head, length);
    if (!read.ok) return start;
    if (read.packed) return read.value.colour;
    const double number = read.value.real;
    // The range test is negated so that NaN, which fails both comparisons, is turned away too. It
    // has to come before the cast, because converting a double outside the range of uint32_t is
    // undefined. 255.0 passes and becomes 0x000000FF, opaque in no way but full red; 0.5 gives the
    // start.
    if (!(number >= 0.0 && number <= 4294967295.0) || std::trunc(number) != number) return start;
    return uint32_t(number);
}

// The four components red, green, blue, alpha of a packed colour.
void Unpack(uint32_t colour, float out[4]) {
    // The lowest byte comes first: 0xFF0000FF gives 1, 0, 0, 1. All bits set gives four ones and 0
    // gives four zeros, which change nothing when multiplied or added.
    for (int32_t i = 0; i < 4; ++i) out[i] = float(double((colour >> (8 * i)) & 255u) / 255.0);
}

// A text effect's colour and its alpha, the colour's top byte.
void ReadTextColour(CSequenceBaseTrack* sub, float head, float length, uint32_t* colour,
                    float* alpha) {
    *colour = ReadColour(sub, head, length, *colour);
    *alpha = float(double(*colour >> 24) / 255.0);
}

// The two channels are read independently, so one that fails keeps its old value while the other
// is still written.
void ReadPair(CSequenceBaseTrack* sub, float head, float length, float* first, float* second) {
    ReadReal(sub, 0, head, length, first);
    ReadReal(sub, 1, head, length, second);
}

// imageAdvance: the image-speed channel integrated over the parent's active
// keyframe up to the head, for graphic and instance tracks; -1 otherwise.
float ImageAdvance(CSequenceBaseTrack* track, CSequenceBaseTrack* sub, float head, float length) {
    float advance = -1;
    if (track->type != CSequenceGraphicTrack::kTypeCode &&
        track->type != CSequenceInstanceTrack::kTypeCode) {
        return advance;
    }
    KeyFrameStoreBase* store = nullptr;
    const int32_t active = SequenceTrack_ActiveKeyframe(track, head, length, &store);
    auto* real = dynamic_cast<CSequenceRealTrack*>(sub);
    if (active < 0 || real == nullptr) return advance;
    // The count starts at the active keyframe's key, not at the start of the sequence. With a key
    // of 10, a head of 16 and a constant speed of 0.5 the advance is 3. When the integral can't be
    // taken, advance stays -1, which differs from a true advance of 0.
    real->IntegrateChannel(0, store->GetKeyframe(active)->key, head, length, &advance);
    return advance;
}

// What one sub-track of an accepted form writes of its kind.
void WriteKind(CSequenceBaseTrack* track, CSequenceBaseTrack* sub, int32_t kind, float head,
               float length, TrackEvalNode* node) {
    EvalNodeValues& v = node->values;
    // Bound before the switch whatever the kind or track type, so a node must have its textEffects
    // by the time its parameters are evaluated.
    TextEffects& effects = *node->textEffects;
    // The text metrics share storage with the other types' values: only a
    // text track's node holds them.
    const bool text = track->type == CSequenceTextTrack::kTypeCode;
    auto real = [&](int32_t channel, float* out) {
        return ReadReal(sub, channel, head, length, out);
    };
    switch (kind) {
        case PARAM_GAIN:
            real(0, &v.gain);
            break;
        case PARAM_PITCH:
            real(0, &v.pitch);
            break;
        case PARAM_FALLOFF:
            real(0, &v.falloffRef);
            real(1, &v.falloffMax);
            real(2, &v.falloffFactor);
            break;
        case PARAM_ROTATION:
            real(0, &v.rotation);
            break;
        case PARAM_BLEND_ADD:
            // Unlike the scalar kinds, the blend colours start from a neutral value on each read:
            // 0 here for adding, all ones below for multiplying. A failed read therefore resets
            // the blend instead of keeping the last one.
            Unpack(ReadColour(sub, head, length, 0u), v.coloradd);
            break;
        case PARAM_BLEND_MULTIPLY:
            Unpack(ReadColour(sub, head, length, 0xFFFFFFFFu), v.colormultiply);
            break;
        case PARAM_POSITION:
            ReadPair(sub, head, length, &v.posx, &v.posy);
            break;
        case PARAM_SCALE:
            ReadPair(sub, head, length, &v.scalex, &v.scaley);
            break;
        case PARAM_ORIGIN:
            // Each axis sets its flag only when its channel was read, so an origin given as 0 can
            // be told from the 0 that SequenceTrack_EvaluateParameters puts there beforehand.
            if (real(0, &v.xorigin)) v.explicitFlags |= EVAL_EXPLICIT_XORIGIN;
            if (real(1, &v.yorigin)) v.explicitFlags |= EVAL_EXPLICIT_YORIGIN;
            break;
        case PARAM_IMAGE_SPEED:
            real(0, &v.imagespeed);
            v.explicitFlags |= EVAL_EXPLICIT_IMAGE_SPEED;
            v.imageAdvance = ImageAdvance(track, sub, head, length);
            break;
        case PARAM_IMAGE_INDEX:
            real(0, &v.imageindex);
            v.explicitFlags |= EVAL_EXPLICIT_IMAGE_INDEX;
            break;
        case PARAM_FRAME_SIZE:
            if (text)
                ReadPair(sub, head, length, &v.typeValues.text.frameSizeX,
                         &v.typeValues.text.frameSizeY);
            break;
        case PARAM_CHARACTER_SPACING:
            if (text) real(0, &v.typeValues.text.characterSpacing);
            break;
        case PARAM_LINE_SPACING:
            if (text) real(0, &v.typeValues.text.lineSpacing);
            break;
        case PARAM_PARAGRAPH_SPACING:
            if (text) real(0, &v.typeValues.text.paragraphSpacing);
            break;
        // The text effects need no check of the track type: they live in the separate textEffects
        // object, not in the storage shared between types.
        case PARAM_TEXT_THICKNESS:
            real(0, &effects.thickness);
            break;
        case PARAM_TEXT_GLOW_START:
            real(0, &effects.glowStart);
            break;
        case PARAM_TEXT_GLOW_END:
            real(0, &effects.glowEnd);
            break;
        case PARAM_TEXT_OUTLINE_DIST:
            real(0, &effects.outlineDist);
            break;
        case PARAM_TEXT_SHADOW_SOFTNESS:
            real(0, &effects.shadowSoftness);
            break;
        case PARAM_TEXT_SHADOW_OFFSET:
            ReadPair(sub, head, length, &effects.shadowOffsetX, &effects.shadowOffsetY);
            break;
        // The text colours start from the colour already in the effects, so a failed read keeps
        // it. The alpha is derived again either way: a top byte of 0x80 gives 128 / 255, about
        // 0.502.
        case PARAM_TEXT_CORE_COLOUR:
            ReadTextColour(sub, head, length, &effects.coreColour, &effects.coreAlpha);
            break;
        case PARAM_TEXT_GLOW_COLOUR:
            ReadTextColour(sub, head, length, &effects.glowColour, &effects.glowAlpha);
            break;
        case PARAM_TEXT_OUTLINE_COLOUR:
            ReadTextColour(sub, head, length, &effects.outlineColour, &effects.outlineAlpha);
            break;
        case PARAM_TEXT_SHADOW_COLOUR:
            ReadTextColour(sub, head, length, &effects.shadowColour, &effects.shadowAlpha);
            break;
        default:
            break;
    }
}

// LoadMatrix and StoreMatrix copy bytes between a node's sixteen floats and a Matrix4. This relies
// on Matrix4 being trivially copyable and exactly as large as those floats.
Matrix4 LoadMatrix(const float values[16]) {
    Matrix4 m;
    std::memcpy(&m, values, sizeof m);
    return m;
}

void StoreMatrix(float values[16], const Matrix4& m) {
    std::memcpy(values, &m, sizeof m);
}

bool Written(const EvalNodeValues& v, int32_t kind) {
    return (v.writtenChannels & ParameterBit(kind)) != 0;
}

// The kinds combined with the parent node's values, by how.
constexpr int32_t kMultipliedKinds[] = {PARAM_GAIN, PARAM_PITCH, PARAM_FALLOFF,
                                        PARAM_BLEND_MULTIPLY, PARAM_IMAGE_SPEED};
// Position, scale and rotation are in neither list, because the matrix product in EvaluateList
// already carries them from parent to child.
constexpr int32_t kAddedKinds[] = {PARAM_BLEND_ADD, PARAM_IMAGE_INDEX};

// The values of one combinable kind, with how many there are.
float* KindValues(EvalNodeValues& v, int32_t kind, int32_t* count) {
    *count = 1;
    switch (kind) {
        case PARAM_GAIN:
            return &v.gain;
        case PARAM_PITCH:
            return &v.pitch;
        case PARAM_FALLOFF:
            *count = 3;
            return &v.falloffRef;
        case PARAM_BLEND_MULTIPLY:
            *count = 4;
            return v.colormultiply;
        case PARAM_BLEND_ADD:
            *count = 4;
            return v.coloradd;
        case PARAM_IMAGE_SPEED:
            return &v.imagespeed;
        case PARAM_IMAGE_INDEX:
            return &v.imageindex;
        // The zero count keeps the loop in Combine from touching the null pointer.
        default:
            *count = 0;
            return nullptr;
    }
}
static_assert(offsetof(EvalNodeValues, falloffMax) ==
                      offsetof(EvalNodeValues, falloffRef) + sizeof(float) &&
                  offsetof(EvalNodeValues, falloffFactor) ==
                      offsetof(EvalNodeValues, falloffRef) + 2 * sizeof(float),
              "the falloff values are read as one run of three");

// One combinable kind of the node against its parent's: taken over when
// only the parent wrote it, else multiplied or added.
void Combine(EvalNodeValues& v, EvalNodeValues& parent, uint64_t inheritedKinds, int32_t kind,
             bool multiply) {
    // ComposeWithParent has merged the parent's written bits into v by now, so this passes over
    // just the kinds that neither node wrote in this pass. Such a kind may be held, and its stored
    // value must stay as it is.
    if (!Written(v, kind)) return;
    int32_t count = 0;
    float* own = KindValues(v, kind, &count);
    const float* theirs = KindValues(parent, kind, &count);
    const bool inherited = (inheritedKinds & ParameterBit(kind)) != 0;
    for (int32_t i = 0; i < count; ++i) {
        // An own gain of 0.5 under a parent gain of 0.8 becomes 0.4, and an own image index of 2
        // under a parent index of 3 becomes 5. The result replaces the node's own value, so
        // children later combine with the sum or product of the whole chain above them. When only
        // the child wrote the kind, the parent's stored value still takes part.
        own[i] = inherited ? theirs[i] : multiply ? own[i] * theirs[i] : own[i] + theirs[i];
    }
}

// The local transform of a re-evaluated node, and its values combined with
// the parent node's.
void ComposeWithParent(TrackEvalNode* node, const CSequenceBaseTrack* parentTrack) {
    EvalNodeValues& v = node->values;
    // BuildLocalMatrix multiplies onto the matrix already stored, so without this reset each
    // evaluation would pile its transform on top of the last one.
    StoreMatrix(v.matrix, Matrix_Identity());
    node->BuildLocalMatrix();
    TrackEvalNode* parent = node->parent;
    if (parent == nullptr) return;
    EvalNodeValues& q = parent->values;
    // The parent's own matrix begins by moving points by minus its origin. Adding the origin to
    // the child's matrix cancels that, so the child sits relative to the parent's position and not
    // to its origin: with a parent origin of 16 the child gains 16 here and loses 16 in the
    // parent's matrix. Bit 0 of the parent track's traits leaves the shift in place.
    if (parentTrack == nullptr || (parentTrack->traits & 1) == 0) {
        Matrix4 m = LoadMatrix(v.matrix);
        Matrix_Product(&m, m, Matrix_Translation(q.xorigin, q.yorigin));
        StoreMatrix(v.matrix, m);
    }
    // Must be taken before the next line merges the masks, or the difference would always be
    // empty. Parent bits 110 and own bits 010 give inherited 100 and a merged mask of 110.
    const uint64_t inheritedKinds = q.writtenChannels & ~v.writtenChannels;
    v.writtenChannels |= q.writtenChannels;
    for (int32_t kind : kMultipliedKinds) Combine(v, q, inheritedKinds, kind, true);
    for (int32_t kind : kAddedKinds) Combine(v, q, inheritedKinds, kind, false);
}

// The tracks the evaluation of one sequence instance may still visit: set
// again at the instance's own list, spent by every track of every nested
// level; its stop is said once for the instance.
SequenceWalkBudget g_visits("evaluation");

}  // namespace

// Every call returns the same object, built on first use. Its content lasts only until the next
// user of the path changes it.
TrackPath& SequenceEvaluation_ScratchPath() {
    static TrackPath path;
    return path;
}

// The store is handed back along with the index. It is null when the track resolves to none, and
// then the index is -1, so callers must check the index before using the store, as ImageAdvance
// does.
int32_t SequenceTrack_ActiveKeyframe(CSequenceBaseTrack* track, float head, float length,
                                     KeyFrameStoreBase** store) {
    *store = static_cast<KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track));
    return *store != nullptr ? (*store)->FindKeyframeAt(head, length) : -1;
}

// Reads the enabled parameter sub-tracks into the node's values and records in writtenChannels
// which kinds this pass wrote. A sub-track marked evaluateOnce writes once and then holds its kind
// through heldChannels. The hold lasts while the inherited mask allows it and no ordinary track of
// the same kind takes over. Values that no sub-track writes keep what they had, except the origin,
// which starts from 0 each time.
void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float h, float length,
                                      TrackEvalNode* node, uint32_t inherited) {
    EvalNodeValues& v = node->values;
    v.xorigin = 0;
    v.yorigin = 0;
    // The origin is never held; nor are the kinds from 32 on.
    const uint64_t mask = uint64_t(inherited & ~uint32_t(ParameterBit(PARAM_ORIGIN)));
    uint64_t held = v.heldChannels & mask;
    v.heldChannels = held;
    // Cleared so that Combine sees only this pass's writes. A held value already contains the
    // parent's share: 0.5 times 0.8 was stored as 0.4, and combining it again would give 0.32.
    v.writtenChannels = 0;
    v.explicitFlags = 0;
    for (CSequenceBaseTrack* sub = track->firstChild; sub != nullptr; sub = sub->nextSibling) {
        const uint8_t form = FormOf(sub->type);
        if (form == 0 || !sub->IsEnabled()) continue;
        const int32_t kind = sub->subType;
        const uint64_t bit = ParameterBit(kind);
        if (sub->evaluateOnce) {
            // Passed over while held; of several held tracks of a kind the
            // first one writes.
            if ((held & bit) != 0 || (v.writtenChannels & bit) != 0) continue;
            held |= bit;
        } else {
            // An ordinary track ends the hold of its kind. If it follows an evaluateOnce track it
            // overwrites that value, and both write again in the next pass; if it comes first, the
            // written bit makes the evaluateOnce track pass.
            held &= ~bit;
        }
        if ((AcceptedForms(kind) & form) == 0) continue;
        // Audio kinds go out through their own function and set no written bit, so they take no
        // part in the combination with the parent node.
        if (kind >= PARAM_AUDIO_BUS) {
            SequenceTrack_EvaluateAudioParameter(sub, kind, h, length);
            continue;
        }
        WriteKind(track, sub, kind, h, length, node);
        v.writtenChannels |= bit;
    }
    // Masked again because the loop may have added bits. A kind that the parent wrote without
    // holding can't stay held here, so the child reads it afresh next time and combines it with
    // the parent's new value.
    v.heldChannels = mask & held;
}

// Applies origin, scale, rotation and position in that order, each product acting after the ones
// before it, so scale and rotation turn about the origin. With origin (8, 8), scale 2, no rotation
// and position (100, 50), the point (10, 8) goes to (2, 0), then (4, 0), then (104, 50). Changing
// the order would scale or rotate the position as well.
void TrackEvalNode::BuildLocalMatrix() {
    const EvalNodeValues& v = values;
    Matrix4 m = LoadMatrix(v.matrix);
    if (v.xorigin != 0.0f || v.yorigin != 0.0f)
        Matrix_Product(&m, m, Matrix_Translation(-v.xorigin, -v.yorigin));
    Matrix_Product(&m, m, Matrix_Scaling(v.scalex, v.scaley));
    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, v.rotation);
    Matrix_Product(&m, m, rotation);
    Matrix_Product(&m, m, Matrix_Translation(v.posx, v.posy));
    StoreMatrix(values.matrix, m);
}

// Gives the area under the channel's sampled curve between from and to. False means there was
// nothing to integrate, and *out is then untouched. The loop stops at the first sample at or past
// the end, so it relies on samples in ascending x.
bool CSequenceRealTrack::IntegrateChannel(int32_t channel, float from, float to, float length,
                                          float* out) {
    if (out == nullptr || !IsEnabled() || store == nullptr || store->GetKeyframeCount() == 0)
        return false;
    // The row has to be prepared for this length before RowSamples is asked for it; n is the
    // number of samples that may be read.
    const int32_t n = PrepareRow(channel, length);
    if (n == 0) return false;
    const CurveSample* s = RowSamples(channel);
    const float a = from;
    const float b = to;
    // Negated so that a NaN bound lands here as well as an empty or reversed span. All of them
    // count as an integral of 0, not as a failure.
    if (!(b - a > 0.0f)) {
        *out = 0;
        return true;
    }
    if (n == 1) {
        *out = (b - a) * s[0].y;
        return true;
    }
    // Zero interpolation holds each sample's value until the next sample; any other value joins
    // the samples by straight lines.
    const bool linear = interpolation != 0;
    // Before the first sample its value holds back to a: with a = 0, b = 10 and a first sample of
    // 2 at x = 4, this part gives 8.
    float e = (std::min(s[0].x, b) - a) * s[0].y;
    if (!(e > 0.0f)) e = 0;
    int32_t j = 0;
    for (; j < n - 1 && s[j].x < b; ++j) {
        if (!(s[j + 1].x > a)) continue;
        // The length of the segment that lies within a..b. For a segment from 0 to 10 with a = 4
        // and b = 7 it is 7 - 0 - 4 = 3.
        const float l = std::min(s[j + 1].x, b) - s[j].x - (a > s[j].x ? a - s[j].x : 0.0f);
        if (!(l > 0.0f)) continue;
        if (!linear) {
            e += l * s[j].y;
            continue;
        }
        const float width = s[j + 1].x - s[j].x;
        const float slope = width > 0.0f ? (s[j + 1].y - s[j].y) / width : 0.0f;
        // The line's value where the covered part begins, from which the next line takes the area
        // of a trapezoid. If y rises from 0 to 10 over x from 0 to 10, then a = 4 and b = 7 give
        // slope 1, start 4 and length 3: 4.5 + 12 = 16.5, the mean of 4 and 7 times 3.
        const float start = a > s[j].x ? s[j].y + slope * (a - s[j].x) : s[j].y;
        e += slope * 0.5f * l * l + start * l;
    }
    // Past the last sample its value holds; counted from a when a lies
    // beyond it too.
    if (j == n - 1 && s[j].x < b) e += (b - std::max(s[j].x, a)) * s[j].y;
    *out = std::max(e, 0.0f);
    return true;
}

namespace {

// EvaluateTracks within one instance's budget of visits.
void EvaluateList(LayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                  TrackEvalNode** slot, CSequenceBaseClass* owner, Matrix4* matrix,
                  CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head,
                  float previousHead, float direction, bool force) {
    using namespace SequenceManager;
    TrackEvalNode* ownerNode = owner != nullptr && owner->objectKind == OBJECT_KIND_EVAL_NODE
                                   ? static_cast<TrackEvalNode*>(owner)
                                   : nullptr;
    // A bit is set where the parent did not write the kind or holds it, and there a child's hold
    // may go on. It is clear where the parent wrote a fresh value, which forces the child to read
    // and combine again. Under an owner that is no node all holds may stay.
    const uint32_t inherited =
        ownerNode != nullptr
            ? uint32_t(~ownerNode->values.writtenChannels | ownerNode->values.heldChannels)
            : 0xFFFFFFFFu;
    const double measuredFps = Sequence_MeasuredFrameRate();
    // The object holding the slot: the owner for the first node, then the
    // node before.
    ZQObjectBase* holder = owner;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->nextSibling) {
        // A track passed over uses up no node. When a track is disabled, the next one that takes a
        // node gets the node at that place, and SetTrack below binds it to its new track.
        if (!TakesNode(track)) continue;
        // Stopping here leaves *matrix as the caller gave it, since each earlier round has put it
        // back.
        if (!g_visits.Take()) return;
        SequencePathPush pushTrack(track);
        TrackEvalNode* node = *slot;
        if (node == nullptr) {
            node = new TrackEvalNode();
            if (ownerNode != nullptr) node->SetParent(ownerNode);
            *slot = node;
            // The holder now refers to a newly made object, which the garbage collector has to be
            // told of.
            if (holder != nullptr) GC_WriteBarrier(holder, node);
        }
        if (node->track != track) node->SetTrack(track);
        // A NaN head differs from every last head.
        const bool reevaluated = force || !(node->values.lastHead == head);
        if (reevaluated) {
            SequenceTrack_EvaluateParameters(track, head, sequence->length, node, inherited);
            node->values.lastHead = head;
        }
        // These steps run before ComposeWithParent, so what they change in the node's values still
        // enters its local matrix and the combination. A sequence track is called twice: with 0
        // here, and with 1 once its world matrix is known.
        switch (track->type) {
            case CSequenceGraphicTrack::kTypeCode:
                EvaluateGraphicTrack(node, track, instance, sequence, measuredFps, direction,
                                     previousHead, head, reevaluated);
                break;
            case CSequenceSequenceTrack::kTypeCode:
                EvaluateSequenceTrack(element, sequence, instance, node, matrix, parentTrack, track,
                                      head, previousHead, direction, 0, reevaluated);
                break;
            case CSequenceTextTrack::kTypeCode:
                EvaluateTextTrack(node, track, head, sequence->length, reevaluated);
                break;
            default:
                break;
        }
        // Left out when the node was not re-evaluated, because its values already contain the
        // parent's share and would be combined twice.
        if (reevaluated) ComposeWithParent(node, parentTrack);
        // Kept so that each sibling starts from the same parent transform; *matrix holds this
        // track's world transform only while its own steps and sub-tracks run.
        const Matrix4 outer = *matrix;
        Matrix_Product(matrix, LoadMatrix(node->values.matrix), outer);
        // These steps need the finished world transform. They run even when the head has not
        // moved, as the transform handed down from outside may have changed.
        switch (track->type) {
            case CSequenceSequenceTrack::kTypeCode:
                EvaluateSequenceTrack(element, sequence, instance, node, matrix, parentTrack, track,
                                      head, previousHead, direction, 1, reevaluated);
                break;
            case CSequenceInstanceTrack::kTypeCode:
                ApplyInstanceTrack(element, sequence, instance, node, *matrix, track, head);
                break;
            case CSequenceAudioTrack::kTypeCode:
                EvaluateAudioTrack(sequence, instance, node, *matrix, track, head, previousHead,
                                   direction);
                break;
            case CSequenceParticleTrack::kTypeCode:
                EvaluateParticleTrack(sequence, instance, node, *matrix, track, head);
                break;
            default:
                break;
        }
        // The node's re-evaluation is passed down as force: children combine with its values, so
        // they can't keep old results once it has changed, even at the same head.
        if (track->firstChild != nullptr) {
            EvaluateList(element, sequence, instance, &node->firstChild, node, matrix, track,
                         track->firstChild, head, previousHead, direction, reevaluated);
        }
        *matrix = outer;
        holder = node;
        slot = &node->nextSibling;
    }
}

}  // namespace

namespace SequenceManager {

void EvaluateTracks(LayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                    TrackEvalNode** slot, CSequenceBaseClass* owner, Matrix4* matrix,
                    CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head,
                    float previousHead, float direction, bool force) {
    // A null element or owner is let through; without an owner the nodes have no parent and no
    // write barrier is raised for the first one.
    if (sequence == nullptr || instance == nullptr || slot == nullptr || matrix == nullptr) return;
    // The instance's own list starts its budget; nested sequences spend it.
    const bool outermost = owner == instance;
    if (outermost) {
        g_visits.left = SEQUENCE_MOST_TRACK_VISITS;
        // The budget object is shared by all instances, so the reported flag is loaded from the
        // instance here and stored back after the walk.
        g_visits.reported = instance->evaluationStopReported;
    }
    EvaluateList(element, sequence, instance, slot, owner, matrix, parentTrack, firstTrack, head,
                 previousHead, direction, force);
    if (outermost) instance->evaluationStopReported = g_visits.reported;
}

}  // namespace SequenceManager

// Gives how fast the frames sequence runs in relation to the outer one. At 15 per second inside a
// sequence of speed 60 the rate is 0.25. For the other speed type the game speed enters: a speed
// of 0.5 at game speed 60 in a sequence of speed 30 gives 0.5 * 2 = 1. An outer speed of 0 answers
// 1, which avoids the division.
float Sequence_FrameSequenceRate(const CSequence& sequence, const CSequence& frames) {
    if (sequence.playbackSpeed == 0.0f) return 1.0f;
    if (frames.playbackSpeedType == SEQUENCE_SPEED_PER_SECOND)
        return frames.playbackSpeed / sequence.playbackSpeed;
    return float(double(frames.playbackSpeed) *
                 (Sequence_GameSpeed() / double(sequence.playbackSpeed)));
}
