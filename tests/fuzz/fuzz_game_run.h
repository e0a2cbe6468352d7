// For fuzz targets that run the game's own code: the runner started in
// process on the game's data with no service replaced, on the null graphics
// device (the runner always has a device, and the game's text library starts
// only where its shader compiles), its home in a fresh folder under /tmp and
// its log silenced. A start costs as much as hundreds of inputs, so one run
// serves a number of inputs and is started afresh after them or when the
// game ended. GAME_DATA_FILE names the game's data.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "game/game_code.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/vm/console.h"
#include "tests/fuzz/fuzz_home.h"

// The replay driver's per-input clock (absent under libFuzzer, whose own
// timer must not be touched): a start of the runner is not an input's cost.
extern "C" void FuzzReplay_StopInputClock() __attribute__((weak));
extern "C" void FuzzReplay_RestartInputClock() __attribute__((weak));

// The live run; `started`, when given, runs after each start.
inline RunnerHarness& FuzzGameRun_Harness(const char* homePrefix, int32_t inputsPerRun, void (*started)() = nullptr) {
    static RunnerHarness* harness = nullptr;
    static int32_t inputs = 0;
    if (harness != nullptr && (!harness->Running() || ++inputs >= inputsPerRun)) {
        if (FuzzReplay_StopInputClock != nullptr) FuzzReplay_StopInputClock();
        harness->Stop();
        delete harness;
        harness = nullptr;
    }
    if (harness == nullptr) {
        static const bool once = [homePrefix] {
            FuzzHome_PointAtTempFolder(homePrefix);
            Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
            Console_SetStdoutSink([](const char*) {});
            return true;
        }();
        (void)once;
        if (FuzzReplay_StopInputClock != nullptr) FuzzReplay_StopInputClock();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
        harness = new RunnerHarness;
        inputs = 0;
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        options.nullGraphics = true;
        if (!harness->Start(options)) std::abort();
        if (started != nullptr) started();
        if (FuzzReplay_RestartInputClock != nullptr) FuzzReplay_RestartInputClock();
        // The run is live when the process exits: its statics must not be
        // destroyed under it (libFuzzer reports findings with _Exit of its own).
        static const bool stopsAtExit = (std::atexit([] { std::_Exit(0); }) == 0);
        (void)stopsAtExit;
    }
    return *harness;
}
