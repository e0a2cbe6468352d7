// The debugger link in the real runner's start-up, no service faked: closed
// it does nothing each frame and the dialogs start no thread; with a debug
// server made by the test, a pause holds the game while the frame's end and
// the link's service still run, a click picks the earlier of two
// overlapping instances, a disconnect resumes the game; over loopback a
// debugger logs in, asks for the picked instance and reads the reply, a
// modal dialog is served by the debugger thread, and the ping goes out once
// per half second of the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/app/window_position.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/profiler.h"
#include "runner/net/debug_service.h"
#include "runner/net/socket_table.h"
#include "runner/net/vns_frames.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/authoring.h"
#include "runner/vm/vm_error.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/net/sockets/loopback_support.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/square_shapes.h"

namespace debug_link_harness_tests {

#define DEBUG_LINK_MANIFEST(X) X(Event, vnl_Object_obj_probe_Step_0)

VNL_MANIFEST_DECLARE(DEBUG_LINK_MANIFEST)
VNL_MANIFEST_NAMES(kDebugLinkManifest, DEBUG_LINK_MANIFEST);

int32_t g_steps = 0;

void vnl_Object_obj_probe_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_probe_Step_0", self, other);
    if (self->id == 100001) ++g_steps;
}

VNL_MANIFEST_TABLE(g_debugLinkTable, DEBUG_LINK_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_debugLinkTable, int32_t(std::size(g_debugLinkTable)));
}

constexpr int32_t kFirst = 100001, kSecond = 100002, kThird = 100003;

using socket_tests::WordBytes;

std::string Request(uint32_t command) { return WordBytes({kDebugReplyMagic, 44, 16, command}); }

// Answers nothing: the test's own requests go in through it.
class Unanswered final : public DbgSocket {
public:
    int32_t Write(const void*, int32_t length) override { return length; }
};
void Send(uint32_t command) {
    Unanswered socket;
    const std::string packet = Request(command);
    ProcessDebugPacket(&socket, reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()));
}

class DebugLinkHarness : public testing::Test {
protected:
    void SetUp() override {
        g_steps = 0;
        run_.emplace(DescriptorInit);
        databuild::ObjectDescription object;
        object.name = "obj_probe";
        object.spriteWord = 0;
        object.events = {{3, 0, 0}};
        databuild::Description game =
            ManifestGameRun::Game(object, kDebugLinkManifest, std::size(kDebugLinkManifest));
        game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
        // Three of the object, in list order.
        databuild::RoomDescription& room = (*game.rooms)[0];
        for (int32_t id : {kSecond, kThird}) {
            databuild::RoomInstance instance;
            instance.id = id;
            room.instances.push_back(instance);
            room.layers[0].instances.push_back(id);
        }
        ASSERT_TRUE(run_->Start(game));
    }
    void TearDown() override {
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
        EXPECT_EQ(Debug_Server(), nullptr) << "the shutdown ends the link";
        EXPECT_FALSE(Debug_IsConnected());
    }
    void Step(int32_t frames) { run_->harness.StepFrames(frames); }
    NullWindowBackend& Window() { return *run_->harness.Window(); }
    // The cursor moved to the client point and a left click there, taken by
    // the next frames' pumps.
    void Click(int32_t x, int32_t y) {
        WindowEvent move;
        move.kind = WindowEventKind::MouseMove;
        move.x = x;
        move.y = y;
        Window().Inject(move);
        WindowEvent down;
        down.kind = WindowEventKind::MouseButtonDown;
        down.button = 1;
        down.x = x;
        down.y = y;
        Window().Inject(down);
        Step(2);
        WindowEvent up = down;
        up.kind = WindowEventKind::MouseButtonUp;
        Window().Inject(up);
        Step(2);
    }

    std::optional<ManifestGameRun> run_;
};

TEST_F(DebugLinkHarness, ClosedLinkDoesNothingEachFrameAndDialogsStartNoThread) {
    EXPECT_EQ(Run_Services().debugUpdate, &Debug_Update);
    EXPECT_EQ(Run_Services().debuggerPaused, &Debug_IsPaused);
    EXPECT_EQ(Run_Services().debuggerWaiting, &Debug_IsWaiting);
    EXPECT_EQ(Debug_Server(), nullptr);
    Step(5);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_EQ(Debug_Link().lastServiceTime, 0) << "no service ran";
    EXPECT_TRUE(Debug_Link().frameRates.empty());
    EXPECT_EQ(g_steps, 5);

    const int32_t starts = Debug_ThreadStarts();
    RValue result = CallReleasing("show_message", {TextArgument("closed")});
    RValue_Free(&result);
    ASSERT_FALSE(Window().State().messageBoxes.empty());
    EXPECT_EQ(Debug_ThreadStarts(), starts);
}

TEST_F(DebugLinkHarness, PauseHoldsTheGameWhileTheLinkIsStillServed) {
    ASSERT_EQ(Debug_CreateServer(socket_tests::FreePort()), 0);
    Step(3);
    EXPECT_EQ(g_steps, 3);
    EXPECT_EQ(Debug_Link().frameRates.size(), 3u) << "one rate per unpaused frame";

    Send(3);
    ASSERT_TRUE(Debug_IsPaused());
    for (int frame = 0; frame < 4; ++frame) {
        const int64_t before = Debug_Link().lastServiceTime;
        run_->harness.Advance(1000);
        Step(1);
        EXPECT_GT(Debug_Link().lastServiceTime, before) << "served on paused frame " << frame;
    }
    EXPECT_EQ(g_steps, 3) << "no step event while paused";
    EXPECT_EQ(Debug_Link().frameRates.size(), 3u) << "paused frames keep no rate";

    Send(4);
    Step(2);
    EXPECT_EQ(g_steps, 5);
    EXPECT_GE(Window().State().raiseCount, 1) << "resuming raised the window";
}

TEST_F(DebugLinkHarness, AClickWhilePausedPicksTheEarlierOfOverlappingInstances) {
    ASSERT_EQ(Debug_CreateServer(socket_tests::FreePort()), 0);
    int32_t roomX = 0;
    int32_t roomY = 0;
    Window_PositionToRoom(40, 30, &roomX, &roomY, true);
    // The first far away; the second and the third both over the point.
    Instance_FindById(kFirst)->SetPosition(float(roomX + 200), float(roomY + 200));
    Instance_FindById(kSecond)->SetPosition(float(roomX - 5), float(roomY - 5));
    Instance_FindById(kThird)->SetPosition(float(roomX - 3), float(roomY - 3));
    Send(3);

    Click(40, 30);
    EXPECT_EQ(Debug_Link().pickedInstance, kSecond);
    // A deactivated instance is passed over.
    Instance_FindById(kSecond)->SetDeactivated(true);
    Click(40, 30);
    EXPECT_EQ(Debug_Link().pickedInstance, kThird);
    Instance_FindById(kSecond)->SetDeactivated(false);
    // Nothing under the point: none.
    Click(40 + 150, 30 + 150);
    EXPECT_EQ(Debug_Link().pickedInstance, -1);
    Send(4);
}

TEST_F(DebugLinkHarness, ADisconnectWhilePausedResumesWithPacingAndProfilerReset) {
    ASSERT_EQ(Debug_CreateServer(socket_tests::FreePort()), 0);
    Debug_OnClientLogin(nullptr);
    ASSERT_TRUE(Debug_IsConnected());
    Send(3);
    g_RunFrame.pacingEnabled = false;
    Profiler_Get().SetEnabled(true);
    Step(2);
    const int32_t held = g_steps;

    Debug_OnClientDisconnect(nullptr);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_TRUE(g_RunFrame.pacingEnabled);
    EXPECT_FALSE(Profiler_Get().enabled);
    Step(2);
    EXPECT_EQ(g_steps, held + 2);
}

// A debugger of the test's own over loopback.
class DebugLinkLoopback : public DebugLinkHarness {
protected:
    void SetUp() override {
        DebugLinkHarness::SetUp();
        if (HasFatalFailure()) return;
        const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
        if (probe == kNetInvalidHandle) GTEST_SKIP() << "this machine makes no IPv6 sockets";
        PlatformNet_Calls().close(probe);
        port_ = socket_tests::FreePort();
        ASSERT_EQ(Debug_CreateServer(port_), 0);
        Debug_SetConsoleCapture(true);
    }
    void TearDown() override {
        debugger_.reset();
        DebugLinkHarness::TearDown();
    }
    // Steps frames until count bytes have come (200 frames at most).
    bool StepUntilBytes(int32_t count) {
        for (int i = 0; i < 200 && debugger_->AvailableBytes() < count; ++i) {
            Step(1);
            if (debugger_->AvailableBytes() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return debugger_->AvailableBytes() >= count;
    }
    std::string Read(int32_t count) {
        if (!StepUntilBytes(count)) return "<only " + std::to_string(debugger_->AvailableBytes()) + " bytes>";
        std::string bytes(size_t(count), '\0');
        bytes.resize(size_t(std::max(0, debugger_->Read(bytes.data(), count))));
        return bytes;
    }
    void Connect() {
        debugger_ = std::make_unique<zqSocket>(eSocketType_tcp, kSocketLimitScript);
        ASSERT_EQ(debugger_->Connect("127.0.0.1", port_), 0);
        ASSERT_EQ(Read(kHandshakeGreetingSize), std::string(kHandshakeGreeting, size_t(kHandshakeGreetingSize)));
        const std::string login = WordBytes({kLoginWord1, kLoginWord2, 16, 0});
        ASSERT_EQ(debugger_->Write(login.data(), int32_t(login.size())), int32_t(login.size()));
        ASSERT_EQ(Read(kReplySize), WordBytes({kReplyWord1, kReplyWord2, 12}));
        for (int i = 0; i < 50 && !Debug_IsConnected(); ++i) Step(1);
        ASSERT_TRUE(Debug_IsConnected());
    }

    int32_t port_ = 0;
    std::unique_ptr<zqSocket> debugger_;
};

TEST_F(DebugLinkLoopback, ADebuggerLogsInAndReadsThePickedInstance) {
    Connect();
    EXPECT_NE(Debug_TakeConsoleCapture().find("Debugger connected\n"), std::string::npos);
    Debug_Link().pickedInstance = kThird;
    const std::string request = Request(15);
    ASSERT_EQ(debugger_->Write(request.data(), int32_t(request.size())), int32_t(request.size()));
    EXPECT_EQ(Read(16), WordBytes({kDebugReplyMagic, 16, 15, uint32_t(kThird)}));

    // A modal dialog while connected is served by the debugger thread.
    const int32_t starts = Debug_ThreadStarts();
    RValue result = CallReleasing("show_message", {TextArgument("connected")});
    RValue_Free(&result);
    EXPECT_EQ(Debug_ThreadStarts(), starts + 1);
    EXPECT_FALSE(Debug_ThreadRunning()) << "stopped after the dialog";

    // The debugger leaves: the link closes.
    debugger_.reset();
    for (int i = 0; i < 50 && Debug_IsConnected(); ++i) {
        Step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_NE(Debug_TakeConsoleCapture().find("Debugger disconnected\n"), std::string::npos);
}

TEST_F(DebugLinkLoopback, AnErrorWaitsForTheDebuggerInsteadOfTheDialog) {
    Connect();
    // The debugger's resume is on its way before the error: the paused loop
    // serves the link until it comes.
    const std::string resume = Request(4);
    ASSERT_EQ(debugger_->Write(resume.data(), int32_t(resume.size())), int32_t(resume.size()));
    const int32_t raises = Window().State().raiseCount;
    Debug_Link().step.mode = 2;
    VM_RaiseErrorAndGoOn("held for the debugger");
    const DebugLinkState& link = Debug_Link();
    EXPECT_TRUE(link.hasPendingMessage);
    EXPECT_NE(link.pendingMessage.find("held for the debugger"), std::string::npos);
    EXPECT_EQ(link.step.mode, -1) << "the step mode was cleared";
    EXPECT_FALSE(Debug_IsPaused()) << "resumed by the debugger";
    EXPECT_EQ(Window().State().raiseCount, raises + 1);
    Step(1);
    EXPECT_TRUE(run_->harness.Running());
}

TEST_F(DebugLinkLoopback, ThePingGoesOutFramedOncePerHalfSecond) {
    Connect();
    auto receiver = std::make_unique<zqSocket>(eSocketType_udp, kSocketLimitScript);
    ASSERT_EQ(receiver->CreateHandle(), 0);
    ASSERT_EQ(receiver->Bind(socket_tests::AnyAddress(0)), 0);
    const int32_t receiverPort = socket_tests::BoundPort(receiver->handle);
    const int32_t sender = socket_tests::OpenInSlot(eSocketType_udp);
    ASSERT_GE(sender, 0);
    DebugLinkState& link = Debug_Link();
    link.pingTarget = "127.0.0.1";
    link.pingPort = uint32_t(receiverPort);
    link.pingSocket = sender;
    link.pingActive = true;
    link.lastPingTime = run_->harness.Now();
    Debug_TakeConsoleCapture();

    std::vector<int64_t> pingTimes;
    for (int frame = 0; frame < 150; ++frame) {
        Step(1);
        const std::string lines = Debug_TakeConsoleCapture();
        if (lines.find("PingIP 127.0.0.1 Port:" + std::to_string(receiverPort) + "\n") != std::string::npos) {
            pingTimes.push_back(run_->harness.Now());
            EXPECT_NE(lines.find("---sent= 20\n"), std::string::npos);
        }
    }
    ASSERT_GE(pingTimes.size(), 3u);
    for (size_t i = 1; i < pingTimes.size(); ++i) {
        const int64_t gap = pingTimes[i] - pingTimes[i - 1];
        EXPECT_GT(gap, kDebugPingInterval);
        EXPECT_LT(gap, kDebugPingInterval + 40000) << "within about a frame of the interval";
    }
    const std::string expected = WordBytes({kFrameMagic, 12, 8}) + "VNS:Ping";
    for (size_t i = 0; i < pingTimes.size(); ++i) {
        ASSERT_TRUE(socket_tests::WaitFor([&] { return receiver->QueuedDatagramBytes() >= 0; }));
        std::string datagram(64, '\0');
        const int32_t got = receiver->ReceiveFrom(datagram.data(), 64, nullptr, nullptr);
        datagram.resize(size_t(std::max(0, got)));
        EXPECT_EQ(datagram, expected);
    }

    Debug_DestroyIPSocket();
    EXPECT_FALSE(link.pingActive);
    EXPECT_EQ(link.pingSocket, -1);
    EXPECT_FALSE(SocketTable_Slot(sender).inUse);
}

}  // namespace debug_link_harness_tests
