// A sprite's frame sequence: holding it, and the hooks through which the
// speed rows and sprite_get_info reach it.
#include "runner/sprite/sprite_sequence.h"

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/sprite/sprite.h"

namespace {

// All hooks start out null, and the functions below test a hook before calling it, so sprites work
// from their own fields until hooks are set.
SpriteSequenceHooks g_hooks{};

bool Reaches(const CSprite& s) { return s.frameSequence != nullptr && g_hooks.speed != nullptr; }

}  // namespace

// The table is copied, so the caller's struct need not outlive the call. Passing null clears every
// hook.
void Sprite_SetSequenceHooks(const SpriteSequenceHooks* hooks) { g_hooks = hooks ? *hooks : SpriteSequenceHooks{}; }

const SpriteSequenceHooks& Sprite_SequenceHooks() { return g_hooks; }

// Setting the same sequence again changes nothing, so it is not removed from the container and
// added back. Otherwise the old one is removed before the new one is added.
void CSprite::SetFrameSequence(ZQObjectBase* sequence) {
    if (frameSequence == sequence) return;
    // Once the object container is gone (shutdown) every object went with
    // it: the old pointer is only forgotten.
    if (frameSequence != nullptr && GC_ObjectContainer() != nullptr) ObjectContainer_Remove(frameSequence);
    frameSequence = sequence;
    if (sequence != nullptr) ObjectContainer_Add(sequence);
}

float Sprite_GetPlaybackSpeed(const CSprite& s) {
    return Reaches(s) ? g_hooks.speed(s.frameSequence) : s.playbackSpeed;
}

int32_t Sprite_GetPlaybackSpeedType(const CSprite& s) {
    return Reaches(s) && g_hooks.speedType ? g_hooks.speedType(s.frameSequence) : s.playbackSpeedType;
}

// The sprite's own fields are written even when a sequence takes the speed as well, so the getters
// still have the last set values once the sequence or its hooks are gone.
void Sprite_SetPlaybackSpeed(CSprite& s, float speed, int32_t type) {
    s.playbackSpeed = speed;
    s.playbackSpeedType = type;
    if (s.frameSequence != nullptr && g_hooks.setSpeed != nullptr) g_hooks.setSpeed(s.frameSequence, speed, type);
}

// Returns the sequence only when all four frame hooks are present, so a non-null result lets
// callers use them without further checks.
const ZQObjectBase* Sprite_FrameSequence(const CSprite& s) {
    return s.frameSequence != nullptr && g_hooks.frameKeyCount != nullptr && g_hooks.frameHeadAt != nullptr &&
                   g_hooks.moveFrameHead != nullptr && g_hooks.collectEvents != nullptr
               ? s.frameSequence
               : nullptr;
}

int32_t Sprite_FrameKeyCount(const CSprite& s) {
    const ZQObjectBase* sequence = Sprite_FrameSequence(s);
    return sequence != nullptr ? g_hooks.frameKeyCount(sequence) : 0;
}

// A nonzero key count already proves that the sequence and frameHeadAt exist. On failure the head
// is left untouched.
bool Sprite_FirstFrameHead(int32_t index, float* head) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr || Sprite_FrameKeyCount(*sprite) == 0) return false;
    *head = g_hooks.frameHeadAt(sprite->frameSequence, 0.0f);
    return true;
}

// Both outputs are made undefined first, so they hold valid values even when no hook fills them.
void Sprite_GetSequenceInfo(const CSprite& s, RValue* messages, RValue* frameInfo) {
    RValue_InitUndefined(messages);
    RValue_InitUndefined(frameInfo);
    if (s.frameSequence != nullptr && g_hooks.info != nullptr) g_hooks.info(s.frameSequence, messages, frameInfo);
}
