// The client stream over a POSIX socket, with OpenSSL for TLS. Every call
// works on a non-blocking socket and waits through poll over the socket and
// the wake descriptor, so no call blocks past its time or a Wake.
#include "platform/net/tls/tls_transport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/posix/posix_net.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline (negative timeout: none).
int32_t Left(Clock::time_point deadline, int32_t timeoutMs) {
    // A negative timeout gives -1, which poll takes as no limit, so the deadline is not looked at
    // in that case.
    if (timeoutMs < 0) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, which makes poll check once and return. Part milliseconds
    // are cut off: 250.7 ms left gives 250.
    return left < 0 ? 0 : int32_t(left);
}

// Carries one connection: Connect opens the socket, StartTls may then put a TLS session on top,
// and Read and Write pick the TLS or the plain path by whether ssl_ is set. Neither of those two
// waits; the caller calls Wait between tries. Codes go through Fail into lastError_, so LastError
// still has the reason after a bare -2 or NetWait::Failed. The object owns the wake descriptor and
// its reference to the context, and holds both until it is destroyed, past a Close.
class TlsTransport final : public NetTransport {
public:
    TlsTransport(int wake, SSL_CTX* context) : wake_(wake), context_(context) {}
    ~TlsTransport() override {
        Close();
        if (context_) SSL_CTX_free(context_);
        ::close(wake_);
    }

    // Returns 0 or the recorded error code. Expects no socket to be open, since fd_ is simply
    // overwritten. After a failure past socket creation the descriptor stays in fd_ until Close.
    int32_t Connect(const NetAddress& address, int32_t timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return Fail(errno);
        // With IPV6_V6ONLY off, this one IPv6 socket also reaches IPv4 peers through their mapped
        // addresses.
        const int off = 0;
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const sockaddr_in6 target = PosixNet_ToSystem(address);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return 0;
        if (errno != EINPROGRESS) return Fail(errno);
        // A non-blocking connect goes on in the background; the socket turns writable when it
        // ends, whether it succeeded or failed.
        const NetWait waited = WaitFor(POLLOUT, Left(deadline, timeoutMs));
        if (waited == NetWait::Woken) return Fail(kNetTransportWoken);
        if (waited == NetWait::TimedOut) return Fail(kNetTransportTimedOut);
        if (waited == NetWait::Failed) return lastError_;
        // Writability alone does not prove a connection, so SO_ERROR gives the real outcome: 0
        // when connected, or a code such as ECONNREFUSED.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Fail(errno);
        return error != 0 ? Fail(error) : 0;
    }

    int32_t StartTls(const char* host, bool hostIsAddress, int32_t timeoutMs) override {
        // Needs a context, which Open makes for secure streams, and the socket from Connect.
        if (!context_ || fd_ < 0) return Fail(kNetTransportTlsFailed);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        ssl_ = SSL_new(context_);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return Fail(kNetTransportTlsFailed);
        if (hostIsAddress) {
            // A literal address is matched against the certificate's IP entries. No server name is
            // sent, because the TLS server name extension does not carry addresses.
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
            if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1) return Fail(kNetTransportTlsFailed);
        } else if (SSL_set_tlsext_host_name(ssl_, host) != 1 || SSL_set1_host(ssl_, host) != 1) {
            return Fail(kNetTransportTlsFailed);
        }
        SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
        for (;;) {
            // SSL_get_error also looks at this thread's error queue, so an old entry left there
            // could make a plain "want read" look like a fatal error.
            ERR_clear_error();
            const int result = SSL_connect(ssl_);
            if (result == 1) return 0;
            const int why = SSL_get_error(ssl_, result);
            // OpenSSL says which direction it needs, and that may change from round to round. If
            // events stays 0, the handshake has failed for good.
            short events = 0;
            if (why == SSL_ERROR_WANT_READ) events = POLLIN;
            if (why == SSL_ERROR_WANT_WRITE) events = POLLOUT;
            if (events == 0) {
                // A bad chain or a name mismatch leaves a verify error here. A handshake that
                // broke before any certificate was checked still has X509_V_OK and is reported as
                // a general TLS failure.
                const bool untrusted = SSL_get_verify_result(ssl_) != X509_V_OK;
                ERR_clear_error();
                return Fail(untrusted ? kNetTransportUntrusted : kNetTransportTlsFailed);
            }
            // Each round gets what is left of the one deadline, so a handshake of many steps
            // shares a single time limit.
            const NetWait waited = WaitFor(events, Left(deadline, timeoutMs));
            if (waited == NetWait::Woken) return Fail(kNetTransportWoken);
            if (waited == NetWait::TimedOut) return Fail(kNetTransportTimedOut);
            if (waited == NetWait::Failed) return lastError_;
        }
    }

    // Returns the bytes read, 0 at the end of the stream, -1 when nothing can be read yet, or -2
    // on failure with the code in LastError.
    int64_t Read(void* buffer, size_t size) override {
        if (fd_ < 0) return Fail(EBADF), -2;
        if (ssl_) {
            size_t got = 0;
            ERR_clear_error();
            if (SSL_read_ex(ssl_, buffer, size, &got) == 1) return int64_t(got);
            const int why = SSL_get_error(ssl_, 0);
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return -1;
            if (why == SSL_ERROR_ZERO_RETURN) return 0;
            ERR_clear_error();
            // A peer that closes without the TLS close notice is gone all
            // the same.
            if (why == SSL_ERROR_SYSCALL && errno == 0) return 0;
            return Fail(why == SSL_ERROR_SYSCALL ? errno : kNetTransportTlsFailed), -2;
        }
        const ssize_t got = ::recv(fd_, buffer, size, 0);
        if (got >= 0) return got;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
        return Fail(errno), -2;
    }

    // Returns the bytes taken, 0 when none could be sent yet, or -2 on failure. After a 0 on a TLS
    // stream, repeat the call with the same buffer and length: OpenSSL expects that, and no
    // moving-buffer mode is set here.
    int64_t Write(const void* data, size_t length) override {
        if (fd_ < 0) return Fail(EBADF), -2;
        if (length == 0) return 0;
        if (ssl_) {
            size_t sent = 0;
            ERR_clear_error();
            if (SSL_write_ex(ssl_, data, length, &sent) == 1) return int64_t(sent);
            const int why = SSL_get_error(ssl_, 0);
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return 0;
            ERR_clear_error();
            return Fail(why == SSL_ERROR_SYSCALL && errno != 0 ? errno : kNetTransportTlsFailed), -2;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that could
        // end the process.
        const ssize_t sent = ::send(fd_, data, length, MSG_NOSIGNAL);
        if (sent >= 0) return sent;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        return Fail(errno), -2;
    }

    NetWait Wait(bool wantRead, bool wantWrite, int32_t timeoutMs) override {
        // Bytes TLS already decrypted wait in OpenSSL, not in the socket.
        if (wantRead && ssl_ && SSL_pending(ssl_) > 0) return NetWait::Ready;
        return WaitFor(short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), timeoutMs);
    }

    void Wake() override {
        // The eventfd adds up its writes, so a Wake sent before a wait begins is kept and ends
        // that next wait.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    void Close() override {
        // TLS goes first because the close notice still needs the open socket. SSL_free leaves the
        // descriptor open, as SSL_set_fd does not hand it over.
        if (ssl_) {
            // One close notice, without waiting for the peer's.
            if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
            SSL_free(ssl_);
            ssl_ = nullptr;
            ERR_clear_error();
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int32_t LastError() const override { return lastError_; }

private:
    int32_t Fail(int32_t code) {
        lastError_ = code;
        return code;
    }

    // Waits for the socket's events; a wake is taken (the counter emptied)
    // and reported.
    NetWait WaitFor(short events, int32_t timeoutMs) {
        // With no events asked (or no socket) only the wake is waited for.
        pollfd entries[2] = {{events != 0 ? fd_ : -1, events, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            const int found = ::poll(entries, 2, timeoutMs);
            if (found < 0 && errno == EINTR) continue;
            if (found < 0) return Fail(errno), NetWait::Failed;
            if (found == 0) return NetWait::TimedOut;
            // The wake is checked before the socket. Readiness of the socket is not lost, since
            // poll reports it again on the next wait.
            if (entries[1].revents & POLLIN) {
                // An eventfd read takes eight bytes and resets the counter, so three Wakes before
                // one wait give count 3 and a single Woken.
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
                return NetWait::Woken;
            }
            // Ready also covers an error or hang-up on the socket; the next read or write then
            // brings out the cause.
            return NetWait::Ready;
        }
    }

    int fd_ = -1;
    int wake_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int32_t lastError_ = 0;
};

// A client context: TLS 1.2 or later, peers checked against the default
// verify paths.
SSL_CTX* MakeContext() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(context) != 1) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return context;
}

// Returns a transport that is not yet connected, or null with the reason in error, which may
// itself be null. Without secure the context stays null, so StartTls fails at once while the plain
// calls work.
NetTransport* Open(bool secure, int32_t* error) {
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    SSL_CTX* context = nullptr;
    if (secure) {
        context = MakeContext();
        if (!context) {
            ::close(wake);
            if (error) *error = kNetTransportTlsFailed;
            return nullptr;
        }
    }
    if (error) *error = 0;
    return new TlsTransport(wake, context);
}

bool RandomBytes(void* out, size_t size) {
    auto* bytes = static_cast<uint8_t*>(out);
    while (size > 0) {
        // getrandom may give fewer bytes than asked, so the loop moves on by what it got. A false
        // result can leave the buffer partly filled; size 0 succeeds at once.
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

}  // namespace

const NetTransportBackend& TlsNet_Transport() {
    static const NetTransportBackend backend{Open, RandomBytes};
    return backend;
}
