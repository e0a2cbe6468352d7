// Fuzz target for answering a WebSocket client's upgrade request
// (zqServer::HandleWebSocketUpgrade) on a kind-6 server: the input is the
// request. The socket calls take every send whole, so an accepted request
// goes on to the 101 answer and the greeting.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/net/net_calls.h"
#include "runner/core/log.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

namespace {

void Quiet(const char*) {}

int64_t SendWhole(NetHandle, const void*, size_t length) { return int64_t(length); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Core_SetPrintHooks(Quiet, Quiet);
    static NetCalls calls = [] {
        NetCalls table = PlatformNet_Calls();
        table.send = SendWhole;
        return table;
    }();
    PlatformNet_Install(&calls);
    zqServer server(false);
    server.kind = eSocketType_ws;
    server.sockets = std::make_unique<SocketSet>();
    auto* client = new zqSocket(NetHandle(7), eSocketType_ws, kSocketLimitServer, false);
    client->id = 5;
    client->ownerServer = &server;
    client->state = SOCKET_STATE_AWAITING_UPGRADE;
    server.sockets->Add(client, true, false, false);
    server.HandleWebSocketUpgrade(client, data, int32_t(size));
    // The client has no slot here, so nothing freed it: the target does.
    server.RemoveClient(client);
    client->handle = kNetInvalidHandle;
    delete client;
    PlatformNet_Install(nullptr);
    Core_SetPrintHooks(nullptr, nullptr);
    return 0;
}
