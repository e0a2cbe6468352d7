// The font resource built-ins: font_exists, the font_get_* queries, sprite
// fonts (font_add_sprite, font_replace_sprite and their _ext forms),
// font_add (fonts from files), font_delete, the anti-aliasing switch of
// font_add and font_set_cache_size; the built-in variable
// font_texture_page_size.
#pragma once

// Points the resource family's font rows at the font table (after the
// family registered them).
void Builtins_FontResource_Install();
// The anti-aliasing switch that fonts added from files take (on at start).
bool Font_AddAntialiasEnabled();
// Registers font_texture_page_size (the graphics-and-audio registrar).
void Font_RegisterBuiltinVariables();
