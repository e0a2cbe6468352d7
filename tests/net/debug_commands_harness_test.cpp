// The debugger's commands on the real runner's start-up with the null
// graphics device, no service faked, driven over loopback by the tests'
// debugger: status and its switches, pause and resume, game state both ways,
// instances by id, struct members and arrays by the addresses a value reply
// gave, data-structure contents and the element setter, buffer chunks,
// texture pixels of a surface the game's code filled, a batch holding a
// flex panel node, the restart and the end of the link; and requests that
// announce more than they hold, or name memory that is no live object,
// answered as holding nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runner/app/debug_commands.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/profiler.h"
#include "runner/net/debug_encodings.h"
#include "runner/net/debug_service.h"
#include "runner/room/surface.h"
#include "runner/ui/flex_panel.h"
#include "runner/vm/authoring.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/call_registered.h"
#include "tests/support/debug_client.h"
#include "tests/support/manifest_game_run.h"

namespace debug_commands_tests {

using debug_client::DebugDecoder;
using debug_client::DebugReply;
using debug_client::DecodedVariable;
using debug_client::Words;

// The order of this list matters. Game() gives its two events the positions 0 and 1, which are
// these handlers' places here, so a handler added in the middle shifts the ones after it and the
// events must follow.
#define COMMANDS_MANIFEST(X) X(Event, vnl_Object_obj_cmd_Create_0) X(Event, vnl_Object_obj_cmd_Step_0)

VNL_MANIFEST_DECLARE(COMMANDS_MANIFEST)
VNL_MANIFEST_NAMES(kCommandsManifest, COMMANDS_MANIFEST);

// These macros make the vnl_global_, vnl_var_ and vnl_fn_ names that the event code below uses. A
// built-in function or global that a handler needs has to be listed here first.
VNL_GLOBAL(g_probe);
VNL_GLOBAL(g_list);
VNL_VAR(hp);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_add);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_poke);
VNL_FUNC(surface_create);
VNL_FUNC(buffer_set_surface);
VNL_FUNC(surface_exists);

// Not a multiple of the 1024-byte chunk, so the last chunk is a short one: 3000 = 2 x 1024 + 952.
constexpr int32_t kBufferBytes = 3000;
// The surface's bytes: RGBA of 4 x 2 pixels.
constexpr int32_t kSurfaceWidth = 4, kSurfaceHeight = 2, kSurfaceBytes = kSurfaceWidth * kSurfaceHeight * 4;
// The last byte, i = 31, gives 31 x 7 + 3 = 220, so nothing wraps at 256 and the 32 bytes all
// differ. Swapped channels, rows or pixels therefore show up in the comparison.
uint8_t SurfaceByte(int32_t i) { return uint8_t(i * 7 + 3); }

// What the game's code made, for the test to ask about.
struct Made {
    // -1 stands for not made yet. The step event relies on it for the surface, and SetUp puts all
    // three back before a run.
    int32_t list = -1, buffer = -1, surface = -1;
};
Made g_made;
// Counts the runs of the create event. Start-up brings it to 1, and the restart test waits for 2
// as its sign that the game began again.
int32_t g_creates = 0;

// Buffers and surfaces come back to the game as references, while the debugger's requests name
// them by plain number. This takes the number out. The list's id is read as a real instead.
int32_t RefIndex(const vnl::Value& value) { return RValue_RefIndex(value.Raw()); }

// global.g_probe = {hp: 7}; global.g_list = [10, 20, 30];
// list = ds_list_create(); ds_list_add(list, 1, 2);
// buffer = buffer_create(3000, buffer_fixed, 1), byte i holding i mod 256;
void vnl_Object_obj_cmd_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_cmd_Create_0", self, other);
    ++g_creates;
    const vnl::Value probe = vnl::Struct();
    vnl::SetMember(probe, vnl_var_hp, 7);
    vnl::SetGlobal(vnl_global_g_probe, probe);
    vnl::SetGlobal(vnl_global_g_list, vnl::Array(f, {10, 20, 30}));
    const vnl::Value list = vnl::Call(f, vnl_fn_ds_list_create);
    vnl::Call(f, vnl_fn_ds_list_add, list, 1, 2);
    g_made.list = int32_t(list.Real());
    const vnl::Value buffer = vnl::Call(f, vnl_fn_buffer_create, kBufferBytes, 0, 1);
    // The pattern repeats after 256 bytes, and 2048 is 8 x 256, so the last chunk starts again at
    // 0. The chunk test works out its expected bytes from the same rule.
    for (int32_t i = 0; i < kBufferBytes; ++i) vnl::Call(f, vnl_fn_buffer_poke, buffer, i, 1, i % 256);
    g_made.buffer = RefIndex(buffer);
    // A restart runs this event again. Forgetting the old surface id makes the next step build a
    // new surface instead of asking about one from before.
    g_made.surface = -1;
}

// Surfaces can be lost: as games do, the step makes it again when it does
// not exist, a 4 x 2 surface whose pixels are set from a buffer.
void vnl_Object_obj_cmd_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_cmd_Step_0", self, other);
    // The sign is tested first, so the game is not asked about surface -1. On later steps this
    // return is the usual way out, and the buffer and surface below are made only when the surface
    // is gone.
    if (g_made.surface >= 0 && vnl::Call(f, vnl_fn_surface_exists, g_made.surface).Real() > 0.5) return;
    const vnl::Value surface = vnl::Call(f, vnl_fn_surface_create, kSurfaceWidth, kSurfaceHeight);
    const vnl::Value pixels = vnl::Call(f, vnl_fn_buffer_create, kSurfaceBytes, 0, 1);
    for (int32_t i = 0; i < kSurfaceBytes; ++i) vnl::Call(f, vnl_fn_buffer_poke, pixels, i, 1, SurfaceByte(i));
    // The 32 bytes are poked before this copy, since the surface takes what the buffer holds at
    // this moment. Offset 0 makes byte 0 of the pattern the first byte of the first pixel.
    vnl::Call(f, vnl_fn_buffer_set_surface, pixels, surface, 0);
    g_made.surface = RefIndex(surface);
}

// Built from the same list as the names that Game() passes on, so table and game data agree on
// which handler has which position.
VNL_MANIFEST_TABLE(g_commandsTable, COMMANDS_MANIFEST);

// Handed to ManifestGameRun as the callback that supplies the game's code. It fills the runner's
// own descriptor by copying the one made from the table above.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_commandsTable, int32_t(std::size(g_commandsTable)));
}

// The object's room first, then an empty second room.
databuild::Description Game() {
    databuild::ObjectDescription object;
    object.name = "obj_cmd";
    // The first entry is the create event with handler 0, the second the step event (type 3) with
    // handler 1. The last number is the handler's position in the manifest.
    object.events = {{0, 0, 0}, {3, 0, 1}};
    databuild::Description game = ManifestGameRun::Game(object, kCommandsManifest, std::size(kCommandsManifest));
    // Room 0 holds the object and starts the game. Room 1 is reached only through room_goto, which
    // gives the restart test a place to come back from.
    game.header->roomOrder = {0, 1};
    databuild::RoomDescription second;
    second.name = "rm_second";
    game.rooms->push_back(second);
    return game;
}

using Data = debug_client::RequestData;

using Collected = debug_client::CollectingSocket;

// A packet of the command and data handed to the link directly; the reply's
// data after its 12-byte header (empty when none came).
std::string Direct(uint32_t command, const std::string& data) {
    // The third word is the size of the whole packet, header included: one 4-byte word of data
    // gives 16 + 4 = 20. It is worked out from the real data, so a false claim can sit only inside
    // the data, where the tests put it.
    const std::string packet = Words({kDebugReplyMagic, 44, uint32_t(16 + data.size()), command}) + data;
    // The socket just collects what is sent, so tests that go through here need neither a
    // connection nor IPv6.
    Collected socket;
    ProcessDebugPacket(&socket, reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()));
    // A reply's header is 12 bytes, 4 fewer than a request's. Anything shorter counts as no reply,
    // and the return keeps substr from running past the end.
    if (socket.sent.size() < 12) return std::string();
    EXPECT_EQ(DebugDecoder(socket.sent.substr(4, 4)).U32(), uint32_t(socket.sent.size())) << "the size word";
    return socket.sent.substr(12);
}

// The global of a name in a list of globals, or null.
const DecodedVariable* Global(const std::vector<DecodedVariable>& globals, const char* name) {
    // The pointer leads into the caller's list, so it is good only as long as that list lives and
    // is not changed.
    for (const DecodedVariable& variable : globals) {
        if (variable.name == name) return &variable;
    }
    return nullptr;
}

// Starts a fresh runner for each test and tears it down afterwards. A test that talks over the
// wire calls CONNECT_OR_SKIP first and then uses Ask for requests with a reply, or debugger_->Send
// followed by stepping for those without one.
class DebugCommandsHarness : public testing::Test {
protected:
    void SetUp() override {
        // Both resets must come before Start, because start-up already runs the create event,
        // which counts itself and stores its ids here.
        g_creates = 0;
        g_made = Made{};
        run_.emplace(DescriptorInit);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        options.nullGraphics = true;
        ASSERT_TRUE(run_->harness.Start(options));
        ASSERT_EQ(g_creates, 1);
        // The surface is made in the step event, not in create, so frames have to run before it
        // can be looked up.
        Step(2);
        ASSERT_NE(GR_Surface_Get(g_made.surface), nullptr);
        EXPECT_EQ(Debug_CommandEntries().readCommand, &Debug_ReadDebuggerCommand) << "installed by start-up";
        EXPECT_EQ(Debug_CommandEntries().restart, &Debug_RestartGame);
    }
    void TearDown() override {
        // Some tests turn the capture on, and it is not part of the run object, so it is switched
        // off here whatever the test did.
        Debug_SetConsoleCapture(false);
        // SetUp can end early on a failed assertion, and TearDown still runs then. Stop is
        // therefore called only on a harness that started.
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
    }
    void Step(int32_t frames) { run_->harness.StepFrames(frames); }

    // Makes the test's debug server on loopback and logs a debugger in;
    // false (with the test skipped) where no IPv6 socket can be made.
    bool ConnectDebugger() {
        // Opened and closed at once, merely to learn whether this machine can make the socket at
        // all. Without it the test is skipped instead of failing.
        const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
        if (probe == kNetInvalidHandle) return false;
        PlatformNet_Calls().close(probe);
        const int32_t port = socket_tests::FreePort();
        EXPECT_EQ(Debug_CreateServer(port), 0);
        // The client gets a way to run one frame of the game. The server answers from within the
        // game's frames, so a client that waited without stepping would wait for a reply that
        // cannot come.
        debugger_.emplace([this] { Step(1); });
        EXPECT_TRUE(debugger_->Connect(port));
        // Login takes some frames. The limit of 50 turns a login that does not arrive into a
        // failed expectation and not an endless loop; the other waits in these tests work the same
        // way.
        for (int i = 0; i < 50 && !Debug_IsConnected(); ++i) Step(1);
        EXPECT_TRUE(Debug_IsConnected());
        return Debug_IsConnected();
    }
    // Sends the request and reads its reply's data.
    std::string Ask(uint32_t command, const std::string& data = std::string()) {
        // For commands that do answer. With no reply the test is marked failed and an empty string
        // comes back, since a fatal assertion cannot leave a function that returns a value.
        EXPECT_TRUE(debugger_->Send(command, data));
        const std::optional<DebugReply> reply = debugger_->ReadReply();
        EXPECT_TRUE(reply.has_value()) << "command " << command;
        if (!reply) return std::string();
        // The reply names the command it answers, so a reply left over from an earlier request is
        // caught here.
        EXPECT_EQ(reply->command, int64_t(command));
        return reply->data;
    }
    // The running or paused game state's globals (flags: globals only).
    std::vector<DecodedVariable> Globals() {
        // Bit 3 alone, the word 8, asks for the globals and leaves out the instances, whose list
        // still comes, but empty.
        DebugDecoder in(Ask(11, Data().U32(1 << 3).bytes));
        EXPECT_EQ(in.U32(), 0u) << "running";
        std::vector<DecodedVariable> globals = debug_client::ReadVariables(in);
        // Six words stand between the globals and the instance list whatever the flags are. They
        // must be stepped over or the list is read from the wrong place.
        in.Skip(6 * 4);
        EXPECT_TRUE(debug_client::ReadInstanceList(in).empty()) << "not asked for";
        EXPECT_TRUE(in.ok() && in.AtEnd());
        return globals;
    }

    // Optional, so that SetUp can build the run and TearDown destroy it at a set moment, while the
    // fixture object itself still exists.
    std::optional<ManifestGameRun> run_;
    std::optional<debug_client::DebugTestClient> debugger_;
};

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper it would
// leave the helper and the test body would carry on.
#define CONNECT_OR_SKIP() \
    if (!ConnectDebugger()) GTEST_SKIP() << "this machine makes no IPv6 sockets"

// What a status reply holds up to the profile.
struct Status {
    uint32_t paused = 0, tag = 0;
    std::vector<float> history;
    std::vector<std::pair<uint16_t, std::string>> messages;
    std::string console;
};
Status ReadStatus(const std::string& data) {
    DebugDecoder in(data);
    Status status;
    status.paused = in.U32();
    status.tag = in.U32();
    // The count comes from the reply. The decoder's state and the limit of 1000 stop the loop if
    // that count is wrong.
    for (uint32_t n = in.U32(), i = 0; in.ok() && i < n && i < 1000; ++i) status.history.push_back(in.F32());
    in.S32();  // fps
    in.U32();  // memory used
    in.U64();  // pool bytes
    for (uint16_t n = in.U16(), i = 0; in.ok() && i < n; ++i) {
        const uint16_t category = in.U16();
        status.messages.emplace_back(category, in.String());
    }
    status.console = in.String();
    // Asks only that the reads so far succeeded, not that the data ends here, because the profile
    // follows the console text.
    EXPECT_TRUE(in.ok());
    return status;
}

TEST_F(DebugCommandsHarness, StatusSwitchesTheProfilerAndPacingAndEmptiesWhatItReports) {
    CONNECT_OR_SKIP();
    Debug_SetConsoleCapture(true);
    Step(3);
    // Drops what start-up and login queued, so that message 0 is the first in the reply.
    Debug_TakeEventMessages(nullptr);
    // The bound is inclusive, which adds one message more than the queue holds: 0 to 4096 against
    // room for 4096. The last is dropped, the queue ends at message 4095 and the overflow flag is
    // set.
    for (int32_t i = 0; i <= DEBUG_EVENT_QUEUE_MAX; ++i) Debug_AddEventMessage(DEBUG_EVENT_GRAPHICS, "message %d", i);
    Core_OutputPrintf("a console line\n");

    // The first word is a tag that comes back unchanged, the second the switches. Reading the
    // status also empties the frame rates, messages and console text, which the second request
    // relies on.
    Status first = ReadStatus(Ask(1, Data().U32(77).U32(0).bytes));
    EXPECT_EQ(first.paused, 0u);
    EXPECT_EQ(first.tag, 77u);
    EXPECT_FALSE(first.history.empty()) << "unpaused frames";
    EXPECT_LE(first.history.size(), size_t(DEBUG_FRAME_RATE_HISTORY));
    ASSERT_EQ(first.messages.size(), size_t(DEBUG_EVENT_QUEUE_MAX)) << "the first 4,096";
    EXPECT_EQ(first.messages.front(), std::make_pair(uint16_t(DEBUG_EVENT_GRAPHICS), std::string("message 0")));
    EXPECT_EQ(first.messages.back().second, "message 4095");
    EXPECT_NE(first.console.find("a console line\n"), std::string::npos);
    EXPECT_FALSE(Profiler_Get().enabled) << "flags 0: profiler off";
    EXPECT_TRUE(g_RunFrame.pacingEnabled) << "flags 0: pacing on";
    EXPECT_LE(Debug_Link().frameRates.size(), 1u) << "emptied: only the serving frame's rate since";

    // 3 sets both switch bits at once. The bits work in opposite directions: one turns the
    // profiler on, the other turns pacing off.
    Status second = ReadStatus(Ask(1, Data().U32(78).U32(3).bytes));
    EXPECT_EQ(second.tag, 78u);
    EXPECT_TRUE(second.messages.empty()) << "the queue emptied";
    EXPECT_EQ(second.console.find("a console line"), std::string::npos) << "the console text emptied";
    EXPECT_TRUE(Profiler_Get().enabled) << "flags 3: profiler on";
    EXPECT_FALSE(g_RunFrame.pacingEnabled) << "flags 3: pacing off";
    // The overflow flag went with the first reply.
    bool overflowed = true;
    // Starts as true, so the expectation holds only if the call really writes false.
    Debug_TakeEventMessages(&overflowed);
    EXPECT_FALSE(overflowed);

    // Leaving turns pacing back on and the profiler off.
    debugger_->Disconnect();
    for (int i = 0; i < 50 && Debug_IsConnected(); ++i) Step(1);
    EXPECT_TRUE(g_RunFrame.pacingEnabled);
    EXPECT_FALSE(Profiler_Get().enabled);
}

TEST_F(DebugCommandsHarness, GameStateWhileRunningAndWhilePausedOverTheWire) {
    CONNECT_OR_SKIP();
    // 0x7F sets the seven lowest flag bits. A running game still answers with just the globals,
    // six words and the instance list; the parts read below for a paused game are not there.
    DebugDecoder running(Ask(11, Data().U32(0x7F).bytes));
    EXPECT_EQ(running.U32(), 0u);
    const std::vector<DecodedVariable> globals = debug_client::ReadVariables(running);
    ASSERT_NE(Global(globals, "g_probe"), nullptr);
    EXPECT_EQ(Global(globals, "g_probe")->value.Kind(), uint32_t(VALUE_OBJECT));
    for (int i = 0; i < 6; ++i) running.U32();
    const auto instances = debug_client::ReadInstanceList(running);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0], std::make_pair(100001u, 0u));
    EXPECT_TRUE(running.ok() && running.AtEnd());

    // Pausing has no reply to wait for, so the test steps until the state changes.
    ASSERT_TRUE(debugger_->Send(3));
    for (int i = 0; i < 50 && !Debug_IsPaused(); ++i) Step(1);
    ASSERT_TRUE(Debug_IsPaused()) << "paused over the wire";
    // Planted straight into the link, as no error happens in this test. The paused reply must
    // carry the text at its end and clear the flag.
    Debug_Link().hasPendingMessage = true;
    Debug_Link().pendingMessage = "an error report";

    DebugDecoder paused(Ask(11, Data().U32(0x7F).bytes));
    EXPECT_EQ(paused.U32(), 1u);
    paused.U32();
    paused.U64();
    EXPECT_EQ(paused.U64(), 0xFFFFFFFFFFFFFFFFull) << "no interpreter frame";
    // The list is a temporary that lives to the end of this statement, so the pointer Global
    // returns may be compared here but not kept.
    EXPECT_NE(Global(debug_client::ReadVariables(paused), "g_list"), nullptr);
    paused.String();
    for (int i = 0; i < 6; ++i) paused.U32();
    EXPECT_EQ(debug_client::ReadInstanceList(paused).size(), 1u);
    EXPECT_EQ(paused.U32(), kDebugRenderStateWords);
    for (int32_t i = 0; i < kDebugRenderStates; ++i) paused.U32();
    EXPECT_EQ(paused.U32(), 0xFFFFFFu) << "the draw colour: white";
    EXPECT_EQ(paused.U32(), 255u) << "the draw alpha";
    EXPECT_EQ(paused.U32(), 0u);
    const uint32_t textures = paused.U32();
    const uint32_t surfaces = paused.U32();
    EXPECT_GE(surfaces, 1u) << "the game's surface";
    // One 4-byte id for each texture comes before the surfaces, which are pairs of surface id and
    // colour texture id.
    paused.Skip(size_t(textures) * 4);
    bool foundSurface = false;
    for (uint32_t i = 0; i < surfaces; ++i) {
        const int32_t id = paused.S32();
        const int32_t colour = paused.S32();
        // The lookup runs only for the game's own surface, which is known to exist. Other surfaces
        // in the list are read past.
        if (id == g_made.surface) foundSurface = colour == GR_Surface_Get(id)->colourTexture;
    }
    EXPECT_TRUE(foundSurface);
    EXPECT_EQ(paused.String(), "an error report");
    EXPECT_TRUE(paused.ok() && paused.AtEnd());
    EXPECT_FALSE(Debug_Link().hasPendingMessage) << "handed over once";

    // Flags 0 while paused: every part left out but the markers.
    DebugDecoder bare(Ask(11, Data().U32(0).bytes));
    EXPECT_EQ(bare.U32(), 1u);
    bare.U32();
    bare.U64();
    bare.U64();
    EXPECT_EQ(bare.U32(), 0u) << "globals";
    bare.String();
    for (int i = 0; i < 6; ++i) bare.U32();
    EXPECT_EQ(bare.U32(), 0u) << "instances";
    EXPECT_EQ(bare.U32(), 0u) << "render state";
    EXPECT_EQ(bare.U32(), 0u);
    EXPECT_EQ(bare.U32(), 0u) << "textures and surfaces";
    EXPECT_EQ(bare.String(), "");
    EXPECT_TRUE(bare.ok() && bare.AtEnd());

    ASSERT_TRUE(debugger_->Send(4));
    for (int i = 0; i < 50 && Debug_IsPaused(); ++i) Step(1);
    EXPECT_FALSE(Debug_IsPaused()) << "resumed over the wire";
}

TEST_F(DebugCommandsHarness, InstancesStructsAndArraysByIdAndAddress) {
    CONNECT_OR_SKIP();
    // The first word is the number of ids. For each id the reply repeats it and then gives 1 and a
    // record, or 0 and nothing. -5 travels as 4294967291 and must be treated as missing, not used
    // as an index.
    DebugDecoder byId(Ask(7, Data().U32(3).U32(100001).U32(999999).U32(uint32_t(-5)).bytes));
    ASSERT_EQ(byId.U32(), 3u);
    EXPECT_EQ(byId.U32(), 100001u);
    ASSERT_EQ(byId.U32(), 1u) << "live";
    const debug_client::DecodedInstance record = debug_client::ReadInstanceRecord(byId);
    EXPECT_EQ(record.id, 100001u);
    EXPECT_EQ(record.objectIndex, 0u);
    EXPECT_EQ(byId.U32(), 999999u);
    EXPECT_EQ(byId.U32(), 0u) << "missing";
    EXPECT_EQ(byId.U32(), uint32_t(-5));
    EXPECT_EQ(byId.U32(), 0u) << "negative";
    EXPECT_TRUE(byId.ok() && byId.AtEnd());

    // Addresses taken from the game state's values.
    const std::vector<DecodedVariable> globals = Globals();
    ASSERT_NE(Global(globals, "g_probe"), nullptr);
    ASSERT_NE(Global(globals, "g_list"), nullptr);
    // For a struct or array the value's word is its address, and the later requests send that
    // address back to name the object.
    const uint64_t probe = Global(globals, "g_probe")->value.word;
    const uint64_t array = Global(globals, "g_list")->value.word;
    ASSERT_EQ(Global(globals, "g_list")->value.Kind(), uint32_t(VALUE_ARRAY));
    // Has the look of an aligned 64-bit pointer, so it cannot be turned down for its form alone.
    // The runner has to find that no live object is there without reading it.
    const uint64_t madeUp = 0x00007F0000001230ull;

    DebugDecoder members(Ask(8, Data().U32(3).U64(probe).U64(madeUp).U64(0).bytes));
    ASSERT_EQ(members.U32(), 3u);
    EXPECT_EQ(members.U64(), probe);
    ASSERT_EQ(members.U32(), 1u);
    // The struct's own member, then its prototypes' (toString).
    const std::vector<DecodedVariable> fields = debug_client::ReadMembers(members);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0].name, "hp");
    EXPECT_EQ(fields[0].value.real, 7.0);
    EXPECT_EQ(members.U64(), madeUp);
    EXPECT_EQ(members.U32(), 0u) << "no live object there";
    EXPECT_EQ(members.U64(), 0u);
    EXPECT_EQ(members.U32(), 0u) << "null";
    EXPECT_TRUE(members.ok() && members.AtEnd());

    // Each entry is an address and a start index. The answer repeats both, with the whole length
    // between them, then gives the number of values and the values. The probe is a live struct,
    // which shows that being live is not enough: the object must be an array.
    DebugDecoder arrays(Ask(12, Data().U32(3).U64(array).U32(0).U64(madeUp).U32(0).U64(probe).U32(0).bytes));
    ASSERT_EQ(arrays.U32(), 3u);
    EXPECT_EQ(arrays.U64(), array);
    EXPECT_EQ(arrays.U32(), 3u);
    EXPECT_EQ(arrays.U32(), 0u);
    ASSERT_EQ(arrays.U32(), 3u);
    for (double expected : {10.0, 20.0, 30.0}) EXPECT_EQ(arrays.Value().real, expected);
    for (uint64_t notAnArray : {madeUp, probe}) {
        EXPECT_EQ(arrays.U64(), notAnArray);
        EXPECT_EQ(arrays.U32(), 0u);
        EXPECT_EQ(arrays.U32(), 0u);
        EXPECT_EQ(arrays.U32(), 0u) << "length 0: nothing read there";
    }
    EXPECT_TRUE(arrays.ok() && arrays.AtEnd());

    // One batch asking twice: both answered from the packet's one table.
    DebugDecoder twice(Ask(19, Data().U32(2).U32(8).U32(1).U64(probe).U32(12).U32(1).U64(array).U32(0).bytes));
    EXPECT_EQ(twice.U32(), 2u);
    EXPECT_EQ(twice.U32(), 8u);
    EXPECT_EQ(twice.U32(), 1u);
    EXPECT_EQ(twice.U64(), probe);
    EXPECT_EQ(twice.U32(), 1u);
    debug_client::ReadMembers(twice);
    EXPECT_EQ(twice.U32(), 12u);
    EXPECT_EQ(twice.U32(), 1u);
    EXPECT_EQ(twice.U64(), array);
    EXPECT_EQ(twice.U32(), 3u);

    // Once the game drops the struct and the array and the collector frees
    // them, their addresses name nothing.
    vnl::SetGlobal(vnl_global_g_probe, vnl::Value());
    vnl::SetGlobal(vnl_global_g_list, vnl::Value());
    RValue collected = CallReleasing("gc_collect", {});
    RValue_Free(&collected);
    // Gives the collector frames in which to finish before the old addresses are asked about.
    Step(2);
    DebugDecoder gone(Ask(19, Data().U32(2).U32(8).U32(1).U64(probe).U32(12).U32(1).U64(array).U32(0).bytes));
    EXPECT_EQ(gone.U32(), 2u);
    EXPECT_EQ(gone.U32(), 8u);
    EXPECT_EQ(gone.U32(), 1u);
    EXPECT_EQ(gone.U64(), probe);
    EXPECT_EQ(gone.U32(), 0u) << "freed";
    EXPECT_EQ(gone.U32(), 12u);
    EXPECT_EQ(gone.U32(), 1u);
    EXPECT_EQ(gone.U64(), array);
    EXPECT_EQ(gone.U32(), 0u) << "freed";
}

// An array longer than a reply's cap, named many times in one request: each
// answer keeps the whole length but sends only the capped first values, so
// the reply grows with the request, not with the array times the request.
// An array of the cap's length still goes whole.
TEST_F(DebugCommandsHarness, ALongArrayNamedManyTimesIsAnsweredCapped) {
    // With the longest array this asks for 200 x (3 x cap + 7) values in all. The reply may hold
    // no more than 200 x cap of them.
    constexpr uint32_t kAsked = 200;
    const struct {
        int32_t length;
        uint32_t sent;
    } cases[] = {{kDebugArrayValues * 3 + 7, uint32_t(kDebugArrayValues)},
                 {kDebugArrayValues, uint32_t(kDebugArrayValues)},
                 {5, 5}};
    for (const auto& c : cases) {
        // The global keeps the array live; its address is the one the value
        // replies give.
        const vnl::Value made =
            vnl::Value::Adopt(CallRegisteredTaking("array_create", RealArguments({double(c.length), 4.5})));
        ASSERT_EQ(made.Kind(), uint32_t(VALUE_ARRAY));
        // Takes the place of the array from the previous case, which the global then no longer
        // holds.
        vnl::SetGlobal(vnl_global_g_list, made);
        const uint64_t array = uint64_t(reinterpret_cast<uintptr_t>(made.Raw()->ptr));
        Data request;
        request.U32(kAsked);
        for (uint32_t i = 0; i < kAsked; ++i) request.U64(array).U32(0);

        DebugDecoder in(Direct(12, request.bytes));
        ASSERT_EQ(in.U32(), kAsked) << c.length;
        for (uint32_t i = 0; i < kAsked && in.ok(); ++i) {
            EXPECT_EQ(in.U64(), array);
            EXPECT_EQ(in.U32(), uint32_t(c.length)) << "the whole length";
            EXPECT_EQ(in.U32(), 0u);
            // Fatal, because a wrong count would put every read after it out of step and bury the
            // real failure.
            ASSERT_EQ(in.U32(), c.sent) << "the values that follow, of " << c.length;
            for (uint32_t k = 0; k < c.sent; ++k) EXPECT_EQ(in.Value().real, 4.5);
        }
        EXPECT_TRUE(in.ok() && in.AtEnd()) << c.length;
    }
}

TEST_F(DebugCommandsHarness, DataStructureContentsAndTheElementSetter) {
    CONNECT_OR_SKIP();
    const uint32_t list = uint32_t(g_made.list);
    // Each entry is kind, id and start index. The start of -1 is answered as 0. For the missing
    // map kDebugNone stands in place of the length, and neither count nor values follow it.
    DebugDecoder contents(Ask(13, Data().U32(2).U32(DEBUG_DS_LIST).U32(list).U32(uint32_t(-1))
                                      .U32(DEBUG_DS_MAP).U32(999).U32(0).bytes));
    ASSERT_EQ(contents.U32(), 2u);
    EXPECT_EQ(contents.U32(), uint32_t(DEBUG_DS_LIST));
    EXPECT_EQ(contents.U32(), list);
    EXPECT_EQ(contents.U32(), 0u) << "a negative start answers 0";
    EXPECT_EQ(contents.U32(), 2u);
    ASSERT_EQ(contents.U32(), 2u);
    EXPECT_EQ(contents.Value().real, 1.0);
    EXPECT_EQ(contents.Value().real, 2.0);
    EXPECT_EQ(contents.U32(), uint32_t(DEBUG_DS_MAP));
    EXPECT_EQ(contents.U32(), 999u);
    EXPECT_EQ(contents.U32(), 0u);
    EXPECT_EQ(contents.U32(), kDebugNone) << "no such map";
    EXPECT_TRUE(contents.ok() && contents.AtEnd());

    // The words are kind, id, two index words, the type of the value and the value itself. Type 1
    // is a string, sent as its length and then its bytes without a closing zero. Type 0, used
    // below, is an 8-byte real.
    const std::string setString =
        Data().U32(DEBUG_DS_LIST).U32(list).U32(1).U32(0).U32(1).U32(3).Raw("abc").bytes;
    EXPECT_EQ(DebugDecoder(Ask(17, setString)).U32(), 1u);
    // Read back through the game's own function, so the test sees what the game would see and not
    // just the setter's answer.
    RValue stored = CallReleasing("ds_list_find_value", {RealArgument(list), RealArgument(1)});
    ASSERT_EQ(RValue_Kind(&stored), VALUE_STRING);
    EXPECT_STREQ(stored.str->text, "abc");
    RValue_Free(&stored);

    const std::string setReal = Data().U32(DEBUG_DS_LIST).U32(list).U32(0).U32(0).U32(0).F64(2.5).bytes;
    EXPECT_EQ(DebugDecoder(Ask(17, setReal)).U32(), 1u);
    EXPECT_EQ(CallNumber("ds_list_find_value", {RealArgument(list), RealArgument(0)}), 2.5);
    // The list has two elements, so index 2 is the first one outside. The setter answers 0 there
    // and does not make the list longer.
    const std::string outside = Data().U32(DEBUG_DS_LIST).U32(list).U32(2).U32(0).U32(0).F64(1).bytes;
    EXPECT_EQ(DebugDecoder(Ask(17, outside)).U32(), 0u) << "past the list's end";
    const std::string unknownKind = Data().U32(9).U32(list).U32(0).U32(0).U32(0).F64(1).bytes;
    EXPECT_EQ(DebugDecoder(Ask(17, unknownKind)).U32(), 0u);
}

TEST_F(DebugCommandsHarness, BufferChunksAndTexturePixels) {
    CONNECT_OR_SKIP();
    const uint32_t buffer = uint32_t(g_made.buffer);
    // Pairs of buffer id and chunk number. Chunks 5 and 4194304 both lie past the end of the 3000
    // bytes and must both give the last chunk, 952 bytes from offset 2048. For the unknown buffer
    // kDebugNone follows its id, then nothing.
    DebugDecoder chunks(Ask(16, Data().U32(3).U32(buffer).U32(5).U32(buffer).U32(4194304).U32(999).U32(0).bytes));
    ASSERT_EQ(chunks.U32(), 3u);
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_EQ(chunks.U32(), buffer);
        EXPECT_EQ(chunks.U32(), uint32_t(kBufferBytes));
        EXPECT_EQ(chunks.U32(), uint32_t(buffer_fixed));
        EXPECT_EQ(chunks.U32(), 1u) << "alignment";
        chunks.U32();  // position
        EXPECT_EQ(chunks.U32(), 2048u) << "the last chunk (" << asked << ")";
        ASSERT_EQ(chunks.U32(), 952u);
        bool same = true;
        // Gathers the 952 comparisons into one flag, so a wrong chunk is reported once and not
        // byte by byte. Reading through bytes() does not move the decoder, hence the Skip after
        // it.
        for (uint32_t i = 0; i < 952; ++i) same = same && uint8_t(chunks.bytes()[chunks.at() + i]) == (2048 + i) % 256;
        EXPECT_TRUE(same);
        chunks.Skip(952);
    }
    EXPECT_EQ(chunks.U32(), 999u);
    EXPECT_EQ(chunks.U32(), kDebugNone);
    EXPECT_TRUE(chunks.ok() && chunks.AtEnd());

    const uint32_t surface = uint32_t(g_made.surface);
    const int32_t texture = GR_Surface_Get(g_made.surface)->colourTexture;
    // Pairs of an id and a word telling what the id is: 0 for a surface, 1 for a texture. The same
    // picture is asked for both ways. Asked by texture, the reply gives -1 as the surface, and an
    // id not found gives a lone -1.
    DebugDecoder pixels(Ask(18, Data().U32(3).U32(surface).U32(0).U32(uint32_t(texture)).U32(1).U32(4242).U32(0).bytes));
    ASSERT_EQ(pixels.U32(), 3u);
    for (int32_t expectedSurface : {g_made.surface, -1}) {
        EXPECT_EQ(pixels.S32(), texture);
        EXPECT_EQ(pixels.S32(), expectedSurface);
        EXPECT_EQ(pixels.U32(), uint32_t(kSurfaceWidth));
        EXPECT_EQ(pixels.U32(), uint32_t(kSurfaceHeight));
        ASSERT_EQ(pixels.U32(), uint32_t(kSurfaceBytes));
        std::string expected;
        for (int32_t i = 0; i < kSurfaceBytes; ++i) expected.push_back(char(SurfaceByte(i)));
        EXPECT_EQ(pixels.bytes().substr(pixels.at(), size_t(kSurfaceBytes)), expected) << "the game's bytes";
        pixels.Skip(size_t(kSurfaceBytes));
    }
    EXPECT_EQ(pixels.S32(), -1) << "no such surface";
    EXPECT_TRUE(pixels.ok() && pixels.AtEnd());
}

TEST_F(DebugCommandsHarness, ABatchAnswersAFlexPanelNodeThatAloneIsUnknown) {
    CONNECT_OR_SKIP();
    // The capture has to be on before the requests go out, or the console lines about unknown
    // commands could not be found below.
    Debug_SetConsoleCapture(true);
    RValue node = CallReleasing("flexpanel_create_node", {TextArgument("{\"name\":\"panel\",\"width\":10}")});
    ASSERT_EQ(RValue_Kind(&node), VALUE_REF);
    const uint32_t id = uint32_t(RValue_RefIndex(&node));
    ASSERT_NE(FlexPanel_NodeById(int32_t(id)), nullptr);

    // The node ids are 8 bytes wide, but the low 32 bits name the node. The extra high bits check
    // this, and also that the reply repeats the id as it was sent. Command 6 stands between two
    // known ones to show that the batch goes on after it.
    const std::string batch = Data()
                                  .U32(3)
                                  .U32(22).U32(2).U64(0xABCD00000000ull | id).U64(77777)
                                  .U32(6)
                                  .U32(7).U32(1).U32(100001)
                                  .bytes;
    DebugDecoder in(Ask(19, batch));
    ASSERT_EQ(in.U32(), 3u);
    EXPECT_EQ(in.U32(), 22u);
    ASSERT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U64(), 0xABCD00000000ull | id);
    ASSERT_EQ(in.U32(), 1u) << "the node's struct";
    bool named = false;
    for (const DecodedVariable& member : debug_client::ReadMembers(in)) {
        named = named || (member.name == "name" && member.value.text == "panel");
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(in.U64(), 77777u);
    EXPECT_EQ(in.U32(), 0u) << "no such node";
    // An unknown command is repeated without data and takes no data words from the request, so the
    // reader is already at the next command.
    EXPECT_EQ(in.U32(), 6u) << "stepping is not known here: no data";
    EXPECT_EQ(in.U32(), 7u);
    ASSERT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 100001u);
    EXPECT_EQ(in.U32(), 1u);
    debug_client::ReadInstanceRecord(in);
    EXPECT_TRUE(in.ok() && in.AtEnd());
    EXPECT_NE(Debug_TakeConsoleCapture().find("Debug_ReadCommand: unknown command 6\n"), std::string::npos);

    // Alone, 22 is unknown and answered by nothing; the next request still is.
    ASSERT_TRUE(debugger_->Send(22, Data().U32(1).U64(id).bytes));
    // Ask checks the command in the reply. Had 22 been answered, that reply would be read first
    // and the check for 7 would fail.
    EXPECT_EQ(DebugDecoder(Ask(7, Data().U32(0).bytes)).U32(), 0u);
    EXPECT_NE(Debug_TakeConsoleCapture().find("ProcessDebugPacket called with unknown command 22\n"),
              std::string::npos);
    RValue_Free(&node);
}

TEST_F(DebugCommandsHarness, RestartGoesBackToTheFirstRoomAndResumes) {
    CONNECT_OR_SKIP();
    RValue none = CallReleasing("room_goto", {RealArgument(1)});
    RValue_Free(&none);
    // The change of room takes place as frames run, not inside the room_goto call.
    Step(2);
    ASSERT_EQ(g_RunRoom.currentRoom, 1);
    // Empties the queue first, so the restart message found at the end stems from this test's
    // restart.
    Debug_TakeEventMessages(nullptr);
    ASSERT_TRUE(debugger_->Send(3));
    for (int i = 0; i < 50 && !Debug_IsPaused(); ++i) Step(1);
    ASSERT_TRUE(Debug_IsPaused());

    // Sent while the game is paused, so the test also covers that a restart is still heard then
    // and ends the pause.
    ASSERT_TRUE(debugger_->Send(14));
    for (int i = 0; i < 50 && g_creates < 2; ++i) Step(1);
    EXPECT_EQ(g_creates, 2) << "the game started again";
    EXPECT_EQ(g_RunRoom.currentRoom, 0) << "the first room";
    EXPECT_FALSE(Debug_IsPaused()) << "a paused game resumes";
    EXPECT_FALSE(Debug_Link().breakpointsSuspended) << "put back after the restart's switch";
    // Asked over the same connection as before, which shows that the link to the debugger outlives
    // the restart.
    const Status status = ReadStatus(Ask(1, Data().U32(1).U32(0).bytes));
    bool restarted = false;
    for (const auto& message : status.messages) {
        restarted = restarted || (message.first == DEBUG_EVENT_GAME && message.second == "Game restarted");
    }
    EXPECT_TRUE(restarted);
}

TEST_F(DebugCommandsHarness, QuitThenDisconnectEndsTheServer) {
    CONNECT_OR_SKIP();
    Debug_SetConsoleCapture(true);
    ASSERT_TRUE(debugger_->Send(20));
    // The quit command sets a flag in the link and no more. The server goes once the debugger has
    // left as well.
    for (int i = 0; i < 50 && !Debug_Link().quitRequested; ++i) Step(1);
    EXPECT_TRUE(Debug_Link().quitRequested);
    // Extra frames with the flag set, so the check that follows cannot pass merely because the
    // server had no time to close.
    Step(2);
    EXPECT_NE(Debug_Server(), nullptr) << "kept while the debugger is there";
    debugger_->Disconnect();
    for (int i = 0; i < 50 && Debug_Server() != nullptr; ++i) Step(1);
    EXPECT_EQ(Debug_Server(), nullptr);
    // Taken once into a string, because taking empties the capture and a second call would miss
    // the other line.
    const std::string console = Debug_TakeConsoleCapture();
    EXPECT_NE(console.find("Got Debugger quit command\n"), std::string::npos);
    EXPECT_NE(console.find("Killing debug server\n"), std::string::npos);
}

// Requests handed in directly, as the server hands them over: what they
// announce past their bytes, and memory that holds no live object, answer
// as holding nothing, and no read passes the packet's end.
TEST_F(DebugCommandsHarness, RequestsThatClaimMoreThanTheyHoldOrNameNoLiveMemory) {
    // One address close to zero, one that looks like an ordinary pointer, and one so near the top
    // that adding 16 to it wraps round to 0.
    const uint64_t madeUp[] = {0x10, 0x00007F0000001230ull, 0xFFFFFFFFFFFFFFF0ull};
    Data structs;
    structs.U32(3);
    for (uint64_t address : madeUp) structs.U64(address);
    Data arrays;
    arrays.U32(3);
    for (uint64_t address : madeUp) arrays.U64(address).U32(0);
    // The expected answers are built by hand: for a struct its address and 0, for an array its
    // address and zeros for length, start and number of values.
    std::string made;
    for (uint64_t address : madeUp) made += Data().U64(address).U32(0).bytes;
    std::string madeArrays;
    for (uint64_t address : madeUp) madeArrays += Data().U64(address).U32(0).U32(0).U32(0).bytes;
    // A count larger than the bytes can hold is answered as 0, even for entries that did arrive:
    // two ids announced and one sent gives no answer for that one. In the batch the first member
    // is answered so, and the rest is dropped, which is why the reply counts 1 and not 2.
    const struct {
        const char* what;
        uint32_t command;
        std::string data;
        std::string reply;
    } cases[] = {
        {"a million ids in 20 bytes", 7, Data().U32(1000000).bytes, Words({0})},
        {"ids cut short", 7, Data().U32(2).U32(100001).bytes, Words({0})},
        {"addresses cut short", 8, Data().U32(2).U64(1).bytes, Words({0})},
        {"made-up struct addresses", 8, structs.bytes, Words({3}) + made},
        {"made-up array addresses", 12, arrays.bytes, Words({3}) + madeArrays},
        {"a huge data-structure count", 13, Data().U32(0x40000000).U32(0).bytes, Words({0})},
        {"a negative buffer count", 16, Data().U32(uint32_t(-3)).bytes, Words({0})},
        {"a huge texture count", 18, Data().U32(0x7FFFFFFF).U32(0).bytes, Words({0})},
        {"a string block past the end", 17, Data().U32(0).U32(0).U32(0).U32(0).U32(1).U32(1000).Raw("ab").bytes,
         Words({0})},
        {"a setter without its value", 17, Data().U32(0).U32(0).U32(0).U32(0).U32(0).U32(1).bytes, Words({0})},
        {"a setter cut in its header", 17, Data().U32(0).U32(0).bytes, Words({0})},
        {"a status without its words", 1, std::string(), std::string()},
        {"a batch whose first member is cut short", 19, Data().U32(2).U32(7).U32(1000000).U32(7).U32(0).bytes,
         Words({1, 7, 0})},
    };
    for (const auto& c : cases) {
        const std::string reply = Direct(c.command, c.data);
        // A status reply holds values that change from run to run, so here it is enough that one
        // came although the request had no words.
        if (c.command == 1) {
            EXPECT_FALSE(reply.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(reply, c.reply) << c.what;
    }
}

// Calls the chunk arithmetic directly, with no runner. A size that divides evenly has a full last
// chunk, not an empty one: 2048 bytes asked for chunk 2 gives offset 1024 and length 1024. An
// empty buffer gives 0 and 0.
TEST(DebugBufferChunks, ChunkNumbersPastTheEndGiveTheLastChunk) {
    const struct {
        uint32_t size, chunk, offset, length;
    } cases[] = {
        {3000, 0, 0, 1024},    {3000, 2, 2048, 952},     {3000, 5, 2048, 952},
        {3000, 4194304, 2048, 952},  // 4194304 x 1024 wraps to 0 in 32 bits
        {3000, 4194306, 2048, 952}, {2048, 1, 1024, 1024}, {2048, 2, 1024, 1024},
        {0, 0, 0, 0},          {0, 7, 0, 0},             {1, 0xFFFFFFFF, 0, 1},
    };
    for (const auto& c : cases) {
        // 99 is not expected in any of the cases, so a result that the function leaves unwritten
        // is noticed.
        uint32_t offset = 99;
        uint32_t length = 99;
        Debug_BufferChunk(c.size, c.chunk, &offset, &length);
        EXPECT_EQ(offset, c.offset) << c.size << " chunk " << c.chunk;
        EXPECT_EQ(length, c.length) << c.size << " chunk " << c.chunk;
    }
}

}  // namespace debug_commands_tests
