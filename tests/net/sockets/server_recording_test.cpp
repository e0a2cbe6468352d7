// A server over a recording table of socket calls, for what loopback cannot
// make happen on demand: a listener reported ready whose accept then finds
// no client.
#include <gtest/gtest.h>

#include "runner/net/socket_table.h"
#include "runner/net/zq_server.h"
#include "tests/net/sockets/recording_calls.h"
#include "tests/net/sockets/socket_test_support.h"

namespace server_recording_tests {
namespace {

using socket_tests::ConsoleCapture;
using socket_tests::Recorded;
using ServerRecording = socket_tests::RecordingSocketTest;

// An accept that found no client used to make a client all the same: it
// took a slot and counted against the limit for good, so a server of
// limit 1 refused everyone after one such wake-up.
TEST_F(ServerRecording, AnAcceptThatFindsNoClientTakesNoSlotAndCountsNothing) {
    NetCalls calls = socket_tests::RecordingCalls();
    calls.poll = [](NetPollEntry* entries, int count, int) {
        for (int i = 0; i < count; ++i) entries[i].found = entries[i].wanted & NET_POLL_READ;
        return count;
    };
    PlatformNet_Install(&calls);
    SocketTable_FreeAll();
    const int32_t server = Network_CreateServer(eSocketType_tcp, 6510, 1, false);
    ASSERT_EQ(server, 0);
    ConsoleCapture console;
    for (int i = 0; i < 3; ++i) Network_Update();
    EXPECT_EQ(SocketTable_Slot(server).server->clientCount, 0);
    EXPECT_EQ(SocketTable_Slot(server).server->sockets->Count(), 1) << "only the listener";
    EXPECT_EQ(SocketTable_AllocSlot(), 1) << "no slot was taken";
    EXPECT_FALSE(console.Has("Client("));
    Network_Shutdown();
}

// A client whose greeting cannot be sent can never log in: it goes at once
// with its slot, rather than staying unread until its server goes.
TEST_F(ServerRecording, AClientWhoseGreetingCannotBeSentIsDroppedWithItsSlot) {
    NetCalls calls = socket_tests::RecordingCalls();
    calls.poll = [](NetPollEntry* entries, int count, int) {
        for (int i = 0; i < count; ++i) entries[i].found = entries[i].wanted & NET_POLL_READ;
        return count;
    };
    static int s_accepted = 0;
    s_accepted = 0;
    calls.accept = [](NetHandle, NetAddress*) { return s_accepted++ == 0 ? NetHandle(500) : kNetInvalidHandle; };
    calls.send = [](NetHandle, const void*, size_t) { return int64_t(-1); };
    PlatformNet_Install(&calls);
    SocketTable_FreeAll();
    const int32_t server = Network_CreateServer(eSocketType_tcp, 6510, 1, false);
    ASSERT_EQ(server, 0);
    ConsoleCapture console;
    Network_Update();
    EXPECT_TRUE(console.Has("send error"));
    EXPECT_EQ(SocketTable_Slot(server).server->clientCount, 0);
    EXPECT_EQ(SocketTable_Slot(server).server->sockets->Count(), 1) << "only the listener";
    EXPECT_EQ(SocketTable_AllocSlot(), 1) << "the client's slot is free again";
    Network_Shutdown();
}

}  // namespace
}  // namespace server_recording_tests
