// The drawing of the track types that make pictures: graphic tracks (the
// frame from the sequence's time, the sprite's frame sequence or a script's
// image index), the object instances of instance tracks, the particle
// systems of particle tracks and the texts of text tracks.
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/text/font_effects.h"
#include "runner/gfx/text/text_frame.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/particle/particle_draw.h"
#include "runner/room/instance_draw.h"
#include "runner/room/layer.h"
#include "runner/room/layer_draw.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_draw.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sprite/nine_slice.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"

namespace {

// The flags an instance drawn by its track has: visible, and neither
// destroyed, deactivated nor waiting for a delayed destroy.
constexpr uint32_t kDrawableMask = INSTANCE_FLAG_VISIBLE | INSTANCE_FLAGS_SKIPPED;

// The keyframe of the track's store at the head, or null.
KeyframeBase* KeyframeAtHead(CSequenceBaseTrack* track, float head, float length, KeyFrameStoreBase** store,
                             int32_t* index) {
    *store = static_cast<KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track));
    // A track without a store leaves index as the caller set it, so callers may read store and
    // index only after a keyframe came back.
    if (*store == nullptr) return nullptr;
    *index = (*store)->FindKeyframeAt(head, length);
    // The store and the index are handed out beside the keyframe because GraphicFrame needs both
    // to measure how long the keyframe lasts.
    return (*store)->GetKeyframe(*index);
}

// A missing keyframe, a keyframe without a first key and a key of another type than asked for all
// come back as null, so callers have one test to make.
template <typename Key>
Key* FirstKey(const KeyframeBase* keyframe) {
    return keyframe != nullptr ? dynamic_cast<Key*>(keyframe->GetFirstKey()) : nullptr;
}

// A whole frame number for a real that may be NaN or past any integer.
double WholeFrames(float position) { return std::isfinite(position) ? std::trunc(double(position)) : 0.0; }

// t wrapped into n frames: from the end when negative.
int32_t WrapFrame(double t, int32_t n) {
    if (t < 0.0) {
        // The caller passes at least two frames, so the divisor is not zero. With 4 frames, -1
        // gives g = 1 and frame 3, while -4 gives g = 0 and must return 0, since n - g would be 4,
        // one past the last frame.
        const auto g = int32_t(std::fmod(-t, double(n)));
        return g == 0 ? 0 : n - g;
    }
    // The remainder is taken as a double before the cast, so a position far beyond the integer
    // range still ends up within the frames.
    return int32_t(std::fmod(t, double(n)));
}

// A script's image index clamped into the frames.
int32_t ClampFrame(float index, int32_t n) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also gives
    // frame 0.
    if (!(index >= 0.0f)) return 0;
    // Infinity and anything from n upwards stop at the last frame, which leaves only values that
    // fit for the cast below: with 4 frames, 3.9 gives 3 and 4.0 gives 3 as well.
    if (!(index < float(n))) return n - 1;
    return int32_t(index);
}

const CSequence* FrameSequenceOf(const CSprite& sprite) {
    return static_cast<const CSequence*>(Sprite_FrameSequence(sprite));
}

// The frame a graphic track shows of a sprite of two frames or more.
int32_t GraphicFrame(const CSprite& sprite, const TrackEvalNode& node, const KeyFrameStoreBase& store, int32_t index,
                     float head, float previousHead, const CSequence& sequence) {
    const EvalNodeValues& v = node.values;
    // Not null here: the caller has already read a key from the keyframe at this index.
    const KeyframeBase* keyframe = store.GetKeyframe(index);
    const float key = keyframe->key;
    const float length = store.GetKeyframeLength(index, sequence.length);
    // Time since the keyframe began, held within it: for a keyframe at 10 of length 20, head 15
    // gives 5, head 40 gives 20 and head 3 gives 0.
    const float local = std::min(std::max(head, key), key + length) - key;
    const CSequence* frames = FrameSequenceOf(sprite);
    // The rate is how many sprite frames pass for one unit of the sequence's head. A sprite with
    // its own frame sequence takes it from there, and the others from their playback speed.
    float rate = 0.0f;
    if (frames != nullptr) {
        rate = Sequence_FrameSequenceRate(sequence, *frames);
    } else if (sprite.playbackSpeedType == SEQUENCE_SPEED_PER_FRAME || sequence.playbackSpeed == 0.0f) {
        rate = sprite.playbackSpeed;
    } else {
        // A sprite speed of 15 in a sequence of speed 60 gives 0.25, so 20 units into the keyframe
        // the position is frame 5. The branch above keeps a zero sequence speed out of this
        // division.
        rate = sprite.playbackSpeed / sequence.playbackSpeed;
    }
    float position = rate * local;
    // With an explicit image speed, the advance stored in the node takes the place of the time
    // since the keyframe began, and the rate still applies. A negative advance leaves the position
    // derived from the head.
    if ((v.explicitFlags & EVAL_EXPLICIT_IMAGE_SPEED) != 0 && v.imageAdvance >= 0.0f) position = v.imageAdvance * rate;
    // An explicit image index overrides every position worked out above, and it is clamped where a
    // running position would wrap.
    if ((v.explicitFlags & EVAL_EXPLICIT_IMAGE_INDEX) != 0) return ClampFrame(v.imageindex, sprite.frameCount);
    // The position is made whole before it is wrapped: 5.75 in a sprite of 4 frames becomes 5,
    // then frame 1.
    if (frames == nullptr) return WrapFrame(WholeFrames(position), sprite.frameCount);
    // Playback counts as backward only when the head has moved down; a head that stands still
    // counts as forward. The wrap takes both values by pointer, and only the position is read
    // afterwards.
    float direction = previousHead > head ? -1.0f : 1.0f;
    Sequence_WrapHeadPosition(*frames, &position, &direction);
    // Only the first track of the frame sequence is looked at. If it is of another type, or its
    // store has no keyframes, frame 0 is shown.
    const auto* framesTrack = dynamic_cast<const CSequenceSpriteFramesTrack*>(frames->firstTrack);
    const KeyFrameStoreBase* framesStore = framesTrack != nullptr ? framesTrack->Store() : nullptr;
    if (framesStore == nullptr || framesStore->GetKeyframeCount() == 0) return 0;
    const auto* key2 =
        FirstKey<CSpriteFramesTrackKey>(framesStore->GetKeyframe(framesStore->FindKeyframeAt(position, frames->length)));
    // The frame comes from the key and not from the position itself, so the frame sequence may
    // hold, repeat or reorder frames. -1 means that no key was found at the position.
    return key2 != nullptr ? key2->imageIndex : -1;
}

// The length of a matrix row's first two entries.
float RowLength(const Matrix4& m, int row) { return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1]); }

// The tolerance keeps scales that differ from 1 only by rounding, such as 1.0005, on the plain
// path without a change of matrix.
bool NearOne(float s) { return s >= 0.999f && s <= 1.001f; }

FontEffects FontEffectsOf(const TextEffects& e) {
    FontEffects f;
    f.effectsEnabled = e.effectsEnabled ? 1 : 0;
    f.thickness = e.thickness;
    f.coreColour = e.coreColour;
    f.coreAlpha = e.coreAlpha;
    f.glowEnable = e.glowEnabled ? 1 : 0;
    f.glowStart = e.glowStart;
    f.glowEnd = e.glowEnd;
    f.glowColour = e.glowColour;
    f.glowAlpha = e.glowAlpha;
    f.outlineEnable = e.outlineEnabled ? 1 : 0;
    f.outlineDistance = e.outlineDist;
    f.outlineColour = e.outlineColour;
    f.outlineAlpha = e.outlineAlpha;
    f.dropShadowEnable = e.dropShadowEnabled ? 1 : 0;
    f.dropShadowSoftness = e.shadowSoftness;
    f.dropShadowOffsetX = e.shadowOffsetX;
    f.dropShadowOffsetY = e.shadowOffsetY;
    f.dropShadowColour = e.shadowColour;
    f.dropShadowAlpha = e.shadowAlpha;
    return f;
}

// Presence bits of the text values in a node's flag word.
constexpr uint64_t kTextFrameSize = uint64_t(1) << PARAM_FRAME_SIZE;
// The one is widened to 64 bits before the shift, so a parameter number of 32 or more still gets
// its own bit.
constexpr uint64_t kTextCharacterSpacing = uint64_t(1) << PARAM_CHARACTER_SPACING;
constexpr uint64_t kTextLineSpacing = uint64_t(1) << PARAM_LINE_SPACING;
constexpr uint64_t kTextParagraphSpacing = uint64_t(1) << PARAM_PARAGRAPH_SPACING;

// Draws one instance the way the layer walk does: its draw event, else its
// sprite. Game code runs in the draw event.
void DrawTrackInstance(CInstance* target) {
    // The object type is read unchecked, so the caller must have ruled out null. An object with a
    // draw event is drawn by that event alone, and its sprite is then left to the game code.
    if (target->objectType->HasEvent(EVENT_DRAW, DRAW_EVENT_NORMAL)) {
        // The draw event's own walks start from the bottom of the path stack.
        {
            SequencePathSuspension suspended;
            DrawingInstanceScope drawing(target);
            Perform_Event(target, target, EVENT_DRAW, DRAW_EVENT_NORMAL);
        }
        // This runs once the path stack is back in place. If the event removed the sequence
        // instance or moved its element, Going() turns false and the walks end. The target is not
        // touched after the event, which may have destroyed it.
        sequencedraw::CheckInstanceAfterGameCode();
        return;
    }
    CSprite* sprite = Sprite_Get(target->spriteIndex);
    if (sprite == nullptr) return;
    DrawingInstanceScope drawing(target);
    if ((target->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW) != 0) {
        DrawInstanceSimple(sprite, target);
    } else {
        DrawInstance(sprite, target);
    }
}

}  // namespace

void SequenceTrack_DrawGraphic(const GR_CullRect&, RoomLayer* layer, LayerSequenceElement* element,
                               TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead, float,
                               CSequence* sequence) {
    KeyFrameStoreBase* store = nullptr;
    int32_t index = -1;
    const auto* key = FirstKey<CGraphicTrackKey>(KeyframeAtHead(track, head, sequence->length, &store, &index));
    CSprite* sprite = key != nullptr ? Sprite_Get(key->spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    // Sprites with fewer than two frames skip the timing, which also keeps the frame count passed
    // to the wrap and the clamp above zero.
    const int32_t frame =
        sprite->frameCount < 2 ? 0 : GraphicFrame(*sprite, *node, *store, index, head, previousHead, *sequence);
    const sequencedraw::ItemColour colour = sequencedraw::ColourOf(*element, *node, true);
    float ox = float(sprite->originX);
    float oy = float(sprite->originY);
    float sx = 1.0f;
    float sy = 1.0f;
    Matrix4 world;
    bool unscaled = false;
    if (sprite->nineSlice != nullptr && sprite->nineSlice->enabled != 0) {
        Matrix4 local;
        std::memcpy(&local, node->values.matrix, sizeof local);
        // The row length is the scale without the turn: a row of (0, 2), a quarter turn at scale
        // 2, gives 2. It is taken from the node's own matrix, so scales of the parents and the
        // element stay in the world matrix and stretch the slices as a whole.
        sx = RowLength(local, 0);
        sy = RowLength(local, 1);
        if (!NearOne(sx) || !NearOne(sy)) {
            // The slices are laid out at the drawn size, so the world keeps
            // only the turn and the position.
            ox *= sx;
            // The position grows by the factor the matrix loses and so lands on the same point: an
            // origin of 16 at scale 2 becomes 32 under the divided matrix.
            oy *= sy;
            GR_GetMatrix(MATRIX_WORLD, &world);
            Matrix4 divided = world;
            for (int c = 0; c < 4; ++c) {
                // The first two rows carry the x and y axes, and the translation row is left
                // alone. A length has no sign, so a mirrored axis stays mirrored in the divided
                // matrix.
                divided.m[0][c] /= sx;
                divided.m[1][c] /= sy;
            }
            GR_SetMatrix(MATRIX_WORLD, divided);
            unscaled = true;
        } else {
            // The matrix still holds the whole scale on this path, so the draw scale must be
            // exactly 1 or the small difference would be applied twice.
            sx = sy = 1.0f;
        }
    }
    const float layerX = layer != nullptr ? layer->xoffset : 0.0f;
    const float layerY = layer != nullptr ? layer->yoffset : 0.0f;
    sprite->Draw(float(frame), ox + layerX, oy + layerY, sx, sy, 0.0f, colour.colour, colour.alpha);
    // The walk draws the track's sub-tracks next, starting from the current world matrix; without
    // this they would lose the node's scale.
    if (unscaled) GR_SetMatrix(MATRIX_WORLD, world);
}

void SequenceTrack_DrawInstances(const GR_CullRect&, RoomLayer*, LayerSequenceElement* element, TrackEvalNode*,
                                 CSequenceBaseTrack* track, float head, float, float, CSequence* sequence) {
    KeyFrameStoreBase* store = nullptr;
    int32_t index = -1;
    KeyframeBase* keyframe = KeyframeAtHead(track, head, sequence->length, &store, &index);
    if (keyframe == nullptr || keyframe->channels == nullptr) return;
    SequencePathPush pushKeyframe(keyframe);
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    if (instance == nullptr) return;
    // Id and serial are kept because the pointer may not outlive a draw event; the loop looks the
    // instance up again by both before each key.
    const int32_t instanceId = instance->id;
    const uint32_t serial = instance->serial;
    // The keys are listed first: the draw events are game code.
    std::vector<CTrackKeyBase*> keys;
    keyframe->channels->ForEach(
        [&keys](const IntHashMapSlot& slot) { keys.push_back(static_cast<CTrackKeyBase*>(slot.value)); });
    Matrix4 saved;
    GR_GetMatrix(MATRIX_WORLD, &saved);
    // Instances draw under the identity, so neither the element's placement nor the track's node
    // matrix acts on them. Both breaks in the loop still reach the line that puts the matrix back.
    GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
    TrackPath& path = SequenceEvaluation_ScratchPath();
    for (CTrackKeyBase* key : keys) {
        if (!sequencedraw::Going()) break;
        instance = SequenceManager::GetInstance(instanceId, serial);
        if (instance == nullptr) break;
        SequencePathPush pushKey(key);
        // The lookup path is the active stack with the keyframe and this key on top, so it has to
        // be filled after the push and again for each key.
        Sequence_ActivePathInto(&path);
        const TrackPathCell<SequenceTrackInstance>* cell = instance->trackInstances.Find(path);
        CInstance* target = cell != nullptr && cell->value.instanceId >= 0 ? Instance_FindById(cell->value.instanceId)
                                                                            : nullptr;
        // One comparison tests two things: the visible bit must be set and all the skipped bits
        // clear, so a visible but deactivated instance fails. The null test of the object type is
        // what DrawTrackInstance relies on.
        if (target == nullptr || (target->instanceFlags & INSTANCE_FLAG_SEQUENCE_DRAWN) == 0 ||
            (target->instanceFlags & kDrawableMask) != INSTANCE_FLAG_VISIBLE || target->objectType == nullptr) {
            continue;
        }
        DrawTrackInstance(target);
    }
    GR_SetMatrix(MATRIX_WORLD, saved);
}

// No keyframe is looked up here: the system is found by its path alone and drawn with the node's
// colour, whatever the head.
void SequenceTrack_DrawParticles(const GR_CullRect&, RoomLayer*, LayerSequenceElement* element, TrackEvalNode* node,
                                 CSequenceBaseTrack* track, float, float, float, CSequence*) {
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    if (instance == nullptr) return;
    // The evaluation keyed the system by the track's path with the track
    // once more on it.
    SequencePathPush pushAgain(track);
    TrackPath& path = SequenceEvaluation_ScratchPath();
    Sequence_ActivePathInto(&path);
    const TrackPathCell<SequenceParticleSystem>* cell = instance->particleSystems.Find(path);
    // A cell may exist without a system, which -1 marks.
    if (cell == nullptr || cell->value.system == -1) return;
    const sequencedraw::ItemColour colour = sequencedraw::ColourOf(*element, *node, false);
    ParticleSystem_Draw(cell->value.system, colour.colour, colour.alpha);
}

void SequenceTrack_DrawText(const GR_CullRect&, RoomLayer*, LayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float, float, CSequence* sequence) {
    KeyFrameStoreBase* store = nullptr;
    int32_t index = -1;
    const auto* key = FirstKey<CTextTrackKey>(KeyframeAtHead(track, head, sequence->length, &store, &index));
    // A key can be there without a text, and then nothing is drawn.
    if (key == nullptr || !key->text) return;
    const EvalNodeValues& v = node->values;
    const uint64_t given = v.writtenChannels;
    const auto& text = v.typeValues.text;
    int32_t frameWidth = -1;
    int32_t frameHeight = -1;
    // The presence bits decide whether a text value is read at all. Without a frame size both
    // dimensions stay -1, and spacings that were not given are passed as 0.
    if ((given & kTextFrameSize) != 0) {
        frameWidth = Real_TruncateToInt32(double(text.frameSizeX));
        frameHeight = Real_TruncateToInt32(double(text.frameSizeY));
    }
    const sequencedraw::ItemColour colour = sequencedraw::ColourOf(*element, *node, false);
    // The node must carry text effects here, as the pointer is read unchecked. The converted copy
    // is a local passed by address, so it lasts just for this call.
    const FontEffects effects = FontEffectsOf(*node->textEffects);
    Text_DrawInFrame(key->text->c_str(), key->fontIndex, colour.colour, colour.alpha, frameWidth, frameHeight,
                     key->alignment, key->wrap, key->wrapMode,
                     (given & kTextCharacterSpacing) != 0 ? text.characterSpacing : 0.0f,
                     (given & kTextLineSpacing) != 0 ? text.lineSpacing : 0.0f,
                     (given & kTextParagraphSpacing) != 0 ? text.paragraphSpacing : 0.0f, &effects, false);
}
