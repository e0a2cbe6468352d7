// The POSIX socket backend: IPv6 sockets in dual-stack mode, poll, getaddrinfo,
// getifaddrs, and a netlink watcher of IPv6 address changes.
#pragma once

#include <netinet/in.h>

#include "platform/net/net_calls.h"

// The POSIX backend's table.
const NetCalls& PosixNet_Calls();

// The system address of a contract address; an IPv4 one becomes IPv4-mapped.
sockaddr_in6 PosixNet_ToSystem(const NetAddress& address);

// The watcher, for the table above (posix_watcher.cpp).
bool PosixNet_StartWatcher(void (*onChange)());
void PosixNet_StopWatcher();
