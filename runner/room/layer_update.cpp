// The per-step layer update of the current room: every layer scrolls by
// its speeds, and its backgrounds, sprite elements and tile maps advance
// their frames without any script (a sprite element's message events are
// only gathered here, and delivered after the step events).
#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"

namespace {

// Brings an index one frame count back into range; one correction a step.
float WrapOnce(float index, float frames) {
    if (index >= frames) return index - frames;
    if (index < 0.0f) return index + frames;
    return index;
}

void AnimateBackground(LayerBackground& background, double gameSpeed) {
    background.imageIndex += background.speedType == 1 ? background.imageSpeed
                                                         : background.imageSpeed / float(gameSpeed);
    const float frames = float(Sprite_GetAnimationFrameCount(background.sprite));
    if (frames != 0.0f) background.imageIndex = WrapOnce(background.imageIndex, frames);
}

// A sprite with a frame sequence moves the element's head through it: the
// frame comes from the frames track's keyframe at the head, and the
// message events the head met are gathered with the element's id.
void AnimateFrameSequence(LayerSpriteElement& element, const CSprite& sprite, const ZQObjectBase* frames,
                          double gameSpeed) {
    const SpriteSequenceHooks& hooks = Sprite_SequenceHooks();
    const float divisor = Sprite_GetPlaybackSpeedType(sprite) == 0 ? float(gameSpeed) : 1.0f;
    const float from = element.sequenceHeadPosition;
    const float step = Sprite_GetPlaybackSpeed(sprite) / divisor * element.sequenceHeadDirection;
    const float to = from + step * element.imageSpeed;
    float frame = -1.0f;
    if (hooks.moveFrameHead(frames, to, &element.sequenceHeadPosition, &element.sequenceHeadDirection, &frame)) {
        element.imageIndex = frame;
    }
    hooks.collectEvents(frames, element.id, gameSpeed, element.imageSpeed, element.sequenceHeadDirection, from,
                        element.sequenceHeadPosition);
}

void AnimateSprite(LayerSpriteElement& element, double gameSpeed) {
    const CSprite* sprite = Sprite_Get(element.sprite);
    if (sprite == nullptr || gameSpeed == 0.0) return;
    if (const ZQObjectBase* frames = Sprite_FrameSequence(*sprite)) {
        AnimateFrameSequence(element, *sprite, frames, gameSpeed);
        return;
    }
    const float divisor = sprite->playbackSpeedType == 0 ? float(gameSpeed) : 1.0f;
    element.imageIndex += sprite->playbackSpeed / divisor * element.imageSpeed;
    element.imageIndex = WrapOnce(element.imageIndex, float(sprite->frameCount));
}

void AnimateTilemap(LayerTilemapElement& map, double gameSpeed) {
    const CBackground* set = Background_Get(map.tileSet);
    // A frame length of 0 would make the step infinite: such a set does not animate.
    if (set == nullptr || set->frameCount <= 0 || set->frameLength <= 0) return;
    const double step = 1000000.0 / double(set->frameLength) / gameSpeed;
    map.animationFrame = std::fmod(map.animationFrame + float(step), float(set->frameCount));
}

}  // namespace

void CRoom::UpdateLayers(double gameSpeed) {
    for (RoomLayer* layer = firstLayer; layer != nullptr; layer = layer->next) {
        layer->xoffset += layer->hspeed;
        layer->yoffset += layer->vspeed;
        for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
            // The whole kind word: an element waiting for removal matches none.
            if (e->kind == LAYER_ELEMENT_BACKGROUND) {
                auto* background = static_cast<LayerBackgroundElement*>(e);
                if (background->background) AnimateBackground(*background->background, gameSpeed);
            } else if (e->kind == LAYER_ELEMENT_SPRITE) {
                AnimateSprite(*static_cast<LayerSpriteElement*>(e), gameSpeed);
            } else if (e->kind == LAYER_ELEMENT_TILEMAP) {
                AnimateTilemap(*static_cast<LayerTilemapElement*>(e), gameSpeed);
            } else if (e->kind == LAYER_ELEMENT_INSTANCE) {
                const CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
                // Deactivated instances stand last on a room layer: nothing after them animates.
                if (instance != nullptr && (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0 &&
                    layer->layerClass == LAYER_CLASS_ROOM) {
                    break;
                }
            }
        }
    }
}
