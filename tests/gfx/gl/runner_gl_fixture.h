// Shared set-up of the runner's drawing tests on the OpenGL device: an
// offscreen SDL window installed as the active window, the display started
// on it through the device layer (so every call goes the runner's way), and
// helpers to draw quads through the batch and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/viewport.h"
#include "tests/support/gl_window.h"

// Colour as the runner packs it: 0xAABBGGRR.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Channel-wise comparison with a tolerance for filtering and blending.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

class RunnerGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 24;
    int32_t clientWidth = kWidth, clientHeight = kHeight;
    int32_t windowsShown = 1;

    void SetUp() override {
        GlTest_ChooseOffscreenDriver();
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) GTEST_SKIP() << "SDL video cannot start";
        WindowCreateParams params;
        params.title = "runner gfx test";
        params.width = kWidth;
        params.height = kHeight;
        ASSERT_TRUE(window->CreateWindow(params));
        PlatformWindow_Install(std::move(window));
        PlatformGfx_SetFactory(GlGfx_CreateDeviceForActiveWindow, "gl");
        GraphicsHost host;
        host.clientWidth = &clientWidth;
        host.clientHeight = &clientHeight;
        host.windowsShown = &windowsShown;
        GR_SetHost(host);
        ASSERT_TRUE(GR_D3D_Init(kWidth, kHeight, 0));
        ASSERT_NE(g_pDevice, nullptr);
        if (std::strcmp(g_pDevice->Name(), "gl") != 0) GTEST_SKIP() << "no OpenGL 3.3 core context here";
        started_ = true;
    }

    void TearDown() override {
        GR_ResetRenderTargetStack();
        for (GPUTexture* t : textures_) GR_Texture_Release(t);
        Shader_FreeAllObjects();
        GR_Shutdown();
        GR_Texture_FreeAllGPU();
        GR_ResetRenderTargetStack();
        GR_ForgetStageTextures();
        PlatformGfx_SetFactory(nullptr, nullptr);
        GR_SetHost(GraphicsHost{});
        PlatformWindow_Install(nullptr);
    }

    // A texture freed after the test.
    GPUTexture* Keep(GPUTexture* t) {
        textures_.push_back(t);
        return t;
    }

    // A quad of format 16 (position, colour) from (x0, y0) to (x1, y1).
    static void ColourQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
        struct V16 {
            float x, y, z;
            uint32_t colour;
        };
        float z = GR_GetDepth();
        const V16 v[6] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour},
                          {x0, y0, z, colour}, {x1, y1, z, colour}, {x0, y1, z, colour}};
        std::memcpy(GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 6), v, sizeof v);
    }

    // A textured quad of format 24 over the whole of (x0, y0) to (x1, y1).
    static void TexturedQuad(GPUTexture* texture, float x0, float y0, float x1, float y1, uint32_t colour) {
        struct V24 {
            float u, v;
            uint32_t colour;
            float x, y, z;
        };
        float z = GR_GetDepth();
        const V24 v[6] = {{0, 0, colour, x0, y0, z}, {1, 0, colour, x1, y0, z}, {1, 1, colour, x1, y1, z},
                          {0, 0, colour, x0, y0, z}, {1, 1, colour, x1, y1, z}, {0, 1, colour, x0, y1, z}};
        std::memcpy(GR_AllocVerts(PRIM_TRIANGLELIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, 6), v, sizeof v);
    }

    // One RGBA8 pixel of a texture, read back through the runner.
    static uint32_t PixelOf(GPUTexture* texture, int x, int y) {
        void* block = Graphics::ReadTexturePixels(texture, x, y, 1, 1);
        uint32_t value = 0;
        if (block) std::memcpy(&value, block, 4);
        MemoryManager_Free(block);
        return value;
    }

    // Makes a render target the drawing target with a 2D view over it.
    static void Target(GPUTexture* texture) {
        GR_SetRenderTarget(0, texture, nullptr);
        GR_SetViewport(0, 0, texture->width, texture->height);
        GR_SetView2D(0, 0, float(texture->width), float(texture->height), 0);
    }

    bool started_ = false;
    std::vector<GPUTexture*> textures_;
};
