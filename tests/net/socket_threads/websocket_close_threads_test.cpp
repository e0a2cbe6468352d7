// The client WebSocket's service thread ended by CloseHandles, called twice:
// while it waits for a peer that never answers, and once connected to a
// kind-6 server of this process with sends still in flight; and a client
// whose stream could not be made, which has no thread. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/net/net_calls.h"
#include "platform/net/null/null_net.h"
#include "platform/net/posix/posix_net.h"
#include "platform/net/tls/tls_transport.h"
#include "runner/core/log.h"
#include "runner/data/buffer_table.h"
#include "runner/net/async_queue.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/websocket.h"
#include "runner/net/websocket_client.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "tests/net/sockets/posted_events.h"

namespace websocket_close_thread_tests {
namespace {

// Given as both print hooks in SetUp, so whatever the network code prints through them during
// these tests is dropped.
void Quiet(const char*) {}

class WebSocketCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformNet_Install(&PosixNet_Calls());
        // The probe is opened and closed before the transport and the hooks are set. A skip
        // returns from SetUp here, yet gtest still runs TearDown, which therefore has to work with
        // hooks that were not installed.
        const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
        if (probe == kNetInvalidHandle) GTEST_SKIP() << "no IPv6 sockets here";
        PlatformNet_Calls().close(probe);
        PlatformNet_InstallTransport(&TlsNet_Transport());
        Core_SetPrintHooks(Quiet, Quiet);
        const AsyncHooks async{Buffer_Free, nullptr};
        Async_SetHooks(&async);
        NetworkHooks hooks{};
        hooks.webSocketUpgrade = WebSocket_UpgradeHook;
        hooks.webSocketSend = WebSocket_SendHook;
        Network_SetHooks(&hooks);
    }
    void TearDown() override {
        // The shutdown comes first, while the socket calls, the transport and the hooks are still
        // in place for whatever it has to close.
        Network_Shutdown();
        socket_tests::TakePostedEvents();
        Network_SetHooks(nullptr);
        Async_SetHooks(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
        PlatformNet_InstallTransport(nullptr);
        PlatformNet_Install(nullptr);
    }
};

// A port with a listener that never accepts: the connect succeeds in the
// kernel's backlog and the upgrade answer never comes.
int32_t SilentPort(zqSocket& listener) {
    // The port is left at its default and the one really bound is read back with localName. A
    // failing step gives -1. The caller owns the listener and has to keep it open for as long as
    // the port should stay silent.
    NetAddress any;
    any.family = NET_FAMILY_INET6;
    if (listener.CreateHandle() != 0 || listener.Bind(any) != 0 || listener.Listen(4) != 0) return -1;
    NetAddress bound;
    if (PlatformNet_Calls().localName(listener.handle, &bound) != 0) return -1;
    return Net_PortFromNetwork(bound.port);
}

TEST_F(WebSocketCloseTest, CloseHandlesTwiceWhileTheAnswerIsAwaited) {
    // Declared before the client, so it is destroyed after it and the port stays open for the
    // client's whole life.
    zqSocket listener(eSocketType_tcp, kSocketLimitScript);
    const int32_t port = SilentPort(listener);
    ASSERT_GT(port, 0);
    WinHTTPWebSocketClient client(3, *ParseWebSocketUrl(("ws://127.0.0.1:" + std::to_string(port)).c_str(), false),
                                  "", kSocketLimitScript);
    EXPECT_EQ(client.WaitForConnection(20), WEBSOCKET_CONNECTING);
    client.CloseHandles();
    client.CloseHandles();
    // Closing does not move the state on: it still reads as connecting, and a send is refused by
    // its result.
    EXPECT_EQ(client.GetState(), WEBSOCKET_CONNECTING);
    EXPECT_FALSE(client.Send(reinterpret_cast<const uint8_t*>("x"), 1, false));
}

TEST_F(WebSocketCloseTest, CloseHandlesTwiceWithSendsInFlight) {
    int32_t port = 0;
    int32_t server = -1;
    // Closing the probe frees its port for the server, but another process may take it in between,
    // so up to five fresh ports are tried.
    for (int attempt = 0; attempt < 5 && server < 0; ++attempt) {
        zqSocket probe(eSocketType_tcp, kSocketLimitScript);
        port = SilentPort(probe);
        probe.Close();
        server = Network_CreateServer(eSocketType_ws, port, 4, true);
    }
    ASSERT_GE(server, 0);
    WinHTTPWebSocketClient client(5, *ParseWebSocketUrl(("ws://localhost:" + std::to_string(port)).c_str(), false),
                                  "", kSocketLimitScript);
    int32_t state = WEBSOCKET_CONNECTING;
    // The server runs on this thread and answers the upgrade in Network_Update, so waiting on the
    // client alone would not finish it. A failed state ends the loop early too, and the check
    // below then reports it.
    for (int i = 0; i < 400 && state == WEBSOCKET_CONNECTING; ++i) {
        state = client.WaitForConnection(5);
        Network_Update();
    }
    ASSERT_EQ(state, WEBSOCKET_CONNECTED);
    // 70000 is past 65535, the most a 16-bit WebSocket length can state, so a single frame holding
    // this payload needs the 64-bit length form.
    const std::string payload(70000, 'p');
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(client.Send(reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()), false));
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        bool text = false;
        client.Receive(&bytes, &length, &text);
        Network_Update();
    }
    // Nothing waits for the twenty payloads, 1,400,000 bytes in all, to drain before the close.
    // The pass afterwards runs the server once more with its client closed.
    client.CloseHandles();
    client.CloseHandles();
    Network_Update();
}

TEST_F(WebSocketCloseTest, AClientWithoutAStreamHasNoThreadToEnd) {
    // Replaces the transport from SetUp before the client is built, as the client makes its stream
    // from what is installed then. TearDown takes it out again.
    PlatformNet_InstallTransport(&NullNet_Transport());
    WinHTTPWebSocketClient client(1, *ParseWebSocketUrl("ws://127.0.0.1:9", false), "", kSocketLimitScript);
    EXPECT_EQ(client.WaitForConnection(-1), WEBSOCKET_FAILED);
    client.CloseHandles();
    client.CloseHandles();
}

}  // namespace
}  // namespace websocket_close_thread_tests
