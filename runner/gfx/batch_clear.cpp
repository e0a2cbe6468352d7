// The clear: whole targets through the device's clear calls, anything
// smaller than a target by a quad drawn over the viewport.
#include <cstring>

#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"

namespace {

constexpr uint32_t kClearColour = 1;
constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kClearStencil = 4;

uint32_t g_LastClearColour = 0;

void ClearViews(const GfxClearTargets& targets, uint32_t colour, float depth, int stencil, uint32_t flags) {
    GR_D3D_SaveStateBlock();
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, 15);
    if ((flags & kClearColour) != 0) {
        g_LastClearColour = colour;
        const float rgba[4] = {
            static_cast<float>(colour & 0xFF) / 255.0f,
            static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 24) & 0xFF) / 255.0f,
        };
        for (int i = 0; i < targets.colourCount; ++i) {
            if (targets.colourViews[i] != nullptr) g_pContext->ClearRenderTargetView(targets.colourViews[i], rgba);
        }
    }
    if ((flags & (kClearDepth | kClearStencil)) != 0 && targets.depthView != nullptr) {
        const uint32_t clearFlags = ((flags & kClearDepth) != 0 ? GFX_CLEAR_DEPTH : 0u) |
                                    ((flags & kClearStencil) != 0 ? GFX_CLEAR_STENCIL : 0u);
        g_pContext->ClearDepthStencilView(targets.depthView, clearFlags, depth, static_cast<uint8_t>(stencil));
    }
    GR_D3D_RestoreStateBlock();
}

// States of the clear quad, set straight into the state block (the render
// state manager's values stay as the game asked).
void SetQuadStates(int stencil, uint32_t flags) {
    GR_D3D_SetRenderState(RS_CULLMODE, 0);
    GR_D3D_SetRenderState(RS_ALPHATESTENABLE, 0);
    GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, (flags & kClearColour) != 0 ? 15 : 0);
    if ((flags & kClearDepth) != 0) {
        GR_D3D_SetRenderState(RS_ZTESTENABLE, 1);
        GR_D3D_SetRenderState(RS_ZFUNC, 8);
        GR_D3D_SetRenderState(RS_ZWRITEENABLE, 1);
    } else {
        GR_D3D_SetRenderState(RS_ZTESTENABLE, 0);
    }
    if ((flags & kClearStencil) != 0) {
        GR_D3D_SetRenderState(RS_STENCILENABLE, 1);
        GR_D3D_SetRenderState(RS_STENCILFUNC, 8);
        GR_D3D_SetRenderState(RS_STENCILREADMASK, 0xFFFFFFFFu);
        GR_D3D_SetRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFFu);
        GR_D3D_SetRenderState(RS_STENCILPASS, 3);
        GR_D3D_SetRenderState(RS_STENCILREF, static_cast<uint32_t>(stencil));
    } else {
        GR_D3D_SetRenderState(RS_STENCILENABLE, 0);
    }
}

void DrawQuad(uint32_t colour, float depth) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    static_assert(sizeof(Vertex) == VERTEX_FORMAT_POS_COLOUR, "format 16 layout");
    const Vertex quad[4] = {
        {-1.0f, -1.0f, depth, colour},
        {-1.0f, 1.0f, depth, colour},
        {1.0f, -1.0f, depth, colour},
        {1.0f, 1.0f, depth, colour},
    };
    void* at = GR_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, VERTEX_FORMAT_POS_COLOUR, 4);
    std::memcpy(at, quad, sizeof quad);
    GR_FlushVerts();
}

void ClearWithQuad(const GfxClearTargets& targets, uint32_t colour, float depth, int stencil, uint32_t flags) {
    // The game's shader is set aside before the matrices change: they would
    // otherwise reach its constants, and the restore below would not.
    GR_Shader_SuspendUser(true);
    Matrix4 world, view, projection;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrix(MATRIX_WORLD, identity);
    GR_SetMatrix(MATRIX_VIEW, identity);
    GR_SetMatrix(MATRIX_PROJECTION, identity);

    GR_D3D_SaveStateBlock();
    SetQuadStates(stencil, flags);
    const bool several = targets.colourCount > 1;
    const bool pushed = several && GR_PushRenderTargets();
    // With the stack full the level is rebound in place, so its bindings are
    // kept to be put back.
    GPUTexture* kept[GR_RENDER_TARGET_SLOTS] = {};
    if (several && !pushed) GR_GetRenderTargetSlots(kept);
    for (int i = 0; i < targets.colourCount; ++i) {
        if (several) {
            // Each target alone; the depth target goes with the first, so a
            // depth or stencil clear still reaches it.
            GR_SetRenderTarget(0, targets.colourTextures[i], i == 0 ? targets.depthTexture : nullptr);
            for (int slot = 1; slot < 4; ++slot) GR_SetRenderTarget(slot, nullptr, nullptr);
        }
        DrawQuad(colour, depth);
    }
    if (pushed) GR_PopRenderTargets();
    if (several && !pushed) GR_SetRenderTargetSlots(kept);
    GR_SetMatrices(&world, &view, &projection);
    GR_D3D_RestoreStateBlock();
    GR_Shader_SuspendUser(false);
}

}  // namespace

void GR_Clear(uint32_t colour, float depth, int stencil, uint32_t flags) {
    if (g_pDevice == nullptr || g_pContext == nullptr || (flags & 7) == 0) return;
    // Vertices queued before the clear belong under it, not on top of it.
    GR_FlushVerts();
    GfxClearTargets targets;
    if (!GR_GetClearTargets(&targets) || targets.colourCount <= 0) return;
    const GfxIntRect& viewport = g_RememberedViewport;
    if (viewport.x == 0 && viewport.y == 0 && viewport.width == targets.width &&
        viewport.height == targets.height) {
        ClearViews(targets, colour, depth, stencil, flags);
    } else {
        ClearWithQuad(targets, colour, depth, stencil, flags);
    }
}

uint32_t GR_LastClearColour() { return g_LastClearColour; }
