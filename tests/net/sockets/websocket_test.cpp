// WebSockets on the server side: the accept value and the frame writer; the
// frame parser on crafted bytes (masks, fragments, pings, close codes,
// oversized messages, lengths near 2^64); and a kind-6 server over loopback
// against a python3-websockets client and against raw test sockets that
// send bad or split upgrade requests.
#include <cstring>
#include <string>
#include <vector>

#include "runner/net/websocket.h"
#include "tests/net/sockets/loopback_support.h"
#include "tests/net/sockets/python_peer.h"

namespace websocket_tests {
namespace {

using namespace socket_tests;

// The loop variable is unsigned so that a byte above 0x7f shifts to a digit index between 8 and
// 15; a signed char would give a negative index. "hi" becomes "6869".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// This is the sample pair printed in RFC 6455. The split-request test at the end sends the same
// key, so it can expect the same accept value.
TEST(WebSocketFrames, TheAcceptValueOfTheProtocolsSampleKey) {
    EXPECT_EQ(WebSocket_AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Each length is tried three times: with no buffer, with one a byte too short, and with one that
// fits exactly. The two refusals return false and put the needed size into the capacity, which the
// next attempt then uses.
TEST(WebSocketFrames, HeadersGrowWithTheLengthAndASmallBufferIsToldWhatItNeeds) {
    // The lengths sit on the borders of the three header forms: 125 still fits the second byte,
    // 126 moves to a 16-bit field and 65536 to a 64-bit one, giving 2, 4 and 10 header bytes. The
    // strings carry explicit sizes because a plain literal would end at its first zero byte.
    const struct {
        int32_t length;
        std::string header;
    } cases[] = {
        {125, std::string("\x82\x7d", 2)},
        {126, std::string("\x82\x7e\x00\x7e", 4)},
        {65535, std::string("\x82\x7e\xff\xff", 4)},
        {65536, std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> payload(size_t(c.length), 0x5a);
        int32_t capacity = 0;
        EXPECT_FALSE(WebSocket_WriteFrame(nullptr, &capacity, payload.data(), c.length, false, false));
        EXPECT_EQ(capacity, int32_t(c.header.size()) + c.length) << "the size needed";
        // For length 125 the full frame takes 127 bytes, so this buffer holds 126 and the write
        // has to be refused.
        std::vector<uint8_t> frame(size_t(capacity) - 1);
        int32_t small = int32_t(frame.size());
        EXPECT_FALSE(WebSocket_WriteFrame(frame.data(), &small, payload.data(), c.length, false, false));
        EXPECT_EQ(small, capacity);
        frame.resize(size_t(capacity));
        ASSERT_TRUE(WebSocket_WriteFrame(frame.data(), &capacity, payload.data(), c.length, false, false));
        EXPECT_EQ(std::string(frame.begin(), frame.begin() + int32_t(c.header.size())), c.header);
        EXPECT_EQ(frame.back(), 0x5a);
    }
    uint8_t text[8];
    int32_t capacity = sizeof text;
    // The last argument selects text: the first byte is 0x81 here, against 0x82 in the cases
    // above. On success the capacity drops from the 8 offered to the 4 bytes written, which is why
    // it can size the string below.
    ASSERT_TRUE(WebSocket_WriteFrame(text, &capacity, reinterpret_cast<const uint8_t*>("hi"), 2, false, true));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(text), size_t(capacity))), "81026869");
}

// A client frame: FIN and the opcode, masked with a fixed key.
std::string ClientFrame(uint8_t opcode, const std::string& payload, bool fin = true) {
    // A final text frame starts with 0x81. With fin false the top bit stays clear, giving 0x01 for
    // the first fragment of a text message and 0x00 for a continuation that is not the last.
    std::string frame(1, char((fin ? 0x80 : 0) | opcode));
    const uint64_t n = payload.size();
    // The length takes the shortest form that holds it, and 0x80 in the second byte says a mask
    // key follows. A payload of 300 is written as 0xfe 0x01 0x2c, high byte first.
    if (n <= 125) {
        frame += char(0x80 | n);
    } else if (n < 65536) {
        frame += char(0x80 | 126);
        frame += char(n >> 8);
        frame += char(n);
    } else {
        frame += char(0x80 | 127);
        // The shift runs from 56 down to 0, so the most significant byte goes out first.
        for (int i = 0; i < 8; ++i) frame += char(n >> (56 - 8 * i));
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(key, 4);
    // The key repeats each four payload bytes, counted from the start of this payload, so each
    // fragment begins again at key[0].
    for (size_t i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ key[i % 4]);
    return frame;
}

// The messages the parser gives for the reads, "[t:...]" or "[b:...]", a
// "|" after each read.
std::string Parse(zqSocket& socket, const std::vector<std::string>& reads) {
    std::string out;
    for (const std::string& read : reads) {
        // Each read gets its own writable copy, which is gone before the next read starts. A
        // message spread over several reads can therefore only come out right if the socket keeps
        // the earlier bytes itself.
        std::vector<uint8_t> bytes(read.begin(), read.end());
        uint8_t* range = bytes.data();
        int32_t length = int32_t(bytes.size());
        const uint8_t* payload = nullptr;
        int32_t payloadLength = 0;
        bool text = false;
        // The range and length go in by address and carry the position from call to call, so one
        // read can give several messages. The payload is copied into the result before the next
        // call replaces the pointer.
        while (socket.ParseWebSocketFrames(&range, &length, &payload, &payloadLength, &text)) {
            out += std::string("[") + (text ? "t:" : "b:") +
                   std::string(reinterpret_cast<const char*>(payload), size_t(payloadLength)) + "]";
        }
        // The mark shows in which read a message was completed: "||[t:hello]|" means that the
        // first two reads gave nothing.
        out += "|";
    }
    return out;
}

TEST(WebSocketFrames, TheParserGivesWholeMessagesFromWhateverPiecesCome) {
    // This frame is 11 bytes: 2 of header, 4 of key, 5 of payload. The split case cuts it after
    // byte 1, before the length, and after byte 5, before the last key byte.
    const std::string hello = ClientFrame(WS_OPCODE_TEXT, "hello");
    const std::string big(300, 'q');
    // The 12-byte binary frame takes 18 bytes with its header and key. Cut at 9, the first read
    // holds 3 payload bytes and the second must skip 9 more before hello. In the fragment case 6 +
    // 6 = 12 passes the limit of 10, and the closing "zz" is dropped too. The hello behind a close
    // or an unknown opcode is not delivered; the length 19 in that log line is the 8-byte bad
    // frame plus the 11 bytes after it.
    const struct {
        const char* name;
        int32_t limit;
        std::vector<std::string> reads;
        // A null pointer marks the 300-byte case, whose expected text is built from big in the
        // loop below.
        const char* messages;
        const char* line;
    } cases[] = {
        {"a masked text frame", 100, {hello}, "[t:hello]|", ""},
        {"a frame split inside its header and payload", 100, {hello.substr(0, 1), hello.substr(1, 4), hello.substr(5)},
         "||[t:hello]|", ""},
        {"three fragments",
         100,
         {ClientFrame(WS_OPCODE_BINARY, "ab", false) + ClientFrame(WS_OPCODE_CONTINUATION, "cd", false),
          ClientFrame(WS_OPCODE_CONTINUATION, "ef")},
         "|[b:abcdef]|",
         ""},
        {"a ping between data frames",
         100,
         {ClientFrame(WS_OPCODE_BINARY, "one") + ClientFrame(WS_OPCODE_PING, "pp") + ClientFrame(WS_OPCODE_PONG, "x") +
          ClientFrame(WS_OPCODE_BINARY, "two")},
         "[b:one][b:two]|",
         ""},
        {"a 16-bit length", 1000, {ClientFrame(WS_OPCODE_TEXT, big)}, nullptr, ""},
        {"a close with its code", 100, {ClientFrame(WS_OPCODE_CLOSE, std::string("\x03\xe9", 2)) + hello}, "|",
         "Socket(4): Connection closed, error code 1001.\n"},
        {"a close without one", 100, {ClientFrame(WS_OPCODE_CLOSE, "")}, "|", "Socket(4): Connection closed, no error.\n"},
        {"an unknown opcode", 100, {ClientFrame(3, "zz") + hello}, "|",
         "Socket(4): Unknown WebSocket opcode 3 (header is 0x83, length is 19)\n"},
        {"an oversized frame skipped, the next delivered", 10,
         {ClientFrame(WS_OPCODE_BINARY, "0123456789ab").substr(0, 9), ClientFrame(WS_OPCODE_BINARY, "0123456789ab").substr(9) + hello},
         "|[t:hello]|", "WARNING: Discarding 12 byte message on socket 4"},
        {"fragments past the limit dropped with the rest of their message", 10,
         {ClientFrame(WS_OPCODE_BINARY, "012345", false) + ClientFrame(WS_OPCODE_CONTINUATION, "678901", false) +
          ClientFrame(WS_OPCODE_CONTINUATION, "zz") + hello},
         "[t:hello]|", "WARNING: Discarding 12 byte message on socket 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser keeps partial messages and skip counts in the socket, so each case starts
        // with a new one that has its own limit.
        zqSocket socket(eSocketType_ws, c.limit);
        socket.id = 4;
        ConsoleCapture console;
        const std::string got = Parse(socket, c.reads);
        if (c.messages) {
            EXPECT_EQ(got, c.messages);
        } else {
            EXPECT_EQ(got, "[t:" + big + "]|");
        }
        EXPECT_TRUE(console.Has(c.line)) << console.text();
    }
}

// The length is 0xfffffffffffffff0, 2^64 - 16. The warning prints it as 2147483647, the largest
// int32_t, while the skip count stays in 64 bits.
TEST(WebSocketFrames, ALengthNearTwoToTheSixtyFourIsSkippedWithoutAWrap) {
    zqSocket socket(eSocketType_ws, 100);
    socket.id = 4;
    std::string huge("\x82\xff\xff\xff\xff\xff\xff\xff\xff\xf0\x11\x22\x33\x44", 14);
    ConsoleCapture console;
    EXPECT_EQ(Parse(socket, {huge + "tail bytes"}), "|");
    EXPECT_TRUE(console.Has("WARNING: Discarding 2147483647 byte message on socket 4"));
    EXPECT_GT(socket.wsSkip, int64_t(1) << 62) << "the rest of the frame is still owed";
    // The skip count outlives the read, so a well-formed frame arriving now is swallowed as part
    // of the huge payload.
    EXPECT_EQ(Parse(socket, {ClientFrame(WS_OPCODE_TEXT, "hello")}), "|") << "still skipping";
    // A length whose sum with its 14-byte header wraps round to 0.
    zqSocket wrapping(eSocketType_ws, 100);
    // This length is 2^64 - 14. A wrapped total would make the frame look zero bytes long, so the
    // skip count must stay huge here as well.
    const std::string wraps("\x82\xff\xff\xff\xff\xff\xff\xff\xff\xf2\x11\x22\x33\x44", 14);
    EXPECT_EQ(Parse(wrapping, {wraps + "tail"}), "|");
    EXPECT_GT(wrapping.wsSkip, int64_t(1) << 62);
}

// Each test gets a new server on a free port. Server and test share one thread, so the server only
// makes progress while the test calls Network_Update, directly or through the callback it hands to
// a peer.
class WebSocketServer : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be checked
        // here before a server is created.
        if (IsSkipped()) return;
        if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
        // The braces zero the hooks that are not set below. They are installed before the server
        // exists, so no client can reach it without them.
        NetworkHooks hooks{};
        hooks.webSocketUpgrade = WebSocket_UpgradeHook;
        hooks.webSocketSend = WebSocket_SendHook;
        Network_SetHooks(&hooks);
        port_ = FreePort();
        server_ = Network_CreateServer(eSocketType_ws, port_, 8, true);
        ASSERT_GE(server_, 0);
    }
    // The events of a run of the client, the networking pass serving it.
    std::vector<PostedEvent> Run(const char* scenario, std::string* output) {
        PythonPeer peer;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a vector.
        EXPECT_TRUE(peer.Start(port_, scenario));
        std::vector<PostedEvent> events;
        *output = peer.Finish([&] {
            Network_Update();
            for (PostedEvent& event : TakePostedEvents()) events.push_back(std::move(event));
        });
        return events;
    }

    int32_t port_ = 0;
    int32_t server_ = -1;
};

// The data events' message types and payloads, "2:hello 1:abcdef".
std::string Messages(const std::vector<PostedEvent>& events) {
    std::string out;
    for (const PostedEvent& event : events) {
        // Type "3" marks the data events; connects and the like are passed over. In what remains,
        // message type 2 is text and 1 is binary.
        if (event["type"] != "3") continue;
        out += (out.empty() ? "" : " ") + event["message_type"] + ":" + event.bytes;
    }
    return out;
}

TEST_F(WebSocketServer, APythonClientsMessagesArriveWithTheirTypes) {
    const struct {
        const char* scenario;
        const char* messages;
    } cases[] = {
        {"text", "2:hello"},
        {"fragments", "1:abcdef"},
        {"ping", "1:one 1:two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ConsoleCapture console;
        std::string output;
        const std::vector<PostedEvent> events = Run(c.scenario, &output);
        EXPECT_NE(output.find("open"), std::string::npos) << output;
        // Stops the case here when nothing came, because the next check reads events[0].
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0]["type"], "1") << "a raw server announces the client after its upgrade";
        EXPECT_EQ(Messages(events), c.messages) << output;
        if (std::string(c.scenario) == "ping") {
            // 0x70 is 'p', so 7070 is the ping payload "pp" in hex, sent back by the server in its
            // pong.
            EXPECT_NE(output.find("pong 7070"), std::string::npos) << output;
        }
        EXPECT_TRUE(console.Has("WebSocket handshake completed, switching to WS protocol."));
        EXPECT_TRUE(console.Has("Connection closed, error code 1001.")) << console.text();
    }
}

TEST_F(WebSocketServer, FragmentsPastTheLimitAreDroppedAndTheNextMessageComes) {
    PythonPeer peer;
    ASSERT_TRUE(peer.Start(port_, "oversize"));
    std::vector<PostedEvent> events;
    // Both waits below use this one pass, so events from the connection and from the messages
    // gather in the same list in order.
    auto pass = [&] {
        Network_Update();
        for (PostedEvent& event : TakePostedEvents()) events.push_back(std::move(event));
    };
    ASSERT_TRUE(peer.WaitFor("open", pass));
    // The client waits a little before it sends: its socket gets a small
    // limit once the server has taken it.
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    const int32_t client = std::stoi(events[0]["socket"]);
    // The limit is changed on the live socket in the table, after the upgrade and before the
    // client's fragments. At 16 the 20 bytes of the first message are too many, while "small"
    // still fits.
    SocketTable_Slot(client).socket->maxMessageSize = 16;
    ConsoleCapture console;
    peer.Finish(pass);
    EXPECT_EQ(Messages(events), "1:small");
    EXPECT_TRUE(console.Has("WARNING: Discarding 20 byte message on socket " + std::to_string(client)))
        << console.text();
}

TEST_F(WebSocketServer, TheServerSendsToAClientThatEchoes) {
    PythonPeer peer;
    ASSERT_TRUE(peer.Start(port_, "echo"));
    std::vector<PostedEvent> events;
    // One reply is enough. The client echoes what it gets, so answering each data event could send
    // messages back and forth without end.
    bool answered = false;
    peer.Finish([&] {
        Network_Update();
        for (PostedEvent& event : TakePostedEvents()) {
            if (event["type"] == "3" && !answered) {
                // A data event names its client socket under "id", whereas the connect event in
                // the test above carries it under "socket".
                zqSocket* client = SocketTable_Slot(std::stoi(event["id"])).socket;
                const std::string reply = "pong from the server";
                // The result counts the payload bytes alone, without the frame header.
                EXPECT_EQ(client->SendWebSocket(reinterpret_cast<const uint8_t*>(reply.data()), int32_t(reply.size()),
                                                false, true),
                          int32_t(reply.size()));
                answered = true;
            }
            events.push_back(std::move(event));
        }
    });
    EXPECT_NE(peer.text().find("recv text " + Hex("pong from the server")), std::string::npos) << peer.text();
}

// A raw socket of the test connected to the server.
struct RawClient {
    // A plain TCP socket, so the test writes the HTTP bytes itself and decides where they are cut.
    zqSocket socket{eSocketType_tcp, kSocketLimitScript};
    bool Connect(int32_t port) { return socket.ConnectWrap("127.0.0.1", port, false) == 0; }
};

std::string Request(bool withKey) {
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    // Only the key line is optional. A refusal of the request without it can then be put down to
    // the missing key.
    if (withKey) request += "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    return request + "Sec-WebSocket-Version: 13\r\n\r\n";
}

TEST_F(WebSocketServer, ARequestWithoutAKeyGetsNoAnswerAndASplitOneIsAccepted) {
    {
        // The inner block closes this client before the second one connects.
        RawClient raw;
        ASSERT_TRUE(raw.Connect(port_));
        ConsoleCapture console;
        ASSERT_TRUE(Send(raw.socket, Request(false)));
        ASSERT_TRUE(PumpUntil([&] { return console.Has("WS handshake failed"); }));
        EXPECT_TRUE(console.Has("WS handshake failed ('Sec-WebSocket-Key' was not sent).\n"));
        // The extra passes give a late answer time to arrive before the check that no bytes are
        // waiting.
        for (int i = 0; i < 20; ++i) Network_Update();
        EXPECT_EQ(raw.socket.AvailableBytes(), 0) << "no 101";
        EXPECT_EQ(SocketTable_Slot(server_).server->clientCount, 0) << "the client was dropped";
    }
    RawClient raw;
    ASSERT_TRUE(raw.Connect(port_));
    const std::string request = Request(true);
    // The first 30 bytes end inside the Host line, just before the last digit of 127.0.0.1. The
    // passes that follow make the server meet this part alone and keep it for the rest.
    ASSERT_TRUE(Send(raw.socket, request.substr(0, 30)));
    for (int i = 0; i < 20; ++i) Network_Update();
    ASSERT_TRUE(Send(raw.socket, request.substr(30)));
    const std::string expected =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    EXPECT_EQ(ReadBytes(raw.socket, int32_t(expected.size())), expected);
    const std::vector<PostedEvent> events = Events();
    // The client is announced exactly once, after the whole request has come.
    ASSERT_EQ(Types(events), "1");
}

}  // namespace
}  // namespace websocket_tests
