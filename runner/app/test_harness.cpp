// The end-to-end test harness: the first half of a start-up pass, main-loop
// passes on demand, then the second half, with the process state that a
// pass leaves behind put back for the next start.
#include "runner/app/test_harness.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/audio/audio_platform.h"
#include "platform/pads/null/null_pads.h"
#include "platform/pads/pads_platform.h"
#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/frame_timer.h"
#include "runner/app/graphics_startup.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_loop.h"
#include "runner/app/run_room.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/core/gc.h"
#include "runner/core/jobs.h"
#include "runner/core/main_thread.h"
#include "runner/core/platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/lib/random.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"

namespace {

// The harness that is started, so that a second one is caught.
RunnerHarness* g_active = nullptr;

std::string MakeTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vandrel_harness_XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

RunnerHarness::~RunnerHarness() {
    if (started_) Stop();
}

int64_t RunnerHarness::ClockNow(void* harness) {
    return static_cast<RunnerHarness*>(harness)->now_.load();
}

int64_t RunnerHarness::AudioClockNow(void* harness) {
    return static_cast<RunnerHarness*>(harness)->now_.load() * 1000;
}

void RunnerHarness::ClockSleep(void* harness, int64_t microseconds, bool) {
    static_cast<RunnerHarness*>(harness)->now_.fetch_add(Platform_SleepLengthMicroseconds(microseconds));
}

void RunnerHarness::GameStart(void* harness) {
    auto* self = static_cast<RunnerHarness*>(harness);
    if (self->beforeFirstRoom_) self->beforeFirstRoom_();
}

bool RunnerHarness::Start(const HarnessOptions& options) {
    assert(!started_ && !g_active && "one harness runs at a time");
    g_active = this;
    started_ = true;
    now_.store(0);

    if (PlatformWindow_IsInstalled()) {
        window_ = nullptr;
        ownsWindow_ = false;
    } else {
        auto backend = std::make_unique<NullWindowBackend>();
        window_ = backend.get();
        ownsWindow_ = true;
        PlatformWindow_Install(std::move(backend));
    }
    if (PlatformPads_IsInstalled()) {
        pads_ = nullptr;
        ownsPads_ = false;
    } else {
        auto pads = std::make_unique<NullPadsBackend>();
        pads_ = pads.get();
        ownsPads_ = true;
        PlatformPads_Install(std::move(pads));
    }
    Runner_SetNullWindowDevice(options.nullGraphics);
    if (options.fakeClock) {
        // A fixed start date (kHarnessStartDate), so that the date
        // variables read the same on every run.
        const RunClock clock = {ClockNow, ClockSleep, this, kHarnessStartDate};
        Run_SetClock(&clock);
        // The audio layer's clock follows the same time, so fades, start
        // times and the mix clock step with the frames.
        AudioClock_Set(&audioClock_);
        // Sound goes to the test device, which renders each stepped frame's
        // samples on the same time, so audio is deterministic too.
        PlatformAudio_SetChoice(AudioOutputChoice::Test);
        // Decode tasks step on the main thread between event phases instead
        // of on worker threads, so captured sound is the same run to run.
        DecodeTaskManager_SetThreaded(0);
        // And the job workers' results arrive at a fixed point of a fixed
        // frame, however the threads are scheduled.
        Jobs_SetFixedFrameDelivery(true);
        // Each run draws from the generator as a fresh process would.
        Random_Seed16(0);
    }

    std::string path = options.gameDataPath;
    if (!options.gameData.empty()) {
        tempFolder_ = MakeTempFolder();
        path = tempFolder_ + "/game.win";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(options.gameData.data()),
                  static_cast<std::streamsize>(options.gameData.size()));
    }

    Thread_SetMain();
    g_Runner = RunnerProcessState{};
    // A fresh process starts with no code entries and no global object.
    // Tests that run without a runner leave both behind: rooms read alone
    // keep their creation-code entries, which the game load would add its own
    // to, and a global object made for script tests may no longer be a root
    // of the collector (a collector reset forgets it), so what start-up puts
    // in its container (the main audio bus struct) would be freed under it.
    Code_FreeAll();
    GC_Shutdown();
    Runner_SetCommandLine(("vandrel -game \"" + path + "\" " + options.arguments).c_str());
    beforeFirstRoom_ = options.beforeFirstRoom;
    Runner_SetGameStartHook(beforeFirstRoom_ ? GameStart : nullptr, this);
    const RunnerPass pass = Runner_BeginPass();
    Runner_SetGameStartHook(nullptr, nullptr);
    beforeFirstRoom_ = nullptr;
    afterFrame_ = options.afterFrame;
    pass_ = static_cast<int32_t>(pass);
    return pass == RunnerPass::Started && g_Runner.running;
}

namespace {

HarnessAudioFrameHook g_audioFrame = nullptr;
void* g_audioFrameUser = nullptr;

// One stepped frame of sound on the test device, when the audio layer's
// output is one: rate / game speed frames (800 at 48,000 Hz and 60 fps).
void RenderTestAudio() {
    const ALCcontext_struct* context = zqalcGetCurrentContext();
    auto* device = context != nullptr ? dynamic_cast<ALCdevice_test*>(context->device) : nullptr;
    const double speed = g_FrameTimer.Speed();
    if (device == nullptr || !(speed > 0.0)) return;
    // A game slower than one frame a second still renders one second a frame.
    device->Render(int32_t(double(device->sampleRate) / std::max(speed, 1.0)));
}

}  // namespace

void Harness_SetAudioFrameHook(HarnessAudioFrameHook hook, void* user) {
    g_audioFrame = hook;
    g_audioFrameUser = user;
}

int32_t RunnerHarness::StepFrames(int32_t count) {
    assert(started_);
    int32_t run = 0;
    for (; run < count && g_Runner.running; ++run) {
        Run_GuardedPass(false);
        RenderTestAudio();
        if (g_audioFrame != nullptr) g_audioFrame(g_audioFrameUser);
        if (afterFrame_) afterFrame_();
    }
    return run;
}

bool RunnerHarness::Running() const {
    return started_ && g_Runner.running;
}

int32_t RunnerHarness::Stop() {
    assert(started_);
    const auto pass = static_cast<RunnerPass>(pass_);
    // A game still running ends the way a quit from the window ends it.
    if (pass == RunnerPass::Started) g_Runner.running = false;
    Runner_EndPass(pass);
    const int32_t exitCode = g_Runner.exitCode;

    g_Runner = RunnerProcessState{};
    g_RunFrame = RunFrameState{};
    g_RunRoom = RunRoomState{};
    g_FrameTimer.SetLimit(true);
    g_FrameTimer.SetFPS(0.0);
    CommandLine_ResetOptions();
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);
    Run_SetClock(nullptr);
    AudioClock_Set(nullptr);
    PlatformAudio_SetChoice(AudioOutputChoice::Platform);
    PlatformAudio_ResetCapture();
    DecodeTaskManager_SetThreaded(1);
    Jobs_SetFixedFrameDelivery(false);
    Runner_SetNullWindowDevice(false);
    if (ownsWindow_) PlatformWindow_Install(nullptr);
    window_ = nullptr;
    ownsWindow_ = false;
    if (ownsPads_) PlatformPads_Install(nullptr);
    pads_ = nullptr;
    ownsPads_ = false;
    if (!tempFolder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(tempFolder_, error);
        tempFolder_.clear();
    }
    afterFrame_ = nullptr;
    started_ = false;
    g_active = nullptr;
    return exitCode;
}
