// The font resource built-ins: font_exists, the font_get_* queries, sprite
// fonts (font_add_sprite, font_replace_sprite and their _ext forms),
// font_add (fonts from files), font_delete, the anti-aliasing switch of
// font_add and font_set_cache_size; the built-in variable
// font_texture_page_size; the graphics family's font rows (font_get_info,
// font_cache_glyph, font_get_uvs, font_get_texture, the distance-field
// switches and font_enable_effects).
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// Points the resource family's font rows at the font table (after the
// family registered them).
void Builtins_FontResource_Install();
// The graphics family's font rows, in its order. The family forgets
// font_get_info's member slots (FontInfo_ForgetSlots) before adding them.
std::span<const BuiltinRow> Builtins_FontRows();
// The anti-aliasing switch that fonts added from files take (on at start).
bool Font_AddAntialiasEnabled();
// Registers font_texture_page_size (the graphics-and-audio registrar).
void Font_RegisterBuiltinVariables();
