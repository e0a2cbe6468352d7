// Reliable datagrams over loopback on a clock the test moves: a socket of
// the table with reliable on, and raw datagram peers of the test that craft
// packets and read what the socket sends. Duplicates, checksums, resends,
// acknowledgements, separate peers, failed sends, and the mends: a peer can
// only acknowledge what it was sent, short datagrams are never read past,
// and a new socket in a freed slot starts afresh.
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "runner/core/crc32.h"
#include "runner/core/run_clock.h"
#include "runner/net/reliable_udp.h"
#include "tests/net/sockets/loopback_support.h"

namespace reliable_udp_tests {
namespace {

using namespace socket_tests;

// Exchanges real loopback datagrams between one reliable socket of the table and hand-driven Peer
// sockets, while protocol time, in microseconds, stands still unless g_now is changed. A test
// usually builds bytes with Packet(), sends them to port_, lets Pump() run the networking pass and
// collect events, and reads acknowledgements or resends with Peer::Received(). Packets awaiting
// acknowledgement and the known peers are checked through the lists of the reliable layer. The
// fixture has to install clock, hooks and timers before the socket is used.
int64_t g_now = 0;

class ReliableUdp : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before sockets are opened.
        if (IsSkipped()) return;
        g_now = 1000000;
        // The second function adds the requested microseconds to g_now instead of sleeping, so a
        // wait on this clock takes no real time.
        RunClock clock{[](void*) { return g_now; }, [](void*, int64_t us, bool) { g_now += us; }, nullptr};
        Run_SetClock(&clock);
        NetworkHooks hooks{};
        hooks.reliableReceive = Reliable_ReceiveHook;
        hooks.reliableSend = Reliable_SendHook;
        Network_SetHooks(&hooks);
        Network_SetReliableTimers(Reliable_Timers);
        socket_ = OpenInSlot(eSocketType_udp);
        ASSERT_GE(socket_, 0);
        // Port 0 lets the system pick a free one, which BoundPort reads back for the peers to send
        // to.
        ASSERT_EQ(SlotSocket(socket_)->Bind(AnyAddress(0)), 0);
        port_ = BoundPort(SlotSocket(socket_)->handle);
        SlotSocket(socket_)->reliable = 1;
    }
    void TearDown() override {
        // The timers go before the base class tears down, and the clock goes last, so that the
        // base cleanup still runs on the test's clock.
        Network_SetReliableTimers(nullptr);
        LoopbackTest::TearDown();
        Run_SetClock(nullptr);
    }

    // An index into the socket table, not a system handle; SlotSocket() turns it into the socket.
    int32_t socket_ = -1;
    int32_t port_ = 0;
};

// A datagram socket of the test on a port of its own.
struct Peer {
    zqSocket socket{eSocketType_udp, kSocketLimitScript};
    int32_t port = 0;
    // Stops at the first step that fails; port is set only once the socket is bound.
    bool Open() {
        return socket.CreateHandle() == 0 && socket.Bind(AnyAddress(0)) == 0 &&
               (port = BoundPort(socket.handle)) > 0;
    }
    void SendTo(int32_t to, const std::vector<uint8_t>& bytes) {
        // A failed send marks the test as failed but returns only from this function, so the test
        // body continues.
        ASSERT_EQ(socket.SendDatagram("127.0.0.1", to, bytes.data(), int32_t(bytes.size())), 0);
    }
    // Every datagram waiting, as it came.
    std::vector<std::vector<uint8_t>> Received() {
        std::vector<std::vector<uint8_t>> out;
        // Larger than any UDP payload, so no datagram is cut short.
        std::vector<uint8_t> buffer(70000);
        // With nothing waiting this gives up after 50 tries of 2 ms, about 100 ms of real time.
        // Each datagram sets i to 40, which the loop raises to 41, leaving nine more tries, about
        // 18 ms, for the next one. The number of datagrams is therefore not capped at 50.
        for (int i = 0; i < 50; ++i) {
            if (socket.QueuedDatagramBytes() < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const int32_t got = socket.ReceiveFrom(buffer.data(), int32_t(buffer.size()), nullptr, nullptr);
            if (got < 0) break;
            out.emplace_back(buffer.begin(), buffer.begin() + got);
            i = 40;  // a little longer for any that follow
        }
        return out;
    }
};

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t word = 0;
    // Copied because the offset may be unaligned; the word is in the machine's byte order, and the
    // caller makes sure at + 4 lies within the bytes.
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// A packet of the type, its number and body, with a valid checksum.
std::vector<uint8_t> Packet(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& body) {
    // Checksum at 0, type at 4, number at 8, body from 12 on.
    std::vector<uint8_t> packet(12);
    std::memcpy(packet.data() + 4, &type, 4);
    std::memcpy(packet.data() + 8, &sequence, 4);
    packet.insert(packet.end(), body.begin(), body.end());
    // Computed last, over everything after the checksum field: a 5-byte body makes 17 bytes, of
    // which 13 are covered.
    const uint32_t crc = Crc32_Buffer(packet.data() + 4, int64_t(packet.size()) - 4);
    std::memcpy(packet.data(), &crc, 4);
    return packet;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Lays the numbers end to end, four bytes each, which is the body of an acknowledgement.
std::vector<uint8_t> Numbers(std::initializer_list<uint32_t> numbers) {
    std::vector<uint8_t> out;
    for (uint32_t n : numbers) {
        const auto* b = reinterpret_cast<const uint8_t*>(&n);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// Runs the networking pass until nothing more comes; the events posted.
std::vector<PostedEvent> Pump() {
    // Passes are spread over at least 20 ms of real time so loopback datagrams can arrive; g_now
    // is not advanced by these sleeps.
    for (int i = 0; i < 20; ++i) {
        Network_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Events();
}

int32_t PendingCount() {
    int32_t n = 0;
    for (ReliablePending* p = Reliable_PendingPackets(); p; p = p->next) ++n;
    return n;
}

TEST_F(ReliableUdp, ADuplicateIsDeliveredOnceAndABadChecksumNotAtAll) {
    Peer peer;
    ASSERT_TRUE(peer.Open());
    ConsoleCapture console;
    const std::vector<uint8_t> packet = Packet(1, 5, Bytes("hello"));
    peer.SendTo(port_, packet);
    peer.SendTo(port_, packet);
    std::vector<uint8_t> flipped = Packet(1, 6, Bytes("world"));
    // Byte 14 is the third of the body, so "world" becomes "woRld" under the old checksum. Number
    // 6 is new, so the packet cannot be dropped as a duplicate instead.
    flipped[14] ^= 0x20;
    peer.SendTo(port_, flipped);
    const std::vector<PostedEvent> events = Pump();
    ASSERT_EQ(Types(events), "3");
    EXPECT_EQ(events[0].bytes, "hello") << "the payload, without a frame header";
    const std::string from = "127.0.0.1:" + std::to_string(peer.port);
    EXPECT_TRUE(console.Has("Already received packet 5 from " + from + "\n")) << console.text();
    EXPECT_TRUE(console.Has("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"));
}

TEST_F(ReliableUdp, AnUnacknowledgedPacketIsSentAgainJustAfterThreeSeconds) {
    Peer peer;
    ASSERT_TRUE(peer.Open());
    const std::vector<uint8_t> payload = Bytes("a reliable message");
    EXPECT_EQ(Reliable_Send(socket_, "127.0.0.1", peer.port, payload.data(), int32_t(payload.size())),
              int32_t(payload.size()));
    const auto first = peer.Received();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Word(first[0], 4), 1u);
    EXPECT_EQ(std::vector<uint8_t>(first[0].begin() + 12, first[0].end()), payload);
    const struct {
        int64_t at;
        size_t resent;
    } steps[] = {{2900000, 0}, {3000000, 0}, {3001000, 1}, {3100000, 0}, {6002000, 1}};
    const int64_t start = g_now;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        g_now = start + step.at;
        Network_Update();
        const auto again = peer.Received();
        ASSERT_EQ(again.size(), step.resent);
        if (step.resent) {
            // The resend keeps its number and checksum, byte for byte.
            EXPECT_EQ(again[0], first[0]);
        }
    }
}

TEST_F(ReliableUdp, AnAcknowledgementRemovesItsPacketOnceAndOnlyFromItsOwnPeer) {
    Peer peer, stranger;
    ASSERT_TRUE(peer.Open());
    ASSERT_TRUE(stranger.Open());
    const std::vector<uint8_t> payload = Bytes("x");
    Reliable_Send(socket_, "localhost", peer.port, payload.data(), 1);
    const auto sent = peer.Received();
    ASSERT_EQ(sent.size(), 1u);
    const uint32_t number = Word(sent[0], 8);
    ASSERT_EQ(PendingCount(), 1);

    ConsoleCapture console;
    // Names the right packet number from the wrong port. Its own number, 900, differs from the 901
    // used below.
    stranger.SendTo(port_, Packet(2, 900, Numbers({number})));
    Pump();
    EXPECT_EQ(PendingCount(), 1) << "another port cannot acknowledge it";

    const std::vector<uint8_t> ack = Packet(2, 901, Numbers({number}));
    peer.SendTo(port_, ack);
    // The repeat is recognised by the acknowledgement's own number, 901, not by the number it
    // acknowledges.
    peer.SendTo(port_, ack);
    EXPECT_TRUE(Pump().empty()) << "acknowledgements deliver nothing";
    EXPECT_EQ(PendingCount(), 0) << "sent to localhost, acknowledged from 127.0.0.1";
    EXPECT_TRUE(console.Has("Already received packet 901 from 127.0.0.1:" + std::to_string(peer.port)));
}

TEST_F(ReliableUdp, TwoPeersOnOneHostKeepRingsOfTheirOwn) {
    Peer a, b;
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    // Both use number 7, so a ring shared by address alone would drop the second as a duplicate.
    a.SendTo(port_, Packet(1, 7, Bytes("from a")));
    b.SendTo(port_, Packet(1, 7, Bytes("from b")));
    EXPECT_EQ(Types(Pump()), "3 3");
    int32_t peers = 0;
    for (ReliablePeer* p = Reliable_Peers(); p; p = p->next) ++peers;
    EXPECT_EQ(peers, 2);
}

TEST_F(ReliableUdp, AFailedSendStaysPendingAndAFailedResendDropsIt) {
    const std::vector<uint8_t> payload = Bytes("lost");
    // The .invalid domain is reserved and never resolves, so the send fails, yet the packet is
    // queued for a resend.
    EXPECT_EQ(Reliable_Send(socket_, "no-such-host.invalid", 7000, payload.data(), 4), -1);
    EXPECT_EQ(PendingCount(), 1);
    // Past the three-second wait, so the next pass tries the resend, which fails as well.
    g_now += 3100000;
    Network_Update();
    EXPECT_EQ(PendingCount(), 0);
}

TEST_F(ReliableUdp, ShortDatagramsAreDroppedBeforeAnythingOfThemIsRead) {
    const struct {
        // In turn: a checksum alone, a type one byte short, a number one byte short, and a short
        // type of zeros.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{0, 0, 0, 0}},
        {{0, 0, 0, 0, 1, 0, 0}},
        {{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0}},
    };
    ConsoleCapture console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // Each case has to print the message itself, not inherit it from the one before.
        console.Clear();
        // Exactly as long as the datagram, so a read past it is caught.
        auto* exact = new uint8_t[c.bytes.size()];
        std::memcpy(exact, c.bytes.data(), c.bytes.size());
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        EXPECT_FALSE(Reliable_Receive(socket_, exact, int32_t(c.bytes.size()), "127.0.0.1", 9, &payload, &length));
        delete[] exact;
        EXPECT_TRUE(console.Has("RELY: malformed packet from 127.0.0.1:9 (unknown type).  discarding!\n"));
    }
    Peer peer;
    ASSERT_TRUE(peer.Open());
    peer.SendTo(port_, {1, 2, 3, 4});
    // Full length with a valid checksum, so only the unknown type 9 can get it dropped.
    peer.SendTo(port_, Packet(9, 1, {}));
    EXPECT_TRUE(Pump().empty());
}

TEST_F(ReliableUdp, ANewSocketInAFreedSlotAcceptsNumbersTheOldOneHad) {
    Peer peer;
    ASSERT_TRUE(peer.Open());
    peer.SendTo(port_, Packet(1, 11, Bytes("old")));
    ASSERT_EQ(Types(Pump()), "3");
    SocketTable_FreeIndex(socket_);
    EXPECT_EQ(Reliable_Peers(), nullptr);
    const int32_t again = OpenInSlot(eSocketType_udp);
    // The test proves something only if the new socket lands in the same slot.
    ASSERT_EQ(again, socket_);
    ASSERT_EQ(SlotSocket(again)->Bind(AnyAddress(0)), 0);
    SlotSocket(again)->reliable = 1;
    ConsoleCapture console;
    // The new socket has a port of its own; port_ still holds the old one.
    peer.SendTo(BoundPort(SlotSocket(again)->handle), Packet(1, 11, Bytes("new")));
    const std::vector<PostedEvent> events = Pump();
    ASSERT_EQ(Types(events), "3");
    EXPECT_EQ(events[0].bytes, "new");
    EXPECT_FALSE(console.Has("Already received"));
}

TEST_F(ReliableUdp, ThreeHundredPacketsInOneSecondAreAllAcknowledged) {
    Peer peer;
    ASSERT_TRUE(peer.Open());
    // A multiset, so a number acknowledged twice is counted twice and fails the check at the end.
    std::multiset<uint32_t> acknowledged;
    auto collect = [&] {
        for (const auto& datagram : peer.Received()) {
            EXPECT_EQ(Word(datagram, 4), 2u) << "the socket sends only acknowledgements";
            for (size_t at = 12; at + 4 <= datagram.size(); at += 4) acknowledged.insert(Word(datagram, at));
        }
    };
    for (uint32_t n = 1; n <= 300; ++n) {
        peer.SendTo(port_, Packet(1, n, Bytes("p")));
        // Draining every 20 packets keeps the system's socket buffers from filling up and losing
        // datagrams.
        if (n % 20 == 0) {
            Pump();
            collect();
        }
        // 300 steps of 3000 make 900000, which keeps the whole run inside one second.
        g_now += 3000;
    }
    Pump();
    // A full ring was acknowledged at once; the rest a second after that.
    g_now += 1100000;
    Network_Update();
    collect();
    // The total rules out extra numbers, and the loop below rules out missing or repeated ones.
    ASSERT_EQ(acknowledged.size(), 300u);
    for (uint32_t n = 1; n <= 300; ++n) EXPECT_EQ(acknowledged.count(n), 1u) << n;
}

}  // namespace
}  // namespace reliable_udp_tests
