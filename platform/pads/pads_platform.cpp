// The active game-controller backend and the fallback to the null backend.
#include "platform/pads/pads_platform.h"

#include "platform/pads/null/null_pads.h"
#include "runner/core/log.h"

namespace {

// Owns the installed backend. Replacing it destroys the one before, so a reference kept from
// PlatformPads_Backend does not outlive the next install.
std::unique_ptr<PadsBackend> g_installed;

// Built at first use and kept to the end of the process, so controllers plugged into it are still
// there after another backend has come and gone.
NullPadsBackend& BuiltInNull() {
    static NullPadsBackend backend;
    return backend;
}

}  // namespace

PadsBackend& PlatformPads_Backend() {
    if (g_installed) return *g_installed;
    return BuiltInNull();
}

bool PlatformPads_IsInstalled() { return g_installed != nullptr; }

void PlatformPads_Install(std::unique_ptr<PadsBackend> backend) { g_installed = std::move(backend); }

PadsBackend& PlatformPads_Start(PadsBackendFactory factory, const char* name) {
    // A null factory counts as a failed start. The fallback below goes through the same install,
    // so PlatformPads_IsInstalled is true either way.
    std::unique_ptr<PadsBackend> backend = factory ? factory() : nullptr;
    if (!backend) {
        Log_Write(LogLevel::Warning, "pads", "the %s game-controller backend could not start; no controller is read",
                  name ? name : "requested");
        backend = std::make_unique<NullPadsBackend>();
    }
    PlatformPads_Install(std::move(backend));
    return PlatformPads_Backend();
}
