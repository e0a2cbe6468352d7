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
};
// Installs the hooks (null: none; the sprite's own values answer then).
void Sprite_SetSequenceHooks(const SpriteSequenceHooks* hooks);
const SpriteSequenceHooks& Sprite_SequenceHooks();

// The speed rows: the frame sequence's values when the sprite has one and the
// hooks are installed, else the sprite's own. Setting writes both.
float Sprite_GetPlaybackSpeed(const CSprite& sprite);
int32_t Sprite_GetPlaybackSpeedType(const CSprite& sprite);
void Sprite_SetPlaybackSpeed(CSprite& sprite, float speed, int32_t type);
// "messages" and "frame_info": both undefined without a frame sequence.
void Sprite_GetSequenceInfo(const CSprite& sprite, RValue* messages, RValue* frameInfo);
