// The socket contract: the calls under the runner's socket operations, as one
// table that the active backend fills. The runner talks to this table only;
// the POSIX backend (platform/net/posix) is the real one, the null backend
// refuses every call, and tests install a recording table of their own.
//
// A backend must provide every entry of NetCalls:
//   sockets   openSocket (an IPv6 socket), close, setOption, setNonBlocking,
//             pendingError (the socket's deferred error), membership (join or
//             leave an IPv6 group on one interface);
//   traffic   bind, listen, accept, connect, poll, availableBytes, recv,
//             send (never raising a signal), recvFrom, sendTo,
//             datagramQueued (without waiting or taking it);
//   names     peerName, localName, numericHost, resolve;
//   errors    lastError: the code of the calling thread's last failed call,
//             numbered as Winsock numbers its errors (net_errors.h);
//   machine   linkLocalInterfaces, startWatcher and stopWatcher (a thread
//             that only reports that the interface set changed).
// Calls that fail return -1 (or kNetInvalidHandle) and leave lastError set.
// Every call may be made from any thread; the watcher's callback runs on the
// watcher's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using NetHandle = int32_t;
constexpr NetHandle kNetInvalidHandle = -1;

// Address families, with Winsock's numbers.
enum NetFamily : uint16_t {
    NET_FAMILY_UNSPEC = 0,
    NET_FAMILY_INET = 2,
    NET_FAMILY_INET6 = 23,
};

// A 28-byte socket address: an IPv6 one, or an IPv4 one whose address sits in
// the first four bytes of addr. port is in network byte order.
struct NetAddress {
    uint16_t family = NET_FAMILY_UNSPEC;
    uint16_t port = 0;
    uint32_t flowInfo = 0;
    uint8_t addr[16] = {};
    uint32_t scopeId = 0;
};
static_assert(sizeof(NetAddress) == 28, "socket addresses are 28 bytes");

enum class NetSocketType { Stream, Datagram };

// Socket options. Linger takes {on, seconds}; the time-outs take
// milliseconds; the others take 0 or 1.
enum class NetOption {
    NoDelay,
    Linger,
    V6Only,
    ReuseAddress,
    Broadcast,
    ReceiveTimeout,
    SendTimeout
};

// What poll waits for and what it found, as bits.
enum NetPollBits : uint8_t {
    NET_POLL_READ = 1,
    NET_POLL_WRITE = 2,
    NET_POLL_PRIORITY = 4,  // urgent data
    NET_POLL_ERROR = 8,     // found only: the socket has an error
    NET_POLL_HANGUP = 16,   // found only: the peer has gone
};

struct NetPollEntry {
    NetHandle handle = kNetInvalidHandle;
    uint8_t wanted = 0;
    uint8_t found = 0;
};

struct NetCalls {
    NetHandle (*openSocket)(NetSocketType type);
    int (*close)(NetHandle handle);
    int (*setOption)(NetHandle handle, NetOption option, int32_t value, int32_t extra);
    int (*setNonBlocking)(NetHandle handle, bool on);
    // The socket's deferred error (0 for none), as a Winsock number.
    int (*pendingError)(NetHandle handle, int32_t* code);
    int (*membership)(NetHandle handle, bool join, const uint8_t group[16],
                      uint32_t interfaceIndex);
    int (*bind)(NetHandle handle, const NetAddress& address);
    int (*listen)(NetHandle handle, int backlog);
    NetHandle (*accept)(NetHandle handle, NetAddress* peer);
    int (*connect)(NetHandle handle, const NetAddress& address);
    // Waits up to timeoutMs (negative: without limit) for any entry; the
    // number of entries with something found, 0 on time-out, -1 on failure.
    int (*poll)(NetPollEntry* entries, int count, int timeoutMs);
    int (*availableBytes)(NetHandle handle, int32_t* count);
    int64_t (*recv)(NetHandle handle, void* buffer, size_t size);
    int64_t (*send)(NetHandle handle, const void* data, size_t length);
    int64_t (*recvFrom)(NetHandle handle, void* buffer, size_t size, NetAddress* from);
    int64_t (*sendTo)(NetHandle handle, const void* data, size_t length, const NetAddress& to);
    // 1 when a datagram is queued on the socket (an empty one too, which
    // availableBytes cannot tell from none), 0 when none is, -1 on failure.
    // It neither waits nor takes the datagram.
    int (*datagramQueued)(NetHandle handle);
    int (*peerName)(NetHandle handle, NetAddress* peer);
    int (*localName)(NetHandle handle, NetAddress* local);
    // The address as numeric host text (no port, no scope); 0 or -1.
    int (*numericHost)(const NetAddress& address, char* text, size_t size);
    // Every address of the name, in the resolver's order: 0, or the
    // resolver's failure as a Winsock number (positive). addressConfig asks
    // only for the families the machine has addresses of.
    int32_t (*resolve)(const char* name, bool addressConfig, std::vector<NetAddress>* addresses);
    int32_t (*lastError)();
    // The indices of the interfaces that have an IPv6 link-local address;
    // false when the interfaces cannot be read.
    bool (*linkLocalInterfaces)(std::vector<uint32_t>* indices);
    // Starts the interface watcher, which calls onChange on its own thread
    // when an IPv6 address comes or goes; false when the system refuses.
    bool (*startWatcher)(void (*onChange)());
    // Stops and joins the watcher; nothing when none runs.
    void (*stopWatcher)();
};

// The active table; the null backend's until one is installed.
const NetCalls& PlatformNet_Calls();
// True once a table has been installed.
bool PlatformNet_IsInstalled();
// Makes the table the active one (a copy is kept; null: back to the null
// backend). Main thread, while no socket is in use.
void PlatformNet_Install(const NetCalls* calls);
