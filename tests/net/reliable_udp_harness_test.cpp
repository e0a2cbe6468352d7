// Reliable datagrams in the real runner on the fake clock: the game's code,
// written with the authoring layer, opens two datagram sockets with reliable
// on and sends fifty messages from one to the other while the socket calls
// lose every fifth datagram on the way; each message arrives exactly once,
// and once the acknowledgements have settled no data packet is pending.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/net/reliable_udp.h"
#include "runner/vm/authoring.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/async_load.h"
#include "tests/support/manifest_game_run.h"

namespace reliable_udp_harness_tests {

#define RELIABLE_MANIFEST(X)                 \
    X(Event, vnl_Object_obj_pair_Create_0)   \
    X(Event, vnl_Object_obj_pair_Step_0)     \
    X(Event, vnl_Object_obj_pair_Other_68)

VNL_MANIFEST_DECLARE(RELIABLE_MANIFEST)
VNL_MANIFEST_NAMES(kReliableManifest, RELIABLE_MANIFEST);

VNL_FUNC(network_create_socket_ext);
VNL_FUNC(network_set_config);
VNL_FUNC(network_send_udp);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_write);
VNL_FUNC(buffer_tell);
VNL_FUNC(buffer_delete);
VNL_VAR(a);
VNL_VAR(b);
VNL_VAR(sent);

int32_t g_portA = 0;
int32_t g_portB = 0;
std::vector<std::string> g_received;

// a = network_create_socket_ext(network_socket_udp, portA);
// b = network_create_socket_ext(network_socket_udp, portB);
// network_set_config(network_config_enable_reliable_udp, a);
// network_set_config(network_config_enable_reliable_udp, b);
// sent = 0;
void vnl_Object_obj_pair_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pair_Create_0", self, other);
    vnl::Set(f, vnl_var_a, vnl::Call(f, vnl_fn_network_create_socket_ext, 1, g_portA));
    vnl::Set(f, vnl_var_b, vnl::Call(f, vnl_fn_network_create_socket_ext, 1, g_portB));
    vnl::Call(f, vnl_fn_network_set_config, 2, vnl::Get(f, vnl_var_a));
    vnl::Call(f, vnl_fn_network_set_config, 2, vnl::Get(f, vnl_var_b));
    vnl::Set(f, vnl_var_sent, 0);
}

// Five messages a step, "message 1" to "message 50", from a to b.
void vnl_Object_obj_pair_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pair_Step_0", self, other);
    for (int i = 0; i < 5; ++i) {
        const int32_t sent = vnl::Get(f, vnl_var_sent).Int();
        if (sent >= 50) return;
        const vnl::Value buffer = vnl::Call(f, vnl_fn_buffer_create, 32, int32_t(buffer_grow), 1);
        vnl::Call(f, vnl_fn_buffer_write, buffer, int32_t(buffer_string), "message " + std::to_string(sent + 1));
        vnl::Call(f, vnl_fn_network_send_udp, vnl::Get(f, vnl_var_a), "127.0.0.1", g_portB, buffer,
                  vnl::Call(f, vnl_fn_buffer_tell, buffer));
        vnl::Call(f, vnl_fn_buffer_delete, buffer);
        vnl::Set(f, vnl_var_sent, sent + 1);
    }
}

// What b receives, in arrival order.
void vnl_Object_obj_pair_Other_68(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pair_Other_68", self, other);
    if (AsyncLoadReal("type", self) != 3 || AsyncLoadReal("id", self) != vnl::Get(f, vnl_var_b).Real()) return;
    RValue buffer = AsyncLoadFind("buffer", self);
    if (RValue_Kind(&buffer) == VALUE_REF && RValue_RefType(&buffer) == REF_BUFFER) {
        if (IBuffer* held = Buffer_FromIndex(RValue_RefIndex(&buffer)))
            g_received.push_back(std::string(reinterpret_cast<const char*>(held->data), held->usedSize).c_str());
    }
    RValue_Free(&buffer);
}

VNL_MANIFEST_TABLE(g_reliableTable, RELIABLE_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_reliableTable, int32_t(std::size(g_reliableTable)));
}

// The system's socket calls, except that every fifth datagram sent to b's
// port is lost.
int32_t g_toB = 0;
int32_t g_lost = 0;
int64_t LosingSendTo(NetHandle handle, const void* data, size_t length, const NetAddress& to) {
    if (Net_PortFromNetwork(to.port) == g_portB && ++g_toB % 5 == 0) {
        ++g_lost;
        return int64_t(length);
    }
    return PosixNet_Calls().sendTo(handle, data, length, to);
}

// Data packets (not acknowledgements) still waiting.
int32_t PendingData() {
    int32_t n = 0;
    for (ReliablePending* p = Reliable_PendingPackets(); p; p = p->next) n += p->packet[4] == RELIABLE_DATA ? 1 : 0;
    return n;
}

TEST(ReliableUdpHarness, FiftyMessagesArriveOnceEachThoughEveryFifthDatagramIsLost) {
    PlatformNet_Install(&PosixNet_Calls());
    g_portA = socket_tests::FreePort();
    g_portB = socket_tests::FreePort();
    ASSERT_NE(g_portA, g_portB);
    NetCalls losing = PosixNet_Calls();
    losing.sendTo = LosingSendTo;
    PlatformNet_Install(&losing);
    g_toB = g_lost = 0;
    g_received.clear();
    {
        ManifestGameRun run(DescriptorInit);
        databuild::ObjectDescription object;
        object.name = "obj_pair";
        object.events = {{0, 0, 0}, {3, 0, 1}, {7, 68, 2}};
        ASSERT_TRUE(run.Start(ManifestGameRun::Game(object, kReliableManifest, std::size(kReliableManifest))));
        // Fifteen seconds of fake time at most.
        for (int frame = 0; frame < 900 && (g_received.size() < 50 || PendingData() > 0); ++frame) {
            run.harness.StepFrames(1);
        }
        EXPECT_EQ(PendingData(), 0) << "every data packet was acknowledged";
        EXPECT_EQ(run.harness.Stop(), 0);
    }
    PlatformNet_Install(&PosixNet_Calls());
    EXPECT_GE(g_lost, 10) << "ten of the fifty messages were lost at least once";
    ASSERT_EQ(g_received.size(), 50u) << "each message exactly once";
    const std::set<std::string> distinct(g_received.begin(), g_received.end());
    EXPECT_EQ(distinct.size(), 50u);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(distinct.count("message " + std::to_string(i)), 1u) << i;
}

}  // namespace reliable_udp_harness_tests
