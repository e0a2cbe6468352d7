// The active socket table and the fallback to the null backend.
#include "platform/net/net_calls.h"
#include "platform/net/null/null_net.h"

namespace {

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
    g_isInstalled = calls != nullptr;
    g_installed = calls ? *calls : NetCalls{};
}
