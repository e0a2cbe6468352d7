// The debugger thread serving a connected debugger while the main thread
// waits, as it does in a modal dialog: a request sent meanwhile is answered
// by the thread; started and stopped twice; a resume it handles raises the
// window on the main thread. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/core/main_thread.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/profiler.h"
#include "runner/net/debug_service.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"
#include "tests/net/sockets/loopback_support.h"

namespace debugger_thread_tests {
namespace {

using socket_tests::WaitBytes;
using socket_tests::WordBytes;

std::string ReadNow(zqSocket& socket, int32_t count) {
    std::string bytes(size_t(count), '\0');
    const int32_t got = socket.Read(bytes.data(), count);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}

// The main thread serves the link itself until the condition holds.
template <typename Done>
bool ServeUntil(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        Debug_Serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(DebuggerThread, AnswersARequestWhileTheMainThreadWaits) {
    PlatformNet_Install(&PosixNet_Calls());
    const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
    if (probe == kNetInvalidHandle) {
        PlatformNet_Install(nullptr);
        GTEST_SKIP() << "this machine makes no IPv6 sockets";
    }
    PlatformNet_Calls().close(probe);
    NetworkHooks hooks{};
    hooks.debugPacket = Debug_OnClientPacket;
    hooks.debuggerConnected = Debug_OnClientLogin;
    hooks.debuggerDisconnected = Debug_OnClientDisconnect;
    Network_SetHooks(&hooks);
    Debug_ResetLink();
    const int32_t port = socket_tests::FreePort();
    ASSERT_EQ(Debug_CreateServer(port), 0);

    zqSocket debugger(eSocketType_tcp, kSocketLimitScript);
    ASSERT_EQ(debugger.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(ServeUntil([&] { return debugger.AvailableBytes() >= kHandshakeGreetingSize; }));
    ReadNow(debugger, kHandshakeGreetingSize);
    const std::string login = WordBytes({kLoginWord1, kLoginWord2, 16, 0});
    ASSERT_EQ(debugger.Write(login.data(), int32_t(login.size())), int32_t(login.size()));
    ASSERT_TRUE(ServeUntil([] { return Debug_IsConnected(); }));
    ASSERT_TRUE(WaitBytes(debugger, kReplySize));
    ReadNow(debugger, kReplySize);

    const std::string request = WordBytes({kDebugReplyMagic, 44, 16, 15});
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Debug_Link().pickedInstance = 100001 + round;
        Debug_StartThread();
        EXPECT_TRUE(Debug_ThreadRunning());
        EXPECT_TRUE(Profiler_Get().suspended);
        ASSERT_EQ(debugger.Write(request.data(), int32_t(request.size())), int32_t(request.size()));
        ASSERT_TRUE(WaitBytes(debugger, 16)) << "answered by the thread";
        Debug_StopThread();
        EXPECT_FALSE(Debug_ThreadRunning());
        EXPECT_FALSE(Profiler_Get().suspended);
        EXPECT_EQ(ReadNow(debugger, 16), WordBytes({kDebugReplyMagic, 16, 15, uint32_t(100001 + round)}));
    }

    // A pause and a resume handled by the thread: the window is raised on
    // the main thread, once the thread has stopped.
    static int32_t raises = 0;
    static bool raisedOnMain = true;
    DebugLinkHooks link{};
    link.bringWindowToFront = [] {
        ++raises;
        raisedOnMain = raisedOnMain && Thread_IsMain();
    };
    Debug_SetLinkHooks(&link);
    Debug_StartThread();
    const std::string pauseThenResume =
        WordBytes({kDebugReplyMagic, 44, 16, 3}) + WordBytes({kDebugReplyMagic, 44, 16, 4}) + request;
    ASSERT_EQ(debugger.Write(pauseThenResume.data(), int32_t(pauseThenResume.size())),
              int32_t(pauseThenResume.size()));
    ASSERT_TRUE(WaitBytes(debugger, 16)) << "the requests behind the resume were answered";
    Debug_StopThread();
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_EQ(raises, 1);
    EXPECT_TRUE(raisedOnMain);
    EXPECT_FALSE(Debug_Link().raisePending);
    Debug_SetLinkHooks(nullptr);

    Debug_ShutdownLink();
    Network_SetHooks(nullptr);
    Network_Shutdown();
    PlatformNet_Install(nullptr);
}

}  // namespace
}  // namespace debugger_thread_tests
