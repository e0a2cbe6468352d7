// For fuzz targets that run the runner in process: a start costs as much as
// hundreds of inputs, so one run serves a number of inputs and is started
// afresh after them, when the game ended, or when the target says its run is
// no longer of use. An exit() while an input is being run aborts, so that
// libFuzzer keeps the input as a crash instead of ending quietly. No native
// library is loaded: the null loader stands in for dlopen, so that neither a
// data file's extension files nor external_define run system code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/dl/dl_calls.h"
#include "platform/dl/null/null_dl.h"
#include "runner/app/test_harness.h"

// The replay driver's per-input clock (absent under libFuzzer, whose own
// timer must not be touched): a start of the runner is not an input's cost.
extern "C" void FuzzReplay_StopInputClock() __attribute__((weak));
extern "C" void FuzzReplay_RestartInputClock() __attribute__((weak));

struct FuzzRunSetup {
    HarnessOptions options;
    int32_t inputsPerRun = 100;
    // Runs after each start.
    void (*started)(RunnerHarness&) = nullptr;
    // Asked before each input; false starts the run afresh.
    bool (*stillOfUse)() = nullptr;
    // Runs once, before the first start.
    void (*prepare)() = nullptr;
    // Runs before each start.
    void (*starting)() = nullptr;
};

inline bool& FuzzRun_InInput() {
    static bool inInput = false;
    return inInput;
}

// Marks the input being run, for the exit handler.
class FuzzRunInput {
public:
    FuzzRunInput() { FuzzRun_InInput() = true; }
    ~FuzzRunInput() { FuzzRun_InInput() = false; }
    FuzzRunInput(const FuzzRunInput&) = delete;
    FuzzRunInput& operator=(const FuzzRunInput&) = delete;
};

// The live run, started afresh as the file's comment says. The setup is read
// at every call; a target passes the same one each time.
inline RunnerHarness& FuzzRun_Harness(const FuzzRunSetup& setup) {
    static RunnerHarness* harness = nullptr;
    static int32_t inputs = 0;
    if (harness != nullptr &&
        (!harness->Running() || (setup.stillOfUse != nullptr && !setup.stillOfUse()) || ++inputs >= setup.inputsPerRun)) {
        if (FuzzReplay_StopInputClock != nullptr) FuzzReplay_StopInputClock();
        harness->Stop();
        delete harness;
        harness = nullptr;
    }
    if (harness == nullptr) {
        static const bool prepared = (setup.prepare != nullptr ? setup.prepare() : void(), true);
        (void)prepared;
        if (FuzzReplay_StopInputClock != nullptr) FuzzReplay_StopInputClock();
        if (setup.starting != nullptr) setup.starting();
        PlatformDl_Install(&NullDl_Calls());
        harness = new RunnerHarness;
        inputs = 0;
        if (!harness->Start(setup.options)) std::abort();
        if (setup.started != nullptr) setup.started(*harness);
        if (FuzzReplay_RestartInputClock != nullptr) FuzzReplay_RestartInputClock();
        // The fuzzer ends with exit() while the run is live: its statics must
        // not be destroyed under it. Registered after the first start, this
        // runs before the destructors of everything made up to then and ends
        // the process at once (libFuzzer ends with 0 unless it reports a
        // finding, which it does with _Exit of its own).
        static const bool stopsAtExit = (std::atexit([] {
                                            if (FuzzRun_InInput()) {
                                                std::fprintf(stderr, "fuzz: exit() during an input\n");
                                                std::abort();
                                            }
                                            std::_Exit(0);
                                        }) == 0);
        (void)stopsAtExit;
    }
    return *harness;
}
