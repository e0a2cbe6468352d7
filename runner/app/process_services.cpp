// Process-level services: the message pump, cached paths, the display
// frequency and the scheduler and priority steps of start-up.
#include "runner/sound/audio_interface.h"
#include "runner/app/process_services.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/app/pending_services.h"
#include "runner/app/run_lifecycle.h"
#include "runner/core/main_thread.h"
#include "runner/core/platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"

namespace {

std::string g_executablePath;
std::string g_executableFolder;
bool g_executableKnown = false;
std::string g_gameFolder;
bool g_gameFolderKnown = false;

void FindExecutable() {
    if (g_executableKnown) return;
    // Raised before the lookup, so a failed readlink is not tried again: both strings then stay
    // empty for the rest of the run.
    g_executableKnown = true;
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink writes no terminating zero and returns the byte count, or -1 on failure, so the
    // path is assigned by length.
    if (length <= 0) return;
    g_executablePath.assign(buffer.data(), size_t(length));
    const size_t slash = g_executablePath.rfind('/');
    // The slash is kept: "/opt/game/runner" gives "/opt/game/".
    if (slash != std::string::npos) g_executableFolder = g_executablePath.substr(0, slash + 1);
}

}  // namespace

void Platform_ProcessMessages() {
    if (!Thread_IsMain()) return;
    if (!Window_PumpEvents()) {
        g_Runner.running = false;
        g_Runner.quitReceived = true;
    }
}

void Run_PostQuit() {
    Audio_Quit();
    Window_PostQuit();
}

const char* Platform_GetExecutablePath() {
    FindExecutable();
    return g_executablePath.c_str();
}

const char* Platform_GetExecutableFolder() {
    FindExecutable();
    return g_executableFolder.c_str();
}

const char* Platform_GetGameFolder() {
    // Without a game-data path the flag stays down, so a call made after the option is filled in
    // still computes the folder.
    if (!g_gameFolderKnown && CommandLine_HasGameDataPath()) {
        const std::string path = g_CommandLineOptions.gameDataPath;
        size_t separator = path.rfind('/');
        // A backslash counts only when the path has no "/": "C:\games\a.win" gives "C:\games\",
        // while "dir/a\b.win" gives "dir/".
        if (separator == std::string::npos) separator = path.rfind('\\');
        // A path without a folder part lies in the working folder: the
        // relative "" names it, where a lone separator would name the root.
        g_gameFolder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
        g_gameFolderKnown = true;
    }
    return g_gameFolder.c_str();
}

void Platform_ResetGameFolder() {
    // Pointers handed out by Platform_GetGameFolder must not be used past this call, as they point
    // into this string.
    g_gameFolder.clear();
    g_gameFolderKnown = false;
}

float Platform_GetDisplayFrequency() {
    const std::vector<DisplayInfo> displays = PlatformWindow_Backend().GetDisplays();
    if (displays.empty()) return 0.0f;
    return float(displays[0].refreshRate);
}

namespace {

// The timer period in force (-1: none) and the sleep margin it replaced.
int32_t g_schedulerPeriod = -1;
// Means something only while g_schedulerPeriod is above 0.
int32_t g_marginBeforePeriod = 0;

}  // namespace

void Platform_SetSchedulerResolution(int32_t period) {
    // Restoring comes before saving; otherwise a second call would save the lowered margin as the
    // original. With a margin of 10, period 4 lowers it to 4; period 8 then restores 10 and sets
    // 8.
    if (g_schedulerPeriod > 0) {
        g_pDebugConsole->Output("Unsetting previous scheduler resolution of %d\n", g_schedulerPeriod);
        Platform_SetSleepMargin(g_marginBeforePeriod);
        g_schedulerPeriod = -1;
    }
    if (period <= 0) return;
    period = std::clamp(period, kSchedulerPeriodMin, kSchedulerPeriodMax);
    g_schedulerPeriod = period;
    g_pDebugConsole->Output("Setting scheduler resolution to %d\n", period);
    g_marginBeforePeriod = Platform_GetSleepMargin();
    // The margin only ever goes down here: period 1000 with a margin of 10 leaves 10.
    Platform_SetSleepMargin(std::min(g_marginBeforePeriod, period));
}

int32_t Platform_GetSchedulerPeriod() { return g_schedulerPeriod; }

void Platform_RequestHighPriority() {
    g_pDebugConsole->Output("Attempting to use high process priority settings\n");
    g_pDebugConsole->Output(
        "Process priority, thread priority and the 'Games' scheduler task are left to the system on this "
        "platform\n");
}
