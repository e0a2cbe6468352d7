// For fuzz targets that run the game's own code: the runner started in
// process on the game's data (GAME_DATA_FILE) with no service replaced, on
// the null graphics device (the runner always has a device, and the game's
// text library starts only where its shader compiles), its home in a fresh
// folder under /tmp and its log silenced; one run serves a number of inputs
// (tests/fuzz/fuzz_run.h).
#pragma once

#include <cstdint>

#include "game/game_code.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/core/log.h"
#include "runner/vm/console.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/fuzz_run.h"

// The game's own run; `started`, when given, runs after each start.
inline RunnerHarness& FuzzGameRun_Harness(const char* homePrefix, int32_t inputsPerRun, void (*started)() = nullptr) {
    static const char* home = homePrefix;
    static void (*const startedHook)() = started;
    static const FuzzRunSetup setup = [inputsPerRun] {
        FuzzRunSetup s;
        s.options.gameDataPath = GAME_DATA_FILE;
        s.options.nullGraphics = true;
        s.inputsPerRun = inputsPerRun;
        s.started = [](RunnerHarness&) {
            if (startedHook != nullptr) startedHook();
        };
        s.prepare = [] {
            FuzzHome_PointAtTempFolder(home);
            Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
            Console_SetStdoutSink([](const char*) {});
        };
        s.starting = [] {
            Run_ResetServices();
            GameFile_SetDescriptorInit(Game_DescriptorInit);
        };
        return s;
    }();
    return FuzzRun_Harness(setup);
}
