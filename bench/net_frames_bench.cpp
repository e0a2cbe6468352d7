// Framed messages from a client to a server of the same process over
// loopback, through the socket table: each message sent with SendFramed,
// read by the server's networking pass, cut from its frame and posted as a
// data event with its buffer; the events are then taken off the queue.
// Messages and bytes per second for payloads of 64 bytes and 64 KiB.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/net_bench_events.h"
#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/core/log.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "tests/net/sockets/socket_slots.h"

namespace {

void Quiet(const char*) {}

void BM_FramedMessagesClientToServer(benchmark::State& state) {
    Core_SetPrintHooks(Quiet, Quiet);
    PlatformNet_Install(&PosixNet_Calls());
    SocketTable_FreeAll();
    const AsyncHooks hooks{Buffer_Free, nullptr};
    Async_SetHooks(&hooks);
    const int32_t port = socket_tests::FreePort();
    const int32_t server = port > 0 ? Network_CreateServer(eSocketType_tcp, port, 4, false) : -1;
    zqSocket* client = socket_tests::SlotSocket(socket_tests::OpenInSlot(eSocketType_tcp));
    if (server < 0 || client->ConnectWrap("127.0.0.1", port, true) != 0) {
        Network_Shutdown();
        state.SkipWithError("no loopback server and client here");
        return;
    }
    Bench_DrainNetEvents();
    const std::string payload(size_t(state.range(0)), 'm');
    const int32_t framed = int32_t(payload.size()) + 12;
    for (auto _ : state) {
        if (client->SendFramed(payload.data(), int32_t(payload.size())) != framed) {
            state.SkipWithError("the send fell short");
            break;
        }
        while (HttpRequests_Count() == 0) Network_Update();
        Bench_DrainNetEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(payload.size()));
    Network_Shutdown();
    Bench_DrainNetEvents();
    Async_SetHooks(nullptr);
    PlatformNet_Install(nullptr);
    Core_SetPrintHooks(nullptr, nullptr);
}
BENCHMARK(BM_FramedMessagesClientToServer)->Arg(64)->Arg(64 * 1024)->UseRealTime();

}  // namespace
