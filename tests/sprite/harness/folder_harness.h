// The fixture of the harness tests that run a game written to a folder of
// their own, with files beside it: the folder, the game's compiled code, the
// SDL window on the offscreen driver when there is one (the OpenGL device),
// and the console kept quiet; all taken back after the run stops.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/vm/console.h"
#include "tests/support/gl_window.h"

class FolderHarnessTest : public ::testing::Test {
protected:
    // Makes the folder and installs the game's code and the window; call from
    // SetUp with ASSERT_NO_FATAL_FAILURE.
    void Prepare(GameDescriptorInit descriptor) {
        previous_ = Console_SetStdoutSink([](const char*) {});
        char name[] = "/tmp/vandrel_harness_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        Run_ResetServices();
        GameFile_SetDescriptorInit(descriptor);
        gl_ = GlTest_InstallOffscreenWindow();
    }

    void TearDown() override {
        harness_.Stop();
        if (gl_) PlatformWindow_Install(nullptr);
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
    bool gl_ = false;
};
