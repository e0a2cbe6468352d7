// The display rig of the drawing benchmarks that end and present whole
// frames: the runner's display started its own way (GR_D3D_Init) on an
// offscreen SDL window, on the OpenGL device or the recording null device,
// with the viewport and a 2D view over the whole window.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/null/null_gfx.h"
#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/present.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"

namespace {

class DisplayRig {
public:
    // False when no window or (with gl) no OpenGL device could be made;
    // Close is still to be called.
    bool Open(bool gl, int width, int height, const char* title) {
        clientWidth_ = width;
        clientHeight_ = height;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) return false;
        WindowCreateParams params;
        params.title = title;
        params.width = width;
        params.height = height;
        if (!window->CreateWindow(params)) return false;
        PlatformWindow_Install(std::move(window));
        PlatformGfx_SetFactory(gl ? GlGfx_CreateDeviceForActiveWindow : NullWithoutVertices, gl ? "gl" : "null");
        GraphicsHost host;
        host.clientWidth = &clientWidth_;
        host.clientHeight = &clientHeight_;
        host.windowsShown = &windowsShown_;
        GR_SetHost(host);
        opened_ = true;
        if (!GR_D3D_Init(width, height, 0) || !g_pDevice) return false;
        if (gl && std::string(g_pDevice->Name()) != "gl") return false;
        null_ = dynamic_cast<NullGfxDevice*>(g_pDevice);
        if (!gl && null_ == nullptr) return false;
        return true;
    }

    // Frees the texture tables and shuts the display down.
    void Close() {
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        if (opened_) {
            Shader_FreeAllObjects();
            GR_Shutdown();
            GR_Texture_FreeAllGPU();
            GR_ResetRenderTargetStack();
            GR_ForgetStageTextures();
            PlatformGfx_SetFactory(nullptr, nullptr);
            GR_SetHost(GraphicsHost{});
            PlatformWindow_Install(nullptr);
        }
        opened_ = false;
        null_ = nullptr;
    }

    // Ends and presents the frame; the null device's record would grow without end.
    void EndFrame() {
        GR_EndFrame(true);
        if (null_ != nullptr) null_->ClearRecord();
    }

private:
    // The null device that keeps no copy of the vertices drawn: the figures
    // are the runner's cost, not the recording's.
    static std::unique_ptr<GfxDevice> NullWithoutVertices() {
        NullGfxOptions options;
        options.recordVertices = false;
        return NullGfx_CreateDevice(options);
    }

    int32_t clientWidth_ = 0, clientHeight_ = 0, windowsShown_ = 1;
    bool opened_ = false;
    NullGfxDevice* null_ = nullptr;
};

}  // namespace
