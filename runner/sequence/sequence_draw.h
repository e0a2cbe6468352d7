// Sequence elements on the layer walk: the element's evaluated sequence
// instance drawn by walking the sequence's track tree and the instance's
// tree of evaluation nodes side by side, each node's matrix made part of the
// world matrix, the tracks that make pictures drawn (sprites, texts, object
// instances, particle systems, nested sequences, clip masks). The world
// matrix, the evaluation path stack and, outside clip masks, the render
// states are as they were when each function returns. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/viewport.h"

class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct LayerSequenceElement;
struct RoomLayer;

// The layer walk's entry for a sequence element: re-evaluated without moving
// the head when a script changed it, then drawn under its placement
// S(scale) x R(angle) x T(x, y). Nothing without an evaluated instance or its
// sequence. May run game code (draw events of instances the sequence drives).
void Layer_DrawSequence(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element);
// The sequence's tracks at a head over its node list; a top-level sequence
// is first shifted by minus its origin, so that its origin lands on the
// element's position.
void Sequence_DrawTracks(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                         TrackEvalNode* firstNode, float head, float previousHead, float direction,
                         CSequence* sequence, bool nested);
// A sibling list of tracks with the node chain that the evaluation made for
// it: parameter and disabled tracks take no node; an invisible track is
// passed over with its node and its sub-tracks.
void SequenceTracks_Draw(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                         TrackEvalNode* firstNode, float head, float previousHead, float direction,
                         CSequenceBaseTrack* firstTrack, CSequence* sequence);

// The drawing of one track under its node's matrix, by type.
void SequenceTrack_DrawGraphic(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                               TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                               float direction, CSequence* sequence);
void SequenceTrack_DrawSequence(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                                TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                                float direction, CSequence* sequence);
void SequenceTrack_DrawClipMask(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                                TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                                float direction, CSequence* sequence);
void SequenceTrack_DrawInstances(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                                 TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                                 float direction, CSequence* sequence);
void SequenceTrack_DrawParticles(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                                 TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                                 float direction, CSequence* sequence);
void SequenceTrack_DrawText(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element,
                            TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                            float direction, CSequence* sequence);

// The clip masks the drawing is inside (0 outside any).
int32_t Sequence_ClipMaskDepth();

// What the track drawings share (sequence_draw.cpp).
namespace sequencedraw {

// The colour of a drawn item from the element's blend colour (0xBBGGRR)
// and the node's colour multiply and add: each channel clamped to 0..255;
// the alpha times the element's, at most 1 (and at least 0 when asked).
struct ItemColour {
    uint32_t colour;
    float alpha;
};
ItemColour ColourOf(const LayerSequenceElement& element, const TrackEvalNode& node, bool clampAlphaBelow);

// False once game code run by the drawing (a draw event) took the element's
// sequence instance away, or the walk has used up its visits: every walk
// then returns.
bool Going();
// Called after game code ran: the instance is looked for again.
void CheckInstanceAfterGameCode();

}  // namespace sequencedraw
