// The walk of sequence drawing: the element's placement and the sequence's
// origin on the world matrix, the track list walked with its node chain,
// nested sequences at their local heads, and clip masks drawn through the
// stencil (mask, subject, unmask).
#include "runner/sequence/sequence_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "runner/core/room.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"

namespace {

// Comparison and stencil-operation values of the render-state table.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareGreater = 5;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;

int32_t g_clipMaskDepth = 0;

// The element being drawn: its sequence instance by id and serial, and
// whether the walk goes on.
struct DrawnElement {
    int32_t instanceId = -1;
    uint32_t serial = 0;
    bool stopped = false;
    // The element and the layer it is drawn on, found again after game code.
    int32_t elementId = -1;
    const LayerSequenceElement* element = nullptr;
    const RoomLayer* layer = nullptr;
    int32_t layerId = -1;
};

// The element is still the one with its id, on the layer its walk began on.
bool StillOnItsLayer(int32_t elementId, const LayerSequenceElement* element, const RoomLayer* layer,
                     int32_t layerId) {
    return Room_Current != nullptr && Room_Current->FindElementById(elementId) == element &&
           element->layer == layer && layer->id == layerId;
}
DrawnElement g_drawn;

// The tracks one element's drawing may visit: clip masks draw their mask
// twice, so nested masks would double the walk at every level.
SequenceWalkBudget g_visits("drawing");

// Puts the world matrix back at the end of the scope.
class WorldRestore {
public:
    WorldRestore() { GR_GetMatrix(MATRIX_WORLD, &saved_); }
    ~WorldRestore() { GR_SetMatrix(MATRIX_WORLD, saved_); }
    WorldRestore(const WorldRestore&) = delete;
    WorldRestore& operator=(const WorldRestore&) = delete;
    const Matrix4& Saved() const { return saved_; }

private:
    Matrix4 saved_;
};

// world = m x world.
void PreMultiplyWorld(const Matrix4& m, const Matrix4& world) {
    Matrix4 product;
    Matrix_Product(&product, m, world);
    GR_SetMatrix(MATRIX_WORLD, product);
}

Matrix4 NodeMatrix(const TrackEvalNode& node) {
    Matrix4 m;
    std::memcpy(&m, node.values.matrix, sizeof m);
    return m;
}

bool IsParameterTrack(int32_t type) {
    return (type >= CSequenceRealTrack::kTypeCode && type <= CSequenceStringTrack::kTypeCode) ||
           type == CSequenceAudioEffectTrack::kTypeCode;
}

// Whether the evaluation gave the track a node of the chain.
bool TakesNode(const CSequenceBaseTrack& track) { return !IsParameterTrack(track.type) && track.IsEnabled(); }

void DrawByType(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element, TrackEvalNode* node,
                CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence) {
    switch (track->type) {
        case CSequenceGraphicTrack::kTypeCode:
            SequenceTrack_DrawGraphic(cull, layer, element, node, track, head, previousHead, direction, sequence);
            break;
        case CSequenceSequenceTrack::kTypeCode:
            SequenceTrack_DrawSequence(cull, layer, element, node, track, head, previousHead, direction, sequence);
            break;
        case CSequenceClipMaskTrack::kTypeCode:
            SequenceTrack_DrawClipMask(cull, layer, element, node, track, head, previousHead, direction, sequence);
            break;
        case CSequenceInstanceTrack::kTypeCode:
            SequenceTrack_DrawInstances(cull, layer, element, node, track, head, previousHead, direction, sequence);
            break;
        case CSequenceTextTrack::kTypeCode:
            SequenceTrack_DrawText(cull, layer, element, node, track, head, previousHead, direction, sequence);
            break;
        case CSequenceParticleTrack::kTypeCode:
            SequenceTrack_DrawParticles(cull, layer, element, node, track, head, previousHead, direction, sequence);
            break;
        default:
            break;
    }
}

// One pass of a clip mask: the part's track on the path stack and its
// sub-tracks drawn with its node's children.
void DrawClipPart(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element, TrackEvalNode* node,
                  CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence) {
    // A pass before may have run game code that ended the instance and its
    // nodes.
    if (!sequencedraw::Going()) return;
    SequencePathPush pushPart(track);
    SequenceTracks_Draw(cull, layer, element, node != nullptr ? node->firstChild : nullptr, head, previousHead,
                        direction, track->firstChild, sequence);
}

void SetState(int index, uint32_t value) { RenderStateManager::SetRenderState(index, value); }

// What is batched was drawn under the states before the change.
void EndPass() { GR_FlushVerts(); }

// The states a clip mask sets: first the five of its mask passes, then the
// stencil's.
constexpr int kClipStates[] = {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHATESTREF,
                               RS_ALPHATESTFUNC,    RS_STENCILENABLE, RS_STENCILFUNC,    RS_STENCILREF,
                               RS_STENCILPASS};
constexpr size_t kMaskStateCount = 5;

// The stencil counts pixels the mask covers with alpha above 0, drawing no
// colour and no depth.
void MaskStates() {
    SetState(RS_COLORWRITEENABLE, 0);
    SetState(RS_ZWRITEENABLE, 0);
    SetState(RS_ALPHATESTENABLE, 1);
    SetState(RS_ALPHATESTREF, 0);
    SetState(RS_ALPHATESTFUNC, kCompareGreater);
}

}  // namespace

namespace sequencedraw {

ItemColour ColourOf(const LayerSequenceElement& element, const TrackEvalNode& node, bool clampAlphaBelow) {
    const uint32_t blend = uint32_t(element.blend) & 0xFFFFFFu;
    const EvalNodeValues& v = node.values;
    uint32_t packed = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const float channel = float((blend >> (8 * i)) & 255u) * (v.colormultiply[i] + v.coloradd[i]);
        // NaN counts as 0.
        const float clamped = channel > 0.0f ? std::min(channel, 255.0f) : 0.0f;
        packed |= uint32_t(clamped) << (8 * i);
    }
    float alpha = std::min(1.0f, (v.colormultiply[3] + v.coloradd[3]) * element.alpha);
    if (clampAlphaBelow && !(alpha > 0.0f)) alpha = 0.0f;
    return ItemColour{packed, alpha};
}

bool Going() { return !g_drawn.stopped && !g_visits.reported; }

void CheckInstanceAfterGameCode() {
    if (SequenceManager::GetInstance(g_drawn.instanceId, g_drawn.serial) == nullptr ||
        !StillOnItsLayer(g_drawn.elementId, g_drawn.element, g_drawn.layer, g_drawn.layerId)) {
        g_drawn.stopped = true;
    }
}

}  // namespace sequencedraw

int32_t Sequence_ClipMaskDepth() { return g_clipMaskDepth; }

void Layer_DrawSequence(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element) {
    if (element == nullptr || layer == nullptr) return;
    const int32_t elementId = element->id;
    const int32_t layerId = layer->id;
    SequenceManager::Update(element, true);
    // The first update makes the instance's objects, whose create events
    // may have taken the element away, or its layer (moving the element).
    if (!StillOnItsLayer(elementId, element, layer, layerId)) return;
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    if (instance == nullptr || instance->activeTracks == nullptr) return;
    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (sequence == nullptr) return;
    // A draw event inside may draw another element: its walk is its own.
    const DrawnElement outer = g_drawn;
    g_drawn = DrawnElement{instance->id, instance->serial, false, elementId, element, layer, layerId};
    const int32_t outerLeft = g_visits.left;
    const bool outerReported = g_visits.reported;
    g_visits.left = SEQUENCE_MOST_TRACK_VISITS;
    g_visits.reported = false;
    {
        WorldRestore restore;
        if (element->x != 0.0f || element->y != 0.0f || element->angle != 0.0f || element->xscale != 1.0f ||
            element->yscale != 1.0f) {
            Matrix4 rotation;
            Matrix_BuildRotationZ(&rotation, element->angle);
            Matrix4 placement = Matrix_Scaling(element->xscale, element->yscale);
            Matrix_Product(&placement, placement, rotation);
            Matrix_Product(&placement, placement, Matrix_Translation(element->x, element->y));
            PreMultiplyWorld(placement, restore.Saved());
        }
        SequencePathPush pushSequence(sequence);
        Sequence_DrawTracks(cull, layer, element, instance->activeTracks, instance->headPosition,
                            instance->previousHead, instance->headDirection, sequence, false);
    }
    g_visits.left = outerLeft;
    g_visits.reported = outerReported;
    g_drawn = outer;
}

void Sequence_DrawTracks(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                         TrackEvalNode* firstNode, float head, float previousHead, float direction,
                         CSequence* sequence, bool nested) {
    if (sequence == nullptr) return;
    WorldRestore restore;
    if (!nested && (sequence->xorigin != 0.0f || sequence->yorigin != 0.0f)) {
        PreMultiplyWorld(Matrix_Translation(-sequence->xorigin, -sequence->yorigin), restore.Saved());
    }
    SequenceTracks_Draw(cull, layer, element, firstNode, head, previousHead, direction, sequence->firstTrack,
                        sequence);
}

void SequenceTracks_Draw(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                         TrackEvalNode* firstNode, float head, float previousHead, float direction,
                         CSequenceBaseTrack* firstTrack, CSequence* sequence) {
    TrackEvalNode* node = firstNode;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr && sequencedraw::Going();
         track = track->nextSibling) {
        if (!TakesNode(*track)) continue;
        TrackEvalNode* own = node;
        node = node != nullptr ? node->nextSibling : nullptr;
        if (!track->IsVisible()) continue;
        if (!g_visits.Take()) return;
        SequencePathPush pushTrack(track);
        if (own == nullptr || track->type == CSequenceClipMask_MaskTrack::kTypeCode ||
            track->type == CSequenceClipMask_SubjectTrack::kTypeCode) {
            continue;
        }
        WorldRestore restore;
        PreMultiplyWorld(NodeMatrix(*own), restore.Saved());
        DrawByType(cull, layer, element, own, track, head, previousHead, direction, sequence);
        if (track->firstChild != nullptr && sequencedraw::Going()) {
            SequenceTracks_Draw(cull, layer, element, own->firstChild, head, previousHead, direction,
                                track->firstChild, sequence);
        }
    }
}

void SequenceTrack_DrawSequence(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                                TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                                float, CSequence* sequence) {
    auto* store = static_cast<KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track));
    if (store == nullptr) return;
    const int32_t index = store->FindKeyframeAt(head, sequence->length);
    KeyframeBase* keyframe = store->GetKeyframe(index);
    auto* key = keyframe != nullptr ? dynamic_cast<CSequenceTrackKey*>(keyframe->GetFirstKey()) : nullptr;
    CSequence* child = key != nullptr ? SequenceManager::GetSequence(key->sequence) : nullptr;
    // As the evaluation: a sequence inside itself is entered once on the
    // path.
    if (child == nullptr || Sequence_ActiveContains(child) || Sequence_ActiveCount() >= SEQUENCE_MOST_PATH_DEPTH) {
        return;
    }
    SequencePathPush pushKeyframe(keyframe);
    SequencePathPush pushKey(key);
    SequencePathPush pushChild(child);
    const float t = keyframe->key;
    float span = keyframe->length;
    if (keyframe->stretch) {
        const KeyframeBase* next = store->GetKeyframe(index + 1);
        span = (next != nullptr ? next->key : sequence->length) - t;
    }
    if (!(t <= head && head < t + span)) return;
    float rate = 1.0f;
    if (sequence->playbackSpeed != 0.0f) {
        rate = child->playbackSpeed;
        if (sequence->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) rate /= sequence->playbackSpeed;
    }
    if ((node->values.explicitFlags & EVAL_EXPLICIT_IMAGE_SPEED) != 0) rate *= node->values.imagespeed;
    // The span's last unit is left out.
    auto local = [&](float h) { return (std::min(std::max(h, t), t + span - 1.0f) - t) * rate; };
    float localHead = local(head);
    const float localPrevious = local(previousHead);
    float localDirection = head < previousHead ? -1.0f : 1.0f;
    Sequence_WrapHeadPosition(*child, &localHead, &localDirection);
    Sequence_DrawTracks(cull, layer, element, node->firstChild, localHead, localPrevious, localDirection, child,
                        true);
}

void SequenceTrack_DrawClipMask(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                                TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                                float direction, CSequence* sequence) {
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
    TrackEvalNode* maskNode = nullptr;
    TrackEvalNode* subjectNode = nullptr;
    TrackEvalNode* childNode = node->firstChild;
    for (CSequenceBaseTrack* child = track->firstChild; child != nullptr && (mask == nullptr || subject == nullptr);
         child = child->nextSibling) {
        if (!TakesNode(*child)) continue;
        if (mask == nullptr && child->type == CSequenceClipMask_MaskTrack::kTypeCode) {
            mask = child;
            maskNode = childNode;
        } else if (subject == nullptr && child->type == CSequenceClipMask_SubjectTrack::kTypeCode) {
            subject = child;
            subjectNode = childNode;
        }
        childNode = childNode != nullptr ? childNode->nextSibling : nullptr;
    }
    if (mask == nullptr || subject == nullptr) return;
    const int32_t d = g_clipMaskDepth;
    EndPass();
    // Inside another clip mask the states are not pushed: the ones this mask
    // changes are put back by hand, so that its subject draws in colour and
    // the enclosing pass goes on as it was.
    uint32_t entry[std::size(kClipStates)];
    for (size_t i = 0; i < std::size(kClipStates); ++i) entry[i] = RenderStateManager::GetRenderState(kClipStates[i]);
    if (d == 0) RenderStateManager::PushState();
    // Mask: the stencil rises from d to d + 1 under the mask's opaque pixels.
    MaskStates();
    SetState(RS_STENCILENABLE, 1);
    SetState(RS_STENCILFUNC, kCompareEqual);
    SetState(RS_STENCILREF, uint32_t(d));
    SetState(RS_STENCILPASS, kStencilIncrement);
    g_clipMaskDepth = d + 1;
    DrawClipPart(cull, layer, element, maskNode, mask, head, previousHead, direction, sequence);
    g_clipMaskDepth = d;
    EndPass();
    for (size_t i = 0; i < kMaskStateCount; ++i) {
        SetState(kClipStates[i], d == 0 ? RenderStateManager::PeekPrevState(kClipStates[i]) : entry[i]);
    }
    // Subject: only where the mask raised the stencil. A clip mask inside it
    // starts from that level.
    SetState(RS_STENCILREF, uint32_t(d + 1));
    SetState(RS_STENCILPASS, kStencilKeep);
    g_clipMaskDepth = d + 1;
    DrawClipPart(cull, layer, element, subjectNode, subject, head, previousHead, direction, sequence);
    g_clipMaskDepth = d;
    EndPass();
    // Unmask: the mask again takes the stencil back to d.
    SetState(RS_STENCILPASS, kStencilDecrement);
    MaskStates();
    g_clipMaskDepth = d + 1;
    DrawClipPart(cull, layer, element, maskNode, mask, head, previousHead, direction, sequence);
    g_clipMaskDepth = d;
    EndPass();
    if (d == 0) {
        RenderStateManager::PopState(false);
        return;
    }
    for (size_t i = 0; i < std::size(kClipStates); ++i) SetState(kClipStates[i], entry[i]);
}
