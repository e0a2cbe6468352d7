// For tests that draw on the OpenGL device through the harness: the SDL
// window on the offscreen driver, and pixels read back from the engine
// render target.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"

// The window and renderer of the OpenGL tests unless the environment names
// others: SDL's offscreen driver and Mesa's llvmpipe, which compiles shaders
// instead of interpreting them per pixel as softpipe does (many times
// faster for the game's full-view passes; the tests' pictures read back the
// same within their tolerances on both). Its rasteriser runs on the
// drawing thread (LP_NUM_THREADS=0): the test processes already run side
// by side on every core. llvmpipe's OpenGL 3.3 core context needs its
// vertex stage compiled too (DRAW_USE_LLVM not 0). Under the sanitizers
// the JIT's unwind tables are safe as long as allocations record their
// stacks with the fast unwinder, the sanitizers' default.
inline void GlTest_ChooseOffscreenDriver() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("DRAW_USE_LLVM", "1", 0);
}

// Installs an SDL window backend on the driver GlTest_ChooseOffscreenDriver
// chooses; false when SDL video cannot start. PlatformWindow_Install(nullptr)
// removes it.
inline bool GlTest_InstallOffscreenWindow() {
    GlTest_ChooseOffscreenDriver();
    std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
    if (!window) return false;
    PlatformWindow_Install(std::move(window));
    return true;
}

// The engine render target's pixel at (x, y) as the runner packs colours
// (0xAABBGGRR); 0 when it cannot be read.
inline uint32_t GlTest_EnginePixel(int x, int y) {
    int format = 0;
    void* pixels = GR_ReadEngineTarget(x, y, 1, 1, &format);
    uint32_t pixel = 0;
    if (pixels != nullptr) std::memcpy(&pixel, pixels, 4);
    MemoryManager_Free(pixels);
    return pixel;
}

// The engine render target's pixels in a rectangle, packed as above, rows
// from the top; empty when they cannot be read.
inline std::vector<uint32_t> GlTest_EngineRect(int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    int format = 0;
    void* bytes = GR_ReadEngineTarget(x, y, width, height, &format);
    if (bytes == nullptr) return pixels;
    pixels.resize(size_t(width) * size_t(height));
    std::memcpy(pixels.data(), bytes, pixels.size() * sizeof(uint32_t));
    MemoryManager_Free(bytes);
    return pixels;
}

// A surface's pixels from its top-left corner, packed and ordered as
// GlTest_EngineRect's; empty when they cannot be read.
inline std::vector<uint32_t> GlTest_SurfaceRect(int32_t surface, int width, int height) {
    std::vector<uint32_t> pixels;
    void* bytes = Graphics::ReadTexturePixels(GR_Texture_GetD3D(GR_Surface_GetTextureId(surface)), 0, 0, width, height);
    if (bytes == nullptr) return pixels;
    pixels.resize(size_t(width) * size_t(height));
    std::memcpy(pixels.data(), bytes, pixels.size() * sizeof(uint32_t));
    MemoryManager_Free(bytes);
    return pixels;
}

// Channel-wise comparison of two packed colours within a tolerance (blending
// and interpolation round differently between drivers).
inline ::testing::AssertionResult GlTest_Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X is not near 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}
