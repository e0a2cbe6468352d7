// The client stream contract: one outgoing TCP connection, with TLS over it
// when asked, driven by a thread that waits on it. The WebSocket client's
// service thread is its user; the runner sees only this class.
//
// A backend must provide NetTransportBackend:
//   open         a new transport (for TLS with its context already made), or
//                null with a code when it cannot be made;
//   randomBytes  bytes from the system's random source (keys, masks).
// and a NetTransport whose calls never block past the time given:
//   Connect, StartTls, Read, Write, Wait, Wake (the only call another thread
//   may make, and it may make it at any time), Close (safe twice).
// Failures hand back positive codes: errno values, or the kNetTransport*
// codes below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net/net_calls.h"

// Codes of ours for failures that have no errno.
constexpr int32_t kNetTransportWoken = 1000;       // Wake ended the wait
constexpr int32_t kNetTransportTimedOut = 1001;    // the time given ran out
constexpr int32_t kNetTransportTlsFailed = 1002;   // the TLS handshake failed
constexpr int32_t kNetTransportUntrusted = 1003;   // the certificate was refused
constexpr int32_t kNetTransportNoBackend = 1004;   // the null backend

// What Wait found.
enum class NetWait { Ready, TimedOut, Woken, Failed };

class NetTransport {
public:
    virtual ~NetTransport() = default;
    // Connects to the address, waiting up to timeoutMs (negative: without
    // limit) or until woken: 0 or a code.
    virtual int32_t Connect(const NetAddress& address, int32_t timeoutMs) = 0;
    // Runs the TLS handshake over the connection: the certificate is checked
    // against the default trust store and against host (a name, sent as SNI,
    // or an address literal). 0 or a code. Only on a transport opened secure.
    virtual int32_t StartTls(const char* host, bool hostIsAddress, int32_t timeoutMs) = 0;
    // Bytes read (> 0), 0 at the peer's end, -1 when nothing is there yet,
    // -2 on failure (lastError() holds the code).
    virtual int64_t Read(void* buffer, size_t size) = 0;
    // Bytes the system took (>= 0, 0 when it takes nothing now), or -2.
    virtual int64_t Write(const void* data, size_t length) = 0;
    // Waits until bytes can be read (with wantRead) or written (with
    // wantWrite), until woken, or up to timeoutMs (negative: without limit).
    virtual NetWait Wait(bool wantRead, bool wantWrite, int32_t timeoutMs) = 0;
    // Ends the current or next wait with Woken. Any thread.
    virtual void Wake() = 0;
    // Ends TLS and closes the connection; later reads and writes fail.
    virtual void Close() = 0;
    // The code of the last failed call.
    virtual int32_t LastError() const = 0;
};

struct NetTransportBackend {
    NetTransport* (*open)(bool secure, int32_t* error);
    // False when the system gives no random bytes.
    bool (*randomBytes)(void* out, size_t size);
};

// The active backend; the null one (every open fails) until one is
// installed.
const NetTransportBackend& PlatformNet_Transport();
bool PlatformNet_IsTransportInstalled();
// Makes the backend the active one (copied; null: back to the null backend).
// Main thread, while no transport is open.
void PlatformNet_InstallTransport(const NetTransportBackend* backend);
