// The per-update networking pass over a full-looking table: 1,000 open,
// idle datagram sockets bound on loopback, each with its receive buffer, in
// slots of the socket table. Passes per second; all work stays on the
// calling thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"

namespace {

constexpr int32_t kSockets = 1000;

// Opens the sockets; false when the machine refuses them.
bool OpenSockets() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < 2048) {
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 2048 ? 2048 : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    NetAddress any;
    any.family = NET_FAMILY_INET6;
    for (int32_t i = 0; i < kSockets; ++i) {
        const int32_t index = SocketTable_AllocSlot();
        if (index < 0) return false;
        zqSocket* socket = new zqSocket(eSocketType_udp, kSocketLimitScript);
        socket->SetReceiveBuffer(kSocketReceiveScript);
        socket->id = index;
        SocketTable_Slot(index).socket = socket;
        if (socket->CreateHandle() != 0 || socket->Bind(any) != 0) return false;
    }
    return true;
}

void BM_NetworkUpdateOverIdleSockets(benchmark::State& state) {
    PlatformNet_Install(&PosixNet_Calls());
    SocketTable_FreeAll();
    if (!OpenSockets()) {
        Network_Shutdown();
        state.SkipWithError("the machine refused 1,000 sockets");
        return;
    }
    for (auto _ : state) Network_Update();
    state.SetItemsProcessed(state.iterations());
    state.counters["sockets"] = kSockets;
    Network_Shutdown();
    PlatformNet_Install(nullptr);
}
BENCHMARK(BM_NetworkUpdateOverIdleSockets);

}  // namespace
