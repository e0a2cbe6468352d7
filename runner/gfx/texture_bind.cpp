// Where textures are bound: the eight pixel-shader stages (the white texture
// stands in on empty ones) and the render-target stack of nine levels, each
// with four colour slots and a depth slot, that surfaces push and pop.
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_internal.h"

namespace {

constexpr int kStages = 8;
constexpr int kLevels = 9;
constexpr int kSlots = GR_RENDER_TARGET_SLOTS;
constexpr int kDepthSlot = 4;

// Textures recorded per stage, not owned. Null means the white texture stands in, so a texture
// without a shader view is recorded as null too.
GPUTexture* g_stages[kStages] = {};
// One row per stack level, colour in slots 0 to 3 and depth in slot 4. The pointers are not owned,
// so a texture must leave through GR_ForgetRenderTargetSlots before it is freed.
GPUTexture* g_targets[kLevels][kSlots] = {};
int g_level = 0;
GfxRenderTargetView* g_backBufferView = nullptr;
int g_backBufferWidth = 0;
int g_backBufferHeight = 0;

void BindView(int stage, GfxShaderResourceView* view) {
    GfxShaderResourceView* views[1] = {view};
    g_pContext->PSSetShaderResources(uint32_t(stage), 1, views);
}

// The white texture's view, made resident first; null without one.
GfxShaderResourceView* WhiteView() {
    GPUTexture* white = GR_WhiteTexture();
    if (!white) return nullptr;
    GPUTexture_MakeReady(white, false, -1);
    return white->d3d ? white->d3d->srv.get() : nullptr;
}

}  // namespace

// The state record is written first and keeps the texture even when GR_BindStageTexture turns the
// binding down.
void GR_SetTexture(int stage, GPUTexture* texture) {
    RenderStateManager::SetTextureSlot(stage, texture);
    GR_BindStageTexture(stage, texture, false);
}

GPUTexture* GR_GetStageTexture(int stage) {
    return stage >= 0 && stage < kStages ? g_stages[stage] : nullptr;
}

void GR_BindStageTexture(int stage, GPUTexture* texture, bool forced) {
    if (stage < 0 || stage >= kStages) return;
    // An unforced call skips a texture that is already bound and, above level 0, refuses one that
    // the current level draws into. GR_ApplyRenderTargets forces its unbinding, so neither test
    // can stop it.
    if (!forced) {
        if (g_stages[stage] == texture) return;
        if (texture && g_level > 0) {
            if (g_targets[g_level][kDepthSlot] == texture) {
                Core_OutputPrintf("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (int slot = 0; slot < 4; ++slot) {
                if (g_targets[g_level][slot] == texture) {
                    Core_OutputPrintf("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
        }
    }
    if (!g_pDevice || !g_pContext) return;
    if (!texture) {
        g_stages[stage] = nullptr;
        BindView(stage, WhiteView());
        GR_CountTextureSwap();
        return;
    }
    // The stage held the white texture until now, so its sampler state has to be applied afresh
    // for a real texture.
    if (!g_stages[stage]) GR_D3D_MarkSamplerDirty(stage);
    int mipMode = int(RenderStateManager::GetAppliedSamplerState(stage, SS_MIPENABLE));
    // Made ready before the binding is recorded: a re-creation releases the
    // old objects, which forgets the stages they were bound on.
    GPUTexture_MakeReady(texture, true, mipMode);
    // Only a texture with a shader view is recorded. Otherwise white is bound and
    // GR_GetStageTexture answers null for this stage.
    if (texture->d3d && texture->d3d->srv) {
        g_stages[stage] = texture;
        BindView(stage, texture->d3d->srv.get());
    } else {
        g_stages[stage] = nullptr;
        BindView(stage, WhiteView());
    }
    GR_CountTextureSwap();
}

// The white view is fetched once and bound directly, so these eight binds do not count as texture
// swaps.
void GR_ResetStageTextures() {
    if (!g_pDevice || !g_pContext) return;
    GfxShaderResourceView* white = WhiteView();
    for (int stage = 0; stage < kStages; ++stage) {
        g_stages[stage] = nullptr;
        BindView(stage, white);
    }
}

void GR_ForgetStageTextures() {
    for (GPUTexture*& t : g_stages) t = nullptr;
}

// Clears the record only; the device binding is left to the caller.
void GR_ForgetStageTexture(const GPUTexture* texture) {
    for (GPUTexture*& t : g_stages) {
        if (t == texture) t = nullptr;
    }
}

// The new level starts as a copy of the one below, so the bound targets stay right and nothing is
// rebound. With nine levels, a push at level 8 fails and changes nothing.
bool GR_PushRenderTargets() {
    if (g_level >= kLevels - 1) return false;
    ++g_level;
    std::memcpy(g_targets[g_level], g_targets[g_level - 1], sizeof(g_targets[0]));
    return true;
}

bool GR_PopRenderTargets() {
    // Vertices still in the batch belong to the level being left, so they are drawn before its
    // targets are replaced. At level 0 the pop only binds the same targets again.
    GR_FlushVerts();
    if (g_level > 0) --g_level;
    GR_ApplyRenderTargets();
    return true;
}

void GR_GetRenderTargetSlots(GPUTexture* slots[GR_RENDER_TARGET_SLOTS]) {
    std::memcpy(slots, g_targets[g_level], sizeof(g_targets[0]));
}

void GR_SetRenderTargetSlots(GPUTexture* const slots[GR_RENDER_TARGET_SLOTS]) {
    GR_FlushVerts();
    std::memcpy(g_targets[g_level], slots, sizeof(g_targets[0]));
    GR_ApplyRenderTargets();
}

bool GR_SetRenderTarget(int slot, GPUTexture* texture, GPUTexture* depthTexture) {
    GR_FlushVerts();
    if (slot < 0 || slot > 3) return false;
    g_targets[g_level][slot] = texture;
    // Slot 0 also decides the depth slot: without a separate depth texture the colour texture
    // supplies its own depth view. Setting slot 0 to null with no depth texture therefore empties
    // both, while slots 1 to 3 leave depth alone.
    if (slot == 0) g_targets[g_level][kDepthSlot] = depthTexture ? depthTexture : texture;
    GR_ApplyRenderTargets();
    return true;
}

void GR_ApplyRenderTargets() {
    if (!g_pDevice || !g_pContext) return;
    GfxRenderTargetView* views[4] = {};
    bool anyColour = false;
    for (int slot = 0; slot < 4; ++slot) {
        GPUTexture* t = g_targets[g_level][slot];
        if (!t) continue;
        if (!t->d3d) SetupD3DTexture(t, -1, nullptr, 0, 0);
        if (!t->d3d) continue;
        // Drawing makes the resolved copy stale; the flag tells a later GPUTexture_MakeReady with
        // resolve that there is work to do.
        if (t->d3d->flags & GPUTEXD3D_MULTISAMPLED) t->d3d->flags |= GPUTEXD3D_UNRESOLVED;
        views[slot] = t->d3d->rtv.get();
        anyColour = anyColour || views[slot];
        // A texture that becomes a target leaves the stages it was bound to,
        // in the state record too, so a later state restore does not try to
        // bind it back while it is drawn into.
        for (int stage = 0; stage < kStages; ++stage) {
            if (g_stages[stage] == t) GR_BindStageTexture(stage, nullptr, true);
            if (RenderStateManager::GetTextureSlot(stage) == t) RenderStateManager::SetTextureSlot(stage, nullptr);
        }
    }
    GfxDepthStencilView* depth = nullptr;
    if (GPUTexture* d = g_targets[g_level][kDepthSlot]) {
        if (!d->d3d) SetupD3DTexture(d, -1, nullptr, 0, 0);
        if (d->d3d) depth = d->d3d->dsv.get();
    }
    // The back buffer is used only when the level yields neither a colour nor a depth view, so a
    // depth-only level still draws into its own depth buffer.
    if (!anyColour && !depth) {
        views[0] = g_backBufferView;
        depth = nullptr;
    }
    // All four views are passed even when some are null, which unbinds the colour slots this level
    // does not use.
    g_pContext->OMSetRenderTargets(4, views, depth);
}

int GR_RenderTargetLevel() { return g_level; }

GPUTexture* GR_GetRenderTargetSlot(int slot) {
    return slot >= 0 && slot < kSlots ? g_targets[g_level][slot] : nullptr;
}

// Only the record is emptied; the device keeps its targets until the next GR_ApplyRenderTargets.
void GR_ResetRenderTargetStack() {
    std::memset(g_targets, 0, sizeof(g_targets));
    g_level = 0;
}

void GR_ForgetRenderTargetSlots(GPUTexture* texture) {
    // Levels above the current one may keep old pointers, but they are never read: a push
    // overwrites the whole row before it becomes current.
    for (int level = 0; level <= g_level; ++level) {
        for (GPUTexture*& t : g_targets[level]) {
            if (t == texture) t = nullptr;
        }
    }
}

// Searches every level up to the current one, not just the top, because a pop would bring a lower
// level's targets back. Depth slots do not count.
bool GR_IsCurrentColourTarget(const GPUTexture* texture) {
    for (int level = 0; level <= g_level; ++level) {
        for (int slot = 0; slot < 4; ++slot) {
            if (g_targets[level][slot] == texture) return true;
        }
    }
    return false;
}

void GR_SetBackBufferView(GfxRenderTargetView* view, int width, int height) {
    g_backBufferView = view;
    g_backBufferWidth = width;
    g_backBufferHeight = height;
}

// Gathers what a clear must touch. Colour views are packed without gaps: with slots 0 and 2 set
// they land at 0 and 1 and colourCount is 2. The first usable colour texture gives the size. With
// no usable colour the back buffer is returned without depth, and false means there is nothing to
// clear.
bool GR_GetClearTargets(GfxClearTargets* targets) {
    *targets = GfxClearTargets{};
    if (!g_pDevice || !g_pContext) return false;
    for (int slot = 0; slot < 4; ++slot) {
        GPUTexture* t = g_targets[g_level][slot];
        if (!t) continue;
        GPUTexture_MakeReady(t, false, -1);
        if (!t->d3d || !t->d3d->rtv) continue;
        if (targets->colourCount == 0) {
            targets->width = t->width;
            targets->height = t->height;
        }
        targets->colourViews[targets->colourCount] = t->d3d->rtv.get();
        targets->colourTextures[targets->colourCount] = t;
        ++targets->colourCount;
    }
    if (targets->colourCount == 0) {
        if (!g_backBufferView) return false;
        targets->colourViews[0] = g_backBufferView;
        targets->colourCount = 1;
        targets->width = g_backBufferWidth;
        targets->height = g_backBufferHeight;
        return true;
    }
    if (GPUTexture* d = g_targets[g_level][kDepthSlot]) {
        GPUTexture_MakeReady(d, false, -1);
        if (d->d3d && d->d3d->dsv) {
            targets->depthTexture = d;
            targets->depthView = d->d3d->dsv.get();
        }
    }
    return true;
}
