// The socket table: slot allocation and reuse, the freeing rules for servers
// and their clients, kinds without a system socket, the socket set over
// handles numbered past 1023, and the buffers a socket gives back.
#include "runner/net/socket_table.h"

#include <sys/resource.h>
#include <unistd.h>

#include "runner/core/memory_manager.h"
#include "runner/net/zq_server.h"
#include "tests/net/sockets/recording_calls.h"
#include "tests/net/sockets/socket_test_support.h"

namespace socket_tests {
namespace {

using SocketTable = RecordingSocketTest;
using SocketTablePosix = PosixSocketTest;

// Every slot in use, for the end of a test.
int UsedSlots() {
    int used = 0;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) used += SocketTable_Slot(i).inUse ? 1 : 0;
    return used;
}

TEST_F(SocketTable, The1025thSlotIsRefusedAndTheLowestFreeIndexComesFirst) {
    // The table is emptied first because the test relies on exact indices, starting from 0.
    SocketTable_FreeAll();
    for (int32_t i = 0; i < kSocketSlotCount; ++i) ASSERT_EQ(SocketTable_AllocSlot(), i);
    EXPECT_EQ(SocketTable_AllocSlot(), -1);
    // The slots are freed as 500 then 7 but come back as 7 then 500, so the lowest index wins and
    // not the one freed last or first.
    SocketTable_FreeIndex(500);
    SocketTable_FreeIndex(7);
    EXPECT_EQ(SocketTable_AllocSlot(), 7);
    EXPECT_EQ(SocketTable_AllocSlot(), 500);
    EXPECT_EQ(SocketTable_AllocSlot(), -1);

    ConsoleCapture console;
    // The valid indices are 0 to 1023, so 1024 and -1 are the nearest values outside on either
    // side. Each must give its message and leave the full table alone.
    SocketTable_FreeIndex(1024);
    SocketTable_FreeIndex(-1);
    EXPECT_EQ(
        console.text(),
        "FreeSocket: Specified socket 1024 invalid\nFreeSocket: Specified socket -1 invalid\n");
    Network_Shutdown();
    EXPECT_EQ(UsedSlots(), 0);
    // Slot 3 is already free after the shutdown. Freeing it again must not disturb the search,
    // which still starts at 0.
    SocketTable_FreeIndex(3);
    EXPECT_EQ(SocketTable_AllocSlot(), 0) << "a free slot freed again changes nothing";
    Network_Shutdown();
}

// A server in a slot with a listener and clients in slots of their own, as
// a server's accept leaves them.
struct ServerWithClients {
    int32_t serverIndex = -1;
    // The slot owns the server, so this pointer is dangling once the slot is freed; tests must
    // read through it before that.
    zqServer* server = nullptr;
    // Slot indices in the order the clients were made. On an empty table the server takes slot 0
    // and the clients 1, 2 and so on.
    std::vector<int32_t> clients;

    explicit ServerWithClients(int clientCount) {
        serverIndex = SocketTable_AllocSlot();
        server = new zqServer(false);
        server->listener = new zqSocket(eSocketType_tcp, kSocketLimitServer);
        server->listener->CreateHandle();
        server->sockets = std::make_unique<SocketSet>();
        // The listener is the first entry of the set, so the set's count is one more than the
        // number of clients listed in it.
        server->sockets->Add(server->listener, true, false, false);
        SocketTable_Slot(serverIndex).server = server;
        // The id is set once the listener exists, because it is passed on to the listener as well.
        server->SetId(serverIndex);
        for (int i = 0; i < clientCount; ++i) {
            const int32_t index = SocketTable_AllocSlot();
            zqSocket* client =
                new zqSocket(Recorded().nextHandle++, eSocketType_tcp, kSocketLimitServer, true);
            // The link to the server is kept twice, in the socket and in the slot. Both must be
            // set, as in a real accept, for freeing to work from either the client or the server.
            client->ownerServer = server;
            client->id = index;
            SocketTable_Slot(index).socket = client;
            SocketTable_Slot(index).ownerServer = server;
            server->sockets->Add(client, true, false, false);
            // Adding to the set does not touch the server's count, so it is raised by hand to keep
            // the two in step.
            ++server->clientCount;
            clients.push_back(index);
        }
    }
};

TEST_F(SocketTable, FreeingAServerFreesItsClientsFirstAndNoSlotNamesItAfterwards) {
    SocketTable_FreeAll();
    ServerWithClients s(3);
    EXPECT_EQ(s.server->listener->id, s.serverIndex);
    // One client was taken out of the set (its greeting failed) but keeps
    // its slot: it goes with the server all the same.
    EXPECT_TRUE(s.server->RemoveClient(SocketTable_Slot(s.clients[1]).socket));
    EXPECT_EQ(s.server->clientCount, 2);
    const int32_t other = SocketTable_AllocSlot();

    // Earlier calls are forgotten, so the closes counted below come from freeing the server alone.
    Recorded().calls.clear();
    SocketTable_FreeIndex(s.serverIndex);
    // The whole table is searched, since a single slot still naming the deleted server would leave
    // a dangling pointer.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        EXPECT_EQ(SocketTable_Slot(i).ownerServer, nullptr) << i;
        EXPECT_EQ(SocketTable_Slot(i).server, nullptr) << i;
    }
    for (int32_t index : s.clients) EXPECT_FALSE(SocketTable_Slot(index).inUse) << index;
    EXPECT_FALSE(SocketTable_Slot(s.serverIndex).inUse);
    EXPECT_TRUE(SocketTable_Slot(other).inUse) << "a slot of no server stays";
    EXPECT_EQ(Recorded().Count("close"), 4) << "three clients and the listener";
    EXPECT_EQ(SocketTable_AllocSlot(), 0);
    Network_Shutdown();
}

TEST_F(SocketTable, FreeingAClientTakesItOutOfItsServer) {
    SocketTable_FreeAll();
    ServerWithClients s(2);
    zqSocket* first = SocketTable_Slot(s.clients[0]).socket;
    // FreeSocket finds the slot from the socket and returns its index; the pointer must not be
    // used afterwards.
    EXPECT_EQ(FreeSocket(first), s.clients[0]);
    EXPECT_EQ(s.server->clientCount, 1);
    EXPECT_EQ(s.server->sockets->Count(), 2) << "the listener and the other client";
    // A socket that sits in no slot gives -1 and is left alone, which matters here as it lives on
    // the stack.
    zqSocket stranger(eSocketType_tcp, kSocketLimitScript);
    EXPECT_EQ(FreeSocket(&stranger), -1);
    Network_Shutdown();
    EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(SocketTable, FreeingAllFindingSlotsStillHeldFreesThemProperly) {
    SocketTable_FreeAll();
    ServerWithClients s(1);
    Recorded().calls.clear();
    // The second call meets slots that are in use: one client and one listener, so two closes are
    // expected.
    SocketTable_FreeAll();
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(Recorded().Count("close"), 2)
        << "the client and the listener are closed, not dropped";
}

TEST_F(SocketTable, KindsWithoutASystemSocketAreMadeAndFreedWithoutAHandle) {
    SocketTable_FreeAll();
    for (int32_t kind : {3, 4, 5, 2, 8}) {
        SCOPED_TRACE(kind);
        const int32_t index = SocketTable_AllocSlot();
        zqSocket* socket = new zqSocket(kind, kSocketLimitScript);
        socket->Init();
        socket->SetReceiveBuffer(kSocketReceiveScript);
        SocketTable_Slot(index).socket = socket;
        // For these kinds CreateHandle fails by design and the handle stays invalid. Such a socket
        // must still survive an update and be freed without a system call to open or close
        // anything.
        EXPECT_EQ(socket->CreateHandle(), -1);
        EXPECT_EQ(socket->handle, kNetInvalidHandle);
        Network_Update();
        SocketTable_FreeIndex(index);
        EXPECT_FALSE(SocketTable_Slot(index).inUse);
    }
    EXPECT_EQ(Recorded().Count("open"), 0);
    EXPECT_EQ(Recorded().Count("close"), 0);
    EXPECT_TRUE(SocketKind_IsStream(3));
    EXPECT_TRUE(SocketKind_IsDatagram(4) && SocketKind_IsDatagram(5));
    // Kind 2 is neither a stream nor a datagram; kind 8 is checked only for not being a stream.
    EXPECT_FALSE(SocketKind_IsStream(2) || SocketKind_IsDatagram(2) || SocketKind_IsStream(8));
    Network_Shutdown();
}

TEST_F(SocketTable, ASocketGivesBackEveryBufferItHolds) {
    // Both counters are compared by their growth, so whatever was allocated before the test does
    // not matter.
    const int64_t allocations = MemoryManager_AllocationCount();
    const int64_t frees = MemoryManager_FreeCount();
    {
        zqSocket socket(Recorded().nextHandle++, eSocketType_tcp, kSocketLimitServer, true);
        socket.SetReceiveBuffer(kSocketReceiveScript);
        // The buffers are hung on the socket directly, without the traffic that would normally
        // create them. The end of the scope runs the destructor, which has to give back these four
        // and the receive buffer.
        socket.sendBuffer =
            static_cast<uint8_t*>(MemoryManager_Alloc(64, __FILE__, __LINE__, true));
        socket.sendBufferSize = 64;
        socket.copyBuffer =
            static_cast<uint8_t*>(MemoryManager_Alloc(32, __FILE__, __LINE__, true));
        socket.partial.data =
            static_cast<uint8_t*>(MemoryManager_Alloc(16, __FILE__, __LINE__, true));
        socket.wsMessage.data =
            static_cast<uint8_t*>(MemoryManager_Alloc(16, __FILE__, __LINE__, true));
    }
    EXPECT_EQ(MemoryManager_AllocationCount() - allocations, MemoryManager_FreeCount() - frees);
    EXPECT_EQ(Recorded().Count("close"), 1);
}

TEST_F(SocketTable, TheSocketSetListsUpTo1024AndMovesTheLastIntoARemovedPlace) {
    // The sockets are declared before the set, so the set is destroyed first and does not outlive
    // the sockets it points to.
    std::vector<std::unique_ptr<zqSocket>> sockets;
    SocketSet set;
    for (int i = 0; i < SocketSet::kCapacity; ++i) {
        sockets.push_back(std::make_unique<zqSocket>(NetHandle(1000 + i), eSocketType_tcp,
                                                     kSocketLimitServer, false));
        ASSERT_TRUE(set.Add(sockets.back().get(), true, false, false));
    }
    zqSocket extra(NetHandle(5000), eSocketType_tcp, kSocketLimitServer, false);
    // The set is full at 1024 entries, so the next one is refused and the entries already there
    // stay.
    EXPECT_FALSE(set.Add(&extra, true, false, false));
    EXPECT_TRUE(set.Remove(sockets[1].get()));
    // The last socket has moved from place 1023 into place 1. Positions are therefore not stable
    // across a removal, and an index must not be kept over one.
    EXPECT_EQ(set.Get(1), sockets.back().get());
    EXPECT_FALSE(set.Remove(sockets[1].get()));
    EXPECT_EQ(set.Count(), SocketSet::kCapacity - 1);
    EXPECT_FALSE(set.IsReady(-1, SocketSet::READ));
    EXPECT_FALSE(set.IsReady(0, SocketSet::WRITE)) << "the write set is not registered";
    EXPECT_EQ(set.Get(SocketSet::kCapacity), nullptr);
    // The recorded handles are not the system's: nothing closes them.
    for (auto& socket : sockets) socket->handle = kNetInvalidHandle;
    extra.handle = kNetInvalidHandle;
}

TEST_F(SocketTablePosix, SendingOnATcpSocketThatNeverConnectedFails) {
    zqSocket never(eSocketType_tcp, kSocketLimitScript);
    // The first write has no handle at all; the second, after CreateHandle, has one that was never
    // connected. Both must fail in the same way.
    EXPECT_EQ(never.Write("x", 1), -1);
    ASSERT_EQ(never.CreateHandle(), 0);
    EXPECT_EQ(never.Write("x", 1), -1);
    EXPECT_EQ(never.AvailableBytes(), 0);
}

TEST_F(SocketTablePosix, ASocketNumberedPast1023IsStillWaitedOn) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    constexpr int kHigh = 1500;
    // Descriptors run from 0 to the limit minus one, so number 1500 needs a limit of at least
    // 1501. A lower hard limit cannot be raised without privileges, hence the skip.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max <= rlim_t(kHigh)) {
        GTEST_SKIP() << "the descriptor limit cannot be raised past " << kHigh;
    }
    rlimit raised = saved;
    if (raised.rlim_cur != RLIM_INFINITY && raised.rlim_cur <= rlim_t(kHigh))
        raised.rlim_cur = kHigh + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);

    zqSocket receiver(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(receiver.CreateHandle(), 0);
    ASSERT_EQ(receiver.Bind(AnyAddress(0)), 0);
    const int32_t port = BoundPort(receiver.handle);
    // The duplicate refers to the same bound socket, so closing the original number leaves the
    // socket open as 1500. That number lies past the 1024 descriptors a usual fd_set can hold.
    ASSERT_EQ(dup2(receiver.handle, kHigh), kHigh);
    receiver.Close();
    // From here the receiver owns the high number and closes it at the end of the test.
    receiver.handle = kHigh;

    zqSocket sender(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(sender.CreateHandle(), 0);
    SocketSet set;
    set.Add(&receiver, true, false, false);
    // With nothing sent yet the wait must report 0, so the 1 further down is due to the datagram.
    EXPECT_EQ(set.Select(0), 0);
    ASSERT_EQ(sender.SendDatagram("127.0.0.1", port, "ping", 4), 0);
    EXPECT_EQ(set.Select(2000), 1);
    EXPECT_TRUE(set.IsReady(0, SocketSet::READ));
    EXPECT_EQ(receiver.AvailableBytes(), 4);

    receiver.Close();
    // The limit belongs to the whole process, so it is put back for the tests that follow.
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace socket_tests
