// Track evaluation: the tracks of a sequence instance evaluated at the head
// into its tree of evaluation nodes (local transforms, colours, audio and
// image values, the resource each track drives, text metrics and effects),
// the values combined down the tree, transforms chained from the element's
// root matrix, and the object instances of instance tracks driven from the
// result. Nodes are made on the first visit of their place in the tree and
// reused; a node is re-evaluated only when the head moved or its parent was.
// The evaluation runs no game code. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/matrix.h"
#include "runner/sequence/keyframe_store.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/track_path.h"

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class CSprite;
class TrackEvalNode;
struct LayerSequenceElement;

// Parameter kinds (a parameter track's subType) that this evaluation writes.
enum ParameterKind : int32_t {
    PARAM_GAIN = 5,
    PARAM_PITCH = 6,
    PARAM_FALLOFF = 7,
    PARAM_ROTATION = 8,
    PARAM_BLEND_ADD = 9,
    PARAM_BLEND_MULTIPLY = 10,
    PARAM_POSITION = 14,
    PARAM_SCALE = 15,
    PARAM_ORIGIN = 16,
    PARAM_IMAGE_SPEED = 17,
    PARAM_IMAGE_INDEX = 18,
    PARAM_FRAME_SIZE = 20,
    PARAM_CHARACTER_SPACING = 21,
    PARAM_LINE_SPACING = 22,
    PARAM_PARAGRAPH_SPACING = 23,
    PARAM_TEXT_THICKNESS = 24,
    PARAM_TEXT_CORE_COLOUR = 25,
    PARAM_TEXT_GLOW_START = 26,
    PARAM_TEXT_GLOW_END = 27,
    PARAM_TEXT_GLOW_COLOUR = 28,
    PARAM_TEXT_OUTLINE_DIST = 29,
    PARAM_TEXT_OUTLINE_COLOUR = 30,
    PARAM_TEXT_SHADOW_SOFTNESS = 31,
    PARAM_TEXT_SHADOW_OFFSET = 32,
    PARAM_TEXT_SHADOW_COLOUR = 33,
    PARAM_AUDIO_BUS = 34,
    PARAM_AUDIO_EFFECT_FIRST = 35,  // bitcrusher
    PARAM_AUDIO_EFFECT_LAST = 45,   // tremolo
};

// The written-channel (and held-channel) mask bit of a kind.
constexpr uint64_t ParameterBit(int32_t kind) {
    return uint64_t(1) << (uint32_t(kind) & 63u);
}

// Explicit-value flags of a node: set by a parameter track of the latest
// re-evaluation (or a script), they keep the pre-steps from giving the value.
constexpr uint8_t EVAL_EXPLICIT_XORIGIN = 1;
constexpr uint8_t EVAL_EXPLICIT_YORIGIN = 2;
constexpr uint8_t EVAL_EXPLICIT_IMAGE_SPEED = 4;
constexpr uint8_t EVAL_EXPLICIT_IMAGE_INDEX = 8;

// The instanceID of an instance node that drives no instance.
constexpr int32_t EVAL_NO_INSTANCE = -4;

// Evaluates the parameter sub-tracks of a track at head h of a sequence of
// length L into the track's node: origins reset, then each enabled real,
// colour or audio-effect sub-track in list order writes the values of its
// kind, except a held kind (evaluateOnce) that inherited (the mask of kinds
// the owner node did not write, or holds) leaves held. Kinds 34 to 45 drive
// the parent audio track's bus and the sub-tracks' effects.
void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float h, float length,
                                      TrackEvalNode* node, uint32_t inherited);
// One audio-effect sub-track of kind 34 (the parent audio track's bus, made
// at first need; a parent that is no track is reported) or 35 to 45 (its
// effect, made at first need into the bus's first empty slot from 7 down):
// every parameter from its channel.
void SequenceTrack_EvaluateAudioParameter(CSequenceBaseTrack* sub, int32_t kind, float head,
                                          float length);

namespace SequenceManager {

// The graphic pre-step: the sprite of the active keyframe's key (-1 when
// none), its origin added on a re-evaluating visit unless given explicitly,
// then the sprite events of its frame sequence.
void EvaluateGraphicTrack(TrackEvalNode* node, CSequenceBaseTrack* track,
                          CSequenceInstance* instance, const CSequence* sequence,
                          double measuredFps, float direction, float previousHead, float head,
                          bool reevaluated);
// The sprite events a graphic track's sprite passes: the head turned into
// the time of the sprite's frame sequence (rate, the frame sequence's loop
// mode) for both ends of the step, and the events between them collected
// with the sequence instance's id. Nothing for a sprite of fewer than two
// frames, without a frame sequence, or with its image index given.
void EvaluateSpriteFrames(TrackEvalNode* node, CSequenceInstance* instance,
                          const CSequence* sequence, double measuredFps, float head,
                          float previousHead, float direction, const CSprite* sprite,
                          const CSequence* frames, KeyFrameStoreBase* store);
// A sequence track: stage 0 (before the node's transform) adds the keyed
// sequences' origins on a re-evaluating visit; stage 1 (after) evaluates
// each sequence keyed at the head, with its own head, rate and loop mode,
// into the node's children. A sequence already on the evaluation path
// stack is not entered again.
void EvaluateSequenceTrack(LayerSequenceElement* element, CSequence* sequence,
                           CSequenceInstance* instance, TrackEvalNode* node, Matrix4* matrix,
                           CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* track, float head,
                           float previousHead, float direction, int32_t stage, bool force);
// The text pre-step: the key's origin cell offsets (from the frame or the
// measured text) on a re-evaluating visit, and the text-effect switches.
void EvaluateTextTrack(TrackEvalNode* node, CSequenceBaseTrack* track, float head, float length,
                       bool reevaluated);
// Drives the object instances of an instance track: every instance is
// attached to the sequence instance, only the active keyframe's is visible
// and takes the world transform, colour and image values the node wrote.
void ApplyInstanceTrack(LayerSequenceElement* element, CSequence* sequence,
                        CSequenceInstance* instance, TrackEvalNode* node, const Matrix4& matrix,
                        CSequenceBaseTrack* track, float head);

// Drives an audio track's voices on their keys' emitters: the active
// keyframe's voice started (restarted when the head runs against its start
// direction), its emitter given the node's gain, pitch, falloff, the world
// position and the effect sub-tracks' effects; the others stopped. Nothing
// is active for a finished, paused or invisible track.
void EvaluateAudioTrack(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                        const Matrix4& matrix, CSequenceBaseTrack* track, float head,
                        float previousHead, float direction);
// Drives a particle track's system: made from the active key's asset (no
// layer, drawn and stepped only by the sequence), destroyed when the key
// changes, placed by the world transform and stepped once a visit; a
// wrapped instance restarts its emitters' delays.
void EvaluateParticleTrack(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                           const Matrix4& matrix, CSequenceBaseTrack* track, float head);

}  // namespace SequenceManager

// The keyframe of the track's store (through its links) active at the head
// of a sequence of the length, or -1; store is set to that store (null
// without one).
int32_t SequenceTrack_ActiveKeyframe(CSequenceBaseTrack* track, float head, float length,
                                     KeyFrameStoreBase** store);

// The path storage the evaluation's look-ups reuse, so that they allocate
// nothing once it has held a path as deep. Main thread.
TrackPath& SequenceEvaluation_ScratchPath();

// Calls visit(index, keyframe, key, path) for every key of every keyframe
// of the store, keyframes in index order and keys in cell order, with the
// keyframe and the key on the path stack and path the stack's path then
// (in the scratch storage, valid until the next look-up).
template <typename Visit>
void SequenceTrack_ForEachKeyPath(KeyFrameStoreBase* store, Visit&& visit) {
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
        KeyframeBase* keyframe = store->GetKeyframe(i);
        if (keyframe->channels == nullptr) continue;
        SequencePathPush pushKeyframe(keyframe);
        keyframe->channels->ForEach([&](const IntHashMapSlot& slot) {
            auto* key = static_cast<CTrackKeyBase*>(slot.value);
            SequencePathPush pushKey(key);
            TrackPath& path = SequenceEvaluation_ScratchPath();
            Sequence_ActivePathInto(&path);
            visit(i, keyframe, key, path);
        });
    }
}

// The rate from a sequence's frames to those of a sprite's frame sequence:
// the frame sequence's speed over the sequence's (per second), or times
// the game speed over the sequence's speed (per frame); 1 for a sequence
// of speed 0.
float Sequence_FrameSequenceRate(const CSequence& sequence, const CSequence& frames);
