// A sprite's frame sequence: the sequence a sprite made at run time plays its
// frames and broadcast messages with. The sprite holds it as a collected
// object kept in the object container; what is read or written of it goes
// through hooks that the sequence area installs at start-up. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CSprite;
class LoadBudget;
struct RValue;
struct ZQObjectBase;

struct SpriteSequenceHooks {
    // The speed and speed type the sequence plays at, and both written.
    float (*speed)(const ZQObjectBase* sequence);
    int32_t (*speedType)(const ZQObjectBase* sequence);
    void (*setSpeed)(ZQObjectBase* sequence, float speed, int32_t type);
    // sprite_get_info's "messages" and "frame_info" of the sequence, each
    // made undefined, the real 0 or an array.
    void (*info)(const ZQObjectBase* sequence, RValue* messages, RValue* frameInfo);
    // The sequence block of a sprite in the game data: the sequence record
    // at the file offset read into a new sequence, held by nothing yet (null
    // with the problem in error), the walk charged to budget in bytes.
    ZQObjectBase* (*read)(const uint8_t* file, size_t fileSize, uint64_t offset, LoadBudget* budget,
                          std::string* error);
    // The sequence's origin.
    void (*origin)(const ZQObjectBase* sequence, float* x, float* y);
    // The keyframes of the sequence's frames track (its first track, of
    // type 13); 0 when it has none or is no frames track.
    int32_t (*frameKeyCount)(const ZQObjectBase* sequence);
    // The head of a position counted in keyframes: the start of keyframe
    // floor(position) (clamped to the keyframes) + the fraction x its
    // length; 0 without keyframes.
    float (*frameHeadAt)(const ZQObjectBase* sequence, float position);
    // Moves the head to `to` and applies the sequence's loop mode to head
    // and direction. True when the frames track has a keyframe store; frame
    // is then the frame value of the keyframe whose span holds the head, or
    // -1 when none does.
    bool (*moveFrameHead)(const ZQObjectBase* sequence, float to, float* head, float* direction, float* frame);
    // Gathers the message events met between from and to for the id (the
    // pending sprite events, delivered after the step events); a speed per
    // second is divided by divisor, then scaled by speedScale when not 0.
    void (*collectEvents)(const ZQObjectBase* sequence, int32_t id, double divisor, float speedScale,
                          float direction, float from, float to);
};
// Installs the hooks (null: none; the sprite's own values answer then).
void Sprite_SetSequenceHooks(const SpriteSequenceHooks* hooks);
const SpriteSequenceHooks& Sprite_SequenceHooks();

// The speed rows: the frame sequence's values when the sprite has one and the
// hooks are installed, else the sprite's own. Setting writes both.
float Sprite_GetPlaybackSpeed(const CSprite& sprite);
int32_t Sprite_GetPlaybackSpeedType(const CSprite& sprite);
void Sprite_SetPlaybackSpeed(CSprite& sprite, float speed, int32_t type);
// The sprite's frame sequence when it has one and the hooks reach it.
const ZQObjectBase* Sprite_FrameSequence(const CSprite& sprite);
// frameKeyCount of the sprite's frame sequence; 0 without one.
int32_t Sprite_FrameKeyCount(const CSprite& sprite);
// The start of the first keyframe of the frames track of the frame
// sequence of the sprite of that index; false without a sprite, a frame
// sequence or keyframes.
bool Sprite_FirstFrameHead(int32_t index, float* head);
// "messages" and "frame_info": both undefined without a frame sequence.
void Sprite_GetSequenceInfo(const CSprite& sprite, RValue* messages, RValue* frameInfo);
