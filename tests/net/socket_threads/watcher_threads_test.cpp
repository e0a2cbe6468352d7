// The interface watcher's thread, started and stopped twice in one process
// as two runs of the runner would, while the main thread reads the change
// flag and rebuilds the interface set. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/core/log.h"
#include "runner/net/winsock.h"

namespace socket_thread_tests {
namespace {

std::string g_console;
void Capture(const char* text) {
    g_console += text;
}

TEST(InterfaceWatcher, StartsAndStopsTwiceLeavingNetworkingReadyToStartAgain) {
    PlatformNet_Install(&PosixNet_Calls());
    Core_SetPrintHooks(Capture, Capture);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        g_console.clear();
        ASSERT_FALSE(g_network_winsock_ready);
        Network_StartWinsock();
        EXPECT_TRUE(g_network_winsock_ready);
        if (g_console.find("Unable to register for network interface change events") !=
            std::string::npos) {
            Network_StopWinsock();
            Core_SetPrintHooks(nullptr, nullptr);
            PlatformNet_Install(nullptr);
            GTEST_SKIP() << "netlink is refused here, so no watcher thread runs: " << g_console;
        }
        EXPECT_EQ(g_console, "");
        Network_StartWinsock();  // started once only
        // The main thread's side of the flag, while the watcher runs.
        for (int i = 0; i < 50; ++i) {
            Network_OnInterfaceChange();
            EXPECT_TRUE(Network_RefreshInterfaces());
            EXPECT_FALSE(Network_RefreshInterfaces());
        }
        Network_StopWinsock();
        EXPECT_FALSE(g_network_winsock_ready);
        EXPECT_EQ(g_network_interfaces_changed.load(), 1)
            << "the next run rebuilds the interface set";
    }
    Core_SetPrintHooks(nullptr, nullptr);
    PlatformNet_Install(nullptr);
}

}  // namespace
}  // namespace socket_thread_tests
