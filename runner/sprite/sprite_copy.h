// Sprites copied from other sprites (sprite_duplicate, sprite_assign). The
// per-sprite operations (merging, frames from bitmaps, transparency from
// another sprite) are CSprite members. Main thread.
#pragma once

#include <cstdint>

// A copy of a sprite in a new slot (its name in the name map at once) with
// frames, textures and entries of its own when its frames can be read back;
// the new index, or -1 for an invalid index.
int32_t Sprite_Duplicate(int32_t index);
// Copies the source into the destination (an empty destination slot gets a
// new sprite); false when either index names no sprite slot or the source's
// frames could not be copied.
bool Sprite_Assign(int32_t destination, int32_t source);
