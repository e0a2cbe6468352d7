// The network built-ins (network_create_socket to network_set_config), which
// scripts use to make, connect, configure, use and destroy sockets and
// servers, and the datagram send they share. Main thread.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

class IBuffer;

// The 17 network built-ins in registration order, with their registered
// argument counts.
std::span<const BuiltinRow> Builtins_NetworkRows();

// network_send_udp (framed) and network_send_udp_raw: size bytes of the
// buffer to host:port from the socket of the slot (a server's slot: its
// listener). The bytes handed over (size + 12 when framed), a negative send
// error, or -1 when the slot, the buffer or the size is not usable; the
// lines it logs name the built-in. Takes "SocketMutex".
int32_t Network_SendUdp(int32_t socketId, const char* host, int32_t port, IBuffer* buffer,
                        int32_t size, bool framed, const char* builtinName);
