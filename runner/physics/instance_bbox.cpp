// Instance bounding boxes as the spatial index needs them: the unrotated box
// of the mask or sprite, scaled about the origin, or the point box.
#include <cmath>

#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/physics/spatial_index.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/console.h"

void Instance_ComputeBoundingBox(CInstance* instance, bool updateIndex) {
    const float oldLeft = instance->bboxLeft;
    const float oldTop = instance->bboxTop;
    const float oldRight = instance->bboxRight;
    const float oldBottom = instance->bboxBottom;
    instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    const CSprite* sprite = Sprite_Get(instance->maskIndex);
    if (sprite == nullptr) sprite = Sprite_Get(instance->spriteIndex);
    if (sprite == nullptr) {
        // Without a shape the box is the point; it never moves an entry.
        instance->bboxLeft = instance->bboxRight = instance->x;
        instance->bboxTop = instance->bboxBottom = instance->y;
        return;
    }
    const float sx = instance->imageXScale;
    const float sy = instance->imageYScale;
    const float ox = float(sprite->originX);
    const float oy = float(sprite->originY);
    instance->bboxLeft = instance->x + (sprite->bboxLeft - ox) * sx;
    instance->bboxRight = instance->x + (sprite->bboxRight + 1.0f - ox) * sx - 1.0f;
    instance->bboxTop = instance->y + (sprite->bboxTop - oy) * sy;
    instance->bboxBottom = instance->y + (sprite->bboxBottom + 1.0f - oy) * sy - 1.0f;
    if (!std::isfinite(instance->bboxLeft) || !std::isfinite(instance->bboxTop) ||
        !std::isfinite(instance->bboxRight) || !std::isfinite(instance->bboxBottom)) {
        g_pDebugConsole->Output(
            "Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f "
            "bottom %f "
            "left %f right %f\n",
            instance->id, instance->objectIndex, Object_GetName(instance->objectIndex),
            double(instance->bboxTop), double(instance->bboxBottom), double(instance->bboxLeft),
            double(instance->bboxRight));
        return;
    }
    if (updateIndex) Instance_UpdateSpatialEntry(instance, oldLeft, oldTop, oldRight, oldBottom);
}
