// font_get_info's struct: a font's settings, its effect settings and every
// glyph record, built as plain script structs whose member names and value
// kinds callers rely on. Main thread only.
#pragma once

struct RValue;
class CFontVN;

// Sets result to a new struct describing the font (members in the order
// ascenderOffset, ascender, size, spriteIndex, texture, name, bold, italic,
// freetype, sdfSpread, sdfEnabled, effectsEnabled, effectParams, glyphs).
void FontInfo_Struct(const CFontVN& font, RValue* result);
// Forgets the member-name slots looked up so far: the next game makes its
// variable-name tables anew (the family's registration calls it).
void FontInfo_ForgetSlots();
