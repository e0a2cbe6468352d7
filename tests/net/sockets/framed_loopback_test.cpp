// Framed messages and the client's connect handshake over loopback against
// raw peers of our own: the handshake's steps, failures and time-out, the
// stream and datagram receive paths of the networking pass with the data
// events and buffers they post, and empty datagrams.
#include <string>
#include <vector>

#include "runner/gamedata/command_line_options.h"
#include "tests/net/sockets/loopback_support.h"

namespace framed_loopback_tests {
namespace {

using namespace socket_tests;
using FramedLoopback = LoopbackTest;

// A listener of our own and a client socket in a slot connected to it (by
// the flow under test), with the accepted end as the raw peer.
struct RawServer {
    zqSocket listener{eSocketType_tcp, kSocketLimitScript};
    int32_t port = 0;
    std::unique_ptr<zqSocket> peer;

    // Fills in the port, so it has to succeed before a client connects and before AcceptPeer is
    // called.
    bool Open() { return Listen(listener, 5, &port); }
    // Polls accept for up to two seconds, since the connection may not be there on the first try.
    // On a time-out it gives false and peer stays null, so callers check the result before they
    // use it.
    bool AcceptPeer() {
        NetHandle handle = kNetInvalidHandle;
        const bool came = WaitFor([&] {
            handle = PlatformNet_Calls().accept(listener.handle, nullptr);
            return handle != kNetInvalidHandle;
        });
        if (came)
            peer = std::make_unique<zqSocket>(handle, eSocketType_tcp, kSocketLimitScript, false);
        return came;
    }
};

TEST_F(FramedLoopback, TheAsynchronousHandshakeSendsTheLoginOnTheExactGreetingOnly) {
    std::string wrong = GreetingBytes();
    // Changes a single character and keeps the length, so nothing but the comparison of the text
    // can tell the two greetings apart.
    wrong[3] = 'd';
    const struct {
        const char* name;
        std::string greeting;
        bool succeeds;
    } cases[] = {{"the greeting", GreetingBytes(), true}, {"one character wrong", wrong, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server;
        ASSERT_TRUE(server.Open());
        const int32_t index = OpenInSlot(eSocketType_tcp);
        zqSocket* client = SlotSocket(index);
        g_network_async_connect = true;
        ConsoleCapture console;
        // In the asynchronous mode, 0 means that the connect has begun. The handshake is still
        // open at step 1 and is carried on by the networking passes that PumpUntil runs.
        ASSERT_EQ(client->ConnectWrap("127.0.0.1", server.port, true), 0);
        EXPECT_TRUE(
            console.Has("ConnectWrap with g_network_async_connect setting handshake state to 1 " +
                        std::to_string(index) + "\n"));
        ASSERT_TRUE(server.AcceptPeer());
        // The greeting is held back until the client is seen waiting for it, so each step is
        // observed in turn.
        ASSERT_TRUE(
            PumpUntil([&] { return client->handshakePending && client->handshakeStep == 1; }));
        ASSERT_TRUE(Send(*server.peer, c.greeting));
        // A good greeting leads to step 3, a bad one ends the handshake. Waiting for either lets
        // both cases go on without running into the time-out.
        ASSERT_TRUE(
            PumpUntil([&] { return client->handshakeStep == 3 || !client->handshakePending; }));
        if (c.succeeds) {
            // The login is four words, 16 bytes, and the handshake stays pending until the 12
            // bytes of the reply have come back.
            EXPECT_EQ(ReadBytes(*server.peer, 16), LoginBytes());
            ASSERT_TRUE(Send(*server.peer, ReplyBytes()));
            ASSERT_TRUE(PumpUntil([&] { return !client->handshakePending; }));
            EXPECT_TRUE(
                console.Has("Socket(" + std::to_string(index) + "): Handshake completed.\n"));
        } else {
            EXPECT_TRUE(console.Has("Socket(" + std::to_string(index) +
                                    "): Handshake step 1 failed (format mismatch).\n"));
            EXPECT_EQ(client->handle, kNetInvalidHandle) << "a failed handshake closes the handle";
        }
        // Success and failure both post exactly one event with the same keys, and "succeeded"
        // alone tells them apart. Both "id" and "socket" carry the client's own index.
        const std::vector<PostedEvent> events = Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].number, 68);
        EXPECT_EQ(events[0].KeyNames(),
                  (std::vector<std::string>{"id", "ip", "port", "socket", "succeeded", "type"}));
        EXPECT_EQ(events[0]["type"], "4");
        EXPECT_EQ(events[0]["socket"], std::to_string(index));
        EXPECT_EQ(events[0]["id"], std::to_string(index));
        EXPECT_EQ(events[0]["succeeded"], c.succeeds ? "1" : "0");
        // The address was given as plain IPv4 but reads as an IPv4-mapped IPv6 address in brackets
        // with the port. Datagram events give the plain form instead.
        EXPECT_EQ(events[0]["ip"], "[::ffff:127.0.0.1]:" + std::to_string(server.port));
        EXPECT_EQ(events[0]["port"], std::to_string(server.port));
        SocketTable_FreeIndex(index);
    }
}

TEST_F(FramedLoopback, ASynchronousHandshakeWithASilentPeerTimesOut) {
    RawServer server;
    // The peer is not accepted or written to. The kernel still completes the connection from the
    // listener's queue, so it is the handshake that runs out of time and not the connect.
    ASSERT_TRUE(server.Open());
    const int32_t index = OpenInSlot(eSocketType_tcp);
    zqSocket* client = SlotSocket(index);
    // 100 ms keeps the test short. The setting is global, and the fixture's TearDown puts the
    // saved value back.
    g_network_connect_timeout = 100;
    ConsoleCapture console;
    EXPECT_EQ(client->ConnectWrap("127.0.0.1", server.port, true), -1);
    // Matched up to "start=" because the times printed after it differ from run to run.
    EXPECT_TRUE(
        console.Has("Socket(" + std::to_string(index) + "): Handshake step 1 timed out (start="))
        << console.text();
    EXPECT_FALSE(console.Has("Synchronous connection completed"));
    EXPECT_EQ(client->handle, kNetInvalidHandle);
    EXPECT_TRUE(Events().empty()) << "a synchronous connect answers by its result";
}

TEST_F(FramedLoopback, AStreamSocketDeliversEachMessageAsADataEvent) {
    // A frame is a 12-byte header of magic, 12 and payload size, then the payload: 17 bytes for
    // "hello". Cutting it at 7 splits the header inside its second word, so the first read cannot
    // even tell the size.
    const std::string a = FrameBytes("hello");
    const std::string b = FrameBytes("world!");
    // Longer than the limit of 16 set below. Its first 15 bytes are the header and 3 of the
    // payload, so the 17 bytes left to skip must be remembered for the next read, where the good
    // frame follows them.
    const std::string big = FrameBytes(std::string(20, 'x'));
    // The third word counts the whole packet here, 12 bytes of header and 4 of text, where a frame
    // counts its payload alone. The event keeps the header.
    const std::string debug = WordBytes({kDebugPacketMagic, 44, 16}) + "dbg!";
    const struct {
        const char* name;
        bool raw;
        std::vector<std::string> writes;
        std::vector<std::string> messages;
        const char* line;
    } cases[] = {
        {"two frames in one read", false, {a + b}, {"hello", "world!"}, ""},
        {"a frame split over two reads", false, {a.substr(0, 7), a.substr(7)}, {"hello"}, ""},
        {"an oversized frame skipped, the next in the same read",
         false,
         {big.substr(0, 15), big.substr(15) + a},
         {"hello"},
         "WARNING: Discarding 20 byte message on socket"},
        {"a frame of payload 0", false, {FrameBytes("")}, {""}, ""},
        {"a bad second word",
         false,
         {WordBytes({kFrameMagic, 11, 5}) + "hello" + a},
         {},
         "WARNING: Discarding malformed data on socket"},
        {"a raw socket gets each read whole", true, {a, "abc"}, {a, "abc"}, ""},
        {"a debugger packet whole", false, {debug}, {debug}, ""},
    };
    // A wrong second word, 11 for 12, costs the whole read, including the good frame behind it.
    // The raw case delivers 17 bytes although the limit is 16, so the limit does not hold for raw
    // sockets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server;
        ASSERT_TRUE(server.Open());
        const int32_t index = OpenInSlot(eSocketType_tcp);
        zqSocket* client = SlotSocket(index);
        client->raw = c.raw ? 1 : 0;
        client->maxMessageSize = 16;
        // The last argument is false, so there is no handshake and the peer's first bytes already
        // count as message data.
        ASSERT_EQ(client->ConnectWrap("127.0.0.1", server.port, false), 0);
        ASSERT_TRUE(server.AcceptPeer());
        ConsoleCapture console;
        for (const std::string& write : c.writes) {
            ASSERT_TRUE(Send(*server.peer, write));
            // Waits until the whole write has arrived before the pass runs. TCP keeps no write
            // boundaries, so without this a read could end elsewhere than the case intends.
            ASSERT_TRUE(WaitBytes(*client, int32_t(write.size())));
            Network_Update();
        }
        const std::vector<PostedEvent> events = Events();
        ASSERT_EQ(events.size(), c.messages.size());
        // A payload of 0 still gives an event, with size 0, no bytes and a live buffer. The keys
        // name no server, since the client made its own connection.
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].KeyNames(),
                      (std::vector<std::string>{"buffer", "id", "ip", "port", "size", "type"}));
            EXPECT_EQ(events[i]["type"], "3");
            EXPECT_EQ(events[i]["id"], std::to_string(index));
            EXPECT_EQ(events[i]["size"], std::to_string(c.messages[i].size()));
            EXPECT_EQ(events[i]["ip"], "[::ffff:127.0.0.1]:" + std::to_string(server.port));
            EXPECT_EQ(events[i]["port"], std::to_string(server.port));
            EXPECT_TRUE(events[i].bufferLive);
            EXPECT_EQ(events[i].bytes, c.messages[i]);
        }
        EXPECT_TRUE(console.Has(c.line)) << console.text();
        SocketTable_FreeIndex(index);
    }
}

// A datagram socket in a slot, bound on a port the system picks.
zqSocket* BoundDatagramSlot(int32_t* port) {
    zqSocket* socket = SlotSocket(OpenInSlot(eSocketType_udp));
    // Both failures return before the port is written, so the caller must check the result before
    // using it.
    if (!socket || socket->Bind(AnyAddress(0)) != 0) return nullptr;
    *port = BoundPort(socket->handle);
    return socket;
}

TEST_F(FramedLoopback, DatagramsComeWholeUnlessFramedWithTheSendersAddress) {
    int32_t port = 0;
    zqSocket* receiver = BoundDatagramSlot(&port);
    ASSERT_TRUE(receiver);
    zqSocket sender(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(sender.CreateHandle(), 0);
    // Bound up front so that its port can be read back and compared with the one in the events.
    ASSERT_EQ(sender.Bind(AnyAddress(0)), 0);
    // The first is 11 bytes, one short of a header; the second is long enough but has no magic.
    // The last claims 50 bytes with 5 behind it, so it comes as sent, header included, instead of
    // being dropped.
    const std::vector<std::string> sent = {"0123456789A", "no magic here at all",
                                           FrameBytes("hello"),
                                           WordBytes({kFrameMagic, 12, 50}) + "short"};
    for (const std::string& datagram : sent)
        ASSERT_EQ(
            sender.SendTo("127.0.0.1", port, datagram.data(), int32_t(datagram.size()), false),
            int32_t(datagram.size()));
    // Here SendTo adds the header itself: 12 + 6 = 18 bytes go out, and the event has the 6 alone.
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "framed", 6, true), 18);
    // Taking the events empties the queue, so they are left there until all five have been
    // counted. The comparison below also expects them in the order they were sent.
    ASSERT_TRUE(PumpUntil([] { return HttpRequests_Count() >= 5; }));
    const std::vector<PostedEvent> events = Events();
    const std::vector<std::string> expected = {sent[0], sent[1], "hello", sent[3], "framed"};
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].bytes, expected[i]);
        EXPECT_EQ(events[i]["ip"], "127.0.0.1");
        EXPECT_EQ(events[i]["port"], std::to_string(BoundPort(sender.handle)));
    }
}

// An empty datagram used to read as nothing queued: it was never taken, and
// every datagram behind it waited for ever.
TEST_F(FramedLoopback, AnEmptyDatagramIsDroppedAndTheOnesBehindItStillCome) {
    int32_t port = 0;
    zqSocket* receiver = BoundDatagramSlot(&port);
    ASSERT_TRUE(receiver);
    zqSocket sender(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(sender.CreateHandle(), 0);
    const char* dropped = "Got a UDP packet, but UnpackVNS() didn't like it, dropping!\n";

    ConsoleCapture console;
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "", 0, false), 0);
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "after", 5, true), 17);
    // An empty datagram reads as 0 bytes queued and an empty queue as -1, so the test has to be
    // for 0 or more and not for a positive count.
    ASSERT_TRUE(WaitFor([&] { return receiver->QueuedDatagramBytes() >= 0; }));
    // One pass is run on purpose: it must go on after the empty datagram and still deliver the one
    // behind it.
    Network_Update();
    std::vector<PostedEvent> events = Events();
    ASSERT_EQ(events.size(), 1u) << "the framed one comes in the same pass";
    EXPECT_EQ(events[0].bytes, "after");
    EXPECT_EQ(console.text(), dropped);

    // Now the empty datagram comes alone, so the -1 afterwards shows that it was really removed.
    // The last send then shows that the socket still receives.
    console.Clear();
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "", 0, false), 0);
    ASSERT_TRUE(WaitFor([&] { return receiver->QueuedDatagramBytes() >= 0; }));
    Network_Update();
    EXPECT_EQ(console.text(), dropped);
    EXPECT_EQ(receiver->QueuedDatagramBytes(), -1) << "the empty one was taken";
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "later", 5, true), 17);
    ASSERT_TRUE(PumpUntil([] { return HttpRequests_Count() >= 1; }));
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, "later");
}

TEST_F(FramedLoopback, SendFramedPutsTheHeaderInFrontAndDumpsUnderNetworkDebugging) {
    RawServer server;
    ASSERT_TRUE(server.Open());
    const int32_t index = OpenInSlot(eSocketType_tcp);
    zqSocket* client = SlotSocket(index);
    ASSERT_EQ(client->ConnectWrap("127.0.0.1", server.port, false), 0);
    ASSERT_TRUE(server.AcceptPeer());
    ConsoleCapture console;
    // The result counts the header too: 12 + 3 = 15. With debugging off, nothing is printed.
    EXPECT_EQ(client->SendFramed("abc", 3), 15);
    EXPECT_EQ(ReadBytes(*server.peer, 15), FrameBytes("abc"));
    EXPECT_EQ(console.text(), "");
    g_CommandLineOptions.networkDebug = true;
    EXPECT_EQ(client->SendFramed("xy", 2), 14);
    // The peer writes a finished frame through Write, which adds no "WRI" line of its own. The
    // expected text therefore has one line for the client's send and one for what it received.
    ASSERT_TRUE(Send(*server.peer, FrameBytes("in")));
    ASSERT_TRUE(WaitBytes(*client, 14));
    Network_Update();
    g_CommandLineOptions.networkDebug = false;
    // The dumps show the payload without its header: 78 79 is "xy" and 69 6e is "in", although 14
    // bytes went over the wire each way.
    EXPECT_EQ(console.text(), "WRI : 00000000 ::  78 79\t x y\nRCV : 00000000 ::  69 6e\t i n\n");
    EXPECT_EQ(Events().size(), 1u);
}

}  // namespace
}  // namespace framed_loopback_tests
