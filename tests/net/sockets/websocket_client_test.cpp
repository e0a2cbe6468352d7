// The client WebSocket against a python3-websockets server over loopback:
// synchronous and asynchronous connects, echoes with their message types,
// the paced receive of a long message, pings, the server's close, a refused
// upgrade, TLS with a certificate the test trusts and one it does not, the
// kind-7 upgrade of a ws:// URL, a client stream that cannot be made, and a
// connect that times out on the run's clock.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/null/null_net.h"
#include "tests/net/sockets/websocket_peer.h"

namespace websocket_client_tests {
namespace {

using namespace socket_tests;

// Both connects use one server, first synchronous, then asynchronous. In the first, Connect
// returning 0 means the upgrade is done and messages may be sent; in the second it only means the
// attempt has begun.
TEST_F(WebSocketClientTest, SynchronousAndAsynchronousConnectsEchoTextAndBinary) {
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("echo"));
    // The capture has to exist before Connect, because a synchronous connect prints its waiting,
    // established and completed lines before it returns.
    ConsoleCapture console;
    int32_t index = -1;
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/chat";
    ASSERT_EQ(Connect(url, &index, 0, eSocketType_ws, "chat"), 0) << console.text();
    const std::string id = std::to_string(index);
    EXPECT_TRUE(console.Has("Socket(" + id + "): Waiting for synchronous connection to 127.0.0.1 to complete...\n"));
    EXPECT_TRUE(console.Has("Socket(" + id + "): WebSocket connection established\n"));
    EXPECT_TRUE(console.Has("Socket(" + id + "): Synchronous connection completed\n"));
    EXPECT_TRUE(server.WaitFor("open chat Vandrel")) << server.text();
    ASSERT_TRUE(SendText(index, "hello", true));
    // The length 5 is given because the first byte is NUL: built from the bare literal, the string
    // would be empty. It also shows that binary data goes through by length, not up to a
    // terminator.
    ASSERT_TRUE(SendText(index, std::string("\0\1bin", 5), false));
    // The digit before the colon is the event's message_type: 2 for the message sent as text, 1
    // for the one sent as binary.
    EXPECT_EQ(Messages(2), "2:hello 1:" + std::string("\0\1bin", 5));

    g_network_async_connect = true;
    int32_t later = -1;
    ASSERT_EQ(Connect("ws://localhost:" + std::to_string(server.port()), &later), 0);
    // The outcome arrives as an event of type 4, so the socket must not be used for sending until
    // this wait has returned and succeeded is 1.
    const std::vector<PostedEvent> others = FirstEvents();
    ASSERT_FALSE(others.empty());
    EXPECT_EQ(others[0]["type"], "4");
    EXPECT_EQ(others[0]["succeeded"], "1");
    EXPECT_EQ(others[0]["socket"], std::to_string(later));
    ASSERT_TRUE(SendText(later, "again", false));
    EXPECT_EQ(Messages(1), "1:again");
}

TEST_F(WebSocketClientTest, ALongMessageOnceInIsHandedOutOnTheThirdPoll) {
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("big"));
    int32_t index = -1;
    ASSERT_EQ(Connect("ws://127.0.0.1:" + std::to_string(server.port()), &index), 0);
    ASSERT_TRUE(SendText(index, "go", false));
    // Receive starts the queued send; nothing of the answer is there yet.
    auto* client = static_cast<WinHTTPWebSocketClient*>(SlotSocket(index)->wsClient);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    bool text = true;
    // No networking pass meanwhile: it would take the bytes as they come.
    ASSERT_TRUE(server.WaitFor("sent", false));
    // The whole message must be in before the polls are counted. If Receive were called while
    // bytes were still arriving, a false could mean an incomplete message instead of the pacing
    // tested here.
    ASSERT_TRUE(WaitFor([&] { return client->PendingBytes() == 10000; }));
    // A complete message is held back for two polls and handed out on the third, so the exact
    // number of calls matters; an extra Receive before this point would shift the result.
    EXPECT_FALSE(client->Receive(&bytes, &length, &text));
    EXPECT_FALSE(client->Receive(&bytes, &length, &text));
    ASSERT_TRUE(client->Receive(&bytes, &length, &text));
    ASSERT_EQ(length, 10000);
    EXPECT_FALSE(text);
    // The pattern repeats every 250 bytes: byte 249 is 249, byte 250 is 0 again, and the last,
    // 9999, is 249. A piece lost, repeated or misplaced shows at its first wrong index unless the
    // shift is a multiple of 250.
    for (int32_t i = 0; i < length; ++i) ASSERT_EQ(bytes[i], uint8_t(i % 250)) << i;
    // A message is handed out once; the next poll finds nothing left.
    EXPECT_FALSE(client->Receive(&bytes, &length, &text));
}

TEST_F(WebSocketClientTest, AServerPingIsAnsweredAndTheMessagesGoOn) {
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("ping"));
    int32_t index = -1;
    ASSERT_EQ(Connect("ws://127.0.0.1:" + std::to_string(server.port()), &index), 0);
    ASSERT_TRUE(SendText(index, "one", true));
    EXPECT_EQ(Messages(1), "2:one");
    // WaitFor keeps running the networking pass here, so the client can still send its pong if the
    // echo came first.
    EXPECT_TRUE(server.WaitFor("pong")) << server.text();
}

TEST_F(WebSocketClientTest, TheServersCloseIsAnsweredAndLaterSendsFail) {
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("close"));
    ConsoleCapture console;
    int32_t index = -1;
    ASSERT_EQ(Connect("ws://127.0.0.1:" + std::to_string(server.port()), &index), 0);
    ASSERT_TRUE(SendText(index, "bye", false));
    const std::string lost = "Socket(" + std::to_string(index) + ") - Lost connection to 127.0.0.1\n";
    ASSERT_TRUE(PumpUntil([&] { return console.Has(lost); })) << console.text();
    EXPECT_TRUE(server.WaitFor("closed 1000")) << server.text();
    // After an established connection closes, the client object stays on the socket with its error
    // set, unlike a failed connect, which leaves wsClient null. That is why it can be asked here
    // and why the later send reaches the closed-WebSocket warning.
    EXPECT_TRUE(SlotSocket(index)->wsClient->HasError());
    EXPECT_FALSE(SendText(index, "more", false));
    EXPECT_TRUE(console.Has("Attempted to send packet on closed WebSocket\n"));
}

TEST_F(WebSocketClientTest, AMessagePastTheLimitIsDroppedAndAFragmentedOneArrivesWhole) {
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("shapes"));
    ConsoleCapture console;
    // The steps of the Connect helper are done by hand because the limit has to be set between
    // opening the slot and connecting.
    const int32_t index = OpenInSlot(eSocketType_ws);
    zqSocket* socket = SlotSocket(index);
    socket->raw = 1;
    // The limit lies between the two messages: the one of 10000 bytes exceeds 5000 and is dropped,
    // while the fragmented one of 6 bytes fits.
    socket->maxMessageSize = 5000;
    ASSERT_EQ(socket->ConnectWrap(("ws://127.0.0.1:" + std::to_string(server.port())).c_str(), 0, false), 0);
    ASSERT_TRUE(SendText(index, "abcdef", false));
    // Messages gathers every data event up to the pass that reaches the count, so an oversized
    // message let through would appear in this string ahead of the expected one.
    EXPECT_EQ(Messages(1), "1:abcdef");
    EXPECT_TRUE(console.Has("WARNING: Discarding 10000 byte message on socket " + std::to_string(index) +
                            " - use network_set_config() to increase message size limit\n"))
        << console.text();
}

// A server of the test's own that answers the upgrade by hand, then sends
// the bytes given.
class HandMadeServer {
public:
    // The qualified name is needed: inside the class, the member Listen hides the free function.
    // Send below does the same.
    bool Listen() { return socket_tests::Listen(listener_, 4, &port_); }
    int32_t port() const { return port_; }
    // Takes the client, reads its request and answers it with 101.
    bool Accept() {
        // The assignment inside the condition keeps the accepted handle in handle_ when the wait
        // ends; until a client comes, each try stores the invalid handle.
        if (!WaitFor([&] { return (handle_ = listener_.Accept()) != kNetInvalidHandle; })) return false;
        peer_ = std::make_unique<zqSocket>(handle_, eSocketType_tcp, kSocketLimitScript, false);
        std::string request;
        // The client under test runs in this same thread, so the networking pass must go on while
        // the request is read, or the request might never be sent. It may come in pieces, so they
        // are appended until the blank line that ends the headers.
        if (!PumpUntil([&] {
                char chunk[1024];
                const int32_t available = peer_->AvailableBytes();
                const int32_t got = available > 0 ? peer_->Read(chunk, available < 1024 ? available : 1024) : 0;
                if (got > 0) request.append(chunk, size_t(got));
                return request.find("\r\n\r\n") != std::string::npos;
            }))
            return false;
        const size_t at = request.find("Sec-WebSocket-Key: ");
        if (at == std::string::npos) return false;
        // The header name with its colon and blank is 19 characters, so the key starts at at + 19
        // and runs to the next line end. With at 100 and the line end at 143, the length is 143 -
        // 100 - 19 = 24.
        const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
        // The accept value is derived from the client's own key, as the WebSocket handshake
        // demands, so a fixed answer would not do.
        return Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + WebSocket_AcceptValue(key) + "\r\n\r\n");
    }
    bool Send(const std::string& bytes) { return socket_tests::Send(*peer_, bytes); }
    zqSocket& peer() { return *peer_; }

private:
    zqSocket listener_{eSocketType_tcp, kSocketLimitScript};
    int32_t port_ = 0;
    NetHandle handle_ = kNetInvalidHandle;
    // Null until Accept has taken a client; Send and peer dereference it, so they may be called
    // only after that.
    std::unique_ptr<zqSocket> peer_;
};

TEST_F(WebSocketClientTest, AServerThatBreaksTheProtocolGetsAClose1002AndTheSocketCloses) {
    HandMadeServer server;
    ASSERT_TRUE(server.Listen());
    ConsoleCapture console;
    // The connect must be asynchronous: a synchronous one would wait inside Connect for an answer
    // that this thread gives only afterwards, in Accept.
    g_network_async_connect = true;
    int32_t index = -1;
    ASSERT_EQ(Connect("ws://127.0.0.1:" + std::to_string(server.port()), &index), 0);
    ASSERT_TRUE(server.Accept());
    const std::vector<PostedEvent> events = FirstEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["succeeded"], "1");
    // A good message, then one masked as only clients may mask.
    ASSERT_TRUE(server.Send(std::string("\x82\x02ok", 4) + std::string("\x82\x82\x01\x02\x03\x04xy", 8)));
    // Both frames went out in one send, and the good one is still delivered. The second differs in
    // its length byte, 0x82 instead of 0x02: the high bit marks it as masked, followed by four
    // mask bytes and two of payload.
    EXPECT_EQ(Messages(1), "1:ok");
    ASSERT_TRUE(PumpUntil([&] { return SlotSocket(index)->wsClient->HasError(); }));
    EXPECT_TRUE(console.Has("WinHttpWebSocketReceive: " + std::to_string(EPROTO) + "\n")) << console.text();
    // Eight bytes are the whole close frame: two of header, four of mask and two of status.
    const std::string close = ReadBytes(server.peer(), 8);
    ASSERT_EQ(close.size(), 8u);
    EXPECT_EQ(uint8_t(close[0]), 0x88);
    EXPECT_EQ(uint8_t(close[1]), 0x82) << "masked, two bytes of status";
    // Each payload byte is XORed with the mask byte of the same position, so byte 6 pairs with 2
    // and byte 7 with 3. Unmasked they give 0x03EA, which is 3 * 256 + 234 = 1002, high byte
    // first.
    EXPECT_EQ(uint8_t(close[6] ^ close[2]), 0x03);
    EXPECT_EQ(uint8_t(close[7] ^ close[3]), 0xEA);
    EXPECT_FALSE(SendText(index, "late", false));
}

TEST_F(WebSocketClientTest, ARefusedUpgradeLogsTheCodeAndTheBodyAndFailsTheConnect) {
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("reject"));
    ConsoleCapture console;
    int32_t index = -1;
    EXPECT_EQ(Connect("ws://127.0.0.1:" + std::to_string(server.port()), &index), -1);
    // The index is valid although the connect failed, because Connect stores it before it tries.
    const std::string id = "Socket(" + std::to_string(index) + "): ";
    EXPECT_TRUE(console.Has(id + "Bad HTTP response code from server (403)\n" + id + "no entry\n" + id + "for you\n"))
        << console.text();
    EXPECT_EQ(SlotSocket(index)->wsClient, nullptr);

    g_network_async_connect = true;
    // The target carries no scheme this time; the socket's kind alone makes it a WebSocket
    // connect. It returns 0 despite the coming refusal, which is reported by the event instead.
    ASSERT_EQ(SlotSocket(index)->ConnectWrap(("127.0.0.1:" + std::to_string(server.port())).c_str(), 0, false), 0)
        << "the same socket connects again";
    const std::vector<PostedEvent> events = FirstEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["type"], "4");
    EXPECT_EQ(events[0]["succeeded"], "0");
}

TEST_F(WebSocketClientTest, TlsWithATrustedCertificateAnUntrustedOneAndTheKindSevenUpgrade) {
    ThrowAwayCertificate certificate;
    if (!certificate.made()) GTEST_SKIP() << "the openssl tool made no certificate";
    WebSocketServerPeer server;
    ASSERT_TRUE(server.Start("echo", certificate.certificate(), certificate.key()));
    const std::string port = std::to_string(server.port());
    ConsoleCapture console;
    {
        // The trust settings are environment variables read when a client's context is made, so
        // this must precede the connect. The inner scope ends before the next TrustOnly is built;
        // otherwise this destructor would unset the variables the second one relies on.
        TrustOnly trust(certificate.certificate());
        int32_t index = -1;
        ASSERT_EQ(Connect("wss://localhost:" + port + "/", &index), 0) << console.text();
        ASSERT_TRUE(SendText(index, "secret", true));
        EXPECT_EQ(Messages(1), "2:secret");

        console.Clear();
        int32_t upgraded = -1;
        // The URL names no port, so the server's is passed separately, and the switch to TLS must
        // keep it.
        ASSERT_EQ(Connect("ws://127.0.0.1", &upgraded, server.port(), eSocketType_wss), 0) << console.text();
        EXPECT_TRUE(console.Has(
            "Socket type is eSocketType_wss, but URL (ws://127.0.0.1) is insecure - upgrading to wss://\n"));
        EXPECT_EQ(SlotSocket(upgraded)->url->secure, 1);
        ASSERT_TRUE(SendText(upgraded, "upgraded", false));
        EXPECT_EQ(Messages(1), "1:upgraded");
    }
    TrustOnly nothing("");
    console.Clear();
    int32_t refused = -1;
    EXPECT_EQ(Connect("wss://localhost:" + port + "/", &refused), -1);
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(refused) + "): WebSocket connection failed (error code " +
                            std::to_string(kNetTransportUntrusted) + ")\n"))
        << console.text();
}

TEST_F(WebSocketClientTest, AClientStreamThatCannotBeMadeFailsTheConnectAndTheGameGoesOn) {
    // This replaces the TLS transport installed by SetUp; TearDown uninstalls whichever is in
    // place. Nothing needs to listen on port 1, since the stream fails before any connection is
    // made.
    PlatformNet_InstallTransport(&NullNet_Transport());
    ConsoleCapture console;
    int32_t index = -1;
    EXPECT_EQ(Connect("ws://127.0.0.1:1", &index), -1);
    const std::string line =
        "Error opening WinHTTP session (error code " + std::to_string(kNetTransportNoBackend) + ")\n";
    EXPECT_TRUE(console.Has(line)) << console.text();
    g_network_async_connect = true;
    ASSERT_EQ(SlotSocket(index)->ConnectWrap("ws://127.0.0.1:1", 0, false), 0);
    const std::vector<PostedEvent> events = FirstEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["type"], "4");
    EXPECT_EQ(events[0]["succeeded"], "0");
}

TEST_F(WebSocketClientTest, AProtocolTextThatWouldAddHeaderLinesFailsTheConnect) {
    ConsoleCapture console;
    int32_t index = -1;
    // The line break in the protocol text would begin a header of its own. The expected EINVAL
    // shows that the headers are refused, not that the connection failed for want of a server.
    EXPECT_EQ(Connect("ws://127.0.0.1:1", &index, 0, eSocketType_ws, "chat\r\nX-Evil: 1"), -1);
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(index) + "): Error add request headers (error code " +
                            std::to_string(EINVAL) + ")\n"))
        << console.text();
}

TEST_F(WebSocketClientTest, AnAsynchronousConnectToASilentPeerTimesOut) {
    // Nothing accepts on this listener, yet the system completes TCP connections into its backlog.
    // The client therefore connects and then waits for an upgrade answer that never comes.
    zqSocket listener(eSocketType_tcp, kSocketLimitScript);
    int32_t port = 0;
    ASSERT_TRUE(Listen(listener, 4, &port));
    ConsoleCapture console;
    g_network_async_connect = true;
    // Short enough to run out well within the two seconds FirstEvents waits for an event.
    g_network_connect_timeout = 100;
    int32_t index = -1;
    ASSERT_EQ(Connect("ws://127.0.0.1:" + std::to_string(port), &index), 0);
    const std::vector<PostedEvent> events = FirstEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["succeeded"], "0");
    // Only the start of the line is matched, since the clock values after it differ from run to
    // run.
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(index) + "): WebSocket connection timed out (start="))
        << console.text();
    EXPECT_EQ(SlotSocket(index)->wsClient, nullptr);
}

}  // namespace
}  // namespace websocket_client_tests
