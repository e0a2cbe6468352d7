// Cutting received bytes into messages (UnpackVNS) over reads given by hand:
// frames joined and split across reads, oversized messages skipped across
// reads, malformed data, raw streams, datagrams, debugger packets, a
// server's client awaiting its login or upgrade; and the hex dump.
#include "runner/net/vns_frames.h"

#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "tests/net/sockets/socket_test_support.h"

namespace vns_frames_tests {
namespace {

using socket_tests::ConsoleCapture;

std::string Words(uint32_t a, uint32_t b, uint32_t c) {
    std::string out(12, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    Vns_WriteWord(bytes, a);
    Vns_WriteWord(bytes + 4, b);
    Vns_WriteWord(bytes + 8, c);
    return out;
}

std::string Frame(const std::string& payload) {
    return Words(kFrameMagic, 12, uint32_t(payload.size())) + payload;
}

// Each read run through UnpackVNS until it gives nothing (a datagram once);
// the messages in order, each read's closed with "|".
std::string Unpack(zqSocket& socket, const std::vector<std::string>& reads) {
    std::string out;
    const bool datagram = SocketKind_IsDatagram(socket.kind);
    for (const std::string& read : reads) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(read.data());
        int32_t length = int32_t(read.size());
        const uint8_t* message = nullptr;
        int32_t messageLength = 0;
        while (UnpackVNS(&socket, &bytes, &length, &message, &messageLength)) {
            out += "[" +
                   std::string(reinterpret_cast<const char*>(message), size_t(messageLength)) + "]";
            if (datagram) break;
        }
        out += "|";
    }
    return out;
}

struct Case {
    const char* name;
    int32_t kind;
    bool raw;
    int32_t limit;
    std::vector<std::string> reads;
    std::string messages;
    const char* console;
};

TEST(UnpackVNS, CutsReadsIntoMessages) {
    const std::string a = Frame("hello");
    const std::string b = Frame("world!");
    const std::string big = Frame(std::string(20, 'x'));
    const std::string debug = Words(kDebugPacketMagic, 44, 16) + "dbg!";
    const std::string shortPayload = Words(kFrameMagic, 12, 9) + "abc";
    const char* discard =
        "WARNING: Discarding 20 byte message on socket 7 - use network_set_config() to increase "
        "message size "
        "limit\n";
    const char* malformed =
        "WARNING: Discarding malformed data on socket 7 - are you mixing raw/non-raw network "
        "APIs?\n";
    const std::vector<Case> cases = {
        {"two frames in one read", 0, false, 100, {a + b}, "[hello][world!]|", ""},
        {"a frame split over two reads",
         0,
         false,
         100,
         {a.substr(0, 7), a.substr(7)},
         "|[hello]|",
         ""},
        {"a header split over three reads",
         0,
         false,
         100,
         {a.substr(0, 3), a.substr(3, 5), a.substr(8) + b},
         "||[hello][world!]|",
         ""},
        {"a frame of payload 0", 0, false, 100, {Frame("") + a}, "[][hello]|", ""},
        {"an oversized frame whole, then the next", 0, false, 10, {big + a}, "[hello]|", discard},
        {"an oversized frame skipped across reads",
         0,
         false,
         10,
         {big.substr(0, 15), big.substr(15, 10), big.substr(25) + a},
         "||[hello]|",
         discard},
        {"a bad second word drops the read",
         0,
         false,
         100,
         {Words(kFrameMagic, 13, 5) + "hello" + a, b},
         "|[world!]|",
         malformed},
        {"a negative size is malformed",
         0,
         false,
         100,
         {Words(kFrameMagic, 12, 0xFFFFFFFF) + a},
         "|",
         malformed},
        {"an unknown magic is malformed", 0, false, 100, {"garbage data" + a}, "|", malformed},
        {"a raw stream hands each read whole", 0, true, 100, {a, "abc"}, "[" + a + "]|[abc]|", ""},
        {"a debugger packet is handed on whole",
         0,
         false,
         100,
         {debug + a},
         "[" + debug + "][hello]|",
         ""},
        {"a datagram of 11 bytes is whole", 1, false, 100, {"0123456789A"}, "[0123456789A]|", ""},
        {"a datagram without magic is whole",
         1,
         false,
         100,
         {"not a frame at all"},
         "[not a frame at all]|",
         ""},
        {"a framed datagram loses its header", 1, false, 100, {a, Frame("")}, "[hello]|[]|", ""},
        {"a datagram with a short payload is whole",
         1,
         false,
         100,
         {shortPayload},
         "[" + shortPayload + "]|",
         ""},
        {"an empty datagram gives nothing", 1, false, 100, {""}, "|", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqSocket socket(c.kind, c.limit);
        socket.id = 7;
        socket.raw = c.raw ? 1 : 0;
        ConsoleCapture console;
        EXPECT_EQ(Unpack(socket, c.reads), c.messages);
        EXPECT_EQ(console.text(), c.console);
        EXPECT_EQ(socket.skip, 0);
    }
}

// A debugger header whose total is below its own 12 bytes used to be taken
// as a whole message of 0 to 11 bytes, and a total of 0 never advanced: a
// 12-byte message held the networking pass for ever.
TEST(UnpackVNS, ADebuggerTotalBelowItsHeaderIsMalformed) {
    for (uint32_t total : {0u, 1u, 11u}) {
        SCOPED_TRACE(total);
        zqSocket socket(eSocketType_tcp, 100);
        ConsoleCapture console;
        EXPECT_EQ(
            Unpack(socket, {Words(kDebugPacketMagic, 44, total) + Frame("next"), Frame("later")}),
            "|[later]|");
        EXPECT_TRUE(console.Has("Discarding malformed data"));
    }
    zqSocket datagram(eSocketType_udp, 100);
    const std::string header = Words(kDebugPacketMagic, 44, 0);
    EXPECT_EQ(Unpack(datagram, {header}), "[" + header + "]|") << "a datagram is taken whole";
}

// An oversized frame's header in a datagram used to leave the rest of its
// payload to be skipped, eating into the next datagram.
TEST(UnpackVNS, AnOversizedDatagramSkipsNothingOfTheNext) {
    zqSocket socket(eSocketType_udp, 10);
    ConsoleCapture console;
    EXPECT_EQ(Unpack(socket, {Frame(std::string(40, 'x')).substr(0, 30), Frame("fine")}),
              "|[fine]|");
    EXPECT_EQ(socket.skip, 0);
    EXPECT_TRUE(console.Has("Discarding 40 byte message"));
}

TEST(UnpackVNS, AServersClientAwaitingItsLoginTakesSixteenBytesEvenSplit) {
    // Only whether the socket has a server matters here.
    static char marker;
    zqSocket client(eSocketType_tcp, 100);
    client.ownerServer = reinterpret_cast<zqServer*>(&marker);
    client.state = SOCKET_STATE_AWAITING_LOGIN;
    const std::string login = Words(kLoginWord1, kLoginWord2, 16) + std::string(4, '\0');
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(login.data());
    int32_t length = 10;
    const uint8_t* message = nullptr;
    int32_t messageLength = 0;
    EXPECT_FALSE(UnpackVNS(&client, &bytes, &length, &message, &messageLength));
    std::string rest = login.substr(10) + Frame("after");
    bytes = reinterpret_cast<const uint8_t*>(rest.data());
    length = int32_t(rest.size());
    ASSERT_TRUE(UnpackVNS(&client, &bytes, &length, &message, &messageLength));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message), size_t(messageLength)), login);
    client.state = SOCKET_STATE_CONNECTED;
    ASSERT_TRUE(UnpackVNS(&client, &bytes, &length, &message, &messageLength));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message), size_t(messageLength)), "after");
    EXPECT_FALSE(UnpackVNS(&client, &bytes, &length, &message, &messageLength));

    // An upgrade request is handed on whole once its blank line has come,
    // whatever pieces TCP brought it in; one that grows past the limit
    // without one is handed on as it is (and fails its checks).
    client.state = SOCKET_STATE_AWAITING_UPGRADE;
    EXPECT_EQ(Unpack(client, {"GET / HTTP/1.1\r\n", "Host: h\r", "\n\r\n"}),
              "||[GET / HTTP/1.1\r\nHost: h\r\n\r\n]|");
    EXPECT_EQ(Unpack(client, {"GET / HTTP/1.1\n\n"}), "[GET / HTTP/1.1\n\n]|");
    EXPECT_EQ(Unpack(client, {std::string(60, 'x'), std::string(60, 'y')}),
              "|[" + std::string(60, 'x') + std::string(60, 'y') + "]|");
    client.ownerServer = nullptr;
}

// A large frame trickling in small reads is kept in the socket's store; the
// store grows in steps that do not follow the reads, so its cost stays
// linear in the frame's size.
TEST(UnpackVNS, AFrameInSmallReadsGrowsTheStoreInFewSteps) {
    const auto allocationsFor = [](int32_t size) {
        zqSocket socket(eSocketType_tcp, kSocketLimitScript);
        const std::string frame = Frame(std::string(size_t(size), 'p'));
        const int64_t before = MemoryManager_AllocationCount();
        std::string messages;
        for (size_t at = 0; at < frame.size(); at += 256)
            messages += Unpack(socket, {frame.substr(at, 256)});
        EXPECT_NE(messages.find("[ppp"), std::string::npos);
        return MemoryManager_AllocationCount() - before;
    };
    const int64_t small = allocationsFor(64 * 1024);
    const int64_t large = allocationsFor(256 * 1024);
    EXPECT_LE(large, small + 8) << "small " << small << ", large " << large;
}

TEST(UnpackVNS, TheHexDumpWritesRowsOfSixteen) {
    ConsoleCapture console;
    const std::string bytes = "ABCdef0123456789?!z";
    Network_HexDump(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    EXPECT_EQ(console.text(),
              "00000000 ::  41 42 43 64 65 66 30 31 32 33 34 35 36 37 38 39\t A B C d e f 0 1 2 3 "
              "4 5 6 7 8 9\n"
              "00000010 ::  3f 21 7a\t . . z\n");
}

}  // namespace
}  // namespace vns_frames_tests
