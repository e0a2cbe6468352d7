// The active native-library table and the fallback to the null backend.
#include "platform/dl/dl_calls.h"
#include "platform/dl/null/null_dl.h"

namespace {

DlCalls g_installed{};
bool g_isInstalled = false;

}  // namespace

const DlCalls& PlatformDl_Calls() { return g_isInstalled ? g_installed : NullDl_Calls(); }

bool PlatformDl_IsInstalled() { return g_isInstalled; }

void PlatformDl_Install(const DlCalls* calls) {
    g_isInstalled = calls != nullptr;
    g_installed = calls ? *calls : DlCalls{};
}
