// Servers and clients in the real runner, nothing installed by the test: the
// test module's code makes a server with Network_CreateServer and connects
// clients to it with ConnectWrap, synchronously and asynchronously, over
// loopback; the object's networking event (Other 68), written with the
// authoring layer, reads each event through async_load: the connects, the
// asynchronous connect's result, a framed message with its buffer, and a
// disconnect. The buffer is gone the frame after its event.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/authoring.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/async_load.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace network_harness_tests {

#define NETWORK_MANIFEST(X) X(Event, vnl_Object_obj_net_Other_68)

VNL_MANIFEST_DECLARE(NETWORK_MANIFEST)
VNL_MANIFEST_NAMES(kNetworkManifest, NETWORK_MANIFEST);

// What the networking event read of one event.
struct Seen {
    double type = -1;
    double id = -1;
    double socket = -1;
    double succeeded = -1;
    double size = -1;
    // Stays -1, with bytes empty, when the event carries no buffer.
    int32_t buffer = -1;
    std::string bytes;
};
std::vector<Seen> g_seen;

// Records each networking event unfiltered and in arrival order, so the test can address them by
// position in g_seen. The buffer's bytes are copied out at once, because the buffer itself is gone
// a frame later.
void vnl_Object_obj_net_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_net_Other_68", self, other);
    Seen seen;
    seen.type = AsyncLoadReal("type", self);
    seen.id = AsyncLoadReal("id", self);
    seen.socket = AsyncLoadReal("socket", self);
    seen.succeeded = AsyncLoadReal("succeeded", self);
    seen.size = AsyncLoadReal("size", self);
    RValue buffer = AsyncLoadFind("buffer", self);
    if (RValue_Kind(&buffer) == VALUE_REF && RValue_RefType(&buffer) == REF_BUFFER) {
        seen.buffer = RValue_RefIndex(&buffer);
        if (IBuffer* held = Buffer_FromIndex(seen.buffer))
            seen.bytes.assign(reinterpret_cast<const char*>(held->data), held->usedSize);
    }
    RValue_Free(&buffer);
    g_seen.push_back(seen);
}

VNL_MANIFEST_TABLE(g_networkTable, NETWORK_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_networkTable, int32_t(std::size(g_networkTable)));
}

using socket_tests::FreePort;
using socket_tests::OpenInSlot;

class NetworkHarness : public testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        run_.emplace(DescriptorInit);
        databuild::ObjectDescription object;
        object.name = "obj_net";
        object.events = {{7, 68, 0}};
        ASSERT_TRUE(run_->Start(
            ManifestGameRun::Game(object, kNetworkManifest, std::size(kNetworkManifest))));
    }
    // Clears the asynchronous switch as well, since an assertion failing between the two
    // assignments in the test would leave it on for the next one.
    void TearDown() override {
        g_network_async_connect = false;
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
    }
    // Steps frames until count events have been seen (at most 200 frames).
    void StepUntilSeen(size_t count) {
        // Gives up quietly after 200 frames, so callers assert the exact count afterwards; that
        // also catches a frame that delivered more events than expected.
        for (int i = 0; i < 200 && g_seen.size() < count; ++i) run_->harness.StepFrames(1);
    }

    std::optional<ManifestGameRun> run_;
};

TEST_F(NetworkHarness, ConnectsDataAndDisconnectsReachTheNetworkingEvent) {
    const int32_t port = FreePort();
    ASSERT_GT(port, 0);
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 8, false);
    ASSERT_GE(server, 0);

    const int32_t syncClient = OpenInSlot(eSocketType_tcp);
    ASSERT_EQ(SocketTable_Slot(syncClient).socket->ConnectWrap("127.0.0.1", port, true), 0);
    StepUntilSeen(1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, 1);
    EXPECT_EQ(g_seen[0].id, server);
    // The slot of the server's end of the first client, which comes back later as the "id" of its
    // message and the "socket" of its disconnect.
    const double accepted = g_seen[0].socket;

    // The switch is on for this one connect only. The 0 returned then doesn't yet mean connected;
    // the outcome is the type 4 event. The wait below is for three events in all: the first
    // accept, the second accept and that result.
    g_network_async_connect = true;
    const int32_t asyncClient = OpenInSlot(eSocketType_tcp);
    ASSERT_EQ(SocketTable_Slot(asyncClient).socket->ConnectWrap("127.0.0.1", port, true), 0);
    g_network_async_connect = false;
    StepUntilSeen(3);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].type, 1) << "the server took the second client";
    EXPECT_EQ(g_seen[2].type, 4);
    EXPECT_EQ(g_seen[2].socket, asyncClient);
    EXPECT_EQ(g_seen[2].id, asyncClient);
    EXPECT_EQ(g_seen[2].succeeded, 1);

    const std::string payload = "a framed message";
    // Framing adds 12 bytes to what is sent: the 16 bytes of the payload give 28. The event below
    // reports 16, so the receiving side has taken the frame off again.
    ASSERT_EQ(
        SocketTable_Slot(syncClient).socket->SendFramed(payload.data(), int32_t(payload.size())),
        int32_t(payload.size()) + 12);
    StepUntilSeen(4);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[3].type, 3);
    EXPECT_EQ(g_seen[3].id, accepted);
    EXPECT_EQ(g_seen[3].size, double(payload.size()));
    EXPECT_EQ(g_seen[3].bytes, payload);
    // Makes sure a buffer was really seen, as with -1 the lookup below could find nothing for the
    // wrong reason.
    ASSERT_GE(g_seen[3].buffer, 0);
    run_->harness.StepFrames(1);
    EXPECT_EQ(Buffer_FromIndex(g_seen[3].buffer), nullptr) << "the buffer went with its event";

    // Freeing the first client's slot closes its end, which the server reports as type 2 for the
    // accepted slot. The second client's slot isn't freed by the test.
    SocketTable_FreeIndex(syncClient);
    StepUntilSeen(5);
    ASSERT_EQ(g_seen.size(), 5u);
    EXPECT_EQ(g_seen[4].type, 2);
    EXPECT_EQ(g_seen[4].socket, accepted);
}

// Each row has one bad value beside a good one: 1015 and 0 clients with kind 0, then kinds 2 and 7
// with 4 clients, so the text can come from one check only.
TEST_F(NetworkHarness, MakingAServerRaisesForBadRequests) {
    const struct {
        int32_t kind;
        int32_t maxClients;
        const char* message;
    } cases[] = {
        {0, 1015, "Maximum number of clients for server must be less than 1014 on this platform"},
        {0, 0, "Maximum number of clients for server cannot be less than 1"},
        {2, 4, "Error: Bluetooth not yet implemented"},
        {7, 4, "Error: WSS not yet implemented"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        int32_t result = 0;
        EXPECT_EQ(
            RaisedMessage([&] { result = Network_CreateServer(c.kind, 0, c.maxClients, false); }),
            c.message);
    }
    // The refusals have to leave the socket table as it was; a slot claimed and not given back
    // would show in slot 0, where a new run's first server goes.
    SocketTableGuard lock;
    EXPECT_FALSE(SocketTable_Slot(0).inUse) << "no slot was taken";
}

}  // namespace network_harness_tests
