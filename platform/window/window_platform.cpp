// The active window backend and the fallback to the null backend.
#include "platform/window/window_platform.h"

#include "platform/window/null/null_window.h"
#include "runner/core/log.h"

namespace {

// Backend objects live until replaced; the built-in null backend stands in
// while nothing is installed.
std::unique_ptr<WindowBackend> g_installed;

NullWindowBackend& BuiltInNull() {
    static NullWindowBackend backend;
    return backend;
}

}  // namespace

WindowBackend& PlatformWindow_Backend() {
    if (g_installed) return *g_installed;
    return BuiltInNull();
}

bool PlatformWindow_IsInstalled() { return g_installed != nullptr; }

void PlatformWindow_Install(std::unique_ptr<WindowBackend> backend) {
    // Destroy the old backend before the new one takes over, so that a device
    // library is never started twice at the same time.
    g_installed.reset();
    g_installed = std::move(backend);
}

WindowBackend& PlatformWindow_Start(WindowBackendFactory factory, const char* name) {
    std::unique_ptr<WindowBackend> backend = factory ? factory() : nullptr;
    if (!backend) {
        Log_Write(LogLevel::Warning, "window",
                  "the %s window backend could not start; using the null backend (no window)",
                  name ? name : "requested");
        backend = std::make_unique<NullWindowBackend>();
    }
    PlatformWindow_Install(std::move(backend));
    return *g_installed;
}
