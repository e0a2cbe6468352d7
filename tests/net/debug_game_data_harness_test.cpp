// The game-data and side-file replies on the real runner's start-up, no
// service faked, checked section by section against the data file that
// tools/databuild wrote; and a debugger over loopback that logs in, asks for
// both and leaves. A normal run of the same data opens no socket.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/app/debug_game_data.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/data/buffer.h"
#include "runner/debug/debug_link.h"
#include "runner/gamedata/debug_info.h"
#include "runner/net/debug_encodings.h"
#include "runner/net/debug_service.h"
#include "runner/net/socket_table.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/debug_client.h"
#include "tests/support/manifest_game_run.h"

namespace debug_game_data_tests {

using debug_client::DebugDecoder;
using debug_client::GameData;

// The order sets the slots: the event is entry 0 and the script entry 1, which is the order in
// which the script section is checked below.
#define GAME_DATA_MANIFEST(X) X(Event, vnl_Object_obj_events_Step_0) X(Script, vnl_Script_scr_probe)

VNL_MANIFEST_DECLARE(GAME_DATA_MANIFEST)
VNL_MANIFEST_NAMES(kGameDataManifest, GAME_DATA_MANIFEST);

// The step event has no effect of its own. Its code entry also serves as the creation code of an
// instance and as the code of a time-line moment.
void vnl_Object_obj_events_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_events_Step_0", self, other);
}
// Returns the caller's result untouched; the script exists so that the script section has one used
// slot.
RValue* vnl_Script_scr_probe(CInstance*, CInstance*, RValue* result, int32_t, RValue**) { return result; }

VNL_MANIFEST_TABLE(g_gameDataTable, GAME_DATA_MANIFEST);

// The descriptor for both the fixture and the link test, copied from the one built over the table
// above.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_gameDataTable, int32_t(std::size(g_gameDataTable)));
}

// Two objects (one with a step event, one without), one room without
// creation code whose second instance has some, an empty time-line slot and
// one with a moment.
databuild::Description Game() {
    databuild::ObjectDescription withEvents;
    withEvents.name = "obj_events";
    // Event list 3, number 0, code entry 0; the decoded object has to show the same three numbers.
    withEvents.events = {{3, 0, 0}};
    databuild::ObjectDescription without;
    without.name = "obj_plain";
    databuild::Description game = OneRoomGame({withEvents, without});
    // The manifest is applied once the objects are in place, so that the game data and the
    // compiled table share the same names. Code entry 0, used below, is then the step event.
    databuild::ApplyManifest(kGameDataManifest, std::size(kGameDataManifest), &game);
    // The second instance has creation code (the step event's code).
    (*game.rooms)[0].instances[1].creationCode = 0;
    databuild::TimelineDescription empty;
    empty.present = false;
    databuild::TimelineDescription line;
    line.name = "tl_probe";
    // One moment at time 5 that runs code entry 0.
    line.moments = {{5, 0}};
    game.timelines = std::vector<databuild::TimelineDescription>{empty, line};
    return game;
}

// Returns the whole reply as built. Its first 12 bytes are the magic, the total size and the
// command, which is why callers cut off 12 bytes before decoding the sections.
std::string Reply(const std::function<void(IBuffer*)>& build) {
    Buffer_Standard buffer(64, buffer_grow, 1);
    build(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.position));
}

using Collected = debug_client::CollectingSocket;

class DebugGameData : public testing::Test {
protected:
    // The game is started again for each test, because building the reply moves the name boundary.
    void SetUp() override {
        run_.emplace(DescriptorInit);
        ASSERT_TRUE(run_->Start(Game()));
    }
    // The run is shut down and destroyed before the boundary is checked, since it is the shutdown
    // that resets it. Debug information loaded by a test is freed here so that the next test
    // begins without any.
    void TearDown() override {
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
        DebugInfo_Free();
        EXPECT_EQ(Debug_NameBoundary(), 0) << "the shutdown forgets the boundary";
    }
    std::optional<ManifestGameRun> run_;
};

TEST_F(DebugGameData, SectionBySectionAgainstTheDataFile) {
    const std::string reply = Reply(Debug_BuildGameData);
    DebugDecoder header(reply);
    EXPECT_EQ(header.U32(), kDebugReplyMagic);
    // The size covers the complete reply, including the three header words.
    EXPECT_EQ(header.U32(), uint32_t(reply.size())) << "the total size filled in";
    EXPECT_EQ(header.U32(), 2u);
    const GameData data = debug_client::DecodeGameData(reply.substr(12));
    ASSERT_TRUE(data.ok) << data.failedIn;
    // Tags arrive as their characters reversed: VER_ as "_REV".
    EXPECT_EQ(reply.substr(12, 4), "_REV");
    // Both the set of sections and their order are fixed here; the decoder records each tag as it
    // meets it.
    EXPECT_EQ(data.tags, (std::vector<uint32_t>{kDebugTagVersion, kDebugTagCode, kDebugTagObjects, kDebugTagScripts,
                                                kDebugTagFunctions, kDebugTagRooms, kDebugTagUILayers,
                                                kDebugTagTimelines}));
    EXPECT_EQ(data.version, 22u);
    EXPECT_EQ(data.os, 0u);

    // Objects: the step event of the first with its code; 15 empty lists of
    // the second.
    ASSERT_GE(data.objects.size(), 2u);
    const debug_client::GameDataObject& events = data.objects[0];
    EXPECT_EQ(events.name, "obj_events");
    // Each object has 15 event lists, one for each event type, and an empty list is still sent as
    // a zero count.
    ASSERT_EQ(events.events.size(), 15u);
    ASSERT_EQ(events.events[3].size(), 1u);
    EXPECT_EQ(events.events[3][0].number, 0u);
    EXPECT_EQ(events.events[3][0].code.codeIndex, 0u);
    EXPECT_EQ(events.events[3][0].code.address, 0u) << "native code has no byte-code address";
    EXPECT_EQ(events.events[3][0].name, "vnl_Object_obj_events_Step_0");
    EXPECT_EQ(events.flags & 2u, 2u) << "visible";
    const debug_client::GameDataObject& plain = data.objects[1];
    EXPECT_EQ(plain.name, "obj_plain");
    for (const auto& list : plain.events) EXPECT_TRUE(list.empty());
    // The name takes 4 bytes of length, 9 letters and a zero, 14 in all; 15 empty lists then add
    // 60 zero bytes.
    const std::string plainBytes = std::string("\x0A\0\0\0obj_plain\0", 14) + std::string(60, '\0');
    EXPECT_NE(reply.find(plainBytes), std::string::npos) << "15 u32 zeros after the name";

    // Scripts: the event's slot is empty, the script has its code.
    ASSERT_EQ(data.scripts.size(), 2u);
    EXPECT_EQ(data.scripts[0].codeIndex, 0xFFFFFFFFu);
    EXPECT_EQ(data.scripts[0].name, "<unused>");
    // An unused slot is the word -1, the length 9 and "<unused>" with its zero: 4 + 4 + 9 = 17
    // bytes.
    EXPECT_NE(reply.find(std::string("\xFF\xFF\xFF\xFF\x09\0\0\0<unused>\0", 17)), std::string::npos);
    EXPECT_EQ(data.scripts[1].name, "vnl_Script_scr_probe");

    // Code entries in list order, the built-ins by registry order.
    EXPECT_FALSE(data.code.empty());
    // The list must be as long as the registry; the name of entry 0 is then compared to show that
    // both start at the same function.
    ASSERT_EQ(int32_t(data.functions.size()), Function_Count());
    const char* first = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    Function_GetInfo(0, &first, &function, &argc);
    EXPECT_EQ(data.functions[0], first);

    // The room: no creation code, so no address; the instance with code
    // named "<null>" without a side file.
    ASSERT_EQ(data.rooms.size(), 1u);
    EXPECT_EQ(data.rooms[0].codeIndex, 0xFFFFFFFFu);
    // The room holds two instances, but the one without creation code is left out, so the list has
    // one entry, with id 100002.
    ASSERT_EQ(data.rooms[0].instances.size(), 1u);
    EXPECT_EQ(data.rooms[0].instances[0].id, 100002u);
    EXPECT_EQ(data.rooms[0].instances[0].code.codeIndex, 0u);
    EXPECT_EQ(data.rooms[0].instances[0].name, "<null>");
    EXPECT_TRUE(data.uiInstances.empty());

    // Time lines: the empty slot as "Unused" and no moments.
    ASSERT_EQ(data.timelines.size(), 2u);
    EXPECT_EQ(data.timelines[0].name, "Unused");
    EXPECT_TRUE(data.timelines[0].moments.empty());
    // Length 7, "Unused" with its zero, and a moment count of 0: 4 + 7 + 4 = 15 bytes.
    EXPECT_NE(reply.find(std::string("\x07\0\0\0Unused\0\0\0\0\0", 15)), std::string::npos);
    EXPECT_EQ(data.timelines[1].name, "tl_probe");
    ASSERT_EQ(data.timelines[1].moments.size(), 1u);
    EXPECT_EQ(data.timelines[1].moments[0].time, 5u);
    EXPECT_EQ(data.timelines[1].moments[0].code.codeIndex, 0u);
}

TEST_F(DebugGameData, TheNameBoundaryMovesPastTheNamesSent) {
    // This name has to exist before the reply is built, so that it is among the names sent.
    const int32_t before = Variable_FindOrAddName("dbg_before");
    const GameData data = debug_client::DecodeGameData(Reply(Debug_BuildGameData).substr(12));
    ASSERT_TRUE(data.ok) << data.failedIn;
    bool listed = false;
    for (const auto& [id, name] : data.variables) listed = listed || (id == before && name == "dbg_before");
    EXPECT_TRUE(listed);
    // Building the reply has a side effect: the boundary becomes the first id that was not sent.
    // With 10 member names it would be the base plus 10.
    EXPECT_EQ(Debug_NameBoundary(), kDebugVariableBase + Variable_MemberNameCount());

    // A variable made afterwards is sent by name, the earlier one by id.
    const int32_t after = Variable_FindOrAddName("dbg_after");
    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    // The two variables hold different values, so each match below checks the id or name together
    // with the value that belongs to it.
    RValue_AssignReal(ZQObjectBase_GetOrCreateMember(instance, before), 1);
    RValue_AssignReal(ZQObjectBase_GetOrCreateMember(instance, after), 2);
    DebugDecoder in(Reply([&](IBuffer* b) { Debug_WriteInstanceVariables(b, instance, true); }));
    const uint32_t count = in.U32();
    bool byId = false;
    bool byName = false;
    // The instance may have other variables, so the loop looks for both entries without expecting
    // a position or an exact count.
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        std::string name;
        const int32_t id = in.VariableId(&name);
        const double value = in.Value().real;
        byId = byId || (id == before && value == 1);
        byName = byName || (id == -1 && name == "dbg_after" && value == 2);
    }
    EXPECT_TRUE(byId);
    EXPECT_TRUE(byName);
}

TEST_F(DebugGameData, TheSideFileReplyWithAndWithoutAFile) {
    // Drops any debug information already loaded, so the first reply really is the one for no side
    // file.
    DebugInfo_Free();
    Collected none;
    Debug_SendZQDebug(&none, nullptr);
    // Without a file the reply is three words: the magic, the total size 12 and a zero.
    EXPECT_EQ(none.sent, debug_client::Words({kDebugReplyMagic, 12, 0}));

    // A side file with an INST table of one name: sent whole.
    databuild::ContainerWriter writer;
    databuild::ChunkBuilder& inst = writer.AddChunk("INST");
    inst.U32(1);
    // The count takes bytes 0 to 3 of the chunk and the pointer bytes 4 to 7, so the pointer is
    // aimed at offset 8, where the name is added next.
    inst.PointAt(inst.Placeholder(), 8);
    inst.Bytes("inst_a\0", 7);
    const std::vector<uint8_t> file = writer.Finish();
    const std::string side(file.begin(), file.end());
    ASSERT_TRUE(DebugInfo_LoadFromMemory(reinterpret_cast<const uint8_t*>(side.data()), side.size()));
    Collected block;
    Debug_SendZQDebug(&block, nullptr);
    // With a file, two header words come first and the file's bytes follow unchanged, so the size
    // is 8 plus the file's length and the zero word is gone.
    EXPECT_EQ(block.sent, debug_client::Words({kDebugReplyMagic, uint32_t(8 + side.size())}) + side);

    // The room instance's entry takes its name from the table.
    const GameData data = debug_client::DecodeGameData(Reply(Debug_BuildGameData).substr(12));
    ASSERT_TRUE(data.ok) << data.failedIn;
    ASSERT_EQ(data.rooms.size(), 1u);
    ASSERT_EQ(data.rooms[0].instances.size(), 1u);
    EXPECT_EQ(data.rooms[0].instances[0].name, "inst_a");
}

// The real start-up's link: made only by the test, on loopback.
TEST(DebugGameDataLink, ADebuggerLogsInAndReadsBothReplies) {
    // Uses its own run, because the link has to be opened, used and closed against one running
    // game.
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    for (int32_t slot = 0; slot < kSocketSlotCount; ++slot) {
        ASSERT_FALSE(SocketTable_Slot(slot).inUse) << "a normal run opens no socket";
    }
    // Stepping frames must not create a server by itself; the start-up only fills in the command
    // table checked below.
    run.harness.StepFrames(2);
    EXPECT_EQ(Debug_Server(), nullptr);
    EXPECT_EQ(Debug_CommandEntries().sendGameData, &Debug_SendGameData);

    // The probe finds out whether the machine can make the needed kind of socket. If not, the test
    // is skipped and not failed; if so, the probe is closed before the server is made.
    const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
    if (probe == kNetInvalidHandle) GTEST_SKIP() << "this machine makes no IPv6 sockets";
    PlatformNet_Calls().close(probe);
    const int32_t port = socket_tests::FreePort();
    ASSERT_EQ(Debug_CreateServer(port), 0);
    // Capture is switched on before the client connects, otherwise the connection message would be
    // missed.
    Debug_SetConsoleCapture(true);
    // The client gets a callback that steps the game one frame, since the runner answers only as
    // its frames run. It is declared after run and so destroyed before it, which keeps the
    // captured reference valid.
    debug_client::DebugTestClient debugger([&] { run.harness.StepFrames(1); });
    ASSERT_TRUE(debugger.Connect(port));
    // The runner notices the connection while stepping, so up to 50 frames are allowed; the limit
    // turns a lost connection into a failure and not an endless wait.
    for (int i = 0; i < 50 && !Debug_IsConnected(); ++i) run.harness.StepFrames(1);
    ASSERT_TRUE(Debug_IsConnected());
    EXPECT_NE(Debug_TakeConsoleCapture().find("Debugger connected\n"), std::string::npos);

    ASSERT_TRUE(debugger.Send(2));
    const std::optional<debug_client::DebugReply> gameData = debugger.ReadReply();
    ASSERT_TRUE(gameData.has_value());
    EXPECT_EQ(gameData->command, 2);
    // ReadReply has already taken off the header, so the data goes to the decoder without cutting
    // 12 bytes.
    const GameData data = debug_client::DecodeGameData(gameData->data);
    ASSERT_TRUE(data.ok) << data.failedIn;
    ASSERT_GE(data.objects.size(), 2u);
    EXPECT_EQ(data.objects[0].name, "obj_events");
    EXPECT_NE(Debug_TakeConsoleCapture().find(" code buffers added ("), std::string::npos);

    ASSERT_TRUE(debugger.Send(21));
    // The side-file reply has no command word after the size, and false tells the reader not to
    // expect one; the zero word is then the whole of its data.
    const std::optional<debug_client::DebugReply> side = debugger.ReadReply(false);
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->size, 12u) << "no side file beside the data";
    EXPECT_EQ(side->data, debug_client::Words({0}));

    debugger.Disconnect();
    // Leaving is also noticed during frames, so the loop steps until the link is seen as closed,
    // with the same limit.
    for (int i = 0; i < 50 && Debug_IsConnected(); ++i) run.harness.StepFrames(1);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_NE(Debug_TakeConsoleCapture().find("Debugger disconnected\n"), std::string::npos);
    // Capture is a global setting and is switched off so that later tests do not inherit it.
    Debug_SetConsoleCapture(false);
}

}  // namespace debug_game_data_tests
