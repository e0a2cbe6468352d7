// The first-room sample run on the OpenGL device through SDL's offscreen
// driver, and the check that start-up made the GL device.
#pragma once

#include <cstring>

#include "first_room_test_support.h"
#include "runner/gfx/gfx_device.h"
#include "tests/support/gl_window.h"

namespace first_room_test {

class FirstRoomGlRun : public FirstRoomRun {
protected:
    void SetUp() override {
        FirstRoomRun::SetUp();
        if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start";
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
