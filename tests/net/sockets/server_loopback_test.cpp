// Network servers over loopback: the greeting, the login and its reply, the
// connect and disconnect events, the client limit and its refusal, raw
// servers, datagram servers, the rebind of a port its last server left, and
// clients of this process connecting to a server of this process through
// ConnectWrap, synchronously and asynchronously.
#include <string>
#include <vector>

#include "tests/net/sockets/loopback_support.h"

namespace server_loopback_tests {
namespace {

using namespace socket_tests;
using ServerLoopback = LoopbackTest;

// Both the connect and the disconnect event are compared with this list as a whole vector, so a
// missing, extra or misplaced key fails the test. Keep the names in alphabetical order.
const std::vector<std::string> kConnectKeys = {"id", "ip", "other_port", "port", "socket", "type"};

// A raw peer connected to the port (no handshake: it speaks the bytes
// itself), or null.
std::unique_ptr<zqSocket> RawClient(int32_t port) {
    auto peer = std::make_unique<zqSocket>(eSocketType_tcp, kSocketLimitScript);
    // A nonzero result means the connect failed; returning null then lets the unique_ptr destroy
    // the socket, so callers only have to test the pointer.
    if (peer->Connect("127.0.0.1", port) != 0) return nullptr;
    return peer;
}

// The slot index the server gave its last client, or -1.
int32_t LastClient(zqServer* server) {
    // The scan goes upwards and stops at the lowest slot the server owns, so it names the newest
    // client only while the server holds a single one. Callers use it in that state, or to show
    // that no slot is owned.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        if (SocketTable_Slot(i).ownerServer == server) return i;
    }
    return -1;
}

// A raw peer the server took and greeted, or null.
std::unique_ptr<zqSocket> GreetedClient(zqServer* server, int32_t port) {
    // The count is read before the connect, so the wait is for a rise of exactly one, for example
    // from 0 to 1. Read afterwards, it might already include this client.
    const int32_t before = server->clientCount;
    std::unique_ptr<zqSocket> peer = RawClient(port);
    if (!peer || !PumpUntil([&] { return server->clientCount == before + 1; })) return nullptr;
    // The 18 bytes must match in full. On a mismatch the peer is destroyed on return and the
    // caller sees the same null as for a failed connect.
    return ReadBytes(*peer, 18) == GreetingBytes() ? std::move(peer) : nullptr;
}

TEST_F(ServerLoopback, AClientIsGreetedLogsInSplitAndItsEventsCarryTheServer) {
    const int32_t port = FreePort();
    ASSERT_GT(port, 0);
    // The limit is 4 and the last argument false, which gives a server that greets its clients and
    // expects a login; the raw server tests pass true.
    const int32_t serverIndex = Network_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(serverIndex, 0);
    zqServer* server = SlotServer(serverIndex);
    EXPECT_EQ(server->listener->id, serverIndex);

    // The capture has to start before the peer connects, because the Connected line is printed
    // while the client is being accepted.
    ConsoleCapture console;
    std::unique_ptr<zqSocket> peer = GreetedClient(server, port);
    ASSERT_TRUE(peer) << "greeted with the exact 18 bytes";
    const int32_t clientIndex = LastClient(server);
    EXPECT_TRUE(
        console.Has("Client(" + std::to_string(clientIndex) + ") Connected: ::ffff:127.0.0.1\n"));

    // The login in two pieces of 10 and 6 bytes, the second with a frame
    // behind it.
    const std::string login = LoginBytes();
    ASSERT_TRUE(Send(*peer, login.substr(0, 10)));
    // Waiting until the 10 bytes have arrived makes the single update below really meet a partial
    // login; without it the update could find nothing to read and prove nothing.
    ASSERT_TRUE(WaitFor([&] { return SlotSocket(clientIndex)->AvailableBytes() >= 10; }));
    Network_Update();
    EXPECT_TRUE(Events().empty()) << "not logged in yet";
    // The last 6 of the 16 login bytes travel with a whole frame. The server must stop the login
    // at its 16th byte and keep the rest as the first frame, or "first" would be lost.
    ASSERT_TRUE(Send(*peer, login.substr(10) + FrameBytes("first")));
    EXPECT_EQ(ReadBytes(*peer, 12), ReplyBytes());
    ASSERT_TRUE(PumpUntil([&] { return HttpRequests_Count() >= 2; }));
    std::vector<PostedEvent> events = Events();
    // Type 1 is the connect and type 3 is data. The connect must come first although one send
    // completed the login and brought the frame.
    ASSERT_EQ(Types(events), "1 3");
    // The peer's port is read while its handle is open, since the disconnect event is checked
    // against it after the peer is gone.
    const std::string peerPort = std::to_string(BoundPort(peer->handle));
    EXPECT_EQ(events[0].KeyNames(), kConnectKeys);
    // In a connect event id is the server's slot and socket the client's; port is the one the
    // server listens on and other_port the peer's own.
    EXPECT_EQ(events[0]["id"], std::to_string(serverIndex));
    EXPECT_EQ(events[0]["socket"], std::to_string(clientIndex));
    EXPECT_EQ(events[0]["port"], std::to_string(port));
    EXPECT_EQ(events[0]["other_port"], peerPort);
    EXPECT_EQ(events[0]["ip"], "::ffff:127.0.0.1");
    EXPECT_EQ(events[1].KeyNames(),
              (std::vector<std::string>{"buffer", "id", "ip", "port", "server", "size", "type"}));
    // In a data event id changes meaning: it is the receiving client's slot, and the server's slot
    // moves to the server key.
    EXPECT_EQ(events[1]["id"], std::to_string(clientIndex));
    EXPECT_EQ(events[1]["server"], std::to_string(serverIndex));
    EXPECT_EQ(events[1].bytes, "first");

    // After its login a client that leaves makes the disconnect event.
    peer.reset();
    ASSERT_TRUE(PumpUntil([&] { return server->clientCount == 0; }));
    events = Events();
    // Only the new event is expected here, so the earlier call to Events must have taken the first
    // two away.
    ASSERT_EQ(Types(events), "2");
    EXPECT_EQ(events[0].KeyNames(), kConnectKeys);
    EXPECT_EQ(events[0]["socket"], std::to_string(clientIndex));
    EXPECT_EQ(events[0]["other_port"], peerPort);
    EXPECT_TRUE(console.Has("Client(" + std::to_string(clientIndex) +
                            ") Disconnected: ::ffff:127.0.0.1\n"));
    EXPECT_FALSE(SocketTable_Slot(clientIndex).inUse);
}

TEST_F(ServerLoopback, AWrongLoginFreesTheClientWithoutAnEvent) {
    const int32_t port = FreePort();
    const int32_t serverIndex = Network_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(serverIndex, 0);
    zqServer* server = SlotServer(serverIndex);
    std::unique_ptr<zqSocket> peer = GreetedClient(server, port);
    ASSERT_TRUE(peer);
    const int32_t clientIndex = LastClient(server);
    // The capture starts after the client was accepted, because the text is compared as a whole
    // below and a Connected line would break the match.
    ConsoleCapture console;
    // The message has the length of a login, four words or 16 bytes, and the right first word, but
    // its second word is the one from the reply. The frame behind it must be thrown away with the
    // client, not posted as data.
    ASSERT_TRUE(Send(*peer, WordBytes({kLoginWord1, kReplyWord2, 16, 0}) + FrameBytes("ignored")));
    ASSERT_TRUE(PumpUntil([&] { return server->clientCount == 0; }));
    EXPECT_EQ(console.text(), "ERROR: login failed\n");
    EXPECT_FALSE(SocketTable_Slot(clientIndex).inUse);
    EXPECT_TRUE(Events().empty());
}

TEST_F(ServerLoopback, OverItsLimitAServerRefusesWithByeAndTakesTheNextOnceOneLeaves) {
    const int32_t port = FreePort();
    const int32_t serverIndex = Network_CreateServer(eSocketType_tcp, port, 1, false);
    ASSERT_GE(serverIndex, 0);
    zqServer* server = SlotServer(serverIndex);
    std::unique_ptr<zqSocket> first = GreetedClient(server, port);
    ASSERT_TRUE(first);

    ConsoleCapture console;
    std::unique_ptr<zqSocket> second = RawClient(port);
    // The connect itself succeeds even over the limit: the refusal is sent on an open connection,
    // so the peer learns of it from the bytes and not from a connect error.
    ASSERT_TRUE(second);
    EXPECT_EQ(ReadBytes(*second, 6), "VN:BYE");
    EXPECT_TRUE(console.Has("Client Refused: ::ffff:127.0.0.1\n"));
    EXPECT_EQ(server->clientCount, 1) << "the first stays";

    // The first leaves before its login: no event; the next is taken.
    first.reset();
    // The count must be back at 0 before the next peer connects; with a limit of 1 that peer would
    // otherwise be refused as well.
    ASSERT_TRUE(PumpUntil([&] { return server->clientCount == 0; }));
    EXPECT_TRUE(GreetedClient(server, port));
    EXPECT_TRUE(Events().empty()) << "no client logged in, so none came or went";
}

TEST_F(ServerLoopback, ARawServerPostsTheConnectAtAcceptAndPassesBytesWhole) {
    const int32_t port = FreePort();
    const int32_t serverIndex = Network_CreateServer(eSocketType_tcp, port, 4, true);
    ASSERT_GE(serverIndex, 0);
    zqServer* server = SlotServer(serverIndex);
    // GreetedClient cannot serve here, as it waits for 18 bytes that a raw server does not send.
    std::unique_ptr<zqSocket> peer = RawClient(port);
    ASSERT_TRUE(peer);
    // The peer has sent nothing yet, so an event at this point can only come from the accept. A
    // server with a login would post it only after the login.
    ASSERT_TRUE(PumpUntil([&] { return HttpRequests_Count() >= 1; }));
    std::vector<PostedEvent> events = Events();
    ASSERT_EQ(Types(events), "1");
    EXPECT_EQ(events[0]["socket"], std::to_string(LastClient(server)));
    EXPECT_EQ(peer->AvailableBytes(), 0) << "no greeting";
    ASSERT_TRUE(Send(*peer, "plain bytes"));
    ASSERT_TRUE(PumpUntil([&] { return HttpRequests_Count() >= 1; }));
    events = Events();
    ASSERT_EQ(Types(events), "3");
    // The payload arrives as it was sent, with no frame header expected in front or removed.
    EXPECT_EQ(events[0].bytes, "plain bytes");
}

TEST_F(ServerLoopback, ADatagramServerGivesEachMessageWithItsSender) {
    const int32_t port = FreePort();
    const int32_t serverIndex = Network_CreateServer(eSocketType_udp, port, 4, false);
    ASSERT_GE(serverIndex, 0);
    zqSocket sender(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(sender.CreateHandle(), 0);
    // Binding to port 0 lets the system pick a port now, so the sender has a fixed port to compare
    // with the one in the events.
    ASSERT_EQ(sender.Bind(AnyAddress(0)), 0);
    // An empty datagram in front: the ones behind it still come, in the
    // same pass.
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "", 0, false), 0);
    // The result counts the bytes on the wire: a 12-byte header and 6 bytes of payload make 18,
    // while the unframed send below returns just its 8.
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "framed", 6, true), 18);
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, "unframed", 8, false), 8);
    // The datagram at the front is the empty one, so a size of 0 has to count as queued here.
    ASSERT_TRUE(
        WaitFor([&] { return SlotServer(serverIndex)->listener->QueuedDatagramBytes() >= 0; }));
    ASSERT_TRUE(PumpUntil([] { return HttpRequests_Count() >= 3; }));
    const std::vector<PostedEvent> events = Events();
    ASSERT_EQ(Types(events), "3 3 3");
    // The framed and the unframed datagram both come out as bare payload, so the server has to
    // tell them apart by itself and strip the header where there is one.
    const std::vector<std::string> expected = {"", "framed", "unframed"};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].bytes, expected[i]);
        // With datagrams id is the server's own slot, ip and port are the sender's, and the server
        // key holds no index.
        EXPECT_EQ(events[i]["id"], std::to_string(serverIndex));
        EXPECT_EQ(events[i]["ip"], "127.0.0.1");
        EXPECT_EQ(events[i]["port"], std::to_string(BoundPort(sender.handle)));
        EXPECT_EQ(events[i]["server"], "<none>");
    }
}

TEST_F(ServerLoopback, APortItsLastServerLeftInTimeWaitIsBoundOnTheRetry) {
    const int32_t port = FreePort();
    int32_t serverIndex = Network_CreateServer(eSocketType_tcp, port, 4, true);
    ASSERT_GE(serverIndex, 0);
    std::unique_ptr<zqSocket> peer = RawClient(port);
    ASSERT_TRUE(peer);
    // The client must have been accepted first, so that freeing the server closes an established
    // connection. The peer stays open meanwhile, which keeps the client end from closing first.
    ASSERT_TRUE(PumpUntil([&] { return SlotServer(serverIndex)->clientCount == 1; }));
    // The server closes first, so its side of the connection waits.
    SocketTable_FreeIndex(serverIndex);
    ConsoleCapture console;
    serverIndex = Network_CreateServer(eSocketType_tcp, port, 4, true);
    EXPECT_GE(serverIndex, 0) << console.text();
    // The message shows that the first bind was refused and the retry did the work; without this
    // check a bind that succeeded at once would pass unnoticed.
    EXPECT_TRUE(console.Has("Setting SO_REUSEADDR and retrying...")) << console.text();
}

TEST_F(ServerLoopback, AServerThatCannotStartLeavesNoSlot) {
    zqSocket holder(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(holder.CreateHandle(), 0);
    ASSERT_EQ(holder.Bind(AnyAddress(0)), 0);
    ConsoleCapture console;
    // The holder owns this UDP port, so the server gets as far as the bind and fails there.
    EXPECT_EQ(Network_CreateServer(eSocketType_udp, BoundPort(holder.handle), 4, false), -1);
    EXPECT_TRUE(console.Has("cannot bind port ")) << console.text();
    // Kind 3 has no system socket, so this start fails one step earlier, when the handle is made.
    EXPECT_EQ(Network_CreateServer(3, 0, 4, false), -1);
    EXPECT_TRUE(console.Has("Error: Can't open main server socket\n"));
    // Allocation hands out the lowest free index, so getting 0 shows that neither failed server
    // kept a slot.
    EXPECT_EQ(SocketTable_AllocSlot(), 0) << "both slots were given back";
}

TEST_F(ServerLoopback, AClientConnectsToAServerOfThisProcessSynchronouslyAndAsynchronously) {
    const int32_t port = FreePort();
    const int32_t serverIndex = Network_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(serverIndex, 0);

    const int32_t syncIndex = OpenInSlot(eSocketType_tcp);
    ConsoleCapture console;
    // Nothing pumps the network between this call and the check of the events, so the synchronous
    // connect must itself let the server accept, greet and read the login. If it only blocked,
    // client and server would wait for each other in one process.
    ASSERT_EQ(SlotSocket(syncIndex)->ConnectWrap("127.0.0.1", port, true), 0) << console.text();
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(syncIndex) +
                            "): Synchronous connection completed\n"));
    std::vector<PostedEvent> events = Events();
    ASSERT_EQ(Types(events), "1") << "the server saw the login within the connect";
    // The accepted slot is taken from the event, because the server will soon have two clients and
    // a search by owner could not tell them apart.
    const int32_t accepted = std::stoi(events[0]["socket"]);

    g_network_async_connect = true;
    const int32_t asyncIndex = OpenInSlot(eSocketType_tcp);
    // In asynchronous mode 0 means only that the connect was started; its outcome arrives later as
    // a type 4 event.
    ASSERT_EQ(SlotSocket(asyncIndex)->ConnectWrap("127.0.0.1", port, true), 0);
    ASSERT_TRUE(PumpUntil([&] { return HttpRequests_Count() >= 2; }));
    events = Events();
    // The server's connect event precedes the client's own success event.
    ASSERT_EQ(Types(events), "1 4");
    EXPECT_EQ(events[1]["socket"], std::to_string(asyncIndex));
    EXPECT_EQ(events[1]["succeeded"], "1");

    // Both clients send a frame; the server's clients get them.
    EXPECT_EQ(SlotSocket(syncIndex)->SendFramed("sync", 4), 16);
    EXPECT_EQ(SlotSocket(asyncIndex)->SendFramed("async", 5), 17);
    ASSERT_TRUE(PumpUntil([&] { return HttpRequests_Count() >= 2; }));
    events = Events();
    ASSERT_EQ(Types(events), "3 3");
    EXPECT_EQ(events[0]["id"], std::to_string(accepted));
    EXPECT_EQ(events[0].bytes, "sync");
    EXPECT_EQ(events[1].bytes, "async");
    EXPECT_EQ(events[1]["server"], std::to_string(serverIndex));
}

TEST_F(ServerLoopback, AConnectThatCannotCompleteFailsCleanly) {
    // The probe that found this port is closed again, so nothing listens there and a connect is
    // refused.
    const int32_t closedPort = FreePort();
    const int32_t tcp = OpenInSlot(eSocketType_tcp);
    const int32_t ws = OpenInSlot(eSocketType_ws);
    ConsoleCapture console;
    // A synchronous failure is told by the return value alone, and no event may follow it.
    EXPECT_LT(SlotSocket(tcp)->ConnectWrap("127.0.0.1", closedPort, true), 0);
    EXPECT_EQ(SlotSocket(ws)->ConnectWrap("ws://127.0.0.1/", closedPort, true), -1);
    EXPECT_TRUE(Events().empty());

    // A refusal the system reports at once fails the call; one it reports
    // later comes as the event.
    g_network_async_connect = true;
    EXPECT_EQ(SlotSocket(ws)->ConnectWrap("ws://127.0.0.1/", closedPort, true), 0);
    const int32_t started = SlotSocket(tcp)->ConnectWrap("127.0.0.1", closedPort, true);
    // The WebSocket always contributes one event. The TCP socket adds a second only if its connect
    // was started; if the call failed at once, its result has already told the caller.
    const int32_t expected = started == 0 ? 2 : 1;
    ASSERT_TRUE(PumpUntil([&] { return HttpRequests_Count() >= expected; }));
    const std::vector<PostedEvent> events = Events();
    ASSERT_EQ(int32_t(events.size()), expected);
    EXPECT_EQ(events[0]["socket"], std::to_string(ws)) << "the WebSocket fails at once";
    if (started == 0) {
        EXPECT_EQ(events[1]["socket"], std::to_string(tcp));
    }
    for (const PostedEvent& event : events) {
        EXPECT_EQ(event["type"], "4");
        EXPECT_EQ(event["succeeded"], "0");
    }
}

// Until the WebSocket work lands, no upgrade is answered: a WebSocket
// server's client is freed at its request, and no event ever names it.
TEST_F(ServerLoopback, AWebSocketServersClientIsFreedAtItsUpgradeRequest) {
    const int32_t port = FreePort();
    const int32_t serverIndex = Network_CreateServer(eSocketType_ws, port, 4, false);
    ASSERT_GE(serverIndex, 0);
    zqServer* server = SlotServer(serverIndex);
    std::unique_ptr<zqSocket> peer = RawClient(port);
    ASSERT_TRUE(peer);
    // The client counts from the accept onwards, before it has asked for an upgrade, so it already
    // takes up a place under the limit.
    ASSERT_TRUE(PumpUntil([&] { return server->clientCount == 1; }));
    EXPECT_EQ(peer->AvailableBytes(), 0) << "no greeting before the upgrade";
    const int32_t clientIndex = LastClient(server);
    EXPECT_EQ(SlotSocket(clientIndex)->state, uint32_t(SOCKET_STATE_AWAITING_UPGRADE));
    ASSERT_TRUE(Send(*peer, "GET / HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return server->clientCount == 0; }));
    EXPECT_FALSE(SocketTable_Slot(clientIndex).inUse);
    EXPECT_TRUE(Events().empty());
}

// What a debugger server's client did, through the hooks.
std::vector<std::string> g_debugger;

TEST_F(ServerLoopback, ADebuggerServersClientHandsPacketsOnWholeAndGoesWithTheServer) {
    const int32_t port = FreePort();
    const int32_t serverIndex = SocketTable_AllocSlot();
    // The server is put together by hand: the slot holds it from here on, and freeing the slot at
    // the end frees it.
    auto* server = new zqServer(false);
    SocketTable_Slot(serverIndex).server = server;
    ASSERT_EQ(server->Start(eSocketType_tcp, port, 4, true), 0);
    server->SetId(serverIndex);
    g_debugger.clear();
    std::unique_ptr<zqSocket> peer = GreetedClient(server, port);
    ASSERT_TRUE(peer);
    EXPECT_EQ(LastClient(server), -1) << "a debugger client takes no slot";

    // Three 4-byte words and the 4 bytes of "dbg!" make 16, which is the value of the third word:
    // the length covers the header too.
    const std::string packet = WordBytes({kDebugPacketMagic, 44, 16}) + "dbg!";
    ConsoleCapture console;
    // Login and packet go out in one send, so the packet has to be found behind the login's 16
    // bytes. No hook is set yet, so it is dropped with a message instead of being kept.
    ASSERT_TRUE(Send(*peer, LoginBytes() + packet));
    EXPECT_EQ(ReadBytes(*peer, 12), ReplyBytes());
    ASSERT_TRUE(PumpUntil(
        [&] { return console.Has("Debugger packet of 16 bytes dropped: no debugger link\n"); }));

    NetworkHooks hooks{};
    // The lambda captures nothing, which lets it convert to a plain function pointer, so it
    // records into the file's global list.
    hooks.debugPacket = [](zqSocket*, const uint8_t* bytes, int32_t length) {
        g_debugger.push_back(std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
    };
    Network_SetHooks(&hooks);
    ASSERT_TRUE(Send(*peer, packet));
    ASSERT_TRUE(PumpUntil([&] { return !g_debugger.empty(); }));
    // The hook gets the packet with its header, all 16 bytes, and only the second one sent: the
    // dropped packet is not delivered later.
    EXPECT_EQ(g_debugger, std::vector<std::string>{packet});
    EXPECT_TRUE(Events().empty()) << "no networking event for the debugger link";
    SocketTable_FreeIndex(serverIndex);
}

}  // namespace
}  // namespace server_loopback_tests
