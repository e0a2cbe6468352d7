// What the socket tests share: the console lines captured, the real POSIX
// calls installed for a test, and loopback sockets made through zqSocket.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/core/log.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_socket.h"

namespace socket_tests {

// Collects the console's output lines for the life of the scope.
class ConsoleCapture {
public:
    ConsoleCapture() {
        Text().clear();
        Core_SetPrintHooks(Append, Append);
    }
    ~ConsoleCapture() { Core_SetPrintHooks(nullptr, nullptr); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& text() const { return Text(); }
    bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }
    void Clear() { Text().clear(); }

private:
    static std::string& Text() {
        static std::string text;
        return text;
    }
    static void Append(const char* line) { Text() += line; }
};

// Installs the POSIX calls for one test, and puts back what was there.
class PosixSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        wasInstalled_ = PlatformNet_IsInstalled();
        if (wasInstalled_) previous_ = PlatformNet_Calls();
        PlatformNet_Install(&PosixNet_Calls());
        const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
        if (probe == kNetInvalidHandle)
            GTEST_SKIP() << "this machine makes no IPv6 sockets (no IPv6 support)";
        PlatformNet_Calls().close(probe);
    }
    void TearDown() override { PlatformNet_Install(wasInstalled_ ? &previous_ : nullptr); }

private:
    bool wasInstalled_ = false;
    NetCalls previous_{};
};

// The IPv6 any-address at a port (0: the system picks).
inline NetAddress AnyAddress(int32_t port) {
    NetAddress address;
    address.family = NET_FAMILY_INET6;
    address.port = Net_PortToNetwork(port);
    return address;
}

// The port a socket is bound to.
inline int32_t BoundPort(NetHandle handle) {
    NetAddress local;
    if (PlatformNet_Calls().localName(handle, &local) != 0) return -1;
    return Net_PortFromNetwork(local.port);
}

// A dual-stack stream listener on a port the system picks.
inline bool Listen(zqSocket& listener, int32_t backlog, int32_t* port) {
    if (listener.CreateHandle() != 0) return false;
    if (listener.Bind(AnyAddress(0)) != 0 || listener.Listen(backlog) != 0) return false;
    *port = BoundPort(listener.handle);
    return *port > 0;
}

}  // namespace socket_tests
