// The start and end of networking, the interface set, name resolution,
// address text and the logging of socket errors, over the platform's socket
// calls.
#include "runner/net/winsock.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/net/net_errors.h"
#include "runner/core/log.h"
#include "runner/core/os_info.h"

int32_t g_network_last_error = 0;
std::set<uint32_t> g_network_interfaces;
// Starts at 1 so that the first Network_RefreshInterfaces builds the set without waiting for a
// change event.
std::atomic<int32_t> g_network_interfaces_changed{1};
bool g_network_winsock_ready = false;

namespace {

const NetCalls& Calls() {
    return PlatformNet_Calls();
}

// Reads the first 12 of the 16 address bytes: ten zeros and two 0xFF mark "::ffff:a.b.c.d", whose
// last four bytes are the IPv4 address.
bool IsMapped(const uint8_t* a) {
    static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(a, kPrefix, 12) == 0;
}

}  // namespace

// Sets just bytes 10 to 15, so it relies on a new NetAddress having zeros in the ten before them;
// IsMapped would not know the result otherwise. The port is stored as given, without a swap.
NetAddress Net_MappedIPv4(const uint8_t* ipv4, uint16_t port) {
    NetAddress out;
    out.family = NET_FAMILY_INET6;
    out.port = port;
    out.addr[10] = 0xFF;
    out.addr[11] = 0xFF;
    std::memcpy(&out.addr[12], ipv4, 4);
    return out;
}

// The cast keeps the low 16 bits. On a little-endian machine the two bytes change places: 6510 is
// 0x196E and becomes 0x6E19. On a big-endian one the value is already in network order.
uint16_t Net_PortToNetwork(int32_t port) {
    const uint16_t p = uint16_t(port);
    if constexpr (std::endian::native == std::endian::little) return uint16_t((p >> 8) | (p << 8));
    return p;
}

// Swapping two bytes twice restores them, so the same function serves for the way back.
int32_t Net_PortFromNetwork(uint16_t port) {
    return int32_t(Net_PortToNetwork(port));
}

// Returns 0 even when the watcher is refused, since name resolution and address text do not depend
// on it.
int32_t Winsock_Init() {
    if (!Calls().startWatcher(Network_OnInterfaceChange)) {
        Core_OutputPrintf("Unable to register for network interface change events (%u)\n",
                          unsigned(Calls().lastError()));
    }
    return 0;
}

// The ready flag makes repeated calls harmless: the watcher is started once between two calls of
// Network_StopWinsock. The flag is set even when the watcher was refused, so a refusal is not
// tried again until then.
void Network_StartWinsock() {
    if (g_network_winsock_ready) return;
    Winsock_Init();
    g_network_winsock_ready = true;
}

void Network_StopWinsock() {
    Calls().stopWatcher();
    g_network_winsock_ready = false;
    // Changes that come while no watcher runs go unseen, so the set is marked stale here and
    // rebuilt at the next refresh.
    g_network_interfaces_changed.exchange(1);
}

// Leaves the set itself alone: it has no lock, and Network_RefreshInterfaces may be changing it on
// another thread at that moment.
void Network_OnInterfaceChange() {
    g_network_interfaces_changed.exchange(1);
}

bool Network_RefreshInterfaces() {
    // Reads and clears the flag in one step, and before the interfaces are asked for. A change
    // that arrives during the rebuild raises the flag again and leads to another rebuild; clearing
    // it afterwards would lose that change.
    if (g_network_interfaces_changed.exchange(0) == 0) return false;
    g_network_interfaces.clear();
    std::vector<uint32_t> indices;
    Calls().linkLocalInterfaces(&indices);
    g_network_interfaces.insert(indices.begin(), indices.end());
    return true;
}

std::optional<NetAddress> Network_ResolveAddress(const char* name) {
    int32_t result = 0;
    std::optional<NetAddress> address = Network_ResolveAddressWith(name, &result);
    // A null name asks no resolver, so the earlier result is kept.
    if (name) g_network_last_error = result;
    return address;
}

// Touches no globals of this file, which is why other threads can use it where
// Network_ResolveAddress writes g_network_last_error. The optional can be empty while
// resolverResult is 0, when the resolver succeeded but listed no IPv4 or IPv6 entry.
std::optional<NetAddress> Network_ResolveAddressWith(const char* name, int32_t* resolverResult) {
    *resolverResult = 0;
    if (!name) return std::nullopt;
    // Puts address text in place of the name, so the answer does not hang on how the machine
    // resolves "localhost", which could be ::1.
    if (std::strcmp(name, "localhost") == 0) name = "127.0.0.1";
    std::vector<NetAddress> list;
    int32_t result = Calls().resolve(name, true, &list);
    // Where loopback is the only interface, asking only for the families
    // the machine has addresses of can refuse everything.
    if (result != 0 || list.empty()) result = Calls().resolve(name, false, &list);
    *resolverResult = result;
    if (result != 0) return std::nullopt;
    std::optional<NetAddress> ipv4;
    std::optional<NetAddress> ipv6;
    for (const NetAddress& entry : list) {
        if (entry.family == NET_FAMILY_INET) {
            ipv4 = Net_MappedIPv4(entry.addr, entry.port);
        } else if (entry.family == NET_FAMILY_INET6) {
            if (IsMapped(entry.addr)) {
                ipv4 = entry;
            } else {
                ipv6 = entry;
            }
        }
    }
    return ipv4 ? ipv4 : ipv6;
}

// Resolves through Network_ResolveAddress, so it also changes g_network_last_error. A size of 0
// leaves text untouched and gives false, even when the name resolves.
bool Network_ResolveToText(const char* name, char* text, size_t size) {
    if (size > 0) text[0] = '\0';
    const std::optional<NetAddress> address = Network_ResolveAddress(name);
    return address && SockAddr_ToText(*address, text, size < 64 ? size : 64);
}

bool SockAddr_ToText(const NetAddress& address, char* text, size_t size) {
    if (size == 0) return false;
    text[0] = '\0';
    if (address.family == NET_FAMILY_INET) return Calls().numericHost(address, text, size) == 0;
    if (address.family != NET_FAMILY_INET6) return false;
    if (IsMapped(address.addr)) {
        NetAddress ipv4;
        ipv4.family = NET_FAMILY_INET;
        std::memcpy(ipv4.addr, &address.addr[12], 4);
        return Calls().numericHost(ipv4, text, size) == 0;
    }
    if (Calls().numericHost(address, text, size) != 0) return false;
    // Link-local is fe80::/10, so the first ten bits count: all of 0xFE and the top two bits of
    // the next byte. 0xBF & 0xC0 is 0x80 and matches; 0xC0 & 0xC0 is 0xC0 and does not.
    const bool linkLocal = address.addr[0] == 0xFE && (address.addr[1] & 0xC0) == 0x80;
    if (linkLocal) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, size - used, "%%%u", unsigned(address.scopeId));
    }
    return true;
}

// Differs from SockAddr_ToText in three ways: a mapped address keeps its IPv6 form, the scope id
// is added whenever it is not 0, and text that does not fit fails instead of being cut.
bool SockAddr_ToPeerText(const NetAddress& address, char* text, size_t size) {
    if (size == 0) return false;
    text[0] = '\0';
    char name[64];
    if (address.family != NET_FAMILY_INET && address.family != NET_FAMILY_INET6) return false;
    if (Calls().numericHost(address, name, sizeof name) != 0) return false;
    const int32_t port = Net_PortFromNetwork(address.port);
    int written = 0;
    if (address.family == NET_FAMILY_INET) {
        written = port != 0 ? std::snprintf(text, size, "%s:%d", name, port)
                            : std::snprintf(text, size, "%s", name);
    } else {
        // Has room for the longest result: 63 characters of name, the "%", ten digits of a 32-bit
        // scope id and the NUL make 75.
        char scoped[80];
        if (address.scopeId != 0) {
            std::snprintf(scoped, sizeof scoped, "%s%%%u", name, unsigned(address.scopeId));
        } else {
            std::snprintf(scoped, sizeof scoped, "%s", name);
        }
        // The brackets keep the colon before the port apart from the colons of the address.
        written = port != 0 ? std::snprintf(text, size, "[%s]:%d", scoped, port)
                            : std::snprintf(text, size, "%s", scoped);
    }
    if (written < 0 || size_t(written) >= size) {
        text[0] = '\0';
        return false;
    }
    return true;
}

// The lines are string literals, so the pointer stays valid and must not be freed. Each ends with
// its own line break and can be printed as it is.
const char* Winsock_ErrorLine(int32_t code) {
    switch (code) {
        case NET_EINTR:
            return "Error (WSAEINTR): interrupted system call\n";
        case NET_EBADF:
            return "Error (WSAEBADF): bad file number\n";
        case NET_EACCES:
            return "Error (WSAEACCES): permission denied\n";
        case NET_EFAULT:
            return "Error (WSAEFAULT): bad address\n";
        case NET_EINVAL:
            return "Error (WSAEINVAL): invalid argument\n";
        case NET_EMFILE:
            return "Error (WSAEMFILE): too many open files\n";
        case NET_EWOULDBLOCK:
            return "Error (WSAEWOULDBLOCK): operation would block\n";
        case NET_EINPROGRESS:
            return "Error (WSAEINPROGRESS): operation now in progress\n";
        case NET_EALREADY:
            return "Error (WSAEALREADY): operation already in progress\n";
        case NET_ENOTSOCK:
            return "Error (WSAENOTSOCK): socket operation on non-socket\n";
        case NET_EDESTADDRREQ:
            return "Error (WSAEDESTADDRREQ): destination address required\n";
        case NET_EMSGSIZE:
            return "Error (WSAEDESTADDRREQ): message too long\n";
        case NET_EPROTOTYPE:
            return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
        case NET_ENOPROTOOPT:
            return "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n";
        case NET_EPROTONOSUPPORT:
            return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
        case NET_EOPNOTSUPP:
            return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
        case NET_ETIMEDOUT:
            return "Error (WSAETIMEDOUT): Connection timed out.\n";
        case NET_ECONNREFUSED:
            return "Error (WSAECONNREFUSED): Connection refused.\n";
        case NET_SERVICE_NOT_FOUND:
            return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
        default:
            return nullptr;
    }
}

void Winsock_LogError() {
    // The error code is read before anything else is called, since a later socket call could
    // replace it. Codes without a line log nothing.
    const char* line = Winsock_ErrorLine(Calls().lastError());
    if (line) Core_OutputPrintf("%s", line);
}

int32_t Network_ConnectionStatus() {
    return OS_IsNetworkConnected() ? 2 : 0;
}

// The WebSocket client of this platform is the runner's own.
bool Network_IsWebSocketAvailable() {
    return true;
}
