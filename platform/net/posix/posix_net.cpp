// The POSIX socket calls behind the socket contract. Every socket is an IPv6
// socket; IPv4 addresses given to it are turned into IPv4-mapped ones, so a
// dual-stack socket reaches IPv4 peers too. Failures keep their errno, as a
// Winsock number, for lastError.
#include "platform/net/posix/posix_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/net_errors.h"

namespace {

// Wraps the system's socket calls for the table at the end. Addresses go out through
// PosixNet_ToSystem and come back through FromSystem, while results mostly pass through Checked or
// Failed, which store the translated errno in this variable. It is per thread, so one thread's
// failure cannot overwrite another's. Success does not reset it, so it is meaningful only right
// after a failed call.
thread_local int32_t t_lastError = 0;

// Records errno for lastError and hands back the failure value.
template <typename T>
T Failed(T result) {
    // errno must be read before another library call can change it, so Failed has to come straight
    // after the call that failed.
    t_lastError = NetError_FromErrno(errno);
    return result;
}

// Passes a result through and records errno only when it is negative. As a template it keeps the
// caller's type, int or int64_t.
template <typename T>
T Checked(T result) {
    return result < 0 ? Failed(result) : result;
}

// Copies port and address bytes without swapping, as both sides hold them in network order. A
// family other than these two leaves NET_FAMILY_UNSPEC, which Resolve uses to drop the entry. An
// IPv4-mapped address stays an IPv6 one; it is not turned back into IPv4.
NetAddress FromSystem(const sockaddr_storage& in) {
    NetAddress out;
    if (in.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(in);
        out.family = NET_FAMILY_INET6;
        out.port = a.sin6_port;
        out.flowInfo = a.sin6_flowinfo;
        std::memcpy(out.addr, a.sin6_addr.s6_addr, 16);
        out.scopeId = a.sin6_scope_id;
    } else if (in.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(in);
        out.family = NET_FAMILY_INET;
        out.port = a.sin_port;
        std::memcpy(out.addr, &a.sin_addr, 4);
    }
    return out;
}

NetHandle OpenSocket(NetSocketType type) {
    const int kind = type == NetSocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = type == NetSocketType::Stream ? 0 : IPPROTO_UDP;
    // SOCK_CLOEXEC closes the descriptor on exec, so programs started by this process do not
    // inherit the socket.
    return Checked(::socket(AF_INET6, kind | SOCK_CLOEXEC, protocol));
}

int Close(NetHandle handle) {
    return Checked(::close(handle));
}

int SetInt(NetHandle handle, int level, int name, int value) {
    return Checked(::setsockopt(handle, level, name, &value, sizeof value));
}

int SetOption(NetHandle handle, NetOption option, int32_t value, int32_t extra) {
    switch (option) {
        case NetOption::NoDelay:
            return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, value);
        case NetOption::V6Only:
            return SetInt(handle, IPPROTO_IPV6, IPV6_V6ONLY, value);
        case NetOption::ReuseAddress:
            return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, value);
        case NetOption::Broadcast:
            return SetInt(handle, SOL_SOCKET, SO_BROADCAST, value);
        case NetOption::Linger: {
            // An on value with 0 seconds makes close drop the connection at once instead of
            // finishing it in order.
            const linger l{value, extra};
            return Checked(::setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l));
        }
        case NetOption::ReceiveTimeout:
        case NetOption::SendTimeout: {
            // A negative time becomes 0, which the system takes as no time-out at all.
            const int32_t ms = value < 0 ? 0 : value;
            // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000.
            const timeval t{ms / 1000, (ms % 1000) * 1000};
            const int name = option == NetOption::ReceiveTimeout ? SO_RCVTIMEO : SO_SNDTIMEO;
            return Checked(::setsockopt(handle, SOL_SOCKET, name, &t, sizeof t));
        }
    }
    // Reached only with a value outside the enum. No system call has set errno here, so it is set
    // by hand for Failed to translate.
    errno = EINVAL;
    return Failed(-1);
}

int SetNonBlocking(NetHandle handle, bool on) {
    // The present flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0) return Failed(-1);
    return Checked(::fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

int PendingError(NetHandle handle, int32_t* code) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call reports 0. The return value tells only
    // whether the read worked; the deferred error itself goes to code.
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return Failed(-1);
    *code = error == 0 ? 0 : NetError_FromErrno(error);
    return 0;
}

int Membership(NetHandle handle, bool join, const uint8_t group[16], uint32_t interfaceIndex) {
    ipv6_mreq request{};
    std::memcpy(request.ipv6mr_multiaddr.s6_addr, group, 16);
    // Index 0 leaves the choice of interface to the system.
    request.ipv6mr_interface = interfaceIndex;
    return Checked(::setsockopt(handle, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP,
                                &request, sizeof request));
}

int Bind(NetHandle handle, const NetAddress& address) {
    const sockaddr_in6 a = PosixNet_ToSystem(address);
    return Checked(::bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int Listen(NetHandle handle, int backlog) {
    return Checked(::listen(handle, backlog));
}

NetHandle Accept(NetHandle handle, NetAddress* peer) {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    // The accepted socket blocks or not as its listener does (as Winsock's
    // accept hands it over).
    const int listenerFlags = ::fcntl(handle, F_GETFL);
    // Linux does not pass O_NONBLOCK on to accepted sockets, so it is asked for here. The sign
    // test matters: a failed fcntl gives -1, which has every bit set and would read as
    // non-blocking.
    const int nonBlocking = listenerFlags >= 0 && (listenerFlags & O_NONBLOCK) ? SOCK_NONBLOCK : 0;
    const int result =
        ::accept4(handle, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC | nonBlocking);
    if (result < 0) return Failed(kNetInvalidHandle);
    if (peer) *peer = FromSystem(from);
    return result;
}

int Connect(NetHandle handle, const NetAddress& address) {
    const sockaddr_in6 a = PosixNet_ToSystem(address);
    // On a non-blocking socket a connection still under way also counts as a failure here, with
    // NET_EINPROGRESS as its code.
    return Checked(::connect(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int Poll(NetPollEntry* entries, int count, int timeoutMs) {
    // Bounds the array on the stack. A longer list is refused whole, not polled in parts, and its
    // found bits stay as they were.
    constexpr int kBatch = 1024;
    if (count > kBatch) {
        errno = EINVAL;
        return Failed(-1);
    }
    pollfd fds[kBatch];
    for (int i = 0; i < count; ++i) {
        // poll skips a negative descriptor, so an entry holding kNetInvalidHandle simply ends with
        // nothing found.
        fds[i].fd = entries[i].handle;
        fds[i].events = short(((entries[i].wanted & NET_POLL_READ) ? POLLIN : 0) |
                              ((entries[i].wanted & NET_POLL_WRITE) ? POLLOUT : 0) |
                              ((entries[i].wanted & NET_POLL_PRIORITY) ? POLLPRI : 0));
        fds[i].revents = 0;
    }
    const int result = ::poll(fds, nfds_t(count), timeoutMs);
    if (result < 0) return Failed(-1);
    for (int i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // Error and hang-up bits arrive whether asked for or not. POLLNVAL, a descriptor that is
        // not open, is reported as an error of its entry and does not fail the call.
        entries[i].found =
            uint8_t(((r & POLLIN) ? NET_POLL_READ : 0) | ((r & POLLOUT) ? NET_POLL_WRITE : 0) |
                    ((r & POLLPRI) ? NET_POLL_PRIORITY : 0) |
                    ((r & (POLLERR | POLLNVAL)) ? NET_POLL_ERROR : 0) |
                    ((r & POLLHUP) ? NET_POLL_HANGUP : 0));
    }
    return result;
}

int AvailableBytes(NetHandle handle, int32_t* count) {
    int bytes = 0;
    if (::ioctl(handle, FIONREAD, &bytes) < 0) return Failed(-1);
    *count = bytes;
    return 0;
}

int64_t Recv(NetHandle handle, void* buffer, size_t size) {
    // On a stream 0 means that the peer has ended its side. When a receive time-out runs out, the
    // failure reads NET_EWOULDBLOCK, as errno is EAGAIN then.
    return Checked(int64_t(::recv(handle, buffer, size, 0)));
}

int64_t Send(NetHandle handle, const void* data, size_t length) {
    // Without MSG_NOSIGNAL a send to a closed connection would raise SIGPIPE, which ends the
    // process by default. With it the call fails with EPIPE, recorded as NET_ESHUTDOWN. Fewer
    // bytes than length may be taken.
    return Checked(int64_t(::send(handle, data, length, MSG_NOSIGNAL)));
}

int64_t RecvFrom(NetHandle handle, void* buffer, size_t size, NetAddress* from) {
    // Zeroed, so if the system writes no sender address, from receives NET_FAMILY_UNSPEC and not
    // stray stack bytes.
    sockaddr_storage sender{};
    socklen_t length = sizeof sender;
    const ssize_t result =
        ::recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (result < 0) return Failed(int64_t(-1));
    if (from) *from = FromSystem(sender);
    return result;
}

int64_t SendTo(NetHandle handle, const void* data, size_t length, const NetAddress& to) {
    const sockaddr_in6 a = PosixNet_ToSystem(to);
    return Checked(int64_t(::sendto(handle, data, length, MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&a), sizeof a)));
}

int DatagramQueued(NetHandle handle) {
    uint8_t byte = 0;
    // MSG_PEEK leaves the datagram queued whole, although only one byte is copied; MSG_DONTWAIT
    // keeps a blocking socket from waiting.
    const ssize_t result = ::recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // 0 bytes is an empty datagram and counts as queued.
    if (result >= 0) return 1;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return Failed(-1);
}

int PeerName(NetHandle handle, NetAddress* peer) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&a), &length) < 0) return Failed(-1);
    *peer = FromSystem(a);
    return 0;
}

int LocalName(NetHandle handle, NetAddress* local) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    // After a bind to port 0 this is how the port picked by the system is learnt.
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &length) < 0) return Failed(-1);
    *local = FromSystem(a);
    return 0;
}

int NumericHost(const NetAddress& address, char* text, size_t size) {
    // Set before anything can fail, so an unsupported family still leaves an empty string.
    if (size > 0) text[0] = '\0';
    sockaddr_storage a{};
    socklen_t length = 0;
    if (address.family == NET_FAMILY_INET6) {
        auto& s = reinterpret_cast<sockaddr_in6&>(a);
        s.sin6_family = AF_INET6;
        // Port and scope stay zero; a scope would add a suffix such as "%eth0" to the text.
        std::memcpy(s.sin6_addr.s6_addr, address.addr, 16);
        length = sizeof s;
    } else if (address.family == NET_FAMILY_INET) {
        auto& s = reinterpret_cast<sockaddr_in&>(a);
        s.sin_family = AF_INET;
        std::memcpy(&s.sin_addr, address.addr, 4);
        length = sizeof s;
    } else {
        errno = EAFNOSUPPORT;
        return Failed(-1);
    }
    const int result = ::getnameinfo(reinterpret_cast<sockaddr*>(&a), length, text, socklen_t(size),
                                     nullptr, 0, NI_NUMERICHOST);
    // getnameinfo returns its own kind of code, not errno, so Failed would record a wrong value.
    // Each failure is stored as NET_EFAULT.
    if (result != 0) {
        t_lastError = NET_EFAULT;
        return -1;
    }
    return 0;
}

// Resolver codes are numbered apart from errno and so need their own table. Call it straight after
// getaddrinfo, because the EAI_SYSTEM case reads errno.
int32_t ResolverError(int code) {
    switch (code) {
        case EAI_NONAME:
            return NET_HOST_NOT_FOUND;
        case EAI_AGAIN:
            return NET_TRY_AGAIN;
        case EAI_FAIL:
            return NET_NO_RECOVERY;
#ifdef EAI_NODATA
        // Not every system defines this name or the next, hence the guards.
        case EAI_NODATA:
            return NET_NO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return NET_NO_DATA;
#endif
        case EAI_FAMILY:
            return NET_EAFNOSUPPORT;
        case EAI_SERVICE:
            return NET_TYPE_NOT_FOUND;
        case EAI_MEMORY:
            return NET_ENOBUFS;
        case EAI_SYSTEM:
            return NetError_FromErrno(errno);
        default:
            return NET_NO_RECOVERY;
    }
}

int32_t Resolve(const char* name, bool addressConfig, std::vector<NetAddress>* addresses) {
    addresses->clear();
    addrinfo hints{};
    hints.ai_flags = AI_ALL | (addressConfig ? AI_ADDRCONFIG : 0);
    // Asks for both families; IPv4 results keep their own family here and are mapped only when a
    // socket call uses them. No socket type is set, so one address may be listed several times,
    // and repeats are kept.
    hints.ai_family = AF_UNSPEC;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &list);
    if (result != 0) {
        // Stored as well as returned, so the result and lastError agree.
        t_lastError = ResolverError(result);
        return t_lastError;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // The length test keeps the copy below within the sockaddr_storage.
        if (!entry->ai_addr || entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage a{};
        std::memcpy(&a, entry->ai_addr, entry->ai_addrlen);
        const NetAddress address = FromSystem(a);
        if (address.family != NET_FAMILY_UNSPEC) addresses->push_back(address);
    }
    ::freeaddrinfo(list);
    return 0;
}

int32_t LastError() {
    return t_lastError;
}

bool StartWatcher(void (*onChange)()) {
    // Cleared so that an old errno is not mistaken for the watcher's. If the start fails without
    // setting one, EINVAL stands in, and lastError never reports 0 for a failure.
    errno = 0;
    if (PosixNet_StartWatcher(onChange)) return true;
    if (errno == 0) errno = EINVAL;
    return Failed(false);
}

bool LinkLocalInterfaces(std::vector<uint32_t>* indices) {
    indices->clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) < 0) return Failed(false);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs also lists interfaces without an address, with a null ifa_addr.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET6 || !entry->ifa_name)
            continue;
        // The prefix is ten bits: the first byte and the top two bits of the second. fe80 and febf
        // pass; fec0 does not, as 0xC0 & 0xC0 is 0xC0, not 0x80.
        const uint8_t* bytes =
            reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr.s6_addr;
        // fe80::/10
        if (bytes[0] != 0xFE || (bytes[1] & 0xC0) != 0x80) continue;
        const unsigned index = ::if_nametoindex(entry->ifa_name);
        // 0 means that the name no longer matches an interface, which can happen when one goes
        // away after the list was read. An interface with several link-local addresses is listed
        // once for each.
        if (index != 0) indices->push_back(index);
    }
    ::freeifaddrs(list);
    return true;
}

// Filled by position: the order must match the fields of NetCalls, and a swap of two entries with
// the same signature would compile unnoticed.
const NetCalls kPosixCalls = {
    OpenSocket,          Close,
    SetOption,           SetNonBlocking,
    PendingError,        Membership,
    Bind,                Listen,
    Accept,              Connect,
    Poll,                AvailableBytes,
    Recv,                Send,
    RecvFrom,            SendTo,
    DatagramQueued,      PeerName,
    LocalName,           NumericHost,
    Resolve,             LastError,
    LinkLocalInterfaces, StartWatcher,
    PosixNet_StopWatcher,
};

}  // namespace

const NetCalls& PosixNet_Calls() {
    return kPosixCalls;
}

// Gives bind, connect and sendTo the one form that an IPv6 socket accepts. Any family but IPv4 is
// read as IPv6, so a default NetAddress becomes the all-zero wildcard address.
sockaddr_in6 PosixNet_ToSystem(const NetAddress& address) {
    sockaddr_in6 out{};
    out.sin6_family = AF_INET6;
    out.sin6_port = address.port;
    if (address.family == NET_FAMILY_INET) {
        out.sin6_addr.s6_addr[10] = 0xFF;
        out.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&out.sin6_addr.s6_addr[12], address.addr, 4);
        return out;
    }
    out.sin6_flowinfo = address.flowInfo;
    std::memcpy(out.sin6_addr.s6_addr, address.addr, 16);
    out.sin6_scope_id = address.scopeId;
    return out;
}
