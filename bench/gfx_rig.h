// The device rig of the drawing benchmarks: the null device or the OpenGL
// device in an offscreen window installed as the runner's device, with the
// built-in pairs, identity matrices, a kTargetSize render target and two
// small textures.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/null/null_gfx.h"
#include "platform/window/sdl/sdl_window.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"

namespace {

constexpr int kTargetSize = 256;

// A device installed as the runner's, with a render target and textures.
class BatchRig {
public:
    // The null device takes nullOptions (a benchmark of its callers' own
    // cost may leave the vertices unrecorded).
    bool Open(bool gl, const NullGfxOptions& nullOptions = {}) {
        if (gl) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            window_ = SdlWindow_CreateBackend();
            if (!window_) return false;
            WindowCreateParams params;
            params.title = "batch bench";
            params.width = kTargetSize;
            params.height = kTargetSize;
            if (!window_->CreateWindow(params)) return false;
            device_ = GlGfx_CreateDevice(*window_);
        } else {
            auto null = NullGfx_CreateDevice(nullOptions);
            null_ = null.get();
            device_ = std::move(null);
        }
        if (!device_) return false;
        g_pDevice = device_.get();
        g_pContext = &device_->ImmediateContext();
        GR_D3D_ResetStateBlock();
        GR_D3D_SetAllDirty();
        RenderStateManager::SetDefaults();
        const Matrix4 identity = Matrix_Identity();
        GR_SetMatrices(&identity, &identity, &identity);
        GR_VertexBuilder_Init();
        RenderStateManager::ApplyAll();
        target_ = GPUTexture_Create(kTargetSize, kTargetSize, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8);
        GR_SetRenderTarget(0, target_, nullptr);
        GR_D3D_SetViewport(0, 0, kTargetSize, kTargetSize);
        for (GPUTexture*& texture : textures_) texture = GPUTexture_Create(64, 64, 0, 0, TEXFMT_RGBA8);
        return true;
    }

    void Close() {
        if (g_pDevice != nullptr) {
            GR_FlushVerts();
            GR_EndFrameBatch();
            GR_ResetRenderTargetStack();
            for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) GR_SetTexture(stage, nullptr);
            for (GPUTexture* texture : textures_) {
                if (texture != nullptr) GR_Texture_Release(texture);
            }
            if (target_ != nullptr) GR_Texture_Release(target_);
            GR_VertexBuilder_Release();
            GR_D3D_ReleaseStates();
            GR_ForgetStageTextures();
        }
        g_pContext = nullptr;
        g_pDevice = nullptr;
        null_ = nullptr;
        device_.reset();
        window_.reset();
    }

    // The null device keeps a record of every call; a frame's record is
    // dropped so that memory stays flat over the run.
    void EndFrame() {
        if (null_ != nullptr) null_->ClearRecord();
    }

    GPUTexture* Texture(int i) const { return textures_[i]; }
    GPUTexture* Target() const { return target_; }

private:
    std::unique_ptr<WindowBackend> window_;
    std::unique_ptr<GfxDevice> device_;
    NullGfxDevice* null_ = nullptr;
    GPUTexture* target_ = nullptr;
    GPUTexture* textures_[2] = {};
};

}  // namespace
