// A socket's client WebSocket: the connect (the URL, the kind-7 upgrade of a
// ws:// URL, the port argument), the synchronous wait that services this
// process's servers, the per-update progress of an asynchronous connect, and
// the end of the client. Main thread, under the socket table's lock.
#include <cstdio>
#include <optional>

#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/net/socket_table.h"
#include "runner/net/websocket.h"
#include "runner/net/websocket_client.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/vm_error.h"

namespace {

// The synchronous wait's slice.
constexpr int32_t kSyncWaitMs = 50;

}  // namespace

void zqSocket::DestroyWebSocketClient() {
    delete wsClient;
    wsClient = nullptr;
}

int32_t WebSocket_ConnectHook(zqSocket* socket, const char* target, int32_t port) {
    std::optional<WebSocketUrl> parsed = ParseWebSocketUrl(target, socket->kind == eSocketType_wss);
    if (!parsed) {
        // Leaves the built-in at once; the table's lock goes with the scope
        // guards on the way out.
        VM_RaiseError("%s", WebSocket_InvalidUrlMessage(target).c_str());
        return -1;
    }
    if (socket->kind == eSocketType_wss && !parsed->secure) {
        Core_OutputPrintf("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n",
                          target);
        parsed->secure = 1;
        if (parsed->port == 80) parsed->port = 443;
    }
    if (port != 0) parsed->port = uint16_t(port);
    socket->DestroyWebSocketClient();
    delete socket->url;
    socket->url = new WebSocketUrl(*parsed);
    std::snprintf(socket->host, sizeof socket->host, "%s", parsed->host.c_str());
    socket->port = parsed->port;
    socket->wsClient = new WinHTTPWebSocketClient(socket->id, *parsed, socket->wsProtocol ? socket->wsProtocol : "",
                                                  socket->maxMessageSize);
    socket->webSocketPending = 1;
    return 0;
}

int32_t WebSocket_PollHook(zqSocket* socket) {
    if (!socket->wsClient) return -1;
    const int32_t state = socket->wsClient->GetState();
    if (state == WEBSOCKET_CONNECTING) return 0;
    if (state == WEBSOCKET_FAILED) {
        socket->DestroyWebSocketClient();
        return -1;
    }
    return 1;
}

bool WebSocket_WaitForConnect(zqSocket* socket, int64_t (*clock)()) {
    Core_OutputPrintf("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                      socket->url ? socket->url->host.c_str() : "");
    const int64_t start = clock();
    const int64_t deadline = start + int64_t(g_network_connect_timeout) * 1000;
    int32_t state = WEBSOCKET_CONNECTING;
    while (socket->wsClient) {
        state = socket->wsClient->WaitForConnection(kSyncWaitMs);
        // A server of this process answers only when it is serviced.
        Network_ProcessServers();
        if (state != WEBSOCKET_CONNECTING || clock() >= deadline) break;
    }
    socket->webSocketPending = 0;
    if (state != WEBSOCKET_CONNECTED) {
        socket->DestroyWebSocketClient();
        return false;
    }
    return true;
}
