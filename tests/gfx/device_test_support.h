// Shared fixture of the device-side tests: the runner's display started on
// a null device (through the device layer's factory, so the test can read
// the device's record), the host values held by the fixture, and console and
// log lines captured. The display is shut down again after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/viewport.h"

class RunnerDeviceTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> lines;
    static inline NullGfxDevice* lastDevice = nullptr;
    static inline int devicesMade = 0;

    // The host's values, owned by the fixture.
    int32_t clientWidth = 64, clientHeight = 48;
    uint8_t hasFocus = 1, fullscreen = 0, exclusive = 0, borderless = 0;
    int32_t windowsShown = 1, savedWidth = -1, savedHeight = -1, resetCounter = 0;
    int32_t requestWidth = -1, requestHeight = -1, requestX = -1, requestY = -1;
    bool resizeRequest = false;
    int32_t timingMethod = 0, gameSpeed = 60;
    bool framePacing = false;
    static inline bool minimised = false;

    // The flags the display starts with; tests may change them before Start.
    uint32_t screenFlags = 0;

    void SetUp() override {
        lines.clear();
        minimised = false;
        devicesMade = 0;
        Core_SetPrintHooks([](const char* text) { lines.emplace_back(text); },
                           [](const char* text) { lines.emplace_back(text); });
        Log_SetSink([](LogLevel, const char*, const char* text, void*) { lines.emplace_back(text); }, nullptr);
        PlatformGfx_SetFactory(
            [] {
                auto device = NullGfx_CreateDevice();
                lastDevice = device.get();
                ++devicesMade;
                return std::unique_ptr<GfxDevice>(std::move(device));
            },
            "null-test");
        GraphicsHost host;
        host.clientWidth = &clientWidth;
        host.clientHeight = &clientHeight;
        host.hasFocus = &hasFocus;
        host.fullscreen = &fullscreen;
        host.exclusiveFullscreen = &exclusive;
        host.borderlessFullscreen = &borderless;
        host.windowsShown = &windowsShown;
        host.savedWindowedWidth = &savedWidth;
        host.savedWindowedHeight = &savedHeight;
        host.resetCounter = &resetCounter;
        host.sizeRequestWidth = &requestWidth;
        host.sizeRequestHeight = &requestHeight;
        host.positionRequestX = &requestX;
        host.positionRequestY = &requestY;
        host.resizeRequest = &resizeRequest;
        host.timingMethod = &timingMethod;
        host.gameSpeed = &gameSpeed;
        host.framePacing = &framePacing;
        host.windowMinimised = [] { return minimised; };
        GR_SetHost(host);
    }

    // Starts the display at the client size.
    void Start() {
        ASSERT_TRUE(GR_D3D_Init(clientWidth, clientHeight, screenFlags));
        ASSERT_NE(g_pDevice, nullptr);
        Device().ClearRecord();
    }

    void TearDown() override {
        Shader_FreeAllObjects();
        GR_Shutdown();
        GR_Texture_FreeAllGPU();
        GR_ResetRenderTargetStack();
        GR_ForgetStageTextures();
        g_Sync = false;
        g_SyncInterval = 0;
        PlatformGfx_SetFactory(nullptr, nullptr);
        GR_SetHost(GraphicsHost{});
        lastDevice = nullptr;
        Log_SetSink(nullptr, nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
    }

    // The null device the display runs on now.
    NullGfxDevice& Device() { return *lastDevice; }

    // The device resource id behind a texture (0 when not resident).
    static uint64_t ResourceId(const GPUTexture* texture) {
        return texture && texture->d3d ? NullGfxDevice::IdOf(texture->d3d->texture.get()) : 0;
    }

    // True when a captured line contains the text.
    static bool Logged(const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Number of recorded calls of a kind with the given result.
    size_t CountResult(NullGfxCall call, GfxResult result) {
        size_t n = 0;
        for (const NullGfxEvent& e : Device().Events()) n += e.call == call && e.result == result;
        return n;
    }
};
