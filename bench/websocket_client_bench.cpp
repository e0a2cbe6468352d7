// Messages between our client WebSocket and a raw kind-6 server of the same
// process over loopback, through the socket table: client to server (the
// client's send queue and service thread, the server's pass, the data
// event) and server to client (the server's frame, the client's thread, the
// paced receive of 4096 bytes a pass, the data event). Messages and bytes
// per second for payloads of 64 bytes and 64 KiB.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/net_bench_events.h"
#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "platform/net/tls/tls_transport.h"
#include "runner/core/log.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"
#include "runner/net/network_events.h"
#include "runner/net/socket_table.h"
#include "runner/net/websocket.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "tests/net/sockets/socket_slots.h"

namespace {

void Quiet(const char*) {}

// A connected pair: the client socket and the server's side of it.
struct Pair {
    zqSocket* client = nullptr;
    zqSocket* accepted = nullptr;
};

bool Open(Pair* pair) {
    Core_SetPrintHooks(Quiet, Quiet);
    PlatformNet_Install(&PosixNet_Calls());
    PlatformNet_InstallTransport(&TlsNet_Transport());
    SocketTable_FreeAll();
    const AsyncHooks async{Buffer_Free, nullptr};
    Async_SetHooks(&async);
    NetworkHooks hooks{};
    hooks.webSocketUpgrade = WebSocket_UpgradeHook;
    hooks.webSocketSend = WebSocket_SendHook;
    hooks.webSocketConnect = WebSocket_ConnectHook;
    hooks.webSocketPoll = WebSocket_PollHook;
    Network_SetHooks(&hooks);
    const int32_t port = socket_tests::FreePort();
    if (port <= 0 || Network_CreateServer(eSocketType_ws, port, 4, true) < 0) return false;
    pair->client = socket_tests::SlotSocket(socket_tests::OpenInSlot(eSocketType_ws));
    pair->client->raw = 1;
    const std::string url = "ws://127.0.0.1:" + std::to_string(port);
    if (pair->client->ConnectWrap(url.c_str(), 0, false) != 0) return false;
    for (int i = 0; i < 1000 && !pair->accepted; ++i) {
        Network_Update();
        SocketTableGuard lock;
        for (int32_t slot = 0; slot < kSocketSlotCount; ++slot) {
            zqSocket* socket = SocketTable_Slot(slot).socket;
            if (socket && socket->ownerServer && socket->state == SOCKET_STATE_CONNECTED) pair->accepted = socket;
        }
    }
    Bench_DrainNetEvents();
    return pair->accepted != nullptr;
}

void Close() {
    Network_Shutdown();
    Bench_DrainNetEvents();
    Network_SetHooks(nullptr);
    Async_SetHooks(nullptr);
    PlatformNet_InstallTransport(nullptr);
    PlatformNet_Install(nullptr);
    Core_SetPrintHooks(nullptr, nullptr);
}

void Exchange(benchmark::State& state, bool toServer) {
    Pair pair;
    if (!Open(&pair)) {
        Close();
        state.SkipWithError("no loopback WebSocket server and client here");
        return;
    }
    const std::string payload(size_t(state.range(0)), 'm');
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    const int32_t length = int32_t(payload.size());
    zqSocket* sender = toServer ? pair.client : pair.accepted;
    for (auto _ : state) {
        if (sender->SendWebSocket(bytes, length, false, false) != length) {
            state.SkipWithError("the send failed");
            break;
        }
        while (HttpRequests_Count() == 0) Network_Update();
        Bench_DrainNetEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(payload.size()));
    Close();
}

void BM_WebSocketClientToServer(benchmark::State& state) {
    Exchange(state, true);
}
BENCHMARK(BM_WebSocketClientToServer)->Arg(64)->Arg(64 * 1024)->UseRealTime();

void BM_WebSocketServerToClient(benchmark::State& state) {
    Exchange(state, false);
}
BENCHMARK(BM_WebSocketServerToClient)->Arg(64)->Arg(64 * 1024)->UseRealTime();

}  // namespace
