// Script built-ins of the sprites: the draw_sprite family (Graphic family)
// and the sprite queries and settings of the Resource family.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"
#include "runner/core/rvalue.h"

struct CInstance;

// Points the draw_sprite rows of the draw family, already registered in that
// family's order, at the sprite drawers: draw_sprite, draw_sprite_ext,
// draw_sprite_part, draw_sprite_part_ext, draw_sprite_general,
// draw_sprite_stretched, draw_sprite_stretched_ext, draw_sprite_tiled,
// draw_sprite_tiled_ext, draw_sprite_pos. Start-up, after the draw family.
void Builtins_Sprite_Install();
// sphere_is_visible, a name of the game family (registered by its table).
std::span<const BuiltinRow> Builtins_SpriteGameRows();
// Adds sphere_is_visible on its own (tests of the sprite area).
void Builtins_SpriteGame_Register();

// Points the sprite rows of the Resource family, already registered in that
// family's order, at the sprite table: sprite_exists, sprite_get_name,
// sprite_get_number, sprite_get_width, sprite_get_height,
// sprite_get_xoffset, sprite_get_yoffset, sprite_get_bbox_mode,
// sprite_get_bbox_left/_right/_top/_bottom, sprite_get_speed,
// sprite_get_speed_type, sprite_set_speed, sprite_get_tpe, sprite_set_offset,
// sprite_delete, sprite_prefetch, sprite_flush, sprite_set_cache_size,
// sprite_set_cache_size_ext, sprite_set_bbox_mode, sprite_set_bbox,
// sprite_collision_mask, sprite_set_alpha_from_sprite, the nine-slice rows,
// sprite_add, sprite_add_ext, sprite_replace, sprite_duplicate,
// sprite_assign, sprite_merge, sprite_save, sprite_save_strip and the _multi
// residency rows. Start-up, after the Resource family registered.
void Builtins_SpriteResource_Install();

// Adds sprite_get_uvs, sprite_get_texture, sprite_get_info and
// sprite_get_convex_hull, in that order, at the head of the graphics
// family's sprite rows. Start-up; the member
// names of sprite_get_info's structs are looked up again on its next call.
void Builtins_SpriteInfo_Register();

// A sprite argument at a position read as the sprite built-ins read it: a
// sprite reference or number naming a sprite of the table; raises the type
// or invalid-reference error (with the running built-in's name) and answers
// -1 otherwise.
int32_t Sprite_CheckedArgument(RValue* args, int argc, int position);
// The same without the table check: the index of a sprite reference or
// number, named or not; raises the type error and answers -1 for undefined,
// structs and references of other types.
int32_t Sprite_UncheckedArgument(RValue* args, int argc, int position);

// Points gpu_set_sprite_cull and gpu_get_sprite_cull of the 3D family,
// already registered, at the sprite-culling switch. Start-up, after that family.
void Builtins_SpriteCull_Install();

// Direct calls of compiled scripts. A negative sub-image draws the
// instance's image index and needs self to be an instance (else the call's
// "can only be called with a negative index from an instance" error); a
// missing sprite raises "Unable to render sprite %d\n".
void Draw_SpriteAt(CInstance* self, int32_t sprite, float subimg, float x, float y);
void Draw_SpriteExt(CInstance* self, int32_t sprite, float subimg, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
// sprite_get_texture for compiled code: a pointer value holding the handle of
// the frame's texture page entry, the frame's texture id for a sprite that
// keeps ids instead of entries, -1 without frames; raises for a missing
// sprite and for vector and skeleton sprites (setting nothing).
void Sprite_GetTextureValue(RValue* result, int32_t sprite, int32_t subimg);
