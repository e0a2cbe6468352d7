// For fuzz targets that start the runner on a game they build in memory, on
// the null graphics device: the process quietened once (its home in a fresh
// folder under /tmp, the log dropped, standard output to /dev/null) and the
// run started afresh as tests/fuzz/fuzz_run.h says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runner/core/log.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/fuzz_run.h"

// Once per process.
inline void FuzzMemoryGameRun_Quiet(const char* homePrefix) {
    static const bool ready = [homePrefix] {
        FuzzHome_PointAtTempFolder(homePrefix);
        Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        return true;
    }();
    (void)ready;
}

// The run of the game's bytes; `started` runs after each start. A target
// passes the same arguments at every call.
inline RunnerHarness& FuzzMemoryGameRun_Harness(const std::vector<uint8_t>& gameData, int32_t inputsPerRun,
                                                void (*started)(RunnerHarness&)) {
    static const FuzzRunSetup setup = [&] {
        FuzzRunSetup s;
        s.options.gameData = gameData;
        s.options.nullGraphics = true;
        s.inputsPerRun = inputsPerRun;
        s.started = started;
        return s;
    }();
    return FuzzRun_Harness(setup);
}
