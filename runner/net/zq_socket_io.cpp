// The socket operations of zqSocket over the platform's socket calls.
// Sockets are IPv6 sockets in dual-stack mode, so IPv4 peers appear as
// IPv4-mapped IPv6 addresses (::ffff:a.b.c.d).
#include <cstring>
#include <optional>

#include "platform/net/net_errors.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"

namespace {

const NetCalls& Calls() {
    return PlatformNet_Calls();
}

// The IPv6 all-nodes group FF02::1.
constexpr uint8_t kAllNodes[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Receives the sender's text of ReceiveFrom until the next receive.
char g_senderText[256];

// Call this directly after the failed call: the error is fetched here, and another socket call in
// between could replace it.
void LogOptionFailure() {
    Core_OutputPrintf("Error (0x%08x): Could not set socket option\n",
                      unsigned(Calls().lastError()));
}

}  // namespace

// Opens a handle if there is none and applies the options to it, or to the one already open. A
// failed option returns its error but leaves the handle open, so a nonzero result does not mean
// that there is no handle; Connect tests the handle itself for that reason.
int32_t zqSocket::CreateHandle() {
    NetSocketType type;
    if (kind == eSocketType_tcp || SocketKind_IsWebSocket(kind)) {
        type = NetSocketType::Stream;
    } else if (kind == eSocketType_udp) {
        type = NetSocketType::Datagram;
    } else {
        return -1;
    }
    const NetCalls& calls = Calls();
    if (handle == kNetInvalidHandle) {
        handle = calls.openSocket(type);
        if (handle == kNetInvalidHandle) {
            Core_OutputPrintf("Error: Can't create socket\n");
            return -1;
        }
    }
    int result = 0;
    if (type == NetSocketType::Stream) {
        result = calls.setOption(handle, NetOption::NoDelay, 1, 0);
        if (result != 0) {
            Core_OutputPrintf("Error (0x%8x): Could not set socket option\n",
                              unsigned(calls.lastError()));
            return result;
        }
        result = calls.setOption(handle, NetOption::Linger, isDebugger ? 1 : 0, 0);
        if (result != 0) {
            LogOptionFailure();
            return result;
        }
    }
    // Turning V6Only off is what lets this IPv6 socket reach IPv4 peers through mapped addresses,
    // so a failure ends the setup instead of only being logged.
    result = calls.setOption(handle, NetOption::V6Only, 0, 0);
    if (result != 0) {
        Core_OutputPrintf("Error attempting to set IPV6_V6ONLY\n");
        return result;
    }
    if (calls.setNonBlocking(handle, true) != 0)
        Core_OutputPrintf("Error: Can't put socket into ASYNC mode\n");
    result = calls.setOption(handle, NetOption::ReceiveTimeout, recvTimeout, 0);
    if (result == 0) result = calls.setOption(handle, NetOption::SendTimeout, sendTimeout, 0);
    return result;
}

// Tries a plain bind first and sets the reuse option only when that fails, so the second attempt
// decides the result. The handle must already be open.
int32_t zqSocket::Bind(const NetAddress& address) {
    const NetCalls& calls = Calls();
    int result = calls.bind(handle, address);
    if (result != 0) {
        Core_OutputPrintf("Error (0x%8x): Can't bind port\n", unsigned(calls.lastError()));
        Core_OutputPrintf("Setting SO_REUSEADDR and retrying...");
        calls.setOption(handle, NetOption::ReuseAddress, 1, 0);
        result = calls.bind(handle, address);
        if (result != 0) {
            Core_OutputPrintf("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                              unsigned(calls.lastError()));
            return result;
        }
    }
    // Here a port left in TIME_WAIT takes a bind with SO_REUSEADDR only when
    // the connection that left it had the option too: a bound stream socket
    // (and the clients it accepts) carry it, so that the retry above can
    // rebind a port this runner served on. It never lets two stream sockets
    // listen on one port here.
    if (SocketKind_IsStream(kind)) calls.setOption(handle, NetOption::ReuseAddress, 1, 0);
    return 0;
}

int32_t zqSocket::Listen(int32_t backlog) {
    const int result = Calls().listen(handle, backlog);
    if (result != 0) Core_OutputPrintf("Error: Can't listen to socket\n");
    return result;
}

NetHandle zqSocket::Accept() {
    peerAddress = NetAddress{};
    peerAddressLength = 128;
    const NetHandle accepted = Calls().accept(handle, &peerAddress);
    if (accepted == kNetInvalidHandle) Winsock_LogError();
    return accepted;
}

// Resolves the name, starts a non-blocking connect, then either leaves it pending for PollConnect
// or waits here until it ends. Once the connect call has been made, each failure closes the
// handle, so a later attempt begins with a new one.
int32_t zqSocket::Connect(const char* hostName, int32_t port_) {
    const NetCalls& calls = Calls();
    std::optional<NetAddress> address = Network_ResolveAddress(hostName);
    if (!address) return -1;
    address->port = Net_PortToNetwork(port_);
    // From here on host holds the text of the resolved address, not the name the caller passed.
    if (!SockAddr_ToPeerText(*address, host, sizeof host)) {
        Core_OutputPrintf("Socket WSAAddressToStringA failed\n");
        return -1;
    }
    port = port_;
    if (handle == kNetInvalidHandle) {
        const int32_t created = CreateHandle();
        if (handle == kNetInvalidHandle) return created < 0 ? created : -1;
    }
    // Repeated here because the handle may have been open before this call, in which case
    // CreateHandle was not run for it.
    calls.setOption(handle, NetOption::NoDelay, 1, 0);
    if (calls.setOption(handle, NetOption::Linger, 1, 0) != 0) LogOptionFailure();
    calls.setOption(handle, NetOption::V6Only, 0, 0);
    if (calls.setNonBlocking(handle, true) != 0) {
        Core_OutputPrintf("ioctlsocket failed with error: %ld\n", long(calls.lastError()));
    }
    const int result = calls.connect(handle, *address);
    g_network_last_error = result;
    if (result != 0) {
        const int32_t error = calls.lastError();
        // A non-blocking connect under way.
        if (error != NET_EINPROGRESS && error != NET_EWOULDBLOCK) {
            Core_OutputPrintf("Socket(%d): Connection to %s failed (%u)\n", id, hostName,
                              unsigned(error));
            Close();
            return result;
        }
        g_network_last_error = 0;
    }
    if (g_network_async_connect) {
        connectPending = 1;
        // Restarts the time that ConnectWrap noted, so that time spent resolving the name does not
        // count against the connect's limit.
        connectStart = Run_Now();
        return 0;
    }
    // A failed connect shows as writable with the socket's error set.
    NetPollEntry entry{handle, NET_POLL_WRITE, 0};
    // The end is fixed once in real time, so a poll interrupted by a signal resumes with what is
    // left rather than with a full wait.
    const int64_t end = Platform_TimeMicroseconds() + int64_t(g_network_connect_timeout) * 1000;
    int ready = 0;
    for (;;) {
        const int64_t left = end - Platform_TimeMicroseconds();
        // Rounds up to whole milliseconds: 2500 microseconds left become 3 ms. Rounding down would
        // turn the last fraction into a wait of 0 and report the timeout early.
        const int waitMs = left <= 0 ? 0 : int((left + 999) / 1000);
        ready = calls.poll(&entry, 1, waitMs);
        if (ready >= 0 || calls.lastError() != NET_EINTR || left <= 0) break;
    }
    if (ready > 0) {
        int32_t error = 0;
        if (calls.pendingError(handle, &error) != 0) {
            Core_OutputPrintf("Socket(%d): Connection to %s failed (unknown error)\n", id,
                              hostName);
        } else if (error != 0) {
            Core_OutputPrintf("Socket(%d): Connection to %s failed (%u)\n", id, hostName,
                              unsigned(error));
        } else if (entry.found & NET_POLL_WRITE) {
            // A synchronous connect hands back a blocking socket; an asynchronous one stays
            // non-blocking.
            calls.setNonBlocking(handle, false);
            return 0;
        } else {
            Core_OutputPrintf("Socket(%d): Connection to %s failed (unknown error)\n", id,
                              hostName);
        }
    } else {
        Core_OutputPrintf("Socket(%d): Connection to %s failed (timeout)\n", id, hostName);
    }
    Close();
    g_network_last_error = -1;
    return -1;
}

// Asks without waiting how a pending connect stands: 1 is connected, -1 failed, 0 still under way.
// A poll that itself fails also counts as 0, which leaves it to the time limit in UpdateConnect to
// end the connect.
int32_t zqSocket::PollConnect() {
    const NetCalls& calls = Calls();
    NetPollEntry entry{handle, NET_POLL_WRITE, 0};
    if (calls.poll(&entry, 1, 0) <= 0 || entry.found == 0) return 0;
    // A refused or failed connect is writable too, with its error pending.
    int32_t error = 0;
    if (calls.pendingError(handle, &error) != 0) {
        Core_OutputPrintf("Socket(%d): Connection failed (unknown error)\n", id);
        return -1;
    }
    if (error != 0) {
        Core_OutputPrintf("Socket(%d): Connection failed (%u)\n", id, unsigned(error));
        return -1;
    }
    if (entry.found & NET_POLL_WRITE) return 1;
    Core_OutputPrintf("Socket(%d): Connection failed (unknown error)\n", id);
    return -1;
}

// A failed query reads as 0 bytes, the same as an empty queue, so ReadExact reports "not yet" for
// it rather than an error.
int32_t zqSocket::AvailableBytes() {
    int32_t count = 0;
    return Calls().availableBytes(handle, &count) == 0 ? count : 0;
}

int32_t zqSocket::Read(void* buffer, int32_t size) {
    // A negative size would turn into a huge unsigned one in the conversion below.
    if (size < 0) return -1;
    return int32_t(Calls().recv(handle, buffer, size_t(size)));
}

// May take fewer bytes than asked and returns how many went. WriteStream, not this method, is the
// one that keeps a remainder for later.
int32_t zqSocket::Write(const void* data, int32_t length) {
    if (length < 0) return -1;
    return int32_t(Calls().send(handle, data, size_t(length)));
}

// The sender's text lies in one buffer shared by all sockets, so a caller must copy it before the
// next receive, as ReceiveDatagrams does into host. When the receive fails, neither output is
// written.
int32_t zqSocket::ReceiveFrom(void* buffer, int32_t size, const char** senderText,
                              int32_t* senderPort) {
    if (size < 0) return -1;
    NetAddress from;
    const int64_t result = Calls().recvFrom(handle, buffer, size_t(size), &from);
    if (result >= 0) {
        SockAddr_ToText(from, g_senderText, sizeof g_senderText);
        if (senderText) *senderText = g_senderText;
        const bool ip = from.family == NET_FAMILY_INET || from.family == NET_FAMILY_INET6;
        if (senderPort) *senderPort = ip ? Net_PortFromNetwork(from.port) : 0;
    }
    return int32_t(result);
}

// Returns 0 for a datagram sent whole, not its byte count: -1 is a bad length or unknown host, -2
// a failed send and -3 a short one. SendTo turns the 0 into a length for its callers.
int32_t zqSocket::SendDatagram(const char* hostName, int32_t port_, const void* data,
                               int32_t length) {
    if (length < 0) return -1;
    std::optional<NetAddress> address = Network_ResolveAddress(hostName);
    // An unknown host is a failure, never a datagram reported as sent.
    if (!address) return -1;
    address->port = Net_PortToNetwork(port_);
    const int64_t sent = Calls().sendTo(handle, data, size_t(length), *address);
    if (sent < 0) {
        Winsock_LogError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Sends to the IPv4 broadcast address and, with multicast on, to the IPv6 group too. The second
// part runs even if the first failed, and its success does not clear the earlier error.
int32_t zqSocket::SendBroadcast(int32_t port_, const void* data, int32_t length) {
    if (length < 0) return -1;
    const NetCalls& calls = Calls();
    int32_t result = 0;
    // The option is set once per flag; a failure leaves the flag at 0, so the next broadcast tries
    // again.
    if (!broadcastEnabled) {
        if (calls.setOption(handle, NetOption::Broadcast, 1, 0) != 0) {
            Core_OutputPrintf("Error setting SO_BROADCAST option (%u)\n",
                              unsigned(calls.lastError()));
            result = -1;
        } else {
            broadcastEnabled = 1;
        }
    }
    if (result == 0) {
        static constexpr uint8_t kBroadcast[4] = {255, 255, 255, 255};
        const NetAddress to = Net_MappedIPv4(kBroadcast, Net_PortToNetwork(port_));
        const int64_t sent = calls.sendTo(handle, data, size_t(length), to);
        if (sent < 0) {
            Core_OutputPrintf("Error sending broadcast message to 255.255.255.255:%d (%u)\n", port_,
                              unsigned(calls.lastError()));
            result = -2;
        } else if (sent < length) {
            result = -3;
        }
    }
    if (multicast) {
        for (uint32_t index : g_network_interfaces) {
            NetAddress to;
            to.family = NET_FAMILY_INET6;
            to.port = Net_PortToNetwork(port_);
            std::memcpy(to.addr, kAllNodes, 16);
            // FF02::1 is link-local and names no interface by itself, so one datagram goes out per
            // interface, chosen by its scope index.
            to.scopeId = index;
            if (calls.sendTo(handle, data, size_t(length), to) < 0) {
                Core_OutputPrintf("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n",
                                  index, port_, unsigned(calls.lastError()));
                result = -2;
            }
        }
    }
    return result;
}

void zqSocket::SetMulticast(bool on) {
    multicast = on ? 1 : 0;
    // The flag is kept for other kinds of socket as well, but only a UDP socket joins groups.
    // Switching off passes an empty set, which leaves every group joined so far.
    if (kind != eSocketType_udp) return;
    SyncMulticastGroups(on ? g_network_interfaces : std::set<uint32_t>{});
}

// Brings the joined groups in line with the wanted interfaces, leaving first and joining after.
// With 1 and 2 joined and 2 and 3 wanted, it leaves 1, keeps 2 and joins 3.
void zqSocket::SyncMulticastGroups(const std::set<uint32_t>& wanted) {
    const NetCalls& calls = Calls();
    for (auto it = joinedGroups.begin(); it != joinedGroups.end();) {
        if (wanted.count(*it) != 0) {
            ++it;
            continue;
        }
        if (calls.membership(handle, false, kAllNodes, *it) != 0) {
            Core_OutputPrintf(
                "[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n", id,
                *it, unsigned(calls.lastError()));
        }
        // Forgotten even when leaving failed, so the failure is logged once and not at every later
        // sync. The erase also yields the next valid iterator.
        it = joinedGroups.erase(it);
    }
    for (uint32_t index : wanted) {
        if (joinedGroups.count(index) != 0) continue;
        if (calls.membership(handle, true, kAllNodes, index) == 0) {
            // Only a join that worked is recorded, so a failed one is tried again at the next
            // sync.
            joinedGroups.insert(index);
        } else {
            Core_OutputPrintf(
                "[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n", id,
                index, unsigned(calls.lastError()));
        }
    }
}

int32_t zqSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    recvTimeout = readMs;
    sendTimeout = writeMs;
    // Without a handle the values are just stored, and CreateHandle applies them when it opens
    // one.
    if (handle == kNetInvalidHandle) return 0;
    const NetCalls& calls = Calls();
    int result = calls.setOption(handle, NetOption::ReceiveTimeout, recvTimeout, 0);
    if (result == 0) result = calls.setOption(handle, NetOption::SendTimeout, sendTimeout, 0);
    return result;
}

int32_t zqSocket::SetLingerReset() {
    const int result = Calls().setOption(handle, NetOption::Linger, 1, 0);
    if (result != 0) LogOptionFailure();
    return result;
}

// Fills host and otherPort from the connected peer. If the peer cannot be asked, both keep their
// former values.
void zqSocket::FetchPeerName() {
    const NetCalls& calls = Calls();
    NetAddress peer;
    if (calls.peerName(handle, &peer) != 0) return;
    calls.numericHost(peer, host, sizeof host);
    if (peer.family == NET_FAMILY_INET || peer.family == NET_FAMILY_INET6)
        otherPort = Net_PortFromNetwork(peer.port);
}

// Can be called repeatedly, since the handle is marked invalid after the first close. It leaves
// the pending flags alone, so a caller that gives up a connect clears them itself, as
// UpdateConnect does.
void zqSocket::Close() {
    if (handle == kNetInvalidHandle) return;
    Calls().close(handle);
    handle = kNetInvalidHandle;
}
