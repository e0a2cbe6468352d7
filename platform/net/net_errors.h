// Socket error codes: the system's errno values and resolver failures, as
// Winsock numbers them, so that logs and scripts see one set of codes on
// every platform.
#pragma once

#include <cstdint>

// Winsock numbers of the errors the runner names.
enum NetError : int32_t {
    NET_EINTR = 10004,
    NET_EBADF = 10009,
    NET_EACCES = 10013,
    NET_EFAULT = 10014,
    NET_EINVAL = 10022,
    NET_EMFILE = 10024,
    NET_EWOULDBLOCK = 10035,
    NET_EINPROGRESS = 10036,
    NET_EALREADY = 10037,
    NET_ENOTSOCK = 10038,
    NET_EDESTADDRREQ = 10039,
    NET_EMSGSIZE = 10040,
    NET_EPROTOTYPE = 10041,
    NET_ENOPROTOOPT = 10042,
    NET_EPROTONOSUPPORT = 10043,
    NET_EOPNOTSUPP = 10045,
    NET_EAFNOSUPPORT = 10047,
    NET_EADDRINUSE = 10048,
    NET_EADDRNOTAVAIL = 10049,
    NET_ENETDOWN = 10050,
    NET_ENETUNREACH = 10051,
    NET_ECONNABORTED = 10053,
    NET_ECONNRESET = 10054,
    NET_ENOBUFS = 10055,
    NET_EISCONN = 10056,
    NET_ENOTCONN = 10057,
    NET_ESHUTDOWN = 10058,
    NET_ETIMEDOUT = 10060,
    NET_ECONNREFUSED = 10061,
    NET_EHOSTDOWN = 10064,
    NET_EHOSTUNREACH = 10065,
    NET_SERVICE_NOT_FOUND = 10108,
    NET_TYPE_NOT_FOUND = 10109,
    NET_HOST_NOT_FOUND = 11001,
    NET_TRY_AGAIN = 11002,
    NET_NO_RECOVERY = 11003,
    NET_NO_DATA = 11004,
};

// The Winsock number of an errno value; a value with none stays as it is
// (below 10000, so it never reads as a Winsock code).
int32_t NetError_FromErrno(int error);
