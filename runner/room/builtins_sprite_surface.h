// Sprites made from surfaces: sprite_create_from_surface and
// sprite_add_from_surface (rows of the Resource family), and the placeholder
// sprite of multiplayer players. Main thread.
#pragma once

#include <cstdint>

// Points the two surface rows of the Resource family, already registered in
// the family's order, at their functions. Start-up, after the family.
void Builtins_SpriteSurface_Install();
// Makes the sprite a 64 x 64 filled circle in the current drawing colour,
// drawn on a surface and read back; the index, or -1 when the sprite does
// not exist or no surface could be drawn on.
int32_t Sprite_FillPlaceholder(int32_t index);
