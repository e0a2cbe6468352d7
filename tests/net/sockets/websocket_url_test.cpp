// The client WebSocket's readers and writers without a connection: URLs,
// the upgrade request, the server's answer (statuses, header names without
// case, the accept check, heads past the limit) and the reader of server
// frames (pieces, control frames, protocol breaks, oversized messages).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/net/websocket.h"
#include "runner/net/websocket_reader.h"
#include "runner/net/websocket_url.h"

namespace websocket_url_tests {
namespace {

// Folds the parsed fields into one line so that a case compares a single string. The host is
// stored without the brackets of an IPv6 literal; they are put back here, and "fails" stands for
// an empty result.
std::string Parsed(const char* text, bool secure) {
    const std::optional<WebSocketUrl> url = ParseWebSocketUrl(text, secure);
    if (!url) return "fails";
    return std::string(url->secure ? "wss " : "ws ") + (url->ipv6Literal ? "[" + url->host + "]" : url->host) +
           " " + std::to_string(url->port) + " " + url->path;
}

TEST(WebSocketUrl, EveryRuleOfTheParser) {
    const struct {
        const char* text;
        bool secure;
        const char* parsed;
    } cases[] = {
        {"ws://example.com:8080", false, "ws example.com 8080 /"},
        {"wss://example.com", false, "wss example.com 443 /"},
        {"ws://[::1]:9000/chat/room", false, "ws [::1] 9000 /chat/room"},
        {"example.com/x", true, "wss example.com 443 /x"},
        {"example.com:81", false, "ws example.com 81 /"},
        {"ws://h", true, "ws h 80 /"},
        {"ws:///h/p", false, "ws h 80 /p"},
        {"ab", false, "ws ab 80 /"},
        {"ws://h/p?x=1", false, "ws h 80 /p?x=1"},
        {"ws://h:0", false, "ws h 0 /"},
        {"ws://h:65535", false, "ws h 65535 /"},
        {"http://h", false, "fails"},
        {"WS://h", false, "fails"},
        {"ws://", false, "fails"},
        {"ws://h:", false, "fails"},
        {"ws://h:70000", false, "fails"},
        {"ws://h:99999999999999999999", false, "fails"},
        {"ws://h?x", false, "fails"},
        {"ws://h:80x", false, "fails"},
        {"ws://[::1", false, "fails"},
        {"ws://[]:80", false, "fails"},
        {"", false, "fails"},
        {"ws://h/a b", false, "fails"},
        {"ws://h/a\r\nX-Evil: 1", false, "fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parsed(c.text, c.secure), c.parsed);
    }
    EXPECT_EQ(ParseWebSocketUrl(nullptr, false), std::nullopt);
    EXPECT_EQ(WebSocket_InvalidUrlMessage("ws://h:"), "Invalid WebSocket URL 'ws://h:'");
}

TEST(WebSocketUrl, TheUpgradeRequestNamesTheHostAsHttpWantsIt) {
    WebSocketUrl url = *ParseWebSocketUrl("ws://[::1]:9000/p", false);
    // Port 9000 is not the default for ws, so it follows the host, and the IPv6 literal keeps its
    // brackets to separate its colons from the port's.
    EXPECT_EQ(WebSocket_UpgradeRequest(url, "a2V5", "chat"),
              "GET /p HTTP/1.1\r\nHost: [::1]:9000\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: chat\r\n"
              "User-Agent: Vandrel\r\n\r\n");
    url = *ParseWebSocketUrl("wss://h", false);
    const std::string request = WebSocket_UpgradeRequest(url, "k", "");
    EXPECT_NE(request.find("\r\nHost: h\r\n"), std::string::npos) << "no port when it is the default";
    EXPECT_EQ(request.find("Sec-WebSocket-Protocol"), std::string::npos);
    EXPECT_TRUE(WebSocket_ProtocolFits("chat, superchat"));
    // A line break inside the protocol name would end its header and begin a new one of the
    // caller's making.
    EXPECT_FALSE(WebSocket_ProtocolFits("chat\r\nX-Evil: 1"));
    EXPECT_FALSE(WebSocket_ProtocolFits(std::string(513, 'a')));
}

// The length is passed explicitly, so the answer may be followed by frame bytes of any value.
WebSocketAnswer Read(const std::string& bytes, WebSocketResponse* response) {
    return WebSocket_ReadResponse(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), response);
}

TEST(WebSocketUrl, TheAnswerIsReadWithoutTrustingIt) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    // The mixed case of the header names and the list in CONNECTION are deliberate: "Upgrade" has
    // to be found as one item among several.
    const std::string good =
        "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nCONNECTION: keep-alive, Upgrade\r\n"
        "sec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    WebSocketResponse response;
    ASSERT_EQ(Read(good + "\x81\x02hi", &response), WebSocketAnswer::Complete);
    EXPECT_EQ(response.status, 101);
    // headEnd is the offset just past the blank line, so the four bytes of the "hi" frame begin
    // there and can go on to the frame reader.
    EXPECT_EQ(response.headEnd, int32_t(good.size())) << "frame bytes behind the head are left alone";
    EXPECT_TRUE(WebSocket_AnswerAccepts(response, key)) << "header names and values compared without case";
    EXPECT_FALSE(WebSocket_AnswerAccepts(response, "b3RoZXIga2V5IG9mIDE2IGI="));

    // A head without its blank line is merely Incomplete, but one longer than the limit is
    // Malformed even while unfinished, so a peer cannot keep the client collecting bytes forever.
    // A status must be exactly three digits: "10x" and "1011" both give NoStatus. Bare line feeds
    // are accepted as line ends.
    const struct {
        std::string bytes;
        WebSocketAnswer answer;
    } cases[] = {
        {good.substr(0, good.size() - 2), WebSocketAnswer::Incomplete},
        {"SSH-2.0-OpenSSH\r\n\r\n", WebSocketAnswer::Malformed},
        {"HTTP/1.1 10x Oops\r\n\r\n", WebSocketAnswer::NoStatus},
        {"HTTP/1.1\r\n\r\n", WebSocketAnswer::NoStatus},
        {"HTTP/1.1 1011 x\r\n\r\n", WebSocketAnswer::NoStatus},
        {"HTTP/1.1 403 Forbidden\r\nno colon here\r\n\r\n", WebSocketAnswer::Malformed},
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 12a\r\n\r\n", WebSocketAnswer::Malformed},
        {"HTTP/1.1 403 Forbidden\nContent-Length: 5\n\nbody!", WebSocketAnswer::Complete},
        {"HTTP/1.1 200 OK\r\n" + std::string(kWebSocketHeadLimit, 'a'), WebSocketAnswer::Malformed},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(kWebSocketHeadLimit, 'a') + "\r\n\r\n", WebSocketAnswer::Malformed},
    };
    for (const auto& c : cases) {
        // The trace is cut to 40 characters because two of the cases are longer than the head
        // limit.
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(Read(c.bytes, &response), c.answer);
    }
    // The loop checks only the kind of answer, and response was overwritten by later cases, so
    // this one is read again for its fields.
    ASSERT_EQ(Read("HTTP/1.1 403 Forbidden\nContent-Length: 5\n\nbody!", &response), WebSocketAnswer::Complete);
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.contentLength, 5);
    EXPECT_FALSE(WebSocket_AnswerAccepts(response, key));
    // An answer can be Complete and still be no acceptance: status and upgrade headers are right
    // here, only the accept value is absent.
    const std::string noAccept = "HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
    ASSERT_EQ(Read(noAccept, &response), WebSocketAnswer::Complete);
    EXPECT_FALSE(WebSocket_AnswerAccepts(response, key));
}

// Writes down what the reader hands on.
class Recorder : public WebSocketReaderSink {
public:
    // Parts are gathered until last is set, so the log looks the same however the bytes were cut.
    // An empty message logs "binary: " and its pointer is not touched.
    void OnData(const uint8_t* bytes, int32_t length, bool text, bool last) override {
        if (length > 0) current_.append(reinterpret_cast<const char*>(bytes), size_t(length));
        if (!last) return;
        log += std::string(text ? "text:" : "binary:") + current_ + " ";
        current_.clear();
    }
    // Parts of the dropped message may already be in current_; clearing them keeps them out of the
    // next message.
    void OnOversize(int64_t size) override {
        log += "oversize:" + std::to_string(size) + " ";
        current_.clear();
    }
    // Pings are logged at once, so one that arrives between fragments stands before the message it
    // interrupted.
    void OnPing(const uint8_t* payload, int32_t length) override {
        log += "ping:" + std::string(reinterpret_cast<const char*>(payload), size_t(length)) + " ";
    }
    void OnClose(int32_t code) override { log += "close:" + std::to_string(code) + " "; }
    void OnProtocolError(const char* why) override { log += std::string("error:") + why + " "; }

    std::string log;

private:
    std::string current_;
};

// Server frames carry no mask. The first byte is given raw, so tests can set reserved bits or
// leave out FIN. Only the 7-bit and 16-bit lengths are written, so payloads must stay below 65536;
// larger lengths are spelled out by hand.
std::string Frame(uint8_t first, const std::string& payload) {
    std::string out(1, char(first));
    if (payload.size() <= 125) {
        out += char(payload.size());
    } else {
        out += char(126);
        out += char(payload.size() >> 8);
        out += char(payload.size() & 0xFF);
    }
    return out + payload;
}

// Feeds the bytes in pieces of the size given (0: whole).
std::string Feed(const std::string& bytes, size_t piece, int64_t limit = 1 << 20) {
    WebSocketReader reader(limit);
    Recorder recorder;
    if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // Each piece lives in its own string and is gone after its turn, so the reader has to
        // carry a half-read header or message by itself.
        const std::string part = bytes.substr(at, piece);
        reader.Feed(reinterpret_cast<const uint8_t*>(part.data()), int32_t(part.size()), recorder);
    }
    return recorder.log;
}

TEST(WebSocketClientFrames, MessagesComeWholeFromAnyPiecesWithControlFramesBetween) {
    const std::string big(300, 'b');
    // The message in fragments takes its type from its first frame, 0x02, and comes out as
    // "abcdef" after the ping inside it. The pong 0x8A logs nothing, and the text behind the close
    // is not reported.
    const std::string stream = Frame(0x81, "hi") + Frame(0x02, "ab") + Frame(0x89, "pp") + Frame(0x00, "cd") +
                               Frame(0x8A, "") + Frame(0x80, "ef") + Frame(0x82, big) + Frame(0x82, "") +
                               Frame(0x88, "\x03\xe8") + Frame(0x81, "after the close");
    const std::string expected = "text:hi ping:pp binary:abcdef binary:" + big + " binary: close:1000 ";
    // One byte at a time cuts each header at each place; 3 and 7 let the cuts fall at shifting
    // points of the frames.
    for (size_t piece : {size_t(0), size_t(1), size_t(3), size_t(7)}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(Feed(stream, piece), expected);
    }
    // A close without a payload is reported as -1, which no 16-bit code can equal.
    EXPECT_EQ(Feed(Frame(0x88, ""), 0), "close:-1 ");
}

TEST(WebSocketClientFrames, ABreakOfTheProtocolEndsTheStream) {
    const struct {
        // In the first case 0x82 sets the mask bit over a length of 2. 0xC1 is a final text frame
        // with one reserved bit, 0x09 a ping without FIN, and 126 is one byte more than a control
        // frame may hold.
        std::string bytes;
        const char* log;
    } cases[] = {
        {std::string("\x81\x82\x01\x02\x03\x04xy", 8), "error:masked frame from the server "},
        {Frame(0xC1, "x"), "error:reserved bits set "},
        {Frame(0x83, "x"), "error:unknown opcode "},
        {Frame(0x8B, "x"), "error:unknown opcode "},
        {Frame(0x09, "x"), "error:fragmented or long control frame "},
        {Frame(0x89, std::string(126, 'p')), "error:fragmented or long control frame "},
        {Frame(0x80, "x"), "error:continuation without a message "},
        {Frame(0x01, "a") + Frame(0x81, "b"), "error:new message inside a fragmented one "},
        {Frame(0x83, "x") + Frame(0x81, "never"), "error:unknown opcode "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        // The whole log must equal one error, so a reader that went on to deliver "never" or
        // reported twice would fail.
        EXPECT_EQ(Feed(c.bytes, 1), c.log);
    }
}

TEST(WebSocketClientFrames, AMessagePastTheLimitIsDroppedAndTheNextComes) {
    // The declared length, 11, is already over the limit of 10, so no payload is handed on and the
    // skip ends exactly at the next frame.
    EXPECT_EQ(Feed(Frame(0x82, "0123456789a") + Frame(0x81, "ok"), 2, 10), "oversize:11 text:ok ");
    // Fragments: the second passes the limit, the rest of the message is skipped.
    EXPECT_EQ(Feed(Frame(0x02, "012345") + Frame(0x00, "6789a") + Frame(0x80, "b") + Frame(0x82, "next"), 1, 10),
              "oversize:11 binary:next ");
    // A length near 2^64 is compared before it narrows.
    std::string huge = "\x82\x7f\xff\xff\xff\xff\xff\xff\xff\xf0";
    // With the top bit set the length does not fit an int64_t, and it ends the stream as an error
    // instead of being skipped.
    EXPECT_EQ(Feed(huge, 0, 10), "error:length out of range ");
    // This length is 2^32, whose low 32 bits are zero. Cut to 32 bits it would pass for an empty
    // message and "tail" would be read as a new frame.
    huge = std::string("\x82\x7f\x00\x00\x00\x01\x00\x00\x00\x00", 10);
    EXPECT_EQ(Feed(huge + "tail", 0, 10), "oversize:4294967296 ");
}

}  // namespace
}  // namespace websocket_url_tests
