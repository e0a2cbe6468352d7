// errno values as Winsock numbers.
#include "platform/net/net_errors.h"

#include <cerrno>

// Translates one error code through a switch, with no state and without reading or changing errno
// itself. Callers pass the value in, so it serves both errno after a failed call and a code
// fetched another way, such as a socket's deferred error. A refused connection, for example, comes
// out as 10061.
int32_t NetError_FromErrno(int error) {
    switch (error) {
        case EINTR:
            return NET_EINTR;
        case EBADF:
            return NET_EBADF;
        case EACCES:
            return NET_EACCES;
        case EFAULT:
            return NET_EFAULT;
        case EINVAL:
            return NET_EINVAL;
        case EMFILE:
            return NET_EMFILE;
        // EAGAIN and EWOULDBLOCK are one value on Linux.
        case EWOULDBLOCK:
            // One label serves both names; where they share a value, a second case for EAGAIN
            // would be a duplicate and would not compile.
            return NET_EWOULDBLOCK;
        case EINPROGRESS:
            return NET_EINPROGRESS;
        case EALREADY:
            return NET_EALREADY;
        case ENOTSOCK:
            return NET_ENOTSOCK;
        case EDESTADDRREQ:
            return NET_EDESTADDRREQ;
        case EMSGSIZE:
            return NET_EMSGSIZE;
        case EPROTOTYPE:
            return NET_EPROTOTYPE;
        case ENOPROTOOPT:
            return NET_ENOPROTOOPT;
        case EPROTONOSUPPORT:
            return NET_EPROTONOSUPPORT;
        case EOPNOTSUPP:
            return NET_EOPNOTSUPP;
        case EAFNOSUPPORT:
            return NET_EAFNOSUPPORT;
        case EADDRINUSE:
            return NET_EADDRINUSE;
        case EADDRNOTAVAIL:
            return NET_EADDRNOTAVAIL;
        case ENETDOWN:
            return NET_ENETDOWN;
        case ENETUNREACH:
            return NET_ENETUNREACH;
        case ECONNABORTED:
            return NET_ECONNABORTED;
        case ECONNRESET:
            return NET_ECONNRESET;
        case ENOBUFS:
            return NET_ENOBUFS;
        case EISCONN:
            return NET_EISCONN;
        case ENOTCONN:
            return NET_ENOTCONN;
        // A send on a connection whose writing side is shut.
        case EPIPE:
            // EPIPE has no Winsock number of the same name, so it takes the one for a socket that
            // was shut down.
            return NET_ESHUTDOWN;
        case ETIMEDOUT:
            return NET_ETIMEDOUT;
        case ECONNREFUSED:
            return NET_ECONNREFUSED;
        case EHOSTDOWN:
            return NET_EHOSTDOWN;
        case EHOSTUNREACH:
            return NET_EHOSTUNREACH;
        default:
            // ENOENT, for example, has no case and comes back unchanged; 0 stays 0 too.
            return error;
    }
}
