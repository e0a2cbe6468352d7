// Broadcast, the IPv6 all-nodes group and the interface set, against the
// recording table of socket calls (loopback shows neither broadcasts nor
// FF02::1, and every machine has other interfaces).
#include <cstring>

#include "runner/net/socket_table.h"
#include "tests/net/sockets/recording_calls.h"
#include "tests/net/sockets/socket_test_support.h"

namespace socket_tests {
namespace {

using WinsockRecording = RecordingSocketTest;

// Puts zqSocket and Network_ResolveAddress through their paths and then reads back which option,
// membership, sendTo and resolve calls were made, in what order and with which address. A test
// first shapes the fake through Recorded() fields or SetInterfaces, then acts on the socket, then
// compares the recorded calls with the return codes, the console text and the socket's own fields.
// The interface set has to be in place before multicast is switched on, since the joins are made
// from it. The two byte arrays here are the destinations that the predicates below look for in a
// recorded send.
constexpr uint8_t kAllOnesMapped[16] = {0, 0, 0,    0,    0,   0,   0,   0,
                                        0, 0, 0xFF, 0xFF, 255, 255, 255, 255};
// FF02::1 is link-local, so the same sixteen bytes are used on every interface and only the scope
// id tells one send from another.
constexpr uint8_t kAllNodes[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

bool IsBroadcast(const RecordedCall& c, int32_t port) {
    return c.address.family == NET_FAMILY_INET6 &&
           std::memcmp(c.address.addr, kAllOnesMapped, 16) == 0 &&
           Net_PortFromNetwork(c.address.port) == port && c.address.scopeId == 0;
}

// Same check for the group, except that scope must equal the interface index the datagram was
// meant for.
bool IsAllNodes(const RecordedCall& c, int32_t port, uint32_t scope) {
    return c.address.family == NET_FAMILY_INET6 &&
           std::memcmp(c.address.addr, kAllNodes, 16) == 0 &&
           Net_PortFromNetwork(c.address.port) == port && c.address.scopeId == scope;
}

// Counts the Broadcast option alone, so other options recorded on the same handle do not change
// the result.
int BroadcastOptions() {
    int n = 0;
    for (const RecordedCall& c : Recorded().Of("option"))
        n += c.option == NetOption::Broadcast ? 1 : 0;
    return n;
}

// A datagram socket with its (recorded) handle.
void MakeDatagram(zqSocket& socket) {
    // ASSERT_EQ returns without a value, so it needs a void function; that is why the caller makes
    // the socket and passes it in.
    ASSERT_EQ(socket.CreateHandle(), 0);
}

TEST_F(WinsockRecording, ABroadcastGoesToMappedAllOnesWithSoBroadcastSetOnce) {
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    EXPECT_EQ(socket.SendBroadcast(6510, "hi", 2), 0);
    EXPECT_EQ(socket.SendBroadcast(6510, "hi", 2), 0);
    // Two sends but one option call: after the first success broadcastEnabled is 1 and the second
    // send skips the option.
    EXPECT_EQ(BroadcastOptions(), 1);
    EXPECT_EQ(socket.broadcastEnabled, 1);
    const std::vector<RecordedCall> sends = Recorded().Of("sendTo");
    ASSERT_EQ(sends.size(), 2u) << "multicast off: IPv4 only";
    for (const RecordedCall& c : sends) EXPECT_TRUE(IsBroadcast(c, 6510));
}

TEST_F(WinsockRecording, WithMulticastOnEachLinkLocalInterfaceGetsOneAllNodesSend) {
    SetInterfaces({2, 5});
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    // Switching multicast on joins straight away, once for each interface in the set and in
    // ascending order.
    socket.SetMulticast(true);
    EXPECT_EQ(Recorded().Memberships(), "+2 +5");
    Recorded().calls.clear();

    EXPECT_EQ(socket.SendBroadcast(7000, "abc", 3), 0);
    const std::vector<RecordedCall> sends = Recorded().Of("sendTo");
    // One IPv4 broadcast plus one group send for each of the interfaces 2 and 5 makes three, with
    // the broadcast first.
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_TRUE(IsBroadcast(sends[0], 7000));
    EXPECT_TRUE(IsAllNodes(sends[1], 7000, 2));
    EXPECT_TRUE(IsAllNodes(sends[2], 7000, 5));
}

TEST_F(WinsockRecording, ARefusedSoBroadcastStillReachesTheGroupsAndReportsMinusOne) {
    SetInterfaces({3});
    Recorded().refuseBroadcast = true;
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    // Setting the field directly turns on the group sends without going through SetMulticast and
    // its joins.
    socket.multicast = 1;
    ConsoleCapture console;
    // The refused option decides the result even though the group send that follows succeeds.
    EXPECT_EQ(socket.SendBroadcast(9000, "x", 1), -1);
    EXPECT_EQ(console.text(), "Error setting SO_BROADCAST option (10013)\n");
    EXPECT_EQ(socket.broadcastEnabled, 0);
    const std::vector<RecordedCall> sends = Recorded().Of("sendTo");
    ASSERT_EQ(sends.size(), 1u) << "no IPv4 broadcast without SO_BROADCAST";
    EXPECT_TRUE(IsAllNodes(sends[0], 9000, 3));
}

TEST_F(WinsockRecording, FailedAndShortSendsReportTheirCodes) {
    SetInterfaces({4});
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    socket.multicast = 1;
    Recorded().failSends = true;
    ConsoleCapture console;
    // Both messages below must appear: a failed IPv4 send does not keep the group send from being
    // tried.
    EXPECT_EQ(socket.SendBroadcast(80, "x", 1), -2);
    EXPECT_TRUE(console.Has("Error sending broadcast message to 255.255.255.255:80 (10013)\n"));
    EXPECT_TRUE(console.Has("Failed to send multicast message to [FF02::1%4]:80: (10013)\n"));

    Recorded().failSends = false;
    // With shortSend at 1 the fake reports one byte sent out of three, which both send methods
    // turn into -3. Setting it back to -1 restores full sends.
    Recorded().shortSend = 1;
    socket.multicast = 0;
    EXPECT_EQ(socket.SendBroadcast(80, "xyz", 3), -3);
    EXPECT_EQ(socket.SendDatagram("example", 80, "xyz", 3), -3);
    Recorded().shortSend = -1;
    EXPECT_EQ(socket.SendDatagram("example", 80, "xyz", 3), 0);
    Recorded().failSends = true;
    EXPECT_EQ(socket.SendDatagram("example", 80, "xyz", 3), -2);
}

TEST_F(WinsockRecording, ADatagramToAHostThatDoesNotResolveFailsWithoutASend) {
    Recorded().resolveResult = NET_HOST_NOT_FOUND;
    // The second attempt, which asks for every family, has to fail as well; otherwise the retry
    // would find an address and the datagram would go out.
    Recorded().resolveResultWithoutConfig = NET_HOST_NOT_FOUND;
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    EXPECT_EQ(socket.SendDatagram("nowhere", 80, "x", 1), -1);
    EXPECT_EQ(Recorded().Count("sendTo"), 0);
    EXPECT_EQ(g_network_last_error, NET_HOST_NOT_FOUND);
}

// Fills addr from its first byte: four bytes for IPv4, sixteen for IPv6. The list must not be
// longer than addr.
NetAddress Resolved(uint16_t family, std::initializer_list<uint8_t> bytes) {
    NetAddress a;
    a.family = family;
    std::copy(bytes.begin(), bytes.end(), a.addr);
    return a;
}

TEST_F(WinsockRecording, ResolutionPrefersIpv4AsAMappedAddressAndTakesTheLastOfAFamily) {
    const NetAddress v4a = Resolved(NET_FAMILY_INET, {10, 0, 0, 1});
    const NetAddress v4b = Resolved(NET_FAMILY_INET, {10, 0, 0, 2});
    const NetAddress mapped =
        Resolved(NET_FAMILY_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 3});
    const NetAddress v6a =
        Resolved(NET_FAMILY_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    const NetAddress v6b =
        Resolved(NET_FAMILY_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    const struct {
        std::vector<NetAddress> list;
        uint8_t lastByte;  // of the address taken
        bool mapped;
    } kCases[] = {
        {{v6a, v4a, v6b, v4b}, 2, true},
        {{v4b, v6a, v4a}, 1, true},
        {{v4a, mapped}, 3, true},
        {{v6a, v6b}, 2, false},
    };
    for (const auto& c : kCases) {
        Recorded().resolved = c.list;
        const std::optional<NetAddress> taken = Network_ResolveAddress("dual.example");
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->family, NET_FAMILY_INET6);
        EXPECT_EQ(taken->addr[15], c.lastByte);
        // Bytes 10 and 11 are 0xFF in a mapped address and zero in the 2001:db8 ones, so they show
        // which kind was taken.
        EXPECT_EQ(taken->addr[10] == 0xFF && taken->addr[11] == 0xFF, c.mapped);
    }

    // Where only loopback is up, asking for configured families alone can
    // refuse everything: one retry asks for every family.
    Recorded().calls.clear();
    // Only the first attempt is refused; resolveResultWithoutConfig is left alone, so the retry
    // succeeds. The recorded value is 1 for the configured-only request and 0 for the retry, and
    // the success leaves no error behind.
    Recorded().resolveResult = NET_HOST_NOT_FOUND;
    Recorded().resolved = {v4a};
    ASSERT_TRUE(Network_ResolveAddress("localhost").has_value());
    const std::vector<RecordedCall> asked = Recorded().Of("resolve");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].value, 1);
    EXPECT_EQ(asked[1].value, 0);
    EXPECT_EQ(g_network_last_error, 0);
}

TEST_F(WinsockRecording, GroupMembershipsFollowTheInterfaceSetAsItGrowsAndShrinks) {
    SetInterfaces({2, 5});
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    socket.id = 11;
    socket.SetMulticast(true);
    socket.SyncMulticastGroups({5, 7});
    socket.SyncMulticastGroups({1, 5, 7, 8});
    socket.SyncMulticastGroups({});
    // Each sync compares the wanted set with joinedGroups and leaves before it joins. From {2, 5}
    // to {5, 7} gives -2 +7, with 5 untouched; to {1, 5, 7, 8} gives +1 +8; the empty set leaves
    // all four.
    EXPECT_EQ(Recorded().Memberships(), "+2 +5 -2 +7 +1 +8 -1 -5 -7 -8");
    EXPECT_TRUE(socket.joinedGroups.empty());

    // A join that fails is logged, left out, and tried again next time.
    Recorded().calls.clear();
    Recorded().refuseJoinOn = 9;
    ConsoleCapture console;
    socket.SyncMulticastGroups({9});
    EXPECT_EQ(console.text(),
              "[Socket 11] Failed to join multicast group FF02::1%9 (error code 10013)\n");
    EXPECT_TRUE(socket.joinedGroups.empty());
    Recorded().refuseJoinOn = 0;
    socket.SyncMulticastGroups({9});
    // The refused join is recorded too, hence two +9 for one membership, and a single -9 when
    // multicast is turned off.
    EXPECT_EQ(Recorded().Memberships(), "+9 +9");
    socket.SetMulticast(false);
    EXPECT_EQ(Recorded().Memberships(), "+9 +9 -9");
}

TEST_F(WinsockRecording, WithoutLinkLocalInterfacesNoGroupIsJoinedAndBroadcastsStayIpv4) {
    SetInterfaces({});
    zqSocket socket(eSocketType_udp, kSocketLimitScript);
    MakeDatagram(socket);
    socket.SetMulticast(true);
    EXPECT_EQ(socket.SendBroadcast(6510, "x", 1), 0);
    EXPECT_EQ(Recorded().Memberships(), "");
    ASSERT_EQ(Recorded().Count("sendTo"), 1);
    EXPECT_TRUE(IsBroadcast(Recorded().Of("sendTo")[0], 6510));

    // Only datagram sockets join; others keep the flag for their broadcasts.
    zqSocket stream(eSocketType_tcp, kSocketLimitScript);
    // An interface is present again, so an empty set no longer explains why nothing is joined.
    SetInterfaces({6});
    stream.SetMulticast(true);
    EXPECT_EQ(stream.multicast, 1);
    EXPECT_EQ(Recorded().Memberships(), "");
}

TEST_F(WinsockRecording, TheNetworkingPassResynchronisesMulticastSocketsWhenTheInterfacesChange) {
    SetInterfaces({2});
    const int32_t index = SocketTable_AllocSlot();
    ASSERT_GE(index, 0);
    zqSocket* socket = new zqSocket(eSocketType_udp, kSocketLimitScript);
    // The id and the slot have to agree, because Network_Update reaches the socket through the
    // table and not through this pointer.
    socket->id = index;
    ASSERT_EQ(socket->CreateHandle(), 0);
    SocketTable_Slot(index).socket = socket;
    socket->SetMulticast(true);

    Network_Update();
    EXPECT_EQ(Recorded().Memberships(), "+2") << "no change, no resynchronisation";
    // The set changes before the notice and the pass, so whichever of them reads it already finds
    // {3}.
    Recorded().interfaces = {3};
    Network_OnInterfaceChange();
    Network_Update();
    EXPECT_EQ(Recorded().Memberships(), "+2 -2 +3");
    EXPECT_EQ(g_network_interfaces, (std::set<uint32_t>{3}));

    SocketTable_FreeIndex(index);
    EXPECT_FALSE(SocketTable_Slot(index).inUse);
}

}  // namespace
}  // namespace socket_tests
