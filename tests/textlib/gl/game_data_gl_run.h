// The fixture of the OpenGL tests that start the game itself: its own data
// file and descriptor, in the offscreen window of the text shader's tests.
#pragma once

#include <gtest/gtest.h>

#include "game/game_code.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "tests/app/app_test_util.h"
#include "tests/textlib/gl/text_shader_gl_support.h"

namespace text_shader_gl {

class GameDataGlRun : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
        if (!window_.Open()) GTEST_SKIP() << "SDL video cannot start";
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        AppTest::TearDown();
        window_.Close();
    }

    RunnerHarness harness_;
    ShaderGlWindow window_;
};

}  // namespace text_shader_gl
