// OpenURL over xdg-open, and the one-frame pause event after a focus loss.
#include "runner/app/os_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "runner/app/run_services.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"

extern char** environ;

namespace {

// The url reaches the opener as one argument of its own: no shell reads it,
// so quotes, blanks and semicolons in it stay part of the url.
bool SpawnUrlOpener(const char* url) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped apart from the game, which goes on at once. Without a thread
    // for that the opener is only left unreaped until the runner ends.
    try {
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
    }
    return true;
}

UrlLauncher g_launcher = SpawnUrlOpener;

bool g_pauseRequested = false;
bool g_pauseActive = false;

}  // namespace

void OpenURL_CleanSlashes(char* url) {
    for (char* p = url; *p; ++p) {
        if (*p == '\\') *p = '/';
    }
    char* p = url;
    while ((p = std::strstr(p, "//")) != nullptr) {
        if (p > url && p[-1] == ':') {
            ++p;
        } else {
            std::memmove(p, p + 1, std::strlen(p + 1) + 1);
        }
    }
}

double OpenURL(const char* url) {
    std::string cleaned = url ? url : "";
    OpenURL_CleanSlashes(cleaned.data());
    cleaned.resize(std::strlen(cleaned.c_str()));
    if (g_launcher(cleaned.c_str())) return 0.0;
    g_pDebugConsole->Output("OpenURL: ShellExecute failed\n");
    return 1.0;
}

void OpenURL_SetLauncher(UrlLauncher launcher) { g_launcher = launcher ? launcher : SpawnUrlOpener; }

void Pause_RequestEvent() { g_pauseRequested = true; }

void Pause_UpdateFrame() {
    if (g_pauseRequested) {
        g_pDebugConsole->Output("Pause event has been registered for this frame\n");
        g_pauseActive = true;
        g_pauseRequested = false;
    } else if (g_pauseActive) {
        g_pDebugConsole->Output("Pause event has been unregistered\n");
        g_pauseActive = false;
    }
}

bool Pause_IsActive() { return g_pauseActive; }

void Runner_ConnectOsServices() {
    g_pauseRequested = false;
    g_pauseActive = false;
    WindowRunnerHooks hooks = Window_GetRunnerHooks();
    hooks.raisePauseEvent = Pause_RequestEvent;
    Window_SetRunnerHooks(hooks);
    RunServices& s = Run_Services();
    Run_InstallService(s.updatePauseEvent, Run_StandInServices().updatePauseEvent, Pause_UpdateFrame);
}
