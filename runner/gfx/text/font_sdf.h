// Drawing distance-field fonts: the three engine shaders (plain, effects,
// and the blurred drop shadow) found after the game data loads, and the set-up
// around each pass of a text draw: the shader, its uniforms from the effect
// settings, and linear filtering of the glyph texture. Main thread only.
#pragma once

#include <cstdint>

class CFontVN;
struct FontEffects;

// The engine shaders' names.
extern const char* const FONT_SDF_SHADER;
extern const char* const FONT_SDF_EFFECT_SHADER;
extern const char* const FONT_SDF_BLUR_SHADER;

// Looks the three shaders and their uniforms up by name (after all chunks
// are read); a missing shader leaves its pass without one.
void Font_InitSDFShaders();
// True when the font draws a drop-shadow pass first: no user shader set, a
// distance-field font, and effects (the given ones, else the font's) with
// effects and the drop shadow on.
bool Font_WantsShadowPass(const CFontVN* font, const FontEffects* effects = nullptr);
// Sets the pass's shader and uniforms and linear filtering; nothing while a
// user shader is set, the shader is missing or a pass is active.
void Font_BeginSDF(const CFontVN* font, bool shadowPass, const FontEffects* effects = nullptr);
// Ends the active pass: filtering restored and the shader cleared.
void Font_EndSDF();
// The active pass kind (0 plain, 1 effects, 2 shadow), -1 when none.
int32_t Font_ActiveSDFPass();

// The threshold a distance v pixels outside the edge has in a field of the
// spread: clamp(1 - (v / (2 spread) + 0.5), 0.001, 0.9999).
float FontSDF_Threshold(float v, int32_t spread);
// The drop shadow's blur range (low clamped, high not).
void FontSDF_BlurRange(float thickness, float softness, int32_t spread, float out[2]);
