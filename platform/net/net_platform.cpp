// The active socket table and client stream backend, and the fallback to the
// null ones.
#include "platform/net/net_calls.h"
#include "platform/net/null/null_net.h"

namespace {

// Keeps two independent selections, the socket table and the stream backend, each as a copy with a
// flag. The flag decides whether the getter returns the copy or the null backend's table. Neither
// pair is locked.
NetCalls g_installed{};
bool g_isInstalled = false;

}  // namespace

const NetCalls& PlatformNet_Calls() {
    return g_isInstalled ? g_installed : NullNet_Calls();
}

bool PlatformNet_IsInstalled() {
    return g_isInstalled;
}

void PlatformNet_Install(const NetCalls* calls) {
    // The getter tests this flag, not the table, whose entries are all null pointers after an
    // uninstall.
    g_isInstalled = calls != nullptr;
    g_installed = calls ? *calls : NetCalls{};
}

namespace {

NetTransportBackend g_transport{};
bool g_isTransportInstalled = false;

}  // namespace

const NetTransportBackend& PlatformNet_Transport() {
    return g_isTransportInstalled ? g_transport : NullNet_Transport();
}

bool PlatformNet_IsTransportInstalled() {
    return g_isTransportInstalled;
}

void PlatformNet_InstallTransport(const NetTransportBackend* backend) {
    g_isTransportInstalled = backend != nullptr;
    g_transport = backend ? *backend : NetTransportBackend{};
}
