// What the instance box and the collision tests share: the mask sprite of an
// instance and its mask rectangle relative to the position, scaled.
#pragma once

#include "runner/core/instance.h"
#include "runner/physics/rotated_box.h"
#include "runner/sprite/sprite.h"

// mask_index when it is 0 or more, else sprite_index; null when that names
// no sprite.
const CSprite* Instance_MaskSprite(const CInstance* instance);
// The mask rectangle relative to the position, scaled (left, top, right,
// bottom; the right and bottom edges one past the last pixel), or the
// sprite's scaled nine-slice box.
SpriteRect Instance_MaskExtents(const CInstance* instance, const CSprite* sprite);
// What the mask tests take of an instance (its box as it stands); rounded
// gives the position rounded to whole numbers (ties to even) for the legacy
// family.
MaskInstance Instance_MaskInput(CInstance* instance, bool rounded);

// Puts an instance moved for a probe back where it stood, with the box it
// had there, when Restore is called or at the end of the scope.
class InstanceProbe {
public:
    explicit InstanceProbe(CInstance* instance)
        : instance_(instance), x_(instance->x), y_(instance->y), left_(instance->bboxLeft),
          top_(instance->bboxTop), right_(instance->bboxRight), bottom_(instance->bboxBottom) {}
    ~InstanceProbe() { Restore(); }
    InstanceProbe(const InstanceProbe&) = delete;
    InstanceProbe& operator=(const InstanceProbe&) = delete;

    void Restore() {
        if (restored_) return;
        restored_ = true;
        instance_->SetPosition(x_, y_);
        instance_->bboxLeft = left_;
        instance_->bboxTop = top_;
        instance_->bboxRight = right_;
        instance_->bboxBottom = bottom_;
    }

private:
    CInstance* instance_;
    float x_, y_, left_, top_, right_, bottom_;
    bool restored_ = false;
};
