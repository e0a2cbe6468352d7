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
#include "runner/core/utf8.h"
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

// The launch's texts are taken up to this many characters.
constexpr size_t kLaunchTextCharacters = 1024;
// The longest program path and working folder the launch takes, in characters.
constexpr int kLongestProgramPath = 1023;
constexpr int kLongestWorkingFolder = 259;

// The first count characters of a text (empty for null), never cut inside a
// UTF-8 sequence.
std::string FirstCharacters(const char* text, size_t count) {
    if (text == nullptr) return "";
    const char* at = text;
    for (size_t n = 0; n < count && *at != '\0'; ++n) UTF8_DecodeChar(&at);
    return std::string(text, size_t(at - text));
}

// The current folder followed directly by the given text: no separator is
// put between them ("Game" and "sub" give "Gamesub").
std::string ChildFolder(const std::string& given) {
    std::error_code error;
    return std::filesystem::current_path(error).string() + given;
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
    // The child raises the count on its first present only while it is 0:
    // what this process presented is not the child's.
    block.presentedFrames = 0;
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

// Waits until the child has presented a frame (true), or has ended without
// one (false, with its wait status).
bool WaitForChild(pid_t child, int32_t presentedBefore, int* status) {
    while (g_pSharedRunnerBlock->presentedFrames == presentedBefore) {
        if (waitpid(child, status, WNOHANG) == child) return false;
        Platform_SleepMicroseconds(kChildPollMicroseconds, false);
    }
    return true;
}

// The exit code a wait status stands for: a signal's as a shell gives it.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

}  // namespace

void Run_SetGameChangeProgram(const char* program) {
    g_program = program ? program : "";
}

void Runner_LaunchChild(const char* executable, const char* parameters, const char* workingFolder) {
    std::string program = FirstCharacters(executable, kLaunchTextCharacters);
    const std::string arguments = FirstCharacters(parameters, kLaunchTextCharacters);
    const std::string given = FirstCharacters(workingFolder, kLaunchTextCharacters);
    if (program.empty()) {
        const char* own = g_program.empty() ? Platform_GetExecutablePath() : g_program.c_str();
        program = own != nullptr ? own : "";
        if (program.empty() || UTF8_Length(program.c_str()) > kLongestProgramPath) {
            g_pDebugConsole->Output("game_change: this program's own file name cannot be had\n");
            return;
        }
    }
    const std::string folder = ChildFolder(given);
    if (UTF8_Length(folder.c_str()) > kLongestWorkingFolder) {
        g_pDebugConsole->Output("game_change: the working folder %s is longer than %d characters\n", folder.c_str(),
                                kLongestWorkingFolder);
        return;
    }
    g_pDebugConsole->Output("Setting workingdir to %s\n", folder.c_str());

    // A spawned child cannot wait suspended, so the block is complete before
    // it starts; without a shared block the child starts as a first runner.
    FillBlock();
    SharedRunnerBlock_ExportHandle();
    const int32_t presentedBefore = g_pSharedRunnerBlock->presentedFrames;
    const pid_t child = Spawn(program, folder, arguments.c_str());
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
    int status = 0;
    const bool presented = WaitForChild(child, presentedBefore, &status);
    SharedRunnerBlock_ClearHandle();
    // The child has taken over, or has ended and this process ends as it did;
    // nothing of this process is shut down further.
    int code = 0;
    if (!presented) {
        code = ExitCodeOf(status);
        g_pDebugConsole->Output("game_change: the child ended before its first frame with exit code %d\n", code);
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void Run_GameChange(const char* workingFolder, const char* parameters) {
    if (g_CommandLineOptions.wallpaper)
        Core_RaiseError("Error :: %s invalid in a Live Wallpaper\n", "game_change");
    Runner_LaunchChild("", parameters, workingFolder);
}
