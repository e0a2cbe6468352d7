// The per-instance collision tests: a point, a rectangle, an ellipse, a
// segment or another instance against the instance's mask. Each refreshes
// the box, rejects by it, then takes the turned rectangle of a kind-2 mask
// or, when precision is asked and the mask is precise, the mask's pixels
// (the legacy family with the integer-box option); otherwise the box
// decides, with the pixel-centre rule for float boxes. A mask that is a
// skeleton is tested against its bounding polygons as posed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "runner/core/value_convert.h"
#include "runner/physics/instance_geometry.h"
#include "runner/sprite/skeleton_instance.h"

namespace {

constexpr int32_t kKindPrecise = 1;
constexpr int32_t kKindRotated = 2;

bool IntegerBoxes() { return Sprite_InclusiveBBox(); }
// The box margins: point, rectangle and instance tests; ellipse, segment
// and skeleton tests.
float BoxMargin() { return IntegerBoxes() ? 1.0f : 0.0f; }
float ShapeMargin() { return IntegerBoxes() ? 1.0f : -0.00001f; }

bool Gone(const CInstance* instance) {
    return (instance->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) != 0;
}

// The mask sprite when it exists and has frames.
const CSprite* UsableMask(const CInstance* instance) {
    const CSprite* sprite = Instance_MaskSprite(instance);
    return sprite != nullptr && sprite->frameCount > 0 ? sprite : nullptr;
}

// A coordinate rounded to the nearest integer (ties to even), clamped.
int32_t Whole(float value) {
    const double rounded = std::nearbyint(double(value));
    if (!(rounded > -2147483648.0)) return INT32_MIN;
    if (rounded > 2147483647.0) return INT32_MAX;
    return int32_t(rounded);
}


// The shared start of the shape tests: the box made current, the instance
// alive, a mask sprite with frames.
const CSprite* Prepare(CInstance* instance) {
    instance->UpdateCollisionSkeleton(true);
    if (Gone(instance)) return nullptr;
    return UsableMask(instance);
}

// The collision skeleton of an instance whose mask is a skeleton, posed by
// Prepare; null otherwise.
SkeletonInstance* SkeletonMask(CInstance* instance) {
    if (!instance->HasSkeletonMask()) return nullptr;
    auto* record = static_cast<SkeletonInstance*>(instance->GetCollisionSkeleton());
    return record != nullptr && record->skeleton != nullptr ? record : nullptr;
}

bool Precise(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_FLAG_PRECISE_MASK) != 0; }

// The overlap running from low to high covers a pixel centre.
bool CoversCentre(float low, float high) { return std::floor(low + 0.5f) != std::floor(high + 0.5f); }

}  // namespace

MaskInstance Instance_MaskInput(CInstance* instance, bool rounded) {
    MaskInstance in;
    // The image index comes from game code: NaN and numbers past the int32
    // range name frame INT32_MIN, which the masks wrap like any other.
    in.frame = Real_TruncateToInt32(instance->GetImageIndex());
    in.bbox = SpriteRect{instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
    in.x = rounded ? float(Whole(instance->x)) : instance->x;
    in.y = rounded ? float(Whole(instance->y)) : instance->y;
    in.xscale = instance->imageXScale;
    in.yscale = instance->imageYScale;
    in.angle = instance->imageAngle;
    return in;
}

RotatedBox CInstance::GetRotatedBox() {
    const CSprite* sprite = Instance_MaskSprite(this);
    if (sprite == nullptr) return RotatedBox::Make(x, y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const SpriteRect e = Instance_MaskExtents(this, sprite);
    return RotatedBox::Make(x, y, e.left, e.top, e.right, e.bottom, imageAngle);
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    const CSprite* sprite = Prepare(this);
    if (sprite == nullptr) return false;
    const float m = BoxMargin();
    if (px >= bboxRight + m || px < bboxLeft || py >= bboxBottom + m || py < bboxTop) return false;
    if (SkeletonInstance* s = SkeletonMask(this)) {
        return s->CollidePoint(s->currentFrame, x, y, imageXScale, imageYScale, imageAngle, px, py);
    }
    if (sprite->collisionKind == kKindRotated && !GetRotatedBox().ContainsPoint(px, py)) return false;
    if (!precise) return true;
    if (sprite->collisionKind != kKindPrecise) return true;
    if (IntegerBoxes()) return sprite->MaskHitPointLegacy(Instance_MaskInput(this, true), Whole(px), Whole(py));
    return sprite->MaskHitPoint(Instance_MaskInput(this, false), px, py);
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    const CSprite* sprite = Prepare(this);
    if (sprite == nullptr) return false;
    const float m = BoxMargin();
    const float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (lx >= bboxRight + m || hx < bboxLeft || ly >= bboxBottom + m || hy < bboxTop) return false;
    if (SkeletonInstance* s = SkeletonMask(this)) {
        return s->CollideRectangle(s->currentFrame, x, y, imageXScale, imageYScale, imageAngle, x1, y1, x2, y2);
    }
    if (sprite->collisionKind == kKindRotated) return GetRotatedBox().IntersectsBox(RotatedBox::Aligned(x1, y1, x2, y2));
    if (precise && Precise(this)) {
        if (IntegerBoxes()) {
            return sprite->MaskHitRectangleLegacy(Instance_MaskInput(this, true), Whole(lx), Whole(ly), Whole(hx), Whole(hy));
        }
        return sprite->MaskHitRectangle(Instance_MaskInput(this, false), lx, ly, hx, hy);
    }
    if (IntegerBoxes()) return true;
    return CoversCentre(std::max(lx, bboxLeft), std::min(hx, bboxRight)) &&
           CoversCentre(std::max(ly, bboxTop), std::min(hy, bboxBottom));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    const CSprite* sprite = Prepare(this);
    if (sprite == nullptr) return false;
    const float m = ShapeMargin();
    float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (lx >= bboxRight + m || hx < bboxLeft || ly >= bboxBottom + m || hy < bboxTop) return false;
    if (SkeletonInstance* s = SkeletonMask(this)) {
        return s->CollideEllipse(s->currentFrame, x, y, imageXScale, imageYScale, imageAngle, lx, ly, hx, hy);
    }
    if (Whole(x1) == Whole(x2) || Whole(y1) == Whole(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
    if (IntegerBoxes()) {
        lx = float(Whole(lx));
        hx = float(Whole(hx));
        ly = float(Whole(ly));
        hy = float(Whole(hy));
    }
    const double cx = (double(lx) + double(hx)) / 2.0, cy = (double(ly) + double(hy)) / 2.0;
    const double a = (double(hx) - double(lx)) / 2.0, b = (double(hy) - double(ly)) / 2.0;
    const bool outsideX = cx < bboxLeft || cx > bboxRight;
    const bool outsideY = cy < bboxTop || cy > bboxBottom;
    if (outsideX && outsideY) {
        // Diagonally off the box: one of its corners must lie in the ellipse.
        const double corners[4][2] = {
            {bboxLeft, bboxTop}, {bboxRight, bboxTop}, {bboxRight, bboxBottom}, {bboxLeft, bboxBottom}};
        bool inside = false;
        for (const auto& corner : corners) {
            const double nx = (corner[0] - cx) / a, ny = (corner[1] - cy) / b;
            if (nx * nx + ny * ny <= 1.0) inside = true;
        }
        if (!inside) return false;
    }
    if (sprite->collisionKind == kKindRotated) {
        return GetRotatedBox().IntersectsEllipse(float(cx), float(cy), float(a), float(b));
    }
    if (precise && Precise(this)) {
        return sprite->MaskHitEllipse(Instance_MaskInput(this, IntegerBoxes()), lx, ly, hx, hy);
    }
    return true;
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    const CSprite* sprite = Prepare(this);
    if (sprite == nullptr) return false;
    const float m = ShapeMargin();
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float right = bboxRight + m;
    if (x2 < bboxLeft || x1 > right) return false;
    // Clipped to the box's columns by moving the ends along the line.
    const double slope = x2 != x1 ? (double(y2) - double(y1)) / (double(x2) - double(x1)) : 0.0;
    float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (x1 < bboxLeft) {
        cx1 = bboxLeft;
        cy1 = float(double(y1) + (double(bboxLeft) - double(x1)) * slope);
    }
    if (x2 > right) {
        cx2 = right;
        cy2 = float(double(y1) + (double(right) - double(x1)) * slope);
    }
    if ((cy1 < bboxTop && cy2 < bboxTop) || (cy1 > bboxBottom + m && cy2 > bboxBottom + m)) return false;
    if (SkeletonInstance* s = SkeletonMask(this)) {
        return s->CollideLine(s->currentFrame, x, y, imageXScale, imageYScale, imageAngle, x1, y1, x2, y2);
    }
    if (sprite->collisionKind == kKindRotated) return GetRotatedBox().IntersectsSegment(cx1, cy1, cx2, cy2);
    if (precise && Precise(this)) {
        if (IntegerBoxes()) {
            return sprite->MaskHitLineLegacy(Instance_MaskInput(this, true), Whole(cx1), Whole(cy1), Whole(cx2), Whole(cy2));
        }
        return sprite->MaskHitLine(Instance_MaskInput(this, false), cx1, cy1, cx2, cy2);
    }
    return true;
}

bool CInstance::CollisionInstance(CInstance* other, bool refresh) {
    if (other == nullptr || other == this || Gone(this) || Gone(other)) return false;
    if (HasSkeletonMask()) return CollisionSkeletonPair(other, true);
    if (other->HasSkeletonMask()) return other->CollisionSkeletonPair(this, true);
    if (refresh) {
        if ((other->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) other->ComputeBoundingBox(true);
        if ((instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) ComputeBoundingBox(true);
    }
    const float m = BoxMargin();
    if (other->bboxLeft >= bboxRight + m || bboxLeft >= other->bboxRight + m || other->bboxTop >= bboxBottom + m ||
        bboxTop >= other->bboxBottom + m) {
        return false;
    }
    const CSprite* mine = UsableMask(this);
    const CSprite* theirs = UsableMask(other);
    if (mine == nullptr || theirs == nullptr) return false;
    const bool precise = mine->collisionKind == kKindPrecise || theirs->collisionKind == kKindPrecise;
    const bool turned = imageAngle != 0.0f || other->imageAngle != 0.0f;
    if (mine->collisionKind == kKindRotated || theirs->collisionKind == kKindRotated || (precise && turned)) {
        if (!GetRotatedBox().IntersectsBox(other->GetRotatedBox())) return false;
    }
    if (precise) {
        const MaskInstance a = Instance_MaskInput(this, false), b = Instance_MaskInput(other, false);
        return IntegerBoxes() ? mine->MaskHitInstanceLegacy(a, theirs, b) : mine->MaskHitInstance(a, theirs, b);
    }
    if (IntegerBoxes()) return true;
    const float left = std::max(bboxLeft, other->bboxLeft), right = std::min(bboxRight, other->bboxRight);
    const float top = std::max(bboxTop, other->bboxTop), bottom = std::min(bboxBottom, other->bboxBottom);
    return std::floor(left + 0.49999f) != std::floor(right + 0.5f) &&
           std::floor(top + 0.49999f) != std::floor(bottom + 0.5f);
}

bool CInstance::CollisionSkeletonPair(CInstance* other, bool precise) {
    UpdateCollisionSkeleton(true);
    other->UpdateCollisionSkeleton(true);
    const float m = ShapeMargin();
    if (other->bboxLeft >= bboxRight + m || bboxLeft >= other->bboxRight + 1.0f || other->bboxTop >= bboxBottom + m ||
        bboxTop >= other->bboxBottom + 1.0f) {
        return false;
    }
    const CSprite* theirs = UsableMask(other);
    if (theirs == nullptr || Gone(this) || Gone(other)) return false;
    SkeletonInstance* mine = SkeletonMask(this);
    if (mine == nullptr) return true;
    // The skeleton decides whether or not precision is asked, as the
    // rotated-rectangle kind does.
    (void)precise;
    if (SkeletonInstance* skeleton = SkeletonMask(other)) {
        return mine->CollideSkeleton(mine->currentFrame, x, y, imageXScale, imageYScale, imageAngle, skeleton,
                                     skeleton->currentFrame, other->x, other->y, other->imageXScale,
                                     other->imageYScale, other->imageAngle);
    }
    const float box[4] = {other->bboxLeft, other->bboxTop, other->bboxRight, other->bboxBottom};
    return mine->CollideMask(mine->currentFrame, x, y, imageXScale, imageYScale, imageAngle, theirs, box,
                             Real_TruncateToInt32(other->GetImageIndex()), other->x, other->y, other->imageXScale,
                             other->imageYScale, other->imageAngle);
}
