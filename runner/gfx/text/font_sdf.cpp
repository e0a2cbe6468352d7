// The distance-field passes of text drawing.
#include "runner/gfx/text/font_sdf.h"

#include <algorithm>
#include <string>

#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_freetype.h"
#include "runner/gfx/texture_table.h"

// Sets up and takes down the shader state around each pass of a distance-field text draw.
// Font_InitSDFShaders fills the shader table once, and Font_BeginSDF then picks one of its
// entries, loads the uniforms from the effect settings and switches the texture filters. The pass
// number and the old filters stay in file-level state until Font_EndSDF puts things back. Passes
// do not nest, so each begun pass has to be ended before the next can start.
const char* const FONT_SDF_SHADER = "__zq_sdf_shader";
const char* const FONT_SDF_EFFECT_SHADER = "__zq_sdf_effect_shader";
const char* const FONT_SDF_BLUR_SHADER = "__zq_sdf_blur_shader";

namespace {

enum Uniform : int {
    U_DIST_UV,
    U_DRAW_GLOW,
    U_GLOW_MINMAX,
    U_GLOW_COL,
    U_DRAW_OUTLINE,
    U_OUTLINE_THRESH,
    U_OUTLINE_COL,
    U_CORE_THRESH,
    U_CORE_COL,
    U_BLUR_MINMAX,
    U_BLUR_COL,
    U_COUNT
};
// In the order of the Uniform enum, whose values index both this list and the handles; a new
// uniform needs an entry in both at the same place.
const char* const kUniformNames[U_COUNT] = {
    "vn_SDF_Dist_UV",      "vn_SDF_DrawGlow",     "vn_SDF_Glow_MinMax", "vn_SDF_Glow_Col",
    "vn_SDF_DrawOutline",  "vn_SDF_Outline_Thresh", "vn_SDF_Outline_Col", "vn_SDF_Core_Thresh",
    "vn_SDF_Core_Col",     "vn_SDF_Blur_MinMax",  "vn_SDF_Blur_Col",
};

// One engine shader: its table index (checked against its name at use, so a
// table read since gives no stale shader) and its uniform handles.
struct EngineShader {
    const char* name;
    int32_t index = -1;
    int handles[U_COUNT];
};
// Indexed by pass number: 0 plain, 1 effects, 2 shadow.
EngineShader g_shaders[3] = {{FONT_SDF_SHADER, -1, {}}, {FONT_SDF_EFFECT_SHADER, -1, {}}, {FONT_SDF_BLUR_SHADER, -1, {}}};

int32_t g_activePass = -1;
int g_savedStage = 0;
uint32_t g_savedFilters[2] = {};

ShaderEntry* ShaderOf(int32_t pass) {
    ShaderEntry* e = Shader_Get(g_shaders[pass].index);
    return e && e->name == g_shaders[pass].name ? e : nullptr;
}

void SetColour(int handle, uint32_t colour, float alpha) {
    // The lowest byte of the colour is its first component, so 0x0000FF gives (1, 0, 0, alpha).
    Shader_SetUniformFloats(handle, 4, float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                            float((colour >> 16) & 0xFF) / 255.0f, alpha);
}

// The glyph texture's size in pixels; false without one.
bool TextureSize(const CFontVN& font, float* width, float* height) {
    const TexturePageEntry* page = font.GetPageEntry();
    // A font on a texture page is measured by the whole page texture, not by its own part of it.
    const TextureEntry* t = GR_Texture_GetEntry(page ? page->textureId : font.GetTexture());
    if (!t || t->width == 0 || t->height == 0) return false;
    *width = float(t->width);
    *height = float(t->height);
    return true;
}

}  // namespace

float FontSDF_Threshold(float v, int32_t spread) {
    // With a spread of 8, t is 1/16: the edge (v = 0) gives 0.5 and v = 4 gives 0.25, so
    // thresholds fall going outwards. The max keeps a spread of 0 from dividing by zero.
    const float t = 1.0f / (2.0f * float(std::max(spread, 1)));
    return std::clamp(1.0f - (v * t + 0.5f), 0.001f, 0.9999f);
}

void FontSDF_BlurRange(float thickness, float softness, int32_t spread, float out[2]) {
    const float t = 1.0f / (2.0f * float(std::max(spread, 1)));
    const float h = softness / 2.0f;
    out[0] = FontSDF_Threshold(thickness + h, spread);
    // With thickness 0, softness 4 and spread 8 the range is 0.375 to 0.625. A large softness can
    // take this end past 1.
    out[1] = 1.0f - ((thickness - h) * t + 0.5f);
}

void Font_InitSDFShaders() {
    for (EngineShader& s : g_shaders) {
        s.index = Shader_FindByName(s.name);
        const ShaderEntry* e = Shader_Get(s.index);
        // Handles of a missing shader are reset to -1, so none survive from an earlier lookup.
        for (int u = 0; u < U_COUNT; ++u) s.handles[u] = e ? Shader_FindUniform(e, kUniformNames[u]) : -1;
    }
}

bool Font_WantsShadowPass(const CFontVN* font, const FontEffects* effects) {
    if (!font || Shader_Current() != nullptr || !font->sdfEnabled) return false;
    const FontEffects& e = effects ? *effects : font->effects;
    return e.effectsEnabled && e.dropShadowEnable;
}

void Font_BeginSDF(const CFontVN* font, bool shadowPass, const FontEffects* effects) {
    float width = 0.0f, height = 0.0f;
    if (!font || !TextureSize(*font, &width, &height)) return;
    // Comes before the user-shader test, so a runtime font's spread is passed on even when the
    // text is drawn with the user's own shader.
    if (font->IsRuntimeFont()) Font_GiveSpread(font->sdfSpread, font->name.c_str());
    const FontEffects& e = effects ? *effects : font->effects;
    if (Shader_Current() != nullptr) return;
    // A shadow pass asked for while the drop shadow is off falls back to the effects pass.
    const int32_t pass = !e.effectsEnabled ? 0 : shadowPass && e.dropShadowEnable ? 2 : 1;
    ShaderEntry* shader = ShaderOf(pass);
    if (!shader || g_activePass != -1) return;
    Shader_SetPending(shader);
    Shader_Apply();

    const int* u = g_shaders[pass].handles;
    const int32_t s = std::max(font->sdfSpread, 1);
    auto thr = [s](float v) { return FontSDF_Threshold(v, s); };
    if (pass == 0 || pass == 1) {
        Shader_SetUniformFloats(u[U_DIST_UV], 2, width * 0.4f / float(s), height * 0.4f / float(s), 0, 0);
    }
    if (pass == 1) {
        Shader_SetUniformFloats(u[U_DRAW_GLOW], 1, e.glowEnable ? 1.0f : 0.0f, 0, 0, 0);
        // The end of the glow lies farther out and so has the lower threshold, which is why it is
        // passed first as the minimum.
        Shader_SetUniformFloats(u[U_GLOW_MINMAX], 2, thr(e.thickness + e.glowEnd), thr(e.thickness + e.glowStart), 0, 0);
        SetColour(u[U_GLOW_COL], e.glowColour, e.glowAlpha);
        Shader_SetUniformFloats(u[U_DRAW_OUTLINE], 1, e.outlineEnable ? 1.0f : 0.0f, 0, 0, 0);
        Shader_SetUniformFloats(u[U_OUTLINE_THRESH], 1, thr(e.thickness + e.outlineDistance), 0, 0, 0);
        SetColour(u[U_OUTLINE_COL], e.outlineColour, e.outlineAlpha);
        Shader_SetUniformFloats(u[U_CORE_THRESH], 1, thr(e.thickness), 0, 0, 0);
        SetColour(u[U_CORE_COL], e.coreColour, e.coreAlpha);
    }
    if (pass == 2) {
        float range[2];
        FontSDF_BlurRange(e.thickness, e.dropShadowSoftness, s, range);
        Shader_SetUniformFloats(u[U_BLUR_MINMAX], 2, range[0], range[1], 0, 0);
        SetColour(u[U_BLUR_COL], e.dropShadowColour, e.dropShadowAlpha);
    }
    // The stage is kept with its filters, so that the restore hits the same stage even if
    // g_BaseTextureStage changes during the pass.
    g_savedStage = g_BaseTextureStage;
    for (int f = 0; f < 2; ++f) {
        g_savedFilters[f] = RenderStateManager::GetSamplerState(g_savedStage, SS_MAGFILTER + f);
        RenderStateManager::SetSamplerState(g_savedStage, SS_MAGFILTER + f, 1);
    }
    // Set last: after any early return above, no pass counts as active and Font_EndSDF does
    // nothing.
    g_activePass = pass;
}

void Font_EndSDF() {
    if (g_activePass == -1) return;
    // The pass's glyphs are drawn with its filtering before it is restored.
    GR_FlushVerts();
    for (int f = 0; f < 2; ++f) RenderStateManager::SetSamplerState(g_savedStage, SS_MAGFILTER + f, g_savedFilters[f]);
    Shader_SetPending(nullptr);
    Shader_Apply();
    g_activePass = -1;
}

int32_t Font_ActiveSDFPass() { return g_activePass; }
