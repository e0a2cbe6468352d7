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
