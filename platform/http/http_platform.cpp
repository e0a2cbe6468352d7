// The active HTTP backend and the fallback to the null backend.
#include "platform/http/http_platform.h"

#include "platform/http/null/null_http.h"
#include "runner/core/log.h"

namespace {

// Owns the installed backend; an empty pointer means that requests go to a static null backend
// instead. Start makes a backend, hands it to Install and returns whatever is then active. There
// is no lock here, so installing must not overlap with use.
std::unique_ptr<HttpBackend> g_installed;

NullHttpBackend& BuiltInNull() {
    static NullHttpBackend backend;
    return backend;
}

}  // namespace

HttpBackend& PlatformHttp_Backend() {
    if (g_installed) return *g_installed;
    return BuiltInNull();
}

bool PlatformHttp_IsInstalled() {
    return g_installed != nullptr;
}

void PlatformHttp_Install(std::unique_ptr<HttpBackend> backend) {
    // Destroys the previous backend, so references handed out earlier by PlatformHttp_Backend
    // dangle.
    g_installed = std::move(backend);
}

HttpBackend& PlatformHttp_Start(HttpBackendFactory factory, const char* name) {
    std::unique_ptr<HttpBackend> backend = factory ? factory() : nullptr;
    if (!backend) {
        Log_Write(LogLevel::Warning, "http", "the %s HTTP backend could not start; HTTP requests will fail",
                  name ? name : "requested");
    }
    PlatformHttp_Install(std::move(backend));
    return PlatformHttp_Backend();
}
