// The network built-ins called through the registry as game code calls
// them, over loopback in one process: servers, synchronous and asynchronous
// connects, framed and raw sends with the events they give, the connect
// time-out, the message size limit, datagrams, name resolution, the refusals
// of sizes past the buffer and of indices that name no socket, and a large
// message held back for a peer that reads later. (What the built-ins raise
// is tested where a runner runs: tests/net/network_builtins_harness_test.)
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/net/builtins_network.h"
#include "runner/vm/function_registry.h"
#include "tests/net/sockets/loopback_support.h"
#include "tests/net/sockets/test_buffers.h"
#include "tests/support/call_registered.h"

namespace network_builtins_tests {
namespace {

using namespace socket_tests;

class NetworkBuiltins : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        if (IsSkipped()) return;
        int32_t index = -1;
        if (!Function_FindByName("network_create_socket", &index)) {
            for (const BuiltinRow& row : Builtins_NetworkRows()) Function_Add(row.name, row.function, row.argc);
        }
    }
    void TearDown() override {
        buffers_.FreeAll();
        LoopbackTest::TearDown();
    }

    // A buffer holding the bytes, freed after the test; as a reference.
    RValue Buffer(const std::string& bytes) { return buffers_.Make(bytes); }

private:
    socket_tests::TestBuffers buffers_;
};

RValue R(double x) { return RealArgument(x); }
RValue T(const char* text) { return TextArgument(text); }

double Net(const char* name, std::vector<RValue> args) { return CallNumber(name, std::move(args)); }

std::string NetText(const char* name, std::vector<RValue> args) {
    RValue result = CallReleasing(name, std::move(args));
    std::string text = RValue_GetStringOrEmpty(&result);
    RValue_Free(&result);
    return text;
}

// Runs the networking pass for a fifth of a second; the events it queued.
std::vector<PostedEvent> EventsAfterAWhile() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end) Network_Update();
    return TakePostedEvents();
}

// Runs the networking pass until count events are queued (two seconds at
// most), then takes them.
std::vector<PostedEvent> EventsAfterPumping(size_t count) {
    std::vector<PostedEvent> events;
    PumpUntil([&] {
        for (PostedEvent& event : TakePostedEvents()) events.push_back(std::move(event));
        return events.size() >= count;
    });
    return events;
}

// A server of the built-ins with a plain socket connected to it
// synchronously; the server's end of the client as its event gave it.
struct Connected {
    int32_t port = 0;
    int32_t server = -1;
    int32_t client = -1;
    int32_t accepted = -1;
};

Connected ConnectToServer() {
    Connected c;
    c.port = FreePort();
    c.server = int32_t(Net("network_create_server", {R(0), R(c.port), R(4)}));
    c.client = int32_t(Net("network_create_socket", {R(0)}));
    EXPECT_EQ(Net("network_connect", {R(c.client), T("127.0.0.1"), R(c.port)}), 0);
    const std::vector<PostedEvent> events = EventsAfterPumping(1);
    EXPECT_EQ(Types(events), "1");
    if (!events.empty()) {
        EXPECT_EQ(events[0]["id"], std::to_string(c.server));
        c.accepted = std::stoi(events[0]["socket"]);
    }
    return c;
}

TEST_F(NetworkBuiltins, AServerGetsTheConnectAndEachPacketAsEvents) {
    const Connected c = ConnectToServer();
    ASSERT_GE(c.accepted, 0);
    EXPECT_EQ(Net("network_send_packet", {R(c.client), Buffer("ping!"), R(5)}), 5 + 12);
    std::vector<PostedEvent> events = EventsAfterPumping(1);
    ASSERT_EQ(Types(events), "3");
    EXPECT_EQ(events[0].KeyNames(),
              (std::vector<std::string>{"buffer", "id", "ip", "port", "server", "size", "type"}));
    EXPECT_EQ(events[0]["id"], std::to_string(c.accepted));
    EXPECT_EQ(events[0]["server"], std::to_string(c.server));
    EXPECT_EQ(events[0]["size"], "5");
    EXPECT_EQ(events[0].bytes, "ping!");

    // The answer reaches the plain socket, whose event names no server.
    EXPECT_EQ(Net("network_send_packet", {R(c.accepted), Buffer("pong"), R(4)}), 4 + 12);
    events = EventsAfterPumping(1);
    ASSERT_EQ(Types(events), "3");
    EXPECT_EQ(events[0]["id"], std::to_string(c.client));
    EXPECT_EQ(events[0]["server"], "<none>");
    EXPECT_EQ(events[0].bytes, "pong");
}

TEST_F(NetworkBuiltins, AnAsynchronousConnectAnswersItsIndexAndEndsInATypeFourEvent) {
    const int32_t port = FreePort();
    const int32_t server = int32_t(Net("network_create_server", {R(0), R(port), R(4)}));
    ASSERT_GE(server, 0);
    const int32_t socket = int32_t(Net("network_create_socket", {R(0)}));
    EXPECT_EQ(Net("network_connect_async", {R(socket), T("127.0.0.1"), R(port)}), socket);
    EXPECT_FALSE(g_network_async_connect) << "the setting is put back";
    const std::vector<PostedEvent> events = EventsAfterPumping(2);
    ASSERT_EQ(events.size(), 2u);
    const PostedEvent& result = events[0]["type"] == "4" ? events[0] : events[1];
    EXPECT_EQ(result["type"], "4");
    EXPECT_EQ(result["socket"], std::to_string(socket));
    EXPECT_EQ(result["id"], std::to_string(socket));
    EXPECT_EQ(result["succeeded"], "1");
}

TEST_F(NetworkBuiltins, ASynchronousConnectToASilentPeerGivesUpAfterTheConfiguredTime) {
    // A listener that never greets: the kernel accepts, nobody answers.
    zqSocket listener{eSocketType_tcp, kSocketLimitScript};
    int32_t port = 0;
    ASSERT_TRUE(Listen(listener, 5, &port));
    EXPECT_EQ(Net("network_set_config", {R(0), R(300)}), 0);
    EXPECT_EQ(g_network_connect_timeout, 300);
    const int32_t socket = int32_t(Net("network_create_socket", {R(0)}));
    ConsoleCapture console;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(Net("network_connect", {R(socket), T("127.0.0.1"), R(port)}), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_TRUE(console.Has("Handshake step 1 timed out")) << console.text();
}

// A listener of the test and a raw socket of the built-ins connected to it
// with network_connect_raw; the accepted end is the peer.
struct RawPeer {
    zqSocket listener{eSocketType_tcp, kSocketLimitScript};
    int32_t socket = -1;
    std::unique_ptr<zqSocket> peer;

    bool Open() {
        int32_t port = 0;
        if (!Listen(listener, 5, &port)) return false;
        socket = int32_t(Net("network_create_socket", {R(0)}));
        if (Net("network_connect_raw", {R(socket), T("127.0.0.1"), R(port)}) != 0) return false;
        NetHandle handle = kNetInvalidHandle;
        if (!WaitFor([&] { return (handle = PlatformNet_Calls().accept(listener.handle, nullptr)) != kNetInvalidHandle; }))
            return false;
        peer = std::make_unique<zqSocket>(handle, eSocketType_tcp, kSocketLimitScript, false);
        return true;
    }
};

TEST_F(NetworkBuiltins, RawAndFramedSendsWarnWhenMixedAndStillSend) {
    RawPeer raw;
    ASSERT_TRUE(raw.Open());
    const int32_t socket = raw.socket;
    zqSocket& peer = *raw.peer;

    ConsoleCapture console;
    EXPECT_EQ(Net("network_send_packet", {R(socket), Buffer("abc"), R(3)}), 15);
    EXPECT_TRUE(console.Has("WARNING: network_send_packet() called on RAW socket - you appear to be mixing "
                            "raw/non-raw APIs.\n"));
    EXPECT_EQ(ReadBytes(peer, 15), FrameBytes("abc")) << "a framed message all the same";
    EXPECT_EQ(Net("network_send_raw", {R(socket), Buffer("xyz"), R(3)}), 3);
    EXPECT_EQ(ReadBytes(peer, 3), "xyz");
    EXPECT_FALSE(console.Has("NON-RAW"));
}

TEST_F(NetworkBuiltins, TheMessageSizeLimitDiscardsOneByteTooMany) {
    const Connected c = ConnectToServer();
    ASSERT_GE(c.accepted, 0);
    EXPECT_EQ(Net("network_set_config", {R(8), R(c.client), R(6)}), 0);
    ConsoleCapture console;
    Net("network_send_packet", {R(c.accepted), Buffer("seven!!"), R(7)});
    Net("network_send_packet", {R(c.accepted), Buffer("six!!!"), R(6)});
    const std::vector<PostedEvent> events = EventsAfterPumping(1);
    ASSERT_EQ(Types(events), "3");
    EXPECT_EQ(events[0].bytes, "six!!!");
    EXPECT_TRUE(console.Has("WARNING: Discarding 7 byte message on socket " + std::to_string(c.client)))
        << console.text();
}

TEST_F(NetworkBuiltins, DatagramSocketsExchangeFramedAndRawMessages) {
    const int32_t portA = FreePort();
    const int32_t a = int32_t(Net("network_create_socket_ext", {R(1), R(portA)}));
    const int32_t portB = FreePort();
    const int32_t b = int32_t(Net("network_create_socket_ext", {R(1), R(portB)}));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Net("network_send_udp", {R(a), T("127.0.0.1"), R(portB), Buffer("framed"), R(6)}), 18);
    EXPECT_EQ(Net("network_send_udp_raw", {R(a), T("127.0.0.1"), R(portB), Buffer("raw!"), R(4)}), 4);
    const std::vector<PostedEvent> events = EventsAfterPumping(2);
    ASSERT_EQ(Types(events), "3 3");
    EXPECT_EQ(events[0]["id"], std::to_string(b));
    EXPECT_EQ(events[0].bytes, "framed");
    EXPECT_EQ(events[1].bytes, "raw!");
    EXPECT_EQ(events[1]["port"], std::to_string(portA)) << "the sender's port";
    // A framed send on a socket with reliable on goes as a plain datagram
    // while no reliable layer is installed.
    EXPECT_EQ(Net("network_set_config", {R(2), R(a)}), 0);
    EXPECT_EQ(SlotSocket(a)->reliable, 1);
    EXPECT_EQ(Net("network_send_udp", {R(a), T("127.0.0.1"), R(portB), Buffer("again"), R(5)}), 17);
    EXPECT_EQ(EventsAfterPumping(1).size(), 1u);
}

TEST_F(NetworkBuiltins, LocalhostResolvesToTheLoopbackAddress) {
    EXPECT_EQ(NetText("network_resolve", {T("localhost")}), "127.0.0.1");
    EXPECT_EQ(NetText("network_resolve", {T("no-such-host.invalid")}), "");
}

TEST_F(NetworkBuiltins, SizesPastTheBufferAndIndicesThatNameNoSocketSendAndConnectNothing) {
    const Connected c = ConnectToServer();
    ASSERT_GE(c.accepted, 0);
    const int32_t udp = int32_t(Net("network_create_socket_ext", {R(1), R(FreePort())}));
    ConsoleCapture console;
    for (double size : {5.0, -1.0}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Net("network_send_packet", {R(c.client), Buffer("four"), R(size)}), -1);
        EXPECT_EQ(Net("network_send_raw", {R(c.client), Buffer("four"), R(size)}), -1);
        EXPECT_EQ(Net("network_send_udp", {R(udp), T("127.0.0.1"), R(c.port), Buffer("four"), R(size)}), -1);
        EXPECT_EQ(Net("network_send_udp_raw", {R(udp), T("127.0.0.1"), R(c.port), Buffer("four"), R(size)}), -1);
    }
    EXPECT_TRUE(EventsAfterAWhile().empty()) << "nothing arrived";
    const int32_t freeSlot = 1000;
    for (const char* name : {"network_connect", "network_connect_raw", "network_connect_async",
                             "network_connect_raw_async"}) {
        SCOPED_TRACE(name);
        for (int32_t index : {1024, freeSlot, c.server}) {
            EXPECT_EQ(Net(name, {R(index), T("127.0.0.1"), R(c.port)}), -1) << index;
        }
    }
    EXPECT_FALSE(SocketTable_Slot(freeSlot).inUse);
}

TEST_F(NetworkBuiltins, ALargeMessageToAPeerThatReadsLaterArrivesWholeAndInOrder) {
    RawPeer raw;
    ASSERT_TRUE(raw.Open());
    const int32_t socket = raw.socket;
    zqSocket& peer = *raw.peer;
    // More than the system takes at once: the rest is held back and sent by
    // the networking pass, and the next message waits behind it.
    std::string big(8 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    EXPECT_EQ(Net("network_send_packet", {R(socket), Buffer(big), R(double(big.size()))}),
              double(big.size()) + 12);
    const zqSocket* sender = SlotSocket(socket);
    EXPECT_GT(sender->pendingOut.length - sender->pendingOutStart, 0) << "the system took only part";
    EXPECT_EQ(Net("network_send_packet", {R(socket), Buffer("tail"), R(4)}), 16);
    const std::string expected = FrameBytes(big) + FrameBytes("tail");
    std::string got;
    std::vector<char> chunk(1 << 16);
    WaitFor([&] {
        Network_Update();
        for (int32_t n; (n = peer.AvailableBytes()) > 0;) {
            const int32_t read = peer.Read(chunk.data(), std::min<int32_t>(n, int32_t(chunk.size())));
            if (read <= 0) break;
            got.append(chunk.data(), size_t(read));
        }
        return got.size() >= expected.size();
    });
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the bytes arrive in order, none lost";
}

}  // namespace
}  // namespace network_builtins_tests
