// game_change: the child runner is started with posix_spawn, without a
// shell, its parameters split into arguments by the runner's own command-line
// rules, and is handed the window-state block through shared memory.
#include "runner/sound/audio_interface.h"
#include "runner/app/game_change.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/app/graphics_startup.h"
#include "runner/app/pending_services.h"
#include "runner/app/process_services.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_value.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"

extern char** environ;

namespace {

std::string g_program;

// The length WINDOWPLACEMENT records give themselves.
constexpr uint32_t kPlacementLength = 44;
// How often the parent looks for the child's first frame.
constexpr int64_t kChildPollMicroseconds = 1000;

// Bytes of 32 or less separate arguments outside double quotes; a quote
// switches quoting and is dropped, as the command line is read.
std::vector<std::string> SplitParameters(const char* text) {
    std::vector<std::string> arguments;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*at != '\0') {
        while (*at != '\0' && *at <= 32) ++at;
        if (*at == '\0') break;
        std::string argument;
        bool quoted = false;
        for (; *at != '\0' && (quoted || *at > 32); ++at) {
            if (*at == '"') {
                quoted = !quoted;
            } else {
                argument += static_cast<char>(*at);
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// The working folder followed by the given one.
std::string ChildFolder(const char* given) {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    const std::string rest = given ? given : "";
    if (!rest.empty() && rest.front() != '/') folder += '/';
    return folder + rest;
}

// The window state as the child takes it over: client size and position,
// styles, and a fullscreen game handed over windowed and fullscreen again.
void FillBlock() {
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    const MainWindowState& window = g_MainWindow;
    if (window.mainWindow) {
        const WindowPoint size = window.mainWindow->GetClientSize();
        const WindowPoint position = window.mainWindow->GetPosition();
        block.clientWidth = block.windowWidth = size.x;
        block.clientHeight = block.windowHeight = size.y;
        block.windowX = position.x;
        block.windowY = position.y;
    }
    block.creationStyle = static_cast<uint32_t>(window.currentStyle);
    block.currentStyle = static_cast<uint32_t>(window.currentStyle);
    block.borderlessStyle = static_cast<uint32_t>(window.borderlessStyle);
    block.windowedStyle = static_cast<uint32_t>(window.windowedStyle);
    std::memset(block.windowPlacement, 0, sizeof block.windowPlacement);
    std::memcpy(block.windowPlacement, &kPlacementLength, sizeof kPlacementLength);

    if (block.fullscreen && !block.borderlessFullscreenEnabled) {
        g_pDebugConsole->Output(
            "WARNING: game_change() called while in full-screen mode! This will not transition "
            "cleanly due to mode "
            "switching. Use of windowed/borderless full-screen is suggested instead.");
        const WindowRunnerHooks& hooks = Window_GetRunnerHooks();
        if (hooks.setFullscreen) hooks.setFullscreen(false);
        block.fullscreen = 1;
    }
}

// Starts the child; its pid, or -1 with the error logged.
pid_t Spawn(const std::string& program, const std::string& folder, const char* parameters) {
    std::vector<std::string> arguments{program};
    for (std::string& parameter : SplitParameters(parameters)) arguments.push_back(std::move(parameter));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = -1;
    const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        g_pDebugConsole->Output("CreateProcess() failed with error code: 0x%x\n",
                                static_cast<unsigned>(error));
        return -1;
    }
    return child;
}

// Waits until the child has presented a frame, or has ended without one.
void WaitForChild(pid_t child, int32_t presentedBefore) {
    while (g_pSharedRunnerBlock->presentedFrames == presentedBefore) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return;
        Platform_SleepMicroseconds(kChildPollMicroseconds, false);
    }
}

}  // namespace

void Run_SetGameChangeProgram(const char* program) {
    g_program = program ? program : "";
}

void Run_GameChange(const char* workingFolder, const char* parameters) {
    if (g_CommandLineOptions.wallpaper)
        Core_RaiseError("Error :: %s invalid in a Live Wallpaper\n", "game_change");
    const std::string program =
        g_program.empty() ? std::string(Platform_GetExecutablePath()) : g_program;
    const std::string folder = ChildFolder(workingFolder);
    g_pDebugConsole->Output("Setting workingdir to %s\n", folder.c_str());

    // A spawned child cannot wait suspended, so the block is complete before
    // it starts; without a shared block the child starts as a first runner.
    FillBlock();
    SharedRunnerBlock_ExportHandle();
    const int32_t presentedBefore = g_pSharedRunnerBlock->presentedFrames;
    const pid_t child = Spawn(program, folder, parameters);
    if (child < 0) {
        SharedRunnerBlock_ClearHandle();
        return;
    }
    g_pSharedRunnerBlock->mainThreadId = static_cast<uint32_t>(child);

    Audio_Quit();
    Runner_ShutdownGraphics();
    Buffer_FreeAll();
    GC_Shutdown();
    DS_FreeAll();
    GC_CollectAll();
    GC_Reset();
    WaitForChild(child, presentedBefore);
    SharedRunnerBlock_ClearHandle();
    // The child has taken over; nothing of this process is shut down further.
    std::fflush(nullptr);
    std::_Exit(0);
}
