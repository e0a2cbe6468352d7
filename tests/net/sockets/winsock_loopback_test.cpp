// The socket operations over the real POSIX calls, on loopback only: a
// dual-stack listener reached by an IPv4 client, the address texts scripts
// see, name resolution, datagrams, connect failures (refused, timed out,
// refused while pending), the SO_REUSEADDR retry and the error lines.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/net/net_errors.h"
#include "runner/core/run_clock.h"
#include "runner/net/socket_table.h"
#include "runner/net/zq_server.h"
#include "tests/net/sockets/socket_test_support.h"

namespace socket_tests {
namespace {

using WinsockLoopback = PosixSocketTest;

// Waits up to two seconds for the socket to become readable.
bool WaitReadable(zqSocket& socket) {
    SocketSet set;
    set.Add(&socket, true, false, false);
    // The count from Select is checked before the flag, and index 0 is the only socket added, so a
    // timeout gives false.
    return set.Select(2000) > 0 && set.IsReady(0, SocketSet::READ);
}

// A port on which nothing listens: bound once, then closed.
int32_t ClosedPort() {
    zqSocket probe(eSocketType_tcp, kSocketLimitScript);
    // Port 0 lets the system choose a free port. The number is read while the probe is still
    // bound, and the handle goes with the probe on return. Failure gives -1, which callers catch
    // by asking for a port above 0.
    if (probe.CreateHandle() != 0 || probe.Bind(AnyAddress(0)) != 0) return -1;
    return BoundPort(probe.handle);
}

TEST_F(WinsockLoopback, AnIpv4ClientReachesADualStackListenerAndEachSideNamesTheOther) {
    zqSocket listener(eSocketType_tcp, kSocketLimitServer);
    int32_t port = 0;
    ASSERT_TRUE(Listen(listener, 5, &port));

    // Both names are tried against the same listener, one connection after the other, and must
    // lead to the same IPv4-mapped peer text.
    for (const char* name : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(name);
        // Outside the table, as the live-wallpaper link uses a socket.
        zqSocket client(eSocketType_tcp, kSocketLimitWallpaper);
        EXPECT_EQ(client.Init(), 0);
        client.SetReceiveBuffer(kSocketReceiveScript);
        ASSERT_EQ(client.CreateHandle(), 0);
        ASSERT_EQ(client.Connect(name, port), 0);
        // After the connect, host holds the peer's text in place of the name given: brackets
        // because a port follows, and the ::ffff: prefix because the IPv4 address is used over an
        // IPv6 socket.
        EXPECT_EQ(std::string(client.host), "[::ffff:127.0.0.1]:" + std::to_string(port));
        EXPECT_EQ(client.port, port);
        EXPECT_EQ(g_network_last_error, 0);

        // Waiting first makes sure a connection is in the queue when Accept is called.
        ASSERT_TRUE(WaitReadable(listener));
        const NetHandle handle = listener.Accept();
        ASSERT_NE(handle, kNetInvalidHandle);
        zqSocket accepted(handle, eSocketType_tcp, kSocketLimitServer, true);
        EXPECT_EQ(accepted.recvBufferSize, kSocketReceiveClient);
        accepted.FetchPeerName();
        // FetchPeerName gives the address without brackets or port; the port goes to otherPort and
        // has to match the client's own local port.
        EXPECT_STREQ(accepted.host, "::ffff:127.0.0.1");
        EXPECT_EQ(accepted.otherPort, BoundPort(client.handle));

        ASSERT_EQ(client.Write("ping", 4), 4);
        ASSERT_TRUE(WaitReadable(accepted));
        EXPECT_EQ(accepted.AvailableBytes(), 4);
        // Four bytes are sent without a terminator. The zeroed buffer of 8 supplies it for the
        // string comparison below.
        char bytes[8] = {};
        EXPECT_EQ(accepted.Read(bytes, sizeof bytes), 4);
        EXPECT_STREQ(bytes, "ping");

        ASSERT_EQ(accepted.Write("pong", 4), 4);
        ASSERT_TRUE(WaitReadable(client));
        // Asking for the available bytes does not take them: the read after it still gets the 4.
        EXPECT_EQ(client.AvailableBytes(), 4);
        EXPECT_EQ(client.Read(client.recvBuffer, client.recvBufferSize), 4);
    }
}

TEST_F(WinsockLoopback, LocalhostResolvesToIpv4AndIpv6LiteralsStayIpv6) {
    const std::optional<NetAddress> local = Network_ResolveAddress("localhost");
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->family, NET_FAMILY_INET6);
    const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(local->addr, mapped, 16), 0) << "never ::1";
    char text[64];
    // The text form takes the mapping off again and gives the plain dotted address.
    ASSERT_TRUE(Network_ResolveToText("localhost", text, sizeof text));
    EXPECT_STREQ(text, "127.0.0.1");
    ASSERT_TRUE(Network_ResolveToText("::1", text, sizeof text));
    EXPECT_STREQ(text, "::1");
    // The .invalid domain is reserved and has no hosts, so the lookup fails with or without a
    // network.
    EXPECT_FALSE(Network_ResolveToText("nonexistent-host.invalid", text, sizeof text));
    EXPECT_GT(g_network_last_error, 0) << "the resolver's failure, as a positive code";
}

TEST_F(WinsockLoopback, ADatagramNamesItsSenderByDottedAddressAndPort) {
    zqSocket receiver(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(receiver.CreateHandle(), 0);
    // Only the receiver is bound. The sender gets its port from the system when it first sends, so
    // its number is read after the datagram has gone out.
    ASSERT_EQ(receiver.Bind(AnyAddress(0)), 0);
    const int32_t port = BoundPort(receiver.handle);
    zqSocket sender(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(sender.CreateHandle(), 0);

    // Success is 0 here, not the number of bytes; the receiving side returns the length, 5.
    ASSERT_EQ(sender.SendDatagram("127.0.0.1", port, "hello", 5), 0);
    ASSERT_TRUE(WaitReadable(receiver));
    char bytes[16] = {};
    const char* from = nullptr;
    int32_t fromPort = 0;
    ASSERT_EQ(receiver.ReceiveFrom(bytes, sizeof bytes, &from, &fromPort), 5);
    EXPECT_STREQ(bytes, "hello");
    EXPECT_STREQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, BoundPort(sender.handle));

    EXPECT_EQ(sender.SendDatagram("nonexistent-host.invalid", port, "x", 1), -1)
        << "an unknown host is a failure, not a datagram sent";
}

TEST_F(WinsockLoopback, ASynchronousConnectToAClosedPortFailsWithTheRefusedLine) {
    // The port was free a moment ago and has no listener, so loopback answers the connect at once
    // with a refusal.
    const int32_t port = ClosedPort();
    ASSERT_GT(port, 0);
    ConsoleCapture console;
    zqSocket client(eSocketType_tcp, kSocketLimitScript);
    client.id = 7;
    EXPECT_EQ(client.Connect("127.0.0.1", port), -1);
    // 10061 is the Winsock number for a refused connection, logged here although the call beneath
    // is POSIX.
    EXPECT_TRUE(console.Has("Socket(7): Connection to 127.0.0.1 failed (10061)\n"))
        << console.text();
    EXPECT_EQ(client.handle, kNetInvalidHandle) << "a failed connect closes its handle";
}

TEST_F(WinsockLoopback, ASynchronousConnectToASilentPeerFailsAfterTheTimeOut) {
    // A listener whose accept queue is full drops further connection
    // requests, so the connect neither succeeds nor is refused.
    zqSocket listener(eSocketType_tcp, kSocketLimitServer);
    int32_t port = 0;
    // A backlog of 0 keeps the accept queue as short as the system allows, and nothing in this
    // test accepts from it.
    ASSERT_TRUE(Listen(listener, 0, &port));
    const NetCalls& calls = PlatformNet_Calls();
    NetAddress target;
    target.family = NET_FAMILY_INET;
    target.port = Net_PortToNetwork(port);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(target.addr, loopback, 4);
    // Linux still queues a connection with a backlog of 0, so more than one filler is needed to
    // get past the limit.
    NetHandle fillers[3];
    for (NetHandle& filler : fillers) {
        filler = calls.openSocket(NetSocketType::Stream);
        ASSERT_NE(filler, kNetInvalidHandle);
        // Non-blocking, because a filler that finds the queue full would otherwise hold up the
        // test itself.
        calls.setNonBlocking(filler, true);
        calls.connect(filler, target);
    }
    // Gives the loopback handshakes time to fill the queue before the connect that is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const int32_t saved = g_network_connect_timeout;
    // 300 milliseconds keep the test short. The setting is global, so it is put back right after
    // the connect, before a skip or failed check can leave the test.
    g_network_connect_timeout = 300;
    ConsoleCapture console;
    zqSocket client(eSocketType_tcp, kSocketLimitScript);
    client.id = 3;
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = client.Connect("127.0.0.1", port);
    const auto waited = std::chrono::steady_clock::now() - start;
    g_network_connect_timeout = saved;
    for (NetHandle filler : fillers) calls.close(filler);

    // Checked only after the fillers are closed and the timeout is restored, so a skip leaves
    // nothing behind.
    if (console.Has("failed (10061)")) {
        GTEST_SKIP()
            << "this kernel refuses connects over a full accept queue (tcp_abort_on_overflow)";
    }
    EXPECT_EQ(result, -1);
    // A timeout has no system error code of its own here; -1 stands for it.
    EXPECT_EQ(g_network_last_error, -1);
    EXPECT_TRUE(console.Has("Socket(3): Connection to 127.0.0.1 failed (timeout)\n"))
        << console.text();
    // Only the lower bound is checked, because a busy machine may take longer.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
}

TEST_F(WinsockLoopback, APendingConnectThatIsRefusedPollsAsAFailure) {
    const int32_t port = ClosedPort();
    ASSERT_GT(port, 0);
    ConsoleCapture console;
    // The flag is global and is cleared before the first assertion that could return, so later
    // tests connect synchronously again.
    g_network_async_connect = true;
    zqSocket client(eSocketType_tcp, kSocketLimitScript);
    client.id = 5;
    // The two clock readings enclose the call, so connectStart can be checked without knowing its
    // exact value.
    const int64_t before = Run_Now();
    const int32_t result = client.Connect("127.0.0.1", port);
    const int64_t after = Run_Now();
    g_network_async_connect = false;
    // Zero means that the attempt is under way, not that it has succeeded; the result comes from
    // PollConnect.
    ASSERT_EQ(result, 0) << console.text();
    EXPECT_EQ(client.connectPending, 1);
    EXPECT_GE(client.connectStart, before);
    EXPECT_LE(client.connectStart, after);

    int32_t polled = 0;
    // 0 from PollConnect means still pending. At most 200 polls with 10 milliseconds between them
    // bound the wait at about two seconds.
    for (int i = 0; i < 200 && polled == 0; ++i) {
        polled = client.PollConnect();
        if (polled == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(polled, -1)
        << "a refused connect is writable with its error set: a failure, never success";
    EXPECT_TRUE(console.Has("Socket(5): Connection failed (10061)\n")) << console.text();
}

TEST_F(WinsockLoopback, BindingAPortInTimeWaitSucceedsOnTheRetryWithReuseAddress) {
    const NetCalls& calls = PlatformNet_Calls();
    int32_t port = 0;
    {
        // The block closes the listener before the port is bound again. Otherwise the port would
        // still be in use by a live listener and not just in TIME_WAIT.
        zqSocket listener(eSocketType_tcp, kSocketLimitServer);
        ASSERT_TRUE(Listen(listener, 5, &port));
        // A plain client that closes gracefully, after the accepted side
        // closed first: the accepted side's port waits in TIME_WAIT.
        const NetHandle client = calls.openSocket(NetSocketType::Stream);
        ASSERT_NE(client, kNetInvalidHandle);
        NetAddress target = *Network_ResolveAddress("127.0.0.1");
        // The resolved address has no useful port yet; it is filled in here in network byte order.
        target.port = Net_PortToNetwork(port);
        ASSERT_EQ(calls.connect(client, target), 0);
        ASSERT_TRUE(WaitReadable(listener));
        const NetHandle accepted = listener.Accept();
        ASSERT_NE(accepted, kNetInvalidHandle);
        // The side that closes first is the one that enters TIME_WAIT. Were the client closed
        // first, the wait would fall on its own port and the server's port would be free at once.
        calls.close(accepted);
        // The pauses let each close reach the other side before the next step, so the shutdown
        // completes in this order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        calls.close(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ConsoleCapture console;
    zqSocket again(eSocketType_tcp, kSocketLimitServer);
    ASSERT_EQ(again.CreateHandle(), 0);
    // Bind reports only the final outcome: 0, although its first attempt failed and was logged.
    EXPECT_EQ(again.Bind(AnyAddress(port)), 0);
    EXPECT_TRUE(console.Has("Can't bind port\n")) << "the first bind meets the port in TIME_WAIT";
    EXPECT_TRUE(console.Has("Setting SO_REUSEADDR and retrying..."));
    EXPECT_FALSE(console.Has("even with SO_REUSEADDR"));
    EXPECT_EQ(again.Listen(5), 0);
}

TEST_F(WinsockLoopback, SocketErrorsLogTheirLinesVerbatim) {
    // Each errno is turned into a network error code first, and the line is looked up by that
    // code. The texts are compared byte for byte, line end included.
    const struct {
        int error;
        const char* line;
    } kCases[] = {
        {EINTR, "Error (WSAEINTR): interrupted system call\n"},
        {EBADF, "Error (WSAEBADF): bad file number\n"},
        {EACCES, "Error (WSAEACCES): permission denied\n"},
        {EFAULT, "Error (WSAEFAULT): bad address\n"},
        {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
        {EMFILE, "Error (WSAEMFILE): too many open files\n"},
        {EAGAIN, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
        {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
        {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
        {EMSGSIZE, "Error (WSAEDESTADDRREQ): message too long\n"},
        {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
        {ENOPROTOOPT, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
        {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
        {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
    };
    for (const auto& c : kCases) {
        const char* line = Winsock_ErrorLine(NetError_FromErrno(c.error));
        // Stops at a missing line and names it, before the string comparison is given a null
        // pointer.
        ASSERT_NE(line, nullptr) << c.line;
        EXPECT_STREQ(line, c.line);
    }
    EXPECT_STREQ(Winsock_ErrorLine(NET_SERVICE_NOT_FOUND),
                 "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n");
    EXPECT_EQ(Winsock_ErrorLine(NetError_FromErrno(ECONNRESET)), nullptr)
        << "codes not named log nothing";

    // A real failed call: the last error is kept for the calling thread.
    ConsoleCapture console;
    char byte;
    // The invalid handle makes recv fail with EBADF without touching the network. Winsock_LogError
    // takes no argument and reads the stored error, so no other socket call may come between the
    // two.
    EXPECT_LT(PlatformNet_Calls().recv(kNetInvalidHandle, &byte, 1), 0);
    Winsock_LogError();
    EXPECT_EQ(console.text(), "Error (WSAEBADF): bad file number\n");
}

TEST_F(WinsockLoopback, AddressTextsForScripts) {
    // Builds an IPv6 address from its 16 bytes. The port is given in host order and converted
    // here; a scope of 0 means none.
    auto v6 = [](std::initializer_list<uint8_t> bytes, uint16_t port, uint32_t scope) {
        NetAddress a;
        a.family = NET_FAMILY_INET6;
        std::copy(bytes.begin(), bytes.end(), a.addr);
        a.port = Net_PortToNetwork(port);
        a.scopeId = scope;
        return a;
    };
    NetAddress v4;
    v4.family = NET_FAMILY_INET;
    const uint8_t ten[4] = {10, 1, 2, 3};
    std::memcpy(v4.addr, ten, 4);
    v4.port = Net_PortToNetwork(80);
    NetAddress other;
    // 1 is neither the IPv4 nor the IPv6 family, so both functions must refuse it.
    other.family = 1;
    // The two texts differ in three ways. Only the plain one turns a mapped address into dotted
    // form. The peer text adds brackets and the port, as in "[2001:db8::1]:443". With port 0 both
    // are dropped, leaving "fe80::9%4", where 4 is the scope.
    const struct {
        NetAddress address;
        bool ok;
        const char* text;
        const char* peerText;
    } kCases[] = {
        {v4, true, "10.1.2.3", "10.1.2.3:80"},
        {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}, 6510, 0), true, "127.0.0.1",
         "[::ffff:127.0.0.1]:6510"},
        {v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 443, 0), true,
         "2001:db8::1", "[2001:db8::1]:443"},
        {v6({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 0, 4), true, "fe80::9%4",
         "fe80::9%4"},
        {other, false, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // The buffer is not initialised, so on failure the first call must itself write the empty
        // text that is compared below.
        char text[64];
        EXPECT_EQ(SockAddr_ToText(c.address, text, sizeof text), c.ok);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(SockAddr_ToPeerText(c.address, text, sizeof text), c.ok);
        EXPECT_STREQ(text, c.peerText);
    }
}

}  // namespace
}  // namespace socket_tests
