// Sockets in slots of the table as the network built-ins make them, and a
// free port, for the socket tests, the harness tests and the benchmarks
// (no test framework needed).
#pragma once

#include "platform/net/net_calls.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"

namespace socket_tests {

// A socket of the kind in a slot of its own with a 64 KiB receive buffer,
// as network_create_socket makes it (a datagram kind gets its system socket
// now): the slot index, or -1.
inline int32_t OpenInSlot(int32_t kind) {
    SocketTableGuard lock;
    const int32_t index = SocketTable_AllocSlot();
    if (index < 0) return -1;
    auto* socket = new zqSocket(kind, kSocketLimitScript);
    socket->Init();
    socket->id = index;
    socket->SetReceiveBuffer(kSocketReceiveScript);
    if (SocketKind_IsDatagram(kind)) socket->CreateHandle();
    SocketTable_Slot(index).socket = socket;
    return index;
}

inline zqSocket* SlotSocket(int32_t index) {
    return SocketTable_Slot(index).socket;
}

// A port the system hands out now (no socket holds it after), or -1.
inline int32_t FreePort() {
    zqSocket probe(eSocketType_tcp, kSocketLimitScript);
    NetAddress any;
    any.family = NET_FAMILY_INET6;
    NetAddress bound;
    if (probe.CreateHandle() != 0 || probe.Bind(any) != 0 ||
        PlatformNet_Calls().localName(probe.handle, &bound) != 0)
        return -1;
    return Net_PortFromNetwork(bound.port);
}

}  // namespace socket_tests
