// The per-type steps of track evaluation: graphic tracks (the sprite, its
// origin and the sprite events of its frame sequence), nested sequences,
// text tracks (origin cells and the text-effect switches) and the object
// instances that instance tracks drive.
#include <algorithm>
#include <cmath>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"

namespace {

// Element change-mask bits that make the instance take a value.
constexpr uint64_t kChangedPosition = 0x4000;
constexpr uint64_t kChangedAngle = 0x100;
constexpr uint64_t kChangedScale = 0x8000;

// Radians to degrees, turned: the x axis turns toward negative y.
constexpr double kToDegreesTurned = -57.2957764;

// ParameterBit uses only the low six bits of a kind, so two kinds 64 apart would share a bit; the
// kinds declared for this evaluation stay below that.
bool Written(const EvalNodeValues& v, int32_t kind) {
    return (v.writtenChannels & ParameterBit(kind)) != 0;
}

// Gives null for a missing store, a missing keyframe or a first key of another class, so callers
// test one pointer. They pass the result of an active-keyframe search straight in, which may be
// -1, and so rely on GetKeyframe answering null for an index that names no keyframe.
template <typename Key>
Key* FirstKeyOf(const KeyFrameStoreBase* store, int32_t index) {
    const KeyframeBase* keyframe = store != nullptr ? store->GetKeyframe(index) : nullptr;
    return keyframe != nullptr ? dynamic_cast<Key*>(keyframe->GetFirstKey()) : nullptr;
}

const CSequence* FrameSequenceOf(const CSprite& sprite) {
    return static_cast<const CSequence*>(Sprite_FrameSequence(sprite));
}

// A time put through the frame sequence's loop mode; its direction is not
// kept.
float WrapFrameTime(const CSequence& frames, float t) {
    float direction = 1;
    Sequence_WrapHeadPosition(frames, &t, &direction);
    return t;
}

// How far a keyframe of a sequence track reaches: to the next key (or the
// sequence's end) when stretched, else its length.
float SequenceKeyExtent(const KeyFrameStoreBase& store, int32_t index, float length) {
    // A stretched keyframe at 10 with the next at 25 reaches 15 frames; a stretched last one at 40
    // in a sequence of length 60 reaches 20. The keyframe's own length counts only when it is not
    // stretched. The index must name an existing keyframe, while the one after it may be missing.
    const KeyframeBase* keyframe = store.GetKeyframe(index);
    if (!keyframe->stretch) return keyframe->length;
    const KeyframeBase* next = store.GetKeyframe(index + 1);
    return (next != nullptr ? next->key : length) - keyframe->key;
}

// The head is clamped into the keyframe before it is made relative to it, so a step that began or
// ended outside counts only for the part inside. With key 10 and extent 20, a head of 5 gives 0,
// 18 gives 8 and 50 gives 20; the far end itself is a possible result.
float LocalTime(float head, float key, float extent) {
    return std::min(std::max(head, key), key + extent) - key;
}

// One keyframe of a sequence track the head passed: its sequence, when one
// exists, is not on the path stack and is keyed at the head.
void EvaluateSequenceKeyframe(LayerSequenceElement* element, CSequence* sequence,
                              CSequenceInstance* instance, TrackEvalNode* node, Matrix4* matrix,
                              CSequenceBaseTrack* track, const KeyFrameStoreBase& store,
                              int32_t index, float head, float previousHead, int32_t stage,
                              bool force) {
    KeyframeBase* keyframe = store.GetKeyframe(index);
    auto* key =
        keyframe != nullptr ? dynamic_cast<CSequenceTrackKey*>(keyframe->GetFirstKey()) : nullptr;
    CSequence* nested = key != nullptr ? SequenceManager::GetSequence(key->sequence) : nullptr;
    // A sequence that contains itself, directly or through others, is
    // evaluated once on the path.
    if (nested == nullptr || Sequence_ActiveContains(nested) ||
        Sequence_ActiveCount() >= SEQUENCE_MOST_PATH_DEPTH) {
        return;
    }
    // Keyframe, key and nested sequence go on the path stack in this order, and what is evaluated
    // below is looked up under the path they form. Another order would make different paths, and
    // entries kept by path would no longer be found.
    SequencePathPush pushKeyframe(keyframe);
    SequencePathPush pushKey(key);
    SequencePathPush pushNested(nested);
    const float extent = SequenceKeyExtent(store, index, sequence->length);
    // The range search also returns keyframes the head has already left, and this test drops them.
    // The fraction of the head is cut first: with key 10 and extent 5, a head of 14.9 counts as 14
    // and is inside, while 15.2 counts as 15 and is outside, because the end is exclusive.
    const float whole = std::trunc(head);
    if (!(keyframe->key <= whole && whole < keyframe->key + extent)) return;
    EvalNodeValues& v = node->values;
    // Origins are added, not assigned, so two sequences keyed at the same head both contribute.
    // That is only right on a visit where the origins were reset, which the caller checks before
    // it gets here in stage 0.
    if (stage == 0) {
        if ((v.explicitFlags & EVAL_EXPLICIT_XORIGIN) == 0) v.xorigin += nested->xorigin;
        if ((v.explicitFlags & EVAL_EXPLICIT_YORIGIN) == 0) v.yorigin += nested->yorigin;
        return;
    }
    // When several keyframes cover the head, each one writes here in turn and the last one met
    // stays in the node's values, though the tracks of each are evaluated.
    v.typeValues.sequence.id = nested->index;
    if (v.typeValues.sequence.object != nested) node->SetNestedSequence(nested);
    // The rate turns frames of the outer sequence into frames of the nested one. With per-second
    // speeds of 60 outside and 30 inside, it is 0.5, so ten outer frames move the nested head by
    // five. An outer speed of 0 leaves it at 1, which also avoids the division by zero.
    float rate = 1;
    if (sequence->playbackSpeed != 0.0f) {
        rate = nested->playbackSpeed;
        if (sequence->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND)
            rate /= sequence->playbackSpeed;
    }
    // For example, head 20 in a keyframe at 10 with extent 30 and rate 0.5 gives a nested head of
    // 5.
    float local = LocalTime(head, keyframe->key, extent) * rate;
    const float localPrevious = LocalTime(previousHead, keyframe->key, extent) * rate;
    // The nested direction comes from how the head moved, not from the direction passed to the
    // track; a head that stood still counts as forward. The wrap below receives it by pointer and
    // may change it, so it must be set before that call.
    float localDirection = previousHead > head ? -1.0f : 1.0f;
    Sequence_WrapHeadPosition(*nested, &local, &localDirection);
    // The nested tracks become children of this node and share the outer sequence instance, so
    // their voices, particle systems and object instances are kept in that instance, told apart by
    // the longer path. Passing force on makes the children re-evaluate whenever this node was.
    SequenceManager::EvaluateTracks(element, nested, instance, &node->firstChild, node, matrix,
                                    track, nested->firstTrack, local, localPrevious, localDirection,
                                    force);
}

// The instance of a trackInstances entry while it exists and is active.
CInstance* DrivenInstance(const SequenceTrackInstance& entry) {
    // A negative id means the entry names no instance, so the look-up is skipped.
    if (entry.instanceId < 0) return nullptr;
    CInstance* instance = Instance_FindById(entry.instanceId);
    return instance != nullptr && (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0 ? instance
                                                                                          : nullptr;
}

// A colour component 0..1 as a byte: times 255, truncated toward zero, its
// low 8 bits (NaN and values past the range give 0).
uint32_t ComponentByte(float component) {
    // Values above 1 wrap instead of saturating: 0.5 gives 127.5 and so 127, 1.0 gives 255, but
    // 1.1 gives 280 and, after the mask, 24.
    return uint32_t(Real_TruncateToInt64(double(component * 255.0f)) & 255);
}

// What the sequence's element asks of the driven instances.
struct ElementLook {
    uint64_t changeMask = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool layerOffset = false;
};

// Without an element the defaults are neutral: no change bits, white, full alpha, no layer offset.
// Place then writes only what the node's own channels or the instance's UI layer flag call for.
ElementLook LookOf(const LayerSequenceElement* element) {
    ElementLook look;
    if (element == nullptr) return look;
    look.changeMask = element->changeMask;
    // The top byte is dropped so that the later comparison with white looks at the colour alone.
    look.blend = uint32_t(element->blend) & 0xFFFFFFu;
    look.alpha = element->alpha;
    look.layerOffset = element->layer != nullptr &&
                       (element->layer->xoffset != 0.0f || element->layer->yoffset != 0.0f);
    return look;
}

// The world transform taken apart: angle, scales and position.
struct Placement {
    float angle;
    float xscale;
    float yscale;
    float x;
    float y;
};

// The first row of the matrix is where the x axis ends up, the second row the y axis, and elements
// 12 and 13 are the translation. An x axis turned to (0, -1) has an arc tangent of -90 degrees and
// comes out as an angle of about 90. The scales are row lengths and therefore never negative at
// first; mirroring has to be recovered from the sign of the determinant.
Placement Decompose(const Matrix4& matrix, float rotation) {
    const float* m = &matrix.m[0][0];
    Placement p{float(std::atan2(m[1], m[0]) * kToDegreesTurned),
                std::sqrt(m[0] * m[0] + m[1] * m[1]), std::sqrt(m[4] * m[4] + m[5] * m[5]), m[12],
                m[13]};
    // A mirrored transform: turned half round with x flipped, unless the
    // angle is the node's own, when y is the flipped axis.
    if (m[0] * m[5] - m[1] * m[4] < 0.0f) {
        // With node rotation 0, a matrix flipped in y has angle 0, which matches, so yscale turns
        // negative. One flipped in x has angle -180, which does not match, so it becomes -360 with
        // a negative xscale, the same picture as an unturned x flip. Flipping both axes leaves the
        // determinant positive and simply reads as a half turn.
        if (std::fabs(p.angle - rotation) > 0.0001f) {
            p.angle -= 180.0f;
            p.xscale = -p.xscale;
        } else {
            p.yscale = -p.yscale;
        }
    }
    return p;
}

// The image of the instance's frame sequence after imageAdvance frames of
// the sequence: -1 when no frame is keyed there.
void TakeAdvancedImage(CInstance* target, const CSequence& sequence, const EvalNodeValues& v) {
    const CSprite* sprite = Sprite_Get(target->spriteIndex);
    const CSequence* frames = sprite != nullptr ? FrameSequenceOf(*sprite) : nullptr;
    if (frames == nullptr) return;
    // An advance of 12 sequence frames at a rate of 0.5 is frame time 6, which is then wrapped
    // into the frame sequence before the keyframe is searched.
    const float t =
        WrapFrameTime(*frames, v.imageAdvance * Sequence_FrameSequenceRate(sequence, *frames));
    const auto* track = dynamic_cast<const CSequenceSpriteFramesTrack*>(frames->firstTrack);
    const KeyFrameStoreBase* store = track != nullptr ? track->Store() : nullptr;
    if (store == nullptr) return;
    const auto* key =
        FirstKeyOf<CSpriteFramesTrackKey>(store, store->FindKeyframeAt(t, frames->length));
    target->imageIndex = key != nullptr ? float(key->imageIndex) : -1.0f;
}

// The active keyframe's instance takes the values the node and the element
// give it.
void Place(CInstance* target, const CSequence& sequence, const EvalNodeValues& v,
           const Placement& p, const ElementLook& look) {
    // Each group of values is written only when a channel of the node or something about the
    // element asks for it. Otherwise the instance keeps what it has, so a track that keys only
    // rotation does not overwrite a position set elsewhere.
    if ((target->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0 || Written(v, PARAM_POSITION) ||
        (look.changeMask & kChangedPosition) != 0 || look.layerOffset) {
        target->SetPosition(p.x, p.y);
    }
    if (Written(v, PARAM_ROTATION) || (look.changeMask & kChangedAngle) != 0)
        target->SetImageAngle(p.angle);
    if (Written(v, PARAM_SCALE) || (look.changeMask & kChangedScale) != 0) {
        target->SetImageXScale(p.xscale);
        target->SetImageYScale(p.yscale);
    }
    const bool white = look.blend == 0xFFFFFFu;
    if (Written(v, PARAM_BLEND_MULTIPLY) || !white || look.alpha != 1.0f) {
        // The node's colour is multiplied by the element's blend, whose lowest byte is red. A
        // blend of 0x0000FF keeps the red component and brings green and blue to 0. The packing
        // below uses the same byte order, so the two must change together.
        float rgb[3] = {v.colormultiply[0], v.colormultiply[1], v.colormultiply[2]};
        if (!white) {
            for (int32_t i = 0; i < 3; ++i)
                rgb[i] *= float((look.blend >> (8 * i)) & 255u) / 255.0f;
        }
        target->imageBlend =
            (ComponentByte(rgb[2]) << 16) | (ComponentByte(rgb[1]) << 8) | ComponentByte(rgb[0]);
        target->UpdateSimpleDrawFlag();
        // Alpha stays a float and does not pass through ComponentByte, so it is neither rounded to
        // a byte nor wrapped.
        target->imageAlpha = look.alpha * v.colormultiply[3];
        target->UpdateSimpleDrawFlag();
    }
    if (Written(v, PARAM_IMAGE_SPEED)) {
        // The speed alone does not show which image is due after a seek or a late start, so the
        // image is also derived from the accumulated advance. A given image index takes
        // precedence, and a negative advance leaves the image untouched.
        target->imageSpeed = v.imagespeed;
        if (!Written(v, PARAM_IMAGE_INDEX) && v.imageAdvance >= 0.0f)
            TakeAdvancedImage(target, sequence, v);
    }
    if (Written(v, PARAM_IMAGE_INDEX)) target->imageIndex = v.imageindex;
}

}  // namespace

namespace SequenceManager {

void EvaluateGraphicTrack(TrackEvalNode* node, CSequenceBaseTrack* track,
                          CSequenceInstance* instance, const CSequence* sequence,
                          double measuredFps, float direction, float previousHead, float head,
                          bool reevaluated) {
    EvalNodeValues& v = node->values;
    // Cleared before anything can return, so a head with no keyed sprite does not leave the
    // previous visit's sprite in the node.
    v.typeValues.spriteIndex = -1;
    KeyFrameStoreBase* store = nullptr;
    const int32_t active = SequenceTrack_ActiveKeyframe(track, head, sequence->length, &store);
    const auto* key = FirstKeyOf<CGraphicTrackKey>(store, active);
    const CSprite* sprite = key != nullptr ? Sprite_Get(key->spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    v.typeValues.spriteIndex = key->spriteIndex;
    // The origin joins the node's only where the origins were reset.
    if (reevaluated) {
        if ((v.explicitFlags & EVAL_EXPLICIT_XORIGIN) == 0) v.xorigin += float(sprite->originX);
        if ((v.explicitFlags & EVAL_EXPLICIT_YORIGIN) == 0) v.yorigin += float(sprite->originY);
    }
    // Runs on every visit with a sprite, not only re-evaluating ones, since events depend on the
    // step the head made.
    EvaluateSpriteFrames(node, instance, sequence, measuredFps, head, previousHead, direction,
                         sprite, FrameSequenceOf(*sprite), store);
}

void EvaluateSpriteFrames(TrackEvalNode* node, CSequenceInstance* instance,
                          const CSequence* sequence, double measuredFps, float head,
                          float previousHead, float direction, const CSprite* sprite,
                          const CSequence* frames, KeyFrameStoreBase* store) {
    const EvalNodeValues& v = node->values;
    if (frames == nullptr || store == nullptr || (v.explicitFlags & EVAL_EXPLICIT_IMAGE_INDEX) != 0)
        return;
    const int32_t active = store->FindKeyframeAt(head, frames->length);
    if (active < 0 || sprite->frameCount < 2) return;
    const float key = store->GetKeyframe(active)->key;
    const float length = store->GetKeyframeLength(active, frames->length);
    const float rate = Sequence_FrameSequenceRate(*sequence, *frames);
    // Both ends of the step in the frame sequence's time.
    float to = LocalTime(head, key, length) * rate;
    float from = LocalTime(previousHead, key, length) * rate;
    // With a given image speed the position is the accumulated advance rather than the time since
    // the key, and the start of the step is worked back from it. An advance of 10 after a head
    // step of 2 at image speed 1.5 and rate 1 gives a step from 7 to 10.
    if ((v.explicitFlags & EVAL_EXPLICIT_IMAGE_SPEED) != 0 && v.imageAdvance >= 0.0f) {
        to = v.imageAdvance * rate;
        from = to - (head - previousHead) * v.imagespeed * rate;
    }
    // Each end is wrapped separately, so after a loop the start can be larger than the end; the
    // direction is handed to the collector along with them.
    to = WrapFrameTime(*frames, to);
    from = WrapFrameTime(*frames, from);
    const CSequenceBaseTrack* first = frames->firstTrack;
    if (first == nullptr || first->type != CSequenceSpriteFramesTrack::kTypeCode) return;
    SpriteSequence_CollectMessageEvents(frames, instance->id, measuredFps, frames->playbackSpeed,
                                        direction, from, to);
}

void EvaluateSequenceTrack(LayerSequenceElement* element, CSequence* sequence,
                           CSequenceInstance* instance, TrackEvalNode* node, Matrix4* matrix,
                           CSequenceBaseTrack* /*parentTrack*/, CSequenceBaseTrack* track,
                           float head, float previousHead, float direction, int32_t stage,
                           bool force) {
    EvalNodeValues& v = node->values;
    v.typeValues.sequence.id = -1;
    // The nested sequence is let go at the start of both stages, and stage 1 sets it again if one
    // is keyed at the head. A head between keyframes therefore leaves no old sequence on the node.
    if (v.typeValues.sequence.object != nullptr) node->SetNestedSequence(nullptr);
    // Stage 0 only gives origins, which join the node's where they were
    // reset.
    if (stage == 0 && !force) return;
    const auto* store =
        static_cast<const KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track));
    if (store == nullptr) return;
    int32_t starts[2];
    int32_t ends[2];
    // The search gets the speed without its sign, so a negative speed is expressed by turning the
    // direction: speed -1 with direction 1 searches backward.
    const float searchDirection = sequence->playbackSpeed < 0.0f ? -direction : direction;
    store->FindKeyframesInRange(sequence->loopmode, std::fabs(sequence->playbackSpeed),
                                sequence->length, previousHead, head, searchDirection, starts, ends,
                                false, false);
    // Each segment in the order the head met its keyframes, backward ones
    // too.
    for (int32_t s = 0; s < 2; ++s) {
        // The search fills up to two runs of keyframe indices, and a negative start or end marks a
        // run as unused.
        if (starts[s] < 0 || ends[s] < 0) continue;
        const int32_t step = starts[s] <= ends[s] ? 1 : -1;
        // Both ends of a run are included, so the exit test comes after the work; a run whose
        // start equals its end still evaluates its one keyframe.
        for (int32_t k = starts[s];; k += step) {
            EvaluateSequenceKeyframe(element, sequence, instance, node, matrix, track, *store, k,
                                     head, previousHead, stage, force);
            if (k == ends[s]) break;
        }
    }
}

void EvaluateTextTrack(TrackEvalNode* node, CSequenceBaseTrack* track, float head, float length,
                       bool reevaluated) {
    EvalNodeValues& v = node->values;
    KeyFrameStoreBase* store = nullptr;
    const auto* key =
        FirstKeyOf<CTextTrackKey>(store, SequenceTrack_ActiveKeyframe(track, head, length, &store));
    if (key == nullptr) return;
    // The origin numbers a 3 by 3 grid row by row, the column being the remainder by 3 and the row
    // the quotient. Origin 5 is column 2, row 1, and adds the full width and half the height;
    // origin 0 adds nothing, so the measuring is skipped.
    const int32_t origin = key->origin;
    if (origin != 0 && reevaluated) {
        float width = 0;
        float height = 0;
        // Wrapped text is aligned to its frame, other text to its measured size. Frame size and
        // spacings are read from the node, so the parameter sub-tracks must have written them
        // before this step.
        if (key->wrap) {
            width = v.typeValues.text.frameSizeX;
            height = v.typeValues.text.frameSizeY;
        } else {
            GR_Text_MeasureWithFont(key->text ? key->text->c_str() : nullptr, key->fontIndex,
                                    v.typeValues.text.characterSpacing,
                                    v.typeValues.text.lineSpacing,
                                    v.typeValues.text.paragraphSpacing, &width, &height);
        }
        if ((v.explicitFlags & EVAL_EXPLICIT_XORIGIN) == 0)
            v.xorigin += float(origin % 3) * width * 0.5f;
        if ((v.explicitFlags & EVAL_EXPLICIT_YORIGIN) == 0)
            v.yorigin += float(origin / 3) * height * 0.5f;
    }
    TextEffects& e = *node->textEffects;
    // The main switch is cleared on every visit. If no text-effect channel was written, the return
    // below leaves the glow, outline and shadow switches as they were, with only this one off.
    e.effectsEnabled = false;
    // Bits 24 to 33, from thickness to shadow colour: all bits below 34 minus all bits below 24.
    // The upper bound is a plain number, so a text kind added after the shadow colour would need
    // it changed.
    constexpr uint64_t kTextEffectKinds =
        ((uint64_t(1) << 34) - 1) & ~((uint64_t(1) << PARAM_TEXT_THICKNESS) - 1);
    if ((v.writtenChannels & kTextEffectKinds) == 0) return;
    // An effect needs both a written channel and a value that differs from neutral, so keying a
    // thickness of 0 turns nothing on.
    auto given = [&v](int32_t kind, bool set) { return Written(v, kind) && set; };
    if (given(PARAM_TEXT_THICKNESS, e.thickness != 0.0f)) e.effectsEnabled = true;
    if (given(PARAM_TEXT_CORE_COLOUR,
              (e.coreColour & 0xFFFFFFu) != 0xFFFFFFu || e.coreAlpha != 1.0f)) {
        e.effectsEnabled = true;
    }
    // The colour channels of glow, outline and shadow are not consulted here; on their own they
    // switch no effect on.
    e.glowEnabled = given(PARAM_TEXT_GLOW_START, e.glowStart != 0.0f) ||
                    given(PARAM_TEXT_GLOW_END, e.glowEnd != 0.0f);
    e.outlineEnabled = given(PARAM_TEXT_OUTLINE_DIST, e.outlineDist != 0.0f);
    e.dropShadowEnabled =
        given(PARAM_TEXT_SHADOW_SOFTNESS, e.shadowSoftness != 0.0f) ||
        given(PARAM_TEXT_SHADOW_OFFSET, e.shadowOffsetX != 0.0f || e.shadowOffsetY != 0.0f);
    if (e.glowEnabled || e.outlineEnabled || e.dropShadowEnabled) e.effectsEnabled = true;
}

void ApplyInstanceTrack(LayerSequenceElement* element, CSequence* sequence,
                        CSequenceInstance* instance, TrackEvalNode* node, const Matrix4& matrix,
                        CSequenceBaseTrack* track, float head) {
    EvalNodeValues& v = node->values;
    v.typeValues.instanceID = EVAL_NO_INSTANCE;
    KeyFrameStoreBase* store = nullptr;
    const int32_t active = SequenceTrack_ActiveKeyframe(track, head, sequence->length, &store);
    if (store == nullptr) return;
    // Worked out once, before the walk over the keys, because the matrix and the element are the
    // same for all of them.
    const Placement placement = Decompose(matrix, v.rotation);
    const ElementLook look = LookOf(element);
    SequenceTrack_ForEachKeyPath(
        store, [&](int32_t i, KeyframeBase*, CTrackKeyBase*, const TrackPath& path) {
            // Entries are only looked up here, not made, so a key without a living, active
            // instance is passed over.
            const TrackPathCell<SequenceTrackInstance>* cell = instance->trackInstances.Find(path);
            CInstance* target = cell != nullptr ? DrivenInstance(cell->value) : nullptr;
            if (target == nullptr) return;
            // Attached every step: a pause or a finish let it go.
            target->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;
            // The collector is told of the new reference from the object to the sequence instance,
            // and only when the owner really changes, though the flags are set on every visit.
            if (target->owningSequence != instance) {
                target->owningSequence = instance;
                GC_WriteBarrier(target, instance);
            }
            if (i != active) {
                // Instances of inactive keyframes are hidden but stay attached, and their
                // position, colour and image are left as they were.
                target->instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
                return;
            }
            v.typeValues.instanceID = target->id;
            target->instanceFlags |= INSTANCE_FLAG_VISIBLE;
            Place(target, *sequence, v, placement, look);
        });
}

}  // namespace SequenceManager
