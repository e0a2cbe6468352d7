// The instance's bounding box: the mask rectangle scaled about the origin and
// placed at the position, or its turned extents, or the point box without a
// mask sprite; the integer-box option rounds it to whole pixels with
// inclusive right and bottom edges.
#include <algorithm>
#include <cmath>

#include "runner/core/log.h"
#include "runner/debug/profiler.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/physics/instance_geometry.h"
#include "runner/physics/spatial_index.h"
#include "runner/core/instance_ids.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"

namespace {

// Derives an instance's axis-aligned box from its position, scale, angle and mask, and passes the
// change on to the spatial index when asked. UpdateCollisionSkeleton is the refresh step: it poses
// the skeleton if there is one, marks the box dirty when that skeleton is the mask, and calls
// ComputeBoundingBox only for a dirty box. ComputeBoundingBox takes the posed bounds, a point, the
// scaled rectangle or the turned extents, and clears the dirty flag. Posing can run events, so
// callers must expect the instance to be destroyed after a refresh.
float RoundEven(float value) { return std::nearbyint(value); }

}  // namespace

// A negative maskIndex means no separate mask, so the drawn sprite serves. The result can be null,
// which callers have to handle.
const CSprite* Instance_MaskSprite(const CInstance* instance) {
    return Sprite_Get(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
}

// Edges are relative to the origin, before turning, with right and bottom one past the last pixel.
// A sprite box of 0 to 15 with origin 8 and scale 2 gives -16 to 16, which is 16 pixels doubled. A
// negative scale leaves left greater than right, so users must take the minimum and maximum.
SpriteRect Instance_MaskExtents(const CInstance* instance, const CSprite* sprite) {
    const float sx = instance->imageXScale, sy = instance->imageYScale;
    if (sprite->nineSlice != nullptr && sprite->nineSlice->enabled) {
        SpriteRect r = sprite->GetScaledBBox(sx, sy);
        if (Sprite_InclusiveBBox()) {
            r.right += 1.0f;
            r.bottom += 1.0f;
        }
        return r;
    }
    const float l = std::min(sprite->bboxLeft, sprite->bboxRight), r = std::max(sprite->bboxLeft, sprite->bboxRight);
    const float t = std::min(sprite->bboxTop, sprite->bboxBottom), b = std::max(sprite->bboxTop, sprite->bboxBottom);
    const float ox = float(sprite->originX), oy = float(sprite->originY);
    return SpriteRect{sx * (l - ox), sy * (t - oy), sx * (r - ox + 1.0f), sy * (b - oy + 1.0f)};
}

void CInstance::ComputeBoundingBox(bool updateTree) {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_COMPUTE_BOUNDING_BOX);
    // Kept before any field is overwritten, because the index update is given the old edges along
    // with the instance.
    const float oldLeft = bboxLeft, oldTop = bboxTop, oldRight = bboxRight, oldBottom = bboxBottom;
    const bool integer = Sprite_InclusiveBBox();
    const CSprite* sprite = Instance_MaskSprite(this);
    if (sprite != nullptr && HasSkeletonMask()) {
        // A skeleton mask's box is its posed bounds' box, turned with the
        // pose; without polygons the sprite's box serves.
        auto* record = static_cast<SkeletonInstance*>(GetCollisionSkeleton());
        float box[4];
        if (record->GetBoundingBox(box, record->currentFrame, x, y, imageXScale, imageYScale, imageAngle)) {
            bboxLeft = box[0];
            bboxTop = box[1];
            bboxRight = box[2];
            bboxBottom = box[3];
            // Dirty is cleared on each path that sets the box; left set, it would make every
            // refresh compute the box again.
            instanceFlags &= ~(INSTANCE_FLAG_PRECISE_MASK | INSTANCE_FLAG_BBOX_DIRTY);
            if (updateTree) Instance_UpdateSpatialEntry(this, oldLeft, oldTop, oldRight, oldBottom);
            return;
        }
    }
    if (sprite == nullptr) {
        bboxLeft = bboxRight = x;
        bboxTop = bboxBottom = y;
        instanceFlags &= ~(INSTANCE_FLAG_PRECISE_MASK | INSTANCE_FLAG_BBOX_DIRTY);
        return;
    }
    if (imageAngle == 0.0f) {
        if (sprite->nineSlice != nullptr && sprite->nineSlice->enabled) {
            const SpriteRect r = sprite->GetScaledBBox(imageXScale, imageYScale);
            bboxLeft = r.left + x;
            bboxTop = r.top + y;
            bboxRight = r.right + x;
            bboxBottom = r.bottom + y;
        } else {
            // With a sprite box of 0 to 15, origin 8, scale 1 and x 100, left is 92 and right is
            // 92 + 16 = 108, one past the last pixel; the integer option later makes that 107.
            const float l = sprite->bboxLeft, t = sprite->bboxTop, r = sprite->bboxRight, b = sprite->bboxBottom;
            const float ox = float(sprite->originX), oy = float(sprite->originY);
            float left = (l - ox) * imageXScale + x;
            float right = left + imageXScale * (r - l + 1.0f);
            float top = (t - oy) * imageYScale + y;
            float bottom = top + imageYScale * (b - t + 1.0f);
            if (integer) {
                // The order is round, swap, then subtract. At scale -1 the example gives left 108
                // and right 92; swapped and reduced, that is 92 to 107, the same as unmirrored.
                // Subtracting before the swap would give 91 to 108.
                left = RoundEven(left);
                right = RoundEven(right);
                top = RoundEven(top);
                bottom = RoundEven(bottom);
            }
            if (left > right) std::swap(left, right);
            if (top > bottom) std::swap(top, bottom);
            if (integer) {
                right -= 1.0f;
                bottom -= 1.0f;
            }
            bboxLeft = left;
            bboxTop = top;
            bboxRight = right;
            bboxBottom = bottom;
        }
    } else {
        const SpriteRect e = Instance_MaskExtents(this, sprite);
        const float a = imageAngle * 3.1415927f / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        // A corner (ex, ey) turns to (c*ex + s*ey, c*ey - s*ex), with y pointing down. The two
        // terms vary independently over the rectangle, so adding their separate extremes gives the
        // box without turning four corners, and mirrored extents need no swap. Extents of -16 to
        // 16 by -4 to 4 at 90 degrees become about 8 wide and 32 high.
        float left = x + std::min(c * e.left, c * e.right) + std::min(s * e.top, s * e.bottom);
        float right = x + std::max(c * e.left, c * e.right) + std::max(s * e.top, s * e.bottom);
        float top = y + std::min(c * e.top, c * e.bottom) - std::max(s * e.left, s * e.right);
        float bottom = y + std::max(c * e.top, c * e.bottom) - std::min(s * e.left, s * e.right);
        if (integer) {
            left = RoundEven(left);
            top = RoundEven(top);
            right = RoundEven(right) - 1.0f;
            bottom = RoundEven(bottom) - 1.0f;
        }
        bboxLeft = left;
        bboxTop = top;
        bboxRight = right;
        bboxBottom = bottom;
    }
    // The rectangle, ellipse and line tests read this flag before going to the mask's pixels, so
    // it has to follow the current mask sprite.
    if (sprite->collisionKind == 1) {
        instanceFlags |= INSTANCE_FLAG_PRECISE_MASK;
    } else {
        instanceFlags &= ~INSTANCE_FLAG_PRECISE_MASK;
    }
    instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    // A NaN or infinite edge is reported and the function returns before the index update. The bad
    // edges stay in the fields, and as dirty is already cleared, the report does not repeat until
    // something marks the box dirty again.
    if (!std::isfinite(bboxLeft) || !std::isfinite(bboxTop) || !std::isfinite(bboxRight) ||
        !std::isfinite(bboxBottom)) {
        if (objectType != nullptr) {
            Core_RaiseError("Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f "
                            "bottom %f left %f right %f\n",
                            id, objectIndex, Object_GetName(objectIndex), double(bboxTop), double(bboxBottom),
                            double(bboxLeft), double(bboxRight));
        } else {
            Core_RaiseError("Attempting to set Instance id %d with Object Index %d with invalid bound top %f "
                            "bottom %f left %f right %f\n",
                            id, objectIndex, double(bboxTop), double(bboxBottom), double(bboxLeft),
                            double(bboxRight));
        }
        return;
    }
    // With updateTree false the index keeps its old entry, which lets a caller try out a position
    // and then put the instance back.
    if (updateTree) Instance_UpdateSpatialEntry(this, oldLeft, oldTop, oldRight, oldBottom);
}

void CInstance::UpdateCollisionSkeleton(bool updateTree) {
    SkeletonInstance* mask = Instance_GetMaskSkeleton(this);
    // The mask's own skeleton has priority; otherwise the drawn one is posed, even when it is not
    // what collisions use.
    SkeletonInstance* record = mask != nullptr ? mask : GetSkeletonInstance();
    if (record != nullptr && record->skeleton != nullptr) {
        const CSprite* maskSprite = Instance_MaskSprite(this);
        float frame = 0.0f;
        // A kind-3 mask sprite is posed at frame 0; otherwise the image index picks the frame. The
        // wrap carry is added for the drawn skeleton alone and zeroed at once, so a second refresh
        // does not count it twice.
        if (maskSprite == nullptr || maskSprite->collisionKind != 3) {
            frame = GetImageIndex();
            if (mask == nullptr) {
                frame += imageWrapCarry;
                imageWrapCarry = 0.0f;
            }
        }
        // Copied before posing, because afterwards the object may no longer be there to read;
        // looking the id up and comparing pointers touches no member.
        const int32_t self = id;
        {
            // Only the draw skeleton's pose is the drawing instance's: its
            // animation events are the instance's.
            DrawingInstanceScope drawing(mask == nullptr ? this : nullptr);
            record->Pose(frame, imageXScale, imageYScale, imageAngle, this, nullptr);
        }
        // The pose's events may have destroyed the instance.
        if (Instance_FindById(self) != this) return;
        if ((instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) != 0) return;
        // A new pose moves the polygons even when position, scale and angle are unchanged, so the
        // old box cannot be kept.
        if (HasSkeletonMask()) instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    }
    if ((instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) ComputeBoundingBox(updateTree);
}

void* CInstance::GetMaskSkeleton() { return Instance_GetMaskSkeleton(this); }

// Once maskIndex is set, the drawn skeleton is out of the question for collisions, even if the
// mask has no skeleton. Without a mask, the drawn one counts only for a kind-3 sprite.
void* CInstance::GetCollisionSkeleton() {
    if (maskIndex >= 0) return GetMaskSkeleton();
    const CSprite* sprite = Sprite_Get(spriteIndex);
    return sprite != nullptr && sprite->collisionKind == 3 ? GetSkeletonInstance() : nullptr;
}

// Kind 3 alone is not enough: with no skeleton to pose, this is false and the sprite's rectangle
// is used instead.
bool CInstance::HasSkeletonMask() {
    const CSprite* sprite = Instance_MaskSprite(this);
    return sprite != nullptr && sprite->collisionKind == 3 && GetCollisionSkeleton() != nullptr;
}
