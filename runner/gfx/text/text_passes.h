// The one or two passes of a text draw: a distance-field drop shadow first
// when the font and effects want one, each pass wrapped in the
// distance-field set-up of such fonts. Shared by the draw_text family and
// the drawing of laid-out text. Main thread.
#pragma once

#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_sdf.h"

// The origin's move in a pass: the drop-shadow offsets of the effects (the
// font's own when none are given) in the shadow pass, none otherwise.
struct TextPassOffset {
    float x = 0.0f, y = 0.0f;
};
inline TextPassOffset TextPass_Offset(const CFontVN& font, bool shadowPass, const FontEffects* effects = nullptr) {
    if (!shadowPass) return {};
    const FontEffects& e = effects ? *effects : font.effects;
    return {e.dropShadowOffsetX, e.dropShadowOffsetY};
}

// Runs draw(shadowPass) once per pass.
template <typename Draw>
void TextPass_Run(const CFontVN& font, const FontEffects* effects, Draw draw) {
    const bool shadow = Font_WantsShadowPass(&font, effects);
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        if (font.sdfEnabled) Font_BeginSDF(&font, pass == 0, effects);
        draw(pass == 0);
        if (font.sdfEnabled) Font_EndSDF();
    }
}
