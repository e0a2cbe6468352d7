// The text drawing state: the current font (-1 the built-in font) and the
// horizontal (0 left, 1 centre, 2 right) and vertical (0 top, 1 middle,
// 2 bottom) alignment. Main thread.
#pragma once

#include <cstdint>

// A font that exists becomes current; any other index selects the built-in
// font (-1). Until the font table is loaded no index names a font.
void GR_Text_SetFont(int32_t index);
int32_t GR_Text_GetFont();
// 1 and 2 are kept; every other value becomes 0.
void GR_Text_SetHAlign(int32_t align);
int32_t GR_Text_GetHAlign();
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetVAlign();
// The end-of-game reset: built-in font, left and top.
void GR_Text_ResetState();
// The font table's answer to "does this index name a font" (none until the
// font table installs one).
void GR_Text_SetFontExists(bool (*exists)(int32_t index));
// The installed font test, or null.
using FontExistsTest = bool (*)(int32_t index);
FontExistsTest GR_Text_FontExists();

// Direct calls of compiled scripts.
inline void Draw_SetFont(int32_t index) { GR_Text_SetFont(index); }
inline void Draw_SetHAlign(int32_t align) { GR_Text_SetHAlign(align); }
inline void Draw_SetVAlign(int32_t align) { GR_Text_SetVAlign(align); }
