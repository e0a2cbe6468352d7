// The instance record's setters and getters with side effects (bounding box,
// drawing shortcut, sprite frame bounds), the path and time-line record, and
// copying one instance onto another.
#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/vm/vm_error.h"

namespace {

// Frame count of a valid sprite, else 0.
int32_t SpriteFrames(int32_t sprite) {
    const ObjectServices& s = Object_Services();
    // Without the validity service no sprite counts as valid, so callers see 0 frames.
    if (s.spriteIsValid == nullptr || !s.spriteIsValid(sprite)) return 0;
    return s.spriteFrameCount != nullptr ? s.spriteFrameCount(sprite) : 0;
}

float Clamp01(float value) {
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

}  // namespace

void CInstance::SetPosition(float newX, float newY) {
    // An instance with a skeleton takes the position even unchanged: its
    // bounding box follows the pose.
    if (spriteSkeleton == nullptr && maskSkeleton == nullptr && newX == x && newY == y) return;
    x = newX;
    y = newY;
    Object_MarkBBoxDirty(this);
}

void CInstance::SetImageXScale(float scale) {
    if (scale == imageXScale) return;
    imageXScale = scale;
    UpdateSimpleDrawFlag();
    Object_MarkBBoxDirty(this);
}

void CInstance::SetImageYScale(float scale) {
    if (scale == imageYScale) return;
    imageYScale = scale;
    UpdateSimpleDrawFlag();
    Object_MarkBBoxDirty(this);
}

void CInstance::SetImageAngle(float angle) {
    if (angle == imageAngle) return;
    // NaN compares unequal even to itself, so it gets past the equality test above and has to be
    // caught here, before the angle is stored.
    if (std::isnan(angle)) VM_RaiseError("Attempting to set image angle to NaN");
    imageAngle = angle;
    UpdateSimpleDrawFlag();
    Object_MarkBBoxDirty(this);
}

// Caches in one flag bit whether the instance is drawn unscaled, unrotated, opaque and with blend
// 0xFFFFFF. The scale and angle setters refresh it; code that writes imageBlend or imageAlpha
// directly has to call this afterwards.
void CInstance::UpdateSimpleDrawFlag() {
    const bool simple = imageXScale == 1.0f && imageYScale == 1.0f && imageAngle == 0.0f &&
                        imageBlend == 0xFFFFFFu && imageAlpha == 1.0f;
    if (simple) {
        instanceFlags |= INSTANCE_FLAG_SIMPLE_DRAW;
    } else {
        instanceFlags &= ~INSTANCE_FLAG_SIMPLE_DRAW;
    }
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    if (sprite == spriteIndex) return;
    // The -1 tells GetImageIndex that no earlier length is known, so the new sprite's first count
    // is recorded without rescaling imageIndex.
    previousFrameCount = -1.0f;
    spriteIndex = sprite;
    const ObjectServices& services = Object_Services();
    // The service receives only the instance, so the new spriteIndex has to be stored before this
    // call.
    if (services.rebuildSkeleton != nullptr) services.rebuildSkeleton(this);
    const int32_t frames = SpriteFrames(sprite);
    // The position survives a sprite change if its whole part is still a frame: with 4 frames 3.7
    // stays, while 4.0 restarts at 0. An invalid sprite has 0 frames, so a position of 0 or more
    // restarts too.
    if (Real_TruncateToInt64(double(imageIndex)) >= frames) {
        // A sprite animated by a frame sequence starts at its first key.
        const ObjectServices& s = Object_Services();
        float head = 0.0f;
        if (s.spriteFirstFrameHead != nullptr && s.spriteFirstFrameHead(sprite, &head)) sequenceHead = head;
        imageIndex = 0.0f;
    }
    imageWrapCarry = 0.0f;
    Object_MarkBBoxDirty(this);
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (mask == maskIndex) return;
    maskIndex = mask;
    Object_MarkBBoxDirty(this);
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) return;
    alarm[index] = value;
}

int32_t CInstance::GetAlarm(int32_t index) const {
    // An index out of range reads as -1, which a stored alarm may hold as well, so the result
    // alone does not tell the two apart.
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) return -1;
    return alarm[index];
}

// Reading can change the instance: when the skeleton reports a new animation length, imageIndex is
// rescaled before it is returned.
float CInstance::GetImageIndex() {
    if (objectKind != OBJECT_KIND_INSTANCE) return 0.0f;
    const ObjectServices& s = Object_Services();
    float frames = 0.0f;
    if (s.skeletonFrameCount != nullptr && s.skeletonFrameCount(this, &frames) && frames != previousFrameCount) {
        // The animation's length changed (another animation, another
        // speed): the position keeps its place in it.
        if (previousFrameCount > 0.0f && std::isfinite(frames)) {
            // Going from 20 frames to 40 gives factor 2, so position 5 becomes 10, still a quarter
            // of the way through. The skeleton gets the same factor to stay level with imageIndex.
            const float factor = frames / previousFrameCount;
            imageIndex *= factor;
            if (s.scaleSkeletonFrame != nullptr) s.scaleSkeletonFrame(this, factor);
        }
        // Stored after the division, which needs the old length. Without this, each later read
        // would scale the position again.
        previousFrameCount = frames;
    }
    return imageIndex;
}

// A skeleton's own frame count wins over the sprite's; with neither a skeleton nor a valid sprite
// the result is 0.
float CInstance::GetImageNumber() const {
    const ObjectServices& s = Object_Services();
    float frames = 0.0f;
    // Asking may make the draw skeleton; the instance is otherwise unchanged.
    if (s.skeletonFrameCount != nullptr && s.skeletonFrameCount(const_cast<CInstance*>(this), &frames)) return frames;
    return float(SpriteFrames(spriteIndex));
}

// The record is made on first use, so instances without a path or time line carry none. Calling a
// setter below creates it even when the value equals the default, and a saved game then includes
// the record.
PathTimelineState& CInstance::PathTimeline() {
    if (pathTimeline == nullptr) pathTimeline = new PathTimelineState();
    return *pathTimeline;
}

void CInstance::SetPathIndex(int32_t value) {
    PathTimeline().pathIndex = value;
}
void CInstance::SetPathPosition(float value) {
    PathTimeline().pathPosition = Clamp01(value);
}
void CInstance::SetPathPositionPrevious(float value) {
    PathTimeline().pathPositionPrevious = Clamp01(value);
}
void CInstance::SetPathSpeed(float value) {
    PathTimeline().pathSpeed = value;
}
void CInstance::SetPathScale(float value) {
    PathTimeline().pathScale = value;
}
void CInstance::SetPathOrientation(float value) {
    PathTimeline().pathOrientation = value;
}
void CInstance::SetPathEndAction(int32_t value) {
    PathTimeline().pathEndAction = value;
}
void CInstance::SetPathStartX(float value) {
    PathTimeline().pathStartX = value;
}
void CInstance::SetPathStartY(float value) {
    PathTimeline().pathStartY = value;
}
void CInstance::SetTimelineIndex(int32_t value) {
    PathTimeline().timelineIndex = value;
}
void CInstance::SetTimelinePosition(float value) {
    // Unlike the two path positions, which are held to 0..1, time-line positions are stored as
    // given.
    PathTimeline().timelinePosition = value;
}
void CInstance::SetTimelinePositionPrevious(float value) {
    PathTimeline().timelinePositionPrevious = value;
}
void CInstance::SetTimelineSpeed(float value) {
    PathTimeline().timelineSpeed = value;
}

// Makes this instance a copy of the source, id included. Fields are assigned directly because the
// setters have side effects: SetSpriteIndex, for example, could reset the image position just
// copied. A null source or the instance itself changes nothing.
void CInstance::CopyFrom(const CInstance* source, bool registerFlag) {
    if (source == nullptr || source == this) return;
    // The old object's lists are left while objectType still names that object; the pointer is
    // cleared only afterwards.
    Object_UnlistInstance(this);
    objectType = nullptr;
    previousFrameCount = -1.0f;

    const int32_t previousId = id;
    id = source->id;
    // The id field already holds the new value, so the map has to be told the old one to find the
    // entry.
    InstanceIds_Rekey(this, previousId);
    spriteIndex = source->spriteIndex;
    sequenceHead = source->sequenceHead;
    sequenceHeadPrevious = source->sequenceHeadPrevious;
    sequenceHeadSpeed = source->sequenceHeadSpeed;
    imageIndex = source->imageIndex;
    imageSpeed = source->imageSpeed;
    imageWrapCarry = source->imageWrapCarry;
    imageXScale = source->imageXScale;
    imageYScale = source->imageYScale;
    imageAngle = source->imageAngle;
    imageAlpha = source->imageAlpha;
    imageBlend = source->imageBlend;
    maskIndex = source->maskIndex;
    depth = source->depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravityDirection = source->gravityDirection;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    const ObjectServices& services = Object_Services();
    // Runs after the sprite and mask indices are copied, so the service sees them in place on both
    // instances.
    if (services.copySkeletons != nullptr) services.copySkeletons(this, source);

    // If the source's box is out of date, the values copied below are too, so this instance is
    // marked as well.
    if ((source->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Object_MarkBBoxDirty(this);
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    objectIndex = source->objectIndex;
    objectType = source->objectType;
    // Listing needs the new type in place. With registerFlag false the copy has a type but is in
    // none of its lists, and the caller has to see to that.
    if (registerFlag && objectType != nullptr) objectType->AddInstance(this);

    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) alarm[i] = source->alarm[i];

    // Source variables are added over this instance's own: shared slots are overwritten, and slots
    // the source lacks keep their values. Empty map entries and entries without a cell are
    // skipped.
    if (source->members != nullptr) {
        for (int32_t i = 0; i < source->members->capacity; ++i) {
            const VarMapEntry& entry = source->members->entries[i];
            if (entry.hash == 0 || entry.cell == nullptr) continue;
            AddRValue(entry.slot, entry.cell, entry.cell->flags);
        }
    }

    // The whole word is replaced, so a flag meant for this instance alone has to be set after this
    // line. The simple-draw bit arrives here too, matching the scale, angle, blend and alpha
    // copied above.
    instanceFlags = source->instanceFlags;

    // A source without a record leaves this instance's own record, if it has one, as it was.
    if (const PathTimelineState* state = source->pathTimeline) {
        SetPathIndex(state->pathIndex);
        SetPathPosition(state->pathPosition);
        SetPathSpeed(state->pathSpeed);
        SetPathScale(state->pathScale);
        SetPathOrientation(state->pathOrientation);
        SetPathEndAction(state->pathEndAction);
        // Written straight to the record, which is only possible because the setters above have
        // already created it.
        pathTimeline->pathPositionPrevious = state->pathPositionPrevious;
        SetTimelineIndex(state->timelineIndex);
        SetTimelinePositionPrevious(state->timelinePositionPrevious);
        SetTimelinePosition(state->timelinePosition);
        SetTimelineSpeed(state->timelineSpeed);
    }
    creationCode = source->creationCode;
    preCreationCode = source->preCreationCode;
    layer = source->layer;
}
