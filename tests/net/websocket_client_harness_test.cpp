// Client WebSockets in the real runner, no service replaced: the game's code,
// written with the authoring layer, makes a kind-6 server and a kind-6 client
// socket that connects to it synchronously; the engine handshake runs as
// binary WebSocket messages, the server sees its client come (type 1), and
// framed packets cross both ways as data events with "message_type" 1. A bad
// URL leaves the connecting built-in with its error and the socket table
// free for others.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/posix/posix_net.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/net/socket_table.h"
#include "runner/vm/authoring.h"
#include "tests/net/game_packets.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/net/sockets/socket_test_support.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace websocket_client_harness_tests {

using net_game_packets::EventText;
using net_game_packets::SendText;

// Runs a small game in which one object serves and another connects to it over WebSocket, and has
// both write down the events they receive. The fixture sets the port and URL, starts the game and
// steps frames; the handlers append lines to g_serverSeen and g_clientSeen, which the first test
// compares as whole sequences. The second test starts the same game with port 0, which keeps both
// objects idle, and calls the networking built-ins directly with malformed URLs.
#define WS_CLIENT_MANIFEST(X)                    \
    X(Event, vnl_Object_obj_wsserver_Create_0)   \
    X(Event, vnl_Object_obj_wsserver_Other_68)   \
    X(Event, vnl_Object_obj_wsclient_Create_0)   \
    X(Event, vnl_Object_obj_wsclient_Other_68)

VNL_MANIFEST_DECLARE(WS_CLIENT_MANIFEST)
VNL_MANIFEST_NAMES(kWsClientManifest, WS_CLIENT_MANIFEST);

VNL_FUNC(network_create_server);
VNL_FUNC(network_create_socket);
VNL_FUNC(network_connect);
VNL_VAR(server);
VNL_VAR(sock);

// Zero switches every handler of both objects off, as each returns early on it.
int32_t g_port = 0;
std::string g_url;
std::vector<std::string> g_serverSeen;
std::vector<std::string> g_clientSeen;

// server = network_create_server(network_socket_ws, port, 4);
void vnl_Object_obj_wsserver_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wsserver_Create_0", self, other);
    if (g_port == 0) return;
    vnl::Set(f, vnl_var_server, vnl::Call(f, vnl_fn_network_create_server, 6, g_port, 4));
}

// Greets a client that came; notes the client's packets.
void vnl_Object_obj_wsserver_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wsserver_Other_68", self, other);
    if (g_port == 0) return;
    const int32_t type = int32_t(AsyncLoadReal("type", self));
    const double mine = vnl::Get(f, vnl_var_server).Real();
    // A data event (type 3) carries the sending client's socket under "id", so the server has to
    // be recognised by "server"; in the other events "id" is the server itself. Events for other
    // sockets are ignored.
    if (AsyncLoadReal(type == 3 ? "server" : "id", self) != mine) return;
    std::string line = "type " + std::to_string(type);
    // The reply goes to "socket", the newly connected client, and not to "id", which is the
    // server's own.
    if (type == 1) SendText(f, vnl::Value(AsyncLoadReal("socket", self)), "hello client");
    if (type == 3) {
        line += " message_type " + std::to_string(int32_t(AsyncLoadReal("message_type", self))) + " " +
                EventText(self);
    }
    g_serverSeen.push_back(line);
}

// sock = network_create_socket(network_socket_ws);
// network_connect(sock, url, port);
void vnl_Object_obj_wsclient_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wsclient_Create_0", self, other);
    if (g_port == 0) return;
    vnl::Set(f, vnl_var_sock, vnl::Call(f, vnl_fn_network_create_socket, 6));
    // The port argument can be 0 because the URL already names the port. The call blocks until it
    // has a result, so the "connect" line is noted before any event of this socket.
    const vnl::Value connected = vnl::Call(f, vnl_fn_network_connect, vnl::Get(f, vnl_var_sock), g_url.c_str(), 0);
    g_clientSeen.push_back("connect " + std::to_string(connected.Int()));
}

// Notes the server's packet and answers it.
void vnl_Object_obj_wsclient_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_wsclient_Other_68", self, other);
    if (g_port == 0) return;
    const vnl::Value sock = vnl::Get(f, vnl_var_sock);
    // Both objects get the same asynchronous events, so those that do not belong to this socket
    // are dropped.
    if (AsyncLoadReal("id", self) != sock.Real()) return;
    const int32_t type = int32_t(AsyncLoadReal("type", self));
    std::string line = "type " + std::to_string(type);
    if (type == 3) {
        line += " message_type " + std::to_string(int32_t(AsyncLoadReal("message_type", self))) + " " +
                EventText(self);
        // This answer is what produces the server's second line, the one the test waits for.
        SendText(f, sock, "hello server");
    }
    g_clientSeen.push_back(line);
}

VNL_MANIFEST_TABLE(g_wsClientTable, WS_CLIENT_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_wsClientTable, int32_t(std::size(g_wsClientTable)));
}

databuild::Description WsGame() {
    databuild::ObjectDescription server;
    server.name = "obj_wsserver";
    // Each entry is event type, subtype and function index, and the index follows the order of
    // WS_CLIENT_MANIFEST: 0 and 1 are the server's handlers, 2 and 3 the client's. Reordering the
    // manifest means changing these numbers too. The server object comes first so that it is
    // listening before the client's Create event connects.
    server.events = {{0, 0, 0}, {7, 68, 1}};
    databuild::ObjectDescription client;
    client.name = "obj_wsclient";
    client.events = {{0, 0, 2}, {7, 68, 3}};
    databuild::Description game = OneRoomGame({server, client});
    databuild::ApplyManifest(kWsClientManifest, std::size(kWsClientManifest), &game);
    return game;
}

// Comparing one joined string checks content, order and count together, and a failure prints the
// whole sequence.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "; ";
    return out;
}

class WebSocketClientHarness : public testing::Test {
protected:
    // The port is cleared first so that handlers still called while the game stops do nothing.
    // Stop is called only for a game that started, and the run is destroyed after it.
    void TearDown() override {
        g_port = 0;
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
    }
    // Port and URL are set, and the lists emptied, before the game starts, because the Create
    // events already use them.
    void Start(int32_t port) {
        g_port = port;
        g_url = "ws://127.0.0.1:" + std::to_string(port) + "/";
        g_serverSeen.clear();
        g_clientSeen.clear();
        run_.emplace(DescriptorInit);
        ASSERT_TRUE(run_->Start(WsGame()));
    }

    std::optional<ManifestGameRun> run_;
};

TEST_F(WebSocketClientHarness, AGameClientAndServerHandshakeAndExchangePacketsOverWebSockets) {
    if (!PlatformNet_IsInstalled()) PlatformNet_Install(&PosixNet_Calls());
    Start(socket_tests::FreePort());
    // The exchange is a chain: the server sees the connect and greets, the client notes the
    // greeting and answers, the server notes the answer. Its second line therefore means the
    // client's two are already there. The limit of 600 frames ends the loop if a step never
    // happens.
    for (int i = 0; i < 600 && g_serverSeen.size() < 2; ++i) run_->harness.StepFrames(1);
    // The server's client comes (type 1) only once the engine handshake
    // ran over the WebSocket.
    EXPECT_EQ(Joined(g_clientSeen), "connect 0; type 3 message_type 1 hello client; ");
    EXPECT_EQ(Joined(g_serverSeen), "type 1; type 3 message_type 1 hello server; ");
}

TEST_F(WebSocketClientHarness, ABadUrlLeavesTheConnectWithItsErrorAndTheTableUsable) {
    Start(0);
    // In turn: a scheme other than ws, no host, a colon with no port after it, a port above 65535,
    // and a query directly after the host.
    for (const char* url : {"http://h", "ws://", "ws://h:", "ws://h:70000", "ws://h?x"}) {
        SCOPED_TRACE(url);
        const double sock = CallNumber("network_create_socket", {RealArgument(6)});
        ASSERT_GE(sock, 0);
        // The raised error leaves the call early, so the URL has to come back unchanged inside the
        // message.
        EXPECT_EQ(RaisedMessage([&] {
                      RValue result = CallReleasing("network_connect_raw",
                                                    {RealArgument(sock), TextArgument(url), RealArgument(0)});
                      RValue_Free(&result);
                  }),
                  std::string("Invalid WebSocket URL '") + url + "'");
        // The lock went with the error: another thread takes it at once.
        std::thread other([] {
            // This runs on a second thread because a recursive lock still held by the main thread
            // would open for that thread again. If the lock had been kept, join would not return.
            SocketTable_Lock();
            SocketTable_Unlock();
        });
        other.join();
        {
            // The guard lives in its own block so that the table is unlocked again before
            // network_destroy is called.
            SocketTableGuard lock;
            zqSocket* socket = SocketTable_Slot(int32_t(sock)).socket;
            ASSERT_NE(socket, nullptr) << "the socket stays in its slot";
            // A refused URL leaves neither a client object nor a pending handshake on the socket.
            EXPECT_EQ(socket->wsClient, nullptr);
            EXPECT_EQ(socket->webSocketPending, 0);
        }
        // Each round destroys its socket, so the next URL starts with a new one.
        RValue destroyed = CallReleasing("network_destroy", {RealArgument(sock)});
        RValue_Free(&destroyed);
    }
}

}  // namespace websocket_client_harness_tests
