// The first-room sample run on the OpenGL device through SDL's offscreen
// driver (Mesa's softpipe: exact, and no JIT for the sanitizers to trip on),
// and the check that start-up made the GL device.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "first_room_test_support.h"
#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/gfx/gfx_device.h"

namespace first_room_test {

class FirstRoomGlRun : public FirstRoomRun {
protected:
    void SetUp() override {
        FirstRoomRun::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("GALLIUM_DRIVER", "softpipe", 0);
        setenv("DRAW_USE_LLVM", "0", 0);
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) GTEST_SKIP() << "SDL video cannot start";
        PlatformWindow_Install(std::move(window));
    }

    void TearDown() override {
        FirstRoomRun::TearDown();
        PlatformWindow_Install(nullptr);
    }

    // True when start-up made the OpenGL device; otherwise the run is
    // stopped and the caller skips.
    bool OnGlDevice() {
        if (g_pDevice && std::strcmp(g_pDevice->Name(), "gl") == 0) return true;
        harness_.Stop();
        return false;
    }
};

}  // namespace first_room_test
