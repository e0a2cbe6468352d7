// Sockets in the real runner, with nothing installed by the test: start-up
// installs the POSIX socket calls and the networking pass, the test module's
// code opens a listener and a client through the socket table and connects
// them over loopback, the sockets phase runs every frame, and Stop frees
// every slot through the shutdown, so that a second run hands out slot 0
// again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/net_calls.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/gamedata/game_file.h"
#include "runner/net/socket_table.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace socket_harness_tests {

namespace {

struct RunSeen {
    int32_t listenerSlot = -1;
    int32_t clientSlot = -1;
    int32_t acceptedSlot = -1;
    int32_t connectResult = -99;
    std::string clientHost;
    int32_t listenerPort = 0;
    int32_t steps = 0;
    int32_t passesSeen = 0;  // steps that found the change flag cleared by this frame's pass
};
RunSeen g_run;

zqSocket* SlotSocket(int32_t index) {
    return index >= 0 ? SocketTable_Slot(index).socket : nullptr;
}

// A new socket of the kind in a slot of its own.
int32_t OpenInSlot(int32_t kind, bool withBuffer) {
    const int32_t index = SocketTable_AllocSlot();
    if (index < 0) return -1;
    zqSocket* socket = new zqSocket(kind, kSocketLimitScript);
    socket->Init();
    if (withBuffer) socket->SetReceiveBuffer(kSocketReceiveScript);
    socket->id = index;
    SocketTable_Slot(index).socket = socket;
    return index;
}

// The object's create event: a listener on a port the system picks, then a
// client connected to it, as the network built-ins will do.
void CreateEvent(CInstance*, CInstance*) {
    Network_StartWinsock();
    SocketTableGuard lock;
    g_run.listenerSlot = OpenInSlot(eSocketType_tcp, false);
    zqSocket* listener = SlotSocket(g_run.listenerSlot);
    NetAddress any;
    any.family = NET_FAMILY_INET6;
    NetAddress bound;
    if (listener && listener->CreateHandle() == 0 && listener->Bind(any) == 0 &&
        listener->Listen(5) == 0 && PlatformNet_Calls().localName(listener->handle, &bound) == 0) {
        g_run.listenerPort = Net_PortFromNetwork(bound.port);
        g_run.clientSlot = OpenInSlot(eSocketType_tcp, true);
        zqSocket* client = SlotSocket(g_run.clientSlot);
        g_run.connectResult = client->Connect("127.0.0.1", g_run.listenerPort);
        g_run.clientHost = client->host;
    }
}

// The step event: the sockets phase ran before it in this frame when the
// change flag it raised last frame is clear again; the listener's client is
// accepted into a slot of its own.
void StepEvent(CInstance*, CInstance*) {
    ++g_run.steps;
    if (g_network_interfaces_changed.load() == 0) ++g_run.passesSeen;
    Network_OnInterfaceChange();
    zqSocket* listener = SlotSocket(g_run.listenerSlot);
    if (g_run.acceptedSlot >= 0 || !listener) return;
    const NetHandle handle = listener->Accept();
    if (handle == kNetInvalidHandle) return;
    SocketTableGuard lock;
    g_run.acceptedSlot = SocketTable_AllocSlot();
    zqSocket* accepted = new zqSocket(handle, eSocketType_tcp, kSocketLimitServer, true);
    accepted->id = g_run.acceptedSlot;
    accepted->FetchPeerName();
    SocketTable_Slot(g_run.acceptedSlot).socket = accepted;
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_net_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
    {"vnl_Event_net_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

int UsedSlots() {
    int used = 0;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) used += SocketTable_Slot(i).inUse ? 1 : 0;
    return used;
}

TEST(SocketHarness, TheRealStartUpConnectsLoopbackSocketsThroughTheTableAndShutdownFreesThem) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    databuild::ObjectDescription object;
    object.name = "obj_net";
    object.events = {{0, 0, 0}, {3, 0, 1}};
    HarnessOptions options;
    options.gameData = databuild::Build(OneRoomGame({object}));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        g_run = RunSeen{};
        RunnerHarness harness;
        ASSERT_TRUE(harness.Start(options));
        EXPECT_TRUE(PlatformNet_IsInstalled()) << "start-up installs the socket calls";
        EXPECT_EQ(Run_Services().updatePhases[RUN_PHASE_SOCKETS], &Network_Update);
        EXPECT_EQ(g_run.listenerSlot, 0) << "every run hands out slot 0 first";
        EXPECT_EQ(g_run.clientSlot, 1);
        ASSERT_EQ(g_run.connectResult, 0);
        EXPECT_EQ(g_run.clientHost, "[::ffff:127.0.0.1]:" + std::to_string(g_run.listenerPort));
        EXPECT_TRUE(g_network_winsock_ready);

        harness.StepFrames(4);
        EXPECT_EQ(g_run.steps, 4);
        EXPECT_EQ(g_run.passesSeen, g_run.steps)
            << "the sockets phase runs before the step in every frame";
        ASSERT_EQ(g_run.acceptedSlot, 2);
        zqSocket* accepted = SlotSocket(g_run.acceptedSlot);
        zqSocket* client = SlotSocket(g_run.clientSlot);
        EXPECT_STREQ(accepted->host, "::ffff:127.0.0.1");
        ASSERT_EQ(client->Write("hello", 5), 5);
        SocketSet set;
        set.Add(accepted, true, false, false);
        ASSERT_EQ(set.Select(2000), 1);
        char bytes[8] = {};
        EXPECT_EQ(accepted->Read(bytes, sizeof bytes), 5);
        EXPECT_STREQ(bytes, "hello");

        EXPECT_EQ(harness.Stop(), 0);
        EXPECT_EQ(UsedSlots(), 0) << "the shutdown freed every slot";
        EXPECT_FALSE(g_network_winsock_ready);
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace socket_harness_tests
