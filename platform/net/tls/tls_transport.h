// The client stream backend over POSIX sockets and OpenSSL: a non-blocking
// IPv6 socket, an eventfd that wakes its waits, and for TLS a client context
// that trusts OpenSSL's default verify paths (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured) and checks the peer's name.
#pragma once

#include "platform/net/net_transport.h"

// The backend's table.
const NetTransportBackend& TlsNet_Transport();
