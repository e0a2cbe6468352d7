// The current font and text alignment.
#include "runner/gfx/text_state.h"

namespace {
int32_t g_font = -1;
int32_t g_hAlign = 0;
int32_t g_vAlign = 0;
bool (*g_fontExists)(int32_t) = nullptr;

int32_t Alignment(int32_t align) { return align == 1 || align == 2 ? align : 0; }
}  // namespace

// The font is tested only here, when it is set; g_font is not checked again if the font later goes
// away.
void GR_Text_SetFont(int32_t index) { g_font = g_fontExists != nullptr && g_fontExists(index) ? index : -1; }
int32_t GR_Text_GetFont() { return g_font; }
void GR_Text_SetHAlign(int32_t align) { g_hAlign = Alignment(align); }
int32_t GR_Text_GetHAlign() { return g_hAlign; }
void GR_Text_SetVAlign(int32_t align) { g_vAlign = Alignment(align); }
int32_t GR_Text_GetVAlign() { return g_vAlign; }
// Leaves g_fontExists installed, so fonts can be selected again straight after a reset.
void GR_Text_ResetState() {
    g_font = -1;
    g_hAlign = 0;
    g_vAlign = 0;
}
// The current g_font is not tested against the new function.
void GR_Text_SetFontExists(bool (*exists)(int32_t index)) { g_fontExists = exists; }
FontExistsTest GR_Text_FontExists() { return g_fontExists; }
