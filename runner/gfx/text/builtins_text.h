// The script face of text drawing: the draw_text family and string_width,
// string_height, string_width_ext and string_height_ext.
#pragma once

// Points the draw family's draw_text rows at the text drawers (after the
// draw family registered them).
void Builtins_DrawText_Install();
// Adds the text-measuring rows (in the sprites-and-text-measuring part of the
// graphics family).
void Builtins_TextMeasure_Register();
