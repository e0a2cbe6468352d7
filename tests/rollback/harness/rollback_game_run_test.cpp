// A rollback game in the real runner's start-up, no service faked: a sync
// test created as rollback_create_game creates it, run by the engine's own
// listener and frame step over a small game of managed objects whose events
// are native code. It shows the steps before the start, the start events,
// the frame counts, the pause of a time-sync wait, the rollback event, the
// players' objects, the guard on managed instances, the simulation's own
// random generator, the end and reset, and the sync test's reports of a
// state that does not repeat.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/app/rollback_game.h"
#include "runner/app/rollback_players.h"
#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/room.h"
#include "runner/core/run_clock.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/lib/random.h"
#include "runner/object/object_type.h"
#include "runner/rollback/input_definitions.h"
#include "runner/room/layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_error.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace rollback_game_run_test {
namespace {

// Runs a two-room game in the real runner and compares what its events see with the rollback state
// the engine holds. The runner calls the native functions in g_scripts, they write what they see
// into g_seen, and the tests read that record together with Rollback_Context() and
// g_RollbackState. A GameRun must come first, because building it clears g_seen; the switches in
// g_seen are set after that, then CreateSyncTest makes the session and Step moves the frames.
// Session events are also handed straight to the listener, with no step between. g_seen lies
// outside the saved state, so a re-run frame adds to it again.
constexpr int32_t kWalker = 100001;
constexpr int32_t kDrift = 100002;
// Object indices are positions in the list Game() builds: obj_walker is 0, obj_drift 1, then
// obj_player 2, obj_plain 3 and obj_held 4. Reordering that list means changing these numbers too.
constexpr int32_t kPlayerObject = 2;
constexpr int32_t kPlainObject = 3;
constexpr int32_t kManagedObject = 4;

// What the events saw; reset by each run.
struct Seen {
    int32_t steps = 0;  // walker Step events, re-runs included
    int32_t draws = 0;
    std::vector<bool> firstStarts;  // "first_start" of each start event
    std::vector<int64_t> eventIds;  // the rollback events' codes
    std::vector<int32_t> eventMembers;
    // One number for each walker Draw, taken before anything else that event may do with the room.
    std::vector<uint32_t> drawRandoms;
    std::string guardedWrite;  // the error of a managed write before the start
    std::string drawCreate;    // the error of a managed create in Draw
    std::string drawPlainCreate;
    int32_t playerCreates = 0;
    int32_t roomAt = -1;  // the walker's steps at which it asks for room 1 (-1: never)
    bool drift = false;   // the drift object reads a count outside the state
    bool createInDraw = false;
    // No rollback takes this count back, so a frame that runs twice reads two different numbers
    // from it.
    int32_t outside = 0;
    std::string console;
};
Seen g_seen;

int32_t Slot(const char* name) { return Variable_FindOrAddName(name); }

// A missing member, or one that is neither a real nor an int32, reads as 0. That lets WalkerStep
// count from nothing: the first running Step finds no "steps" and writes 0 + 1.
double Number(CInstance* self, const char* name) {
    const RValue* cell = self->FindMember(Slot(name));
    return cell != nullptr && (RValue_Kind(cell) == VALUE_REAL || RValue_Kind(cell) == VALUE_INT32)
               ? (RValue_Kind(cell) == VALUE_REAL ? cell->real : cell->v32)
               : 0;
}

void WalkerStep(CInstance* self, CInstance*) {
    // Counted before the look at running, so steps before the start, re-runs and steps after a
    // reset all show up here, while the "steps" member moves just in a running game.
    ++g_seen.steps;
    if (!Rollback_Context().running) {
        RValue value = RValue_MakeReal(1);
        // The write is expected to raise while the guard is up. RaisedMessage hands back the error
        // text, so the event goes on and the test can compare it; no error gives an empty string.
        g_seen.guardedWrite = RaisedMessage([&] { Variable_SetOnObject(self, Slot("hp"), ARRAY_NO_INDEX, &value); });
        return;
    }
    self->SetPosition(self->x + 1, self->y);
    self->AddRealByName("steps", Number(self, "steps") + 1, 0);
    // The simulation's own draws.
    self->AddRealByName("luck", double(Random_Int(1000)), 0);
    // The test uses the instance's own "steps", which goes back with a rollback, so a re-run asks
    // for the room at the same frame. The count is one ahead of the frame: with roomAt 4 the
    // request falls in frame 3. The check for room 0 keeps the walker of room 1, which counts from
    // nothing, from asking again at its own fourth step.
    if (g_seen.roomAt >= 0 && g_RunRoom.currentRoom == 0 && int32_t(Number(self, "steps")) == g_seen.roomAt)
        Run_RequestRoomSwitch(1);
}

void WalkerStart(CInstance*, CInstance*) {
    ZQObjectBase* param = Rollback_Context().eventParam;
    const RValue* first = param != nullptr ? param->FindMemberByName("first_start") : nullptr;
    // A missing struct or a missing "first_start" is recorded as false, so a true in the list
    // proves that the member was there and set.
    g_seen.firstStarts.push_back(first != nullptr && first->real != 0);
}

void WalkerRollbackEvent(CInstance*, CInstance*) {
    g_seen.eventIds.push_back(Rollback_Context().eventId);
    ZQObjectBase* param = Rollback_Context().eventParam;
    // Tells three cases apart: -1 when the event has no struct, 0 when the struct holds no
    // members, and otherwise the member count.
    g_seen.eventMembers.push_back(param == nullptr ? -1 : param->members == nullptr ? 0 : param->members->count);
}

void WalkerDraw(CInstance*, CInstance*) {
    ++g_seen.draws;
    g_seen.drawRandoms.push_back(Random_Int(1000000));
    if (!g_seen.createInDraw) return;
    // Cleared before the attempts, so one Draw makes them and later draws do not. Each attempt has
    // its own RaisedMessage, so the error of the managed create does not stop the plain one.
    g_seen.createInDraw = false;
    g_seen.drawCreate = RaisedMessage([] { Room_Current->CreateInstanceAtDepth(0, 0, 0, kManagedObject); });
    g_seen.drawPlainCreate = RaisedMessage([] { Room_Current->CreateInstanceAtDepth(0, 0, 0, kPlainObject); });
}

void DriftStep(CInstance* self, CInstance*) {
    // Waits for the running game, as a managed object may not be written before it. The count only
    // goes up, so a re-run writes another number than the first run did and the two states differ.
    if (g_seen.drift && Rollback_Context().running) self->AddRealByName("drift", double(++g_seen.outside), 0);
}

void PlayerCreate(CInstance*, CInstance*) { ++g_seen.playerCreates; }

// The order matters: the last number of each event in Game() is a position in this table. For
// example {8, 0, 3} of obj_walker is WalkerDraw and {0, 0, 5} of obj_player is PlayerCreate. An
// entry put in the middle shifts the ones after it.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_walker_Step_0", reinterpret_cast<CompiledFunction>(WalkerStep), nullptr},
    {"vnl_Object_obj_walker_Other_77", reinterpret_cast<CompiledFunction>(WalkerStart), nullptr},
    {"vnl_Object_obj_walker_Other_78", reinterpret_cast<CompiledFunction>(WalkerRollbackEvent), nullptr},
    {"vnl_Object_obj_walker_Draw_0", reinterpret_cast<CompiledFunction>(WalkerDraw), nullptr},
    {"vnl_Object_obj_drift_Step_0", reinterpret_cast<CompiledFunction>(DriftStep), nullptr},
    {"vnl_Object_obj_player_Create_0", reinterpret_cast<CompiledFunction>(PlayerCreate), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::ObjectDescription Object(const char* name, bool managed, std::vector<databuild::ObjectEvent> events) {
    databuild::ObjectDescription object;
    object.name = name;
    object.managed = managed;
    object.events = std::move(events);
    return object;
}

// Room 0: a walker and a drift object; room 1: a walker. Both have an
// "Instances" layer unless told otherwise.
databuild::Description Game(bool instancesLayer = true) {
    databuild::Description game = OneRoomGame({
        Object("obj_walker", true, {{3, 0, 0}, {7, 77, 1}, {7, 78, 2}, {8, 0, 3}}),
        Object("obj_drift", true, {{3, 0, 4}}),
        Object("obj_player", true, {{0, 0, 5}}),
        Object("obj_plain", false, {}),
        Object("obj_held", true, {}),
    });
    // A reference into the room list. The push_back below can move the rooms, so it must not be
    // used after that.
    auto& first = (*game.rooms)[0];
    first.instances.resize(2);
    first.layers[0].instances = {kWalker, kDrift};
    // Renamed before the copy is taken, so that both rooms go without the name.
    if (!instancesLayer) first.layers[0].name = "Floor";
    databuild::RoomDescription second = first;
    second.name = "rm_second";
    // Drops the drift object's entry and keeps the walker's, which then gets an id of its own, as
    // 100001 is already taken by the walker of room 0.
    second.instances.resize(1);
    second.instances[0].id = 100010;
    second.layers[0].instances = {100010};
    game.rooms->push_back(second);
    game.header->roomOrder = {0, 1};
    // The highest instance id the two rooms use; it has to follow when an instance with a higher
    // id is added.
    game.header->lastInstanceId = 100010;
    return game;
}

void Capture(const char* text) { g_seen.console += text; }

// The game started with a fresh record of what its events see.
class GameRun {
public:
    explicit GameRun(bool instancesLayer = true) : run_(Descriptor) {
        // The record is cleared before the start, so nothing the events write while the game
        // starts is lost. The console is captured from after the start, so start-up text does not
        // reach g_seen.console.
        g_seen = Seen{};
        started = run_.Start(Game(instancesLayer));
        Console_SetStdoutSink(Capture);
    }
    // The code is read when the run goes, so a test that expects an error may set exitCode as late
    // as its last line. EXPECT is used because an ASSERT cannot return from a destructor.
    ~GameRun() { EXPECT_EQ(run_.harness.Stop(), exitCode); }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    void Step(int32_t frames) { run_.harness.StepFrames(frames); }
    bool started = false;
    int32_t exitCode = 0;  // the code the run is expected to end with

private:
    ManifestGameRun run_;
};

// A sync test of one player as rollback_create_game makes it.
void CreateSyncTest(bool manualStart) {
    RollbackContext& c = Rollback_Context();
    // Both fields are set before the game is created. The ASSERT below leaves just this helper, so
    // a calling test goes on after a failure here.
    c.manualStart = manualStart;
    c.playerObject = kPlayerObject;
    ASSERT_TRUE(Rollback_CreateGame(1, ROLLBACK_SESSION_SYNC_TEST));
}

std::string Text(CInstance* instance, const char* name) {
    const RValue* cell = instance->FindMemberByName(name);
    if (cell == nullptr || RValue_Kind(cell) != VALUE_STRING || cell->str == nullptr || cell->str->text == nullptr)
        return "<none>";
    return cell->str->text;
}

// Null when the player has no entry, or when its id finds no instance. An entry can hold -1 while
// the player waits for its object, so tests that need to tell these cases apart read the map
// itself.
CInstance* PlayerInstance(int32_t player) {
    const auto& players = Rollback_Context().playerInstances;
    const auto found = players.find(player);
    return found == players.end() ? nullptr : Instance_FindById(found->second);
}

TEST(RollbackGameRun, AManualStartGuardsTheUpdateThenFramesCountFromTheStart) {
    GameRun run;
    ASSERT_TRUE(run.started);
    CreateSyncTest(true);
    EXPECT_TRUE(Run_HasFrameStepOverride());
    EXPECT_TRUE(g_RollbackState.rollbackMode);

    run.Step(3);
    EXPECT_EQ(g_seen.steps, 3) << "before the start only the update runs, once a step";
    EXPECT_EQ(Run_GetCurrentFrame(), 0);
    EXPECT_TRUE(g_seen.firstStarts.empty());
    EXPECT_EQ(g_seen.guardedWrite,
              "Writing to variable 'hp' in managed object 'obj_walker' which is read-only. Managed object can't be "
              "changed before the game has started");
    EXPECT_EQ(g_RollbackState.readOnlyLevel, 0) << "the guard is down between steps";
    EXPECT_EQ(g_seen.draws, 3);

    // With a manual start the session waits for this call; the three steps before it left the
    // frame count at 0.
    ASSERT_EQ(Rollback_Context().session->StartGame(), RollbackResult::Ok);
    testing::internal::CaptureStderr();
    run.Step(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_seen.firstStarts, std::vector<bool>{true});
    // Frames 0 to 4 have run, so the next one is 5 and the last confirmed one is 4. The walker's
    // member is 5 and not 8, because its three earlier steps returned at the guard; the draws are
    // 3 + 5 = 8.
    EXPECT_EQ(Run_GetCurrentFrame(), 5);
    EXPECT_EQ(Rollback_Context().currentFrame, 5);
    EXPECT_EQ(g_RollbackState.confirmedFrame, 4) << "the confirmed frame is one behind";
    EXPECT_EQ(Number(Instance_FindById(kWalker), "steps"), 5) << "re-runs start from the saved state";
    EXPECT_EQ(g_seen.draws, 8) << "a frame is drawn once";
    EXPECT_NE(g_seen.console.find("Game is running! You are player 0.\n"), std::string::npos);

    // The player object, on "Instances" with its variables, created once.
    CInstance* player = PlayerInstance(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->objectIndex, kPlayerObject);
    EXPECT_EQ(Text(player, "player_name"), "player 0");
    EXPECT_EQ(Text(player, "player_type"), "User");
    EXPECT_EQ(Number(player, "player_id"), 0);
    EXPECT_EQ(g_seen.playerCreates, 1);
    EXPECT_NE(Room_Current->FindLayerByName("Instances"), nullptr);
    EXPECT_EQ(Room_Current->GetInstanceLayerId(player->id), Room_Current->FindLayerByName("Instances")->id);

    // A time-sync wait in the future: no input, update or draw.
    const int32_t steps = g_seen.steps;
    const int32_t draws = g_seen.draws;
    // Run_Now counts microseconds, so this is ten seconds ahead and both steps fall inside the
    // wait.
    Rollback_Context().waitUntil = Run_Now() + 10000000;
    run.Step(2);
    EXPECT_EQ(g_seen.steps, steps);
    EXPECT_EQ(g_seen.draws, draws);
    EXPECT_EQ(Run_GetCurrentFrame(), 5);
    // A wait that is already over by the next step: that step clears it to 0 and runs its frame,
    // from 5 to 6.
    Rollback_Context().waitUntil = Run_Now();
    run.Step(1);
    EXPECT_EQ(Rollback_Context().waitUntil, 0);
    EXPECT_EQ(Run_GetCurrentFrame(), 6);

    // A player joining: its object, and the rollback event with an empty struct.
    SessionEvent joined{};
    joined.code = SESSION_EVENT_PLAYER_JOINED;
    joined.a = 1;
    Rollback_Listener().OnEvent(&joined);
    // The whole list is compared, so this also shows that nothing before it, the start included,
    // reached the walker's rollback event.
    EXPECT_EQ(g_seen.eventIds, std::vector<int64_t>{SESSION_EVENT_PLAYER_JOINED});
    EXPECT_EQ(g_seen.eventMembers, std::vector<int32_t>{0});
    ASSERT_NE(PlayerInstance(1), nullptr);
    EXPECT_EQ(Text(PlayerInstance(1), "player_name"), "local player 1");
}

TEST(RollbackGameRun, TheStartEventComesAgainAfterEachRoomChange) {
    GameRun run;
    ASSERT_TRUE(run.started);
    g_seen.roomAt = 4;
    CreateSyncTest(false);
    testing::internal::CaptureStderr();
    run.Step(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    // Two entries and no more: the re-run of a frame around the room change must not send the
    // start event again.
    EXPECT_EQ(g_seen.firstStarts, (std::vector<bool>{true, false}));
    EXPECT_NE(g_seen.console.find("Success sync_on_frame: 3, change room to 1.\n"), std::string::npos)
        << g_seen.console;
    EXPECT_EQ(Run_GetCurrentFrame(), 10);
    EXPECT_NE(PlayerInstance(0), nullptr) << "the new room has its player object";
}

TEST(RollbackGameRun, TwoHundredFramesOfADeterministicGameReportNoMismatch) {
    GameRun run;
    ASSERT_TRUE(run.started);
    CreateSyncTest(false);
    testing::internal::CaptureStderr();
    run.Step(200);
    // The walker's "luck" comes from the random generator and is part of the compared state, so
    // the silence also shows that the generator goes back with the state before a re-run.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Run_GetCurrentFrame(), 200);
    EXPECT_EQ(Number(Instance_FindById(kWalker), "steps"), 200);
}

TEST(RollbackGameRun, AVariableFedFromOutsideTheSimulationIsReportedWithDumpsAndItsDiff) {
    GameRun run;
    ASSERT_TRUE(run.started);
    g_seen.drift = true;
    CreateSyncTest(false);
    testing::internal::CaptureStderr();
    run.Step(4);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Frame 2 is the first one checked, so four steps are enough to see the report.
    EXPECT_NE(errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << errors;
    const std::string& console = g_seen.console;
    size_t dumps = 0;
    for (size_t at = console.find("** state summary **"); at != std::string::npos;
         at = console.find("** state summary **", at + 1))
        ++dumps;
    // One dump for each of the two states that are compared, hence at least two.
    EXPECT_GE(dumps, 2u) << console;
    EXPECT_NE(console.find("- obj_drift, x: "), std::string::npos);
    EXPECT_NE(console.find("drift"), std::string::npos);
    EXPECT_NE(console.find("varMap.drift"), std::string::npos) << console;
}

// Draws in one run of the game, with or without a rollback game running.
std::vector<uint32_t> DrawRandoms(bool withGame) {
    GameRun run;
    // EXPECT, since ASSERT needs a function that returns nothing.
    EXPECT_TRUE(run.started);
    if (withGame) CreateSyncTest(false);
    run.Step(20);
    return g_seen.drawRandoms;
}

// In a running game the walker's Step draws a number before its Draw does; without one it returns
// early and draws none. If both used one sequence, the two lists would differ from the first entry
// on.
TEST(RollbackGameRun, DrawTimeRandomNumbersAreTheSameWithAndWithoutAGame) {
    const std::vector<uint32_t> without = DrawRandoms(false);
    const std::vector<uint32_t> with = DrawRandoms(true);
    // Without the size check two empty lists would pass as equal.
    ASSERT_EQ(without.size(), 20u);
    EXPECT_EQ(with, without);
}

TEST(RollbackGameRun, CreatingAManagedInstanceInDrawIsRefusedAndAnUnmanagedOneIsNot) {
    GameRun run;
    ASSERT_TRUE(run.started);
    CreateSyncTest(false);
    // The game must be running first, so that the refusal comes from the Draw event and not from
    // the time before the start.
    run.Step(2);
    g_seen.createInDraw = true;
    run.Step(1);
    EXPECT_EQ(g_seen.drawCreate,
              "Unable to create managed object during draw or destroy event and before the rollback start event. "
              "Managed object can't be changed during the draw event");
    EXPECT_EQ(g_seen.drawPlainCreate, "");
    EXPECT_EQ(g_RollbackState.readOnlyLevel, 0) << "the raised error left the guard down";

    // Destroying a managed instance under the guard, and the create going on
    // when the error is suppressed.
    {
        ManagedObjectGuard guard("just now");
        EXPECT_EQ(RaisedMessage([] { Instance_DestroyNow(Instance_FindById(kDrift), false); }),
                  "Unable to destroy managed object during draw or destroy event and before the rollback start "
                  "event.");
        // With errors suppressed the same create is not cut short and gives an instance, although
        // the guard is still up.
        g_VMErrorState.suppressed = true;
        EXPECT_NE(Room_Current->CreateInstanceAtDepth(0, 0, 0, kManagedObject), nullptr);
        g_VMErrorState.suppressed = false;
    }
    EXPECT_EQ(g_RollbackState.readOnlyLevel, 0);
}

double Member(const char* name) {
    const RValue* cell = Rollback_Context().eventParam->FindMemberByName(name);
    // No case expects -1000, so a missing key cannot pass for the expected 0 of "total" or
    // "player_id". The struct itself must exist: eventParam is used without a check.
    if (cell == nullptr) return -1000;
    return RValue_Kind(cell) == VALUE_INT32 ? cell->v32 : cell->real;
}

TEST(RollbackGameRun, SessionEventsGiveTheirMessagesEffectsAndStructs) {
    GameRun run;
    ASSERT_TRUE(run.started);
    CreateSyncTest(false);
    run.Step(2);
    struct Case {
        SessionEvent event;
        const char* message;
        std::vector<std::pair<const char*, double>> keys;
    };
    const auto event = [](int32_t code, int32_t a, int32_t b, int32_t c) {
        SessionEvent e{};
        e.code = code;
        e.a = a;
        e.b = b;
        e.c = c;
        return e;
    };
    // Progress is count over total: 1 of 4 gives 25%. The listed keys are checked; further members
    // of a struct would go unnoticed.
    const Case cases[] = {
        {event(SESSION_EVENT_CONNECTED, 3, 0, 0), "Connected to player 3.\n", {{"player_id", 3}}},
        {event(SESSION_EVENT_SYNCHRONISING, 3, 1, 4), "Synchronizing with player 3, progress: 25%\n",
         {{"player_id", 3}, {"count", 1}, {"total", 4}}},
        // A total of 0 shows no progress instead of dividing by it.
        {event(SESSION_EVENT_SYNCHRONISING, 3, 1, 0), "Synchronizing with player 3, progress: 0%\n",
         {{"total", 0}}},
        {event(SESSION_EVENT_SYNCHRONISED, 3, 0, 0), "Synchronized with player 3.\n", {{"player_id", 3}}},
        {event(SESSION_EVENT_INTERRUPTED, 0, 250, 0), "Connection to player 0 interrupted, timeout: 250\n",
         {{"player_id", 0}, {"timeout", 250}}},
        {event(SESSION_EVENT_RESUMED, 0, 0, 0), "Connection to player 0 resumed.\n", {{"player_id", 0}}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a message or code left by the one before cannot satisfy
        // the checks. The struct is still on the context after OnEvent returns, which Member
        // relies on.
        g_seen.console.clear();
        g_seen.eventIds.clear();
        Rollback_Listener().OnEvent(&c.event);
        EXPECT_NE(g_seen.console.find(c.message), std::string::npos) << c.message << g_seen.console;
        EXPECT_EQ(g_seen.eventIds, std::vector<int64_t>{c.event.code});
        for (const auto& [key, value] : c.keys) EXPECT_EQ(Member(key), value) << c.message << key;
    }
    // The last case was player 0 resuming, so its status replaces the one the interruption left.
    EXPECT_EQ(Rollback_Context().playerInfo.at(0).status, "RESUMED");
    EXPECT_EQ(Rollback_Context().playerInstances.at(3), -1) << "a connected player waits for its object";

    // A chat text fills the record to its end without a terminator: cut there.
    SessionEvent chat = event(SESSION_EVENT_CHAT, 0, -1, 0);
    std::memset(chat.data, 'a', sizeof chat.data);
    g_seen.console.clear();
    Rollback_Listener().OnEvent(&chat);
    EXPECT_NE(g_seen.console.find("to everyone: \"" + std::string(sizeof chat.data, 'a') + "\".\n"), std::string::npos);
    const RValue* message = Rollback_Context().eventParam->FindMemberByName("message");
    ASSERT_NE(message, nullptr);
    // An exact size shows that the copy stopped at the end of the record and read nothing behind
    // it.
    EXPECT_EQ(std::string(message->str->text).size(), sizeof chat.data);

    // A time-sync wait of 30 frames at 60 a second, and one the rate cannot
    // make endless.
    const int64_t now = Run_Now();
    // The event is assigned to a variable first because the address of a temporary cannot be
    // taken. 30 frames at 60 a second are half a second, 500000 microseconds; the exact match
    // needs the clock to read the same here and in the listener.
    Rollback_Listener().OnEvent(&(chat = event(SESSION_EVENT_TIME_SYNC, 30, 0, 0)));
    EXPECT_EQ(Rollback_Context().waitUntil, now + 500000);
    Rollback_Listener().OnEvent(&(chat = event(SESSION_EVENT_TIME_SYNC, INT32_MAX, 0, 0)));
    // INT32_MAX frames at 60 a second would be about 414 days; the wait may be one day at most.
    EXPECT_LE(Rollback_Context().waitUntil, now + int64_t(86400) * 1000000);
    Rollback_Context().waitUntil = 0;

    // Preferences of a player: a size past the record is cut to it.
    SessionEvent prefs = event(SESSION_EVENT_PREFS, 1, 5000, 0);
    Rollback_Listener().OnEvent(&prefs);
    EXPECT_EQ(Rollback_Context().playerPrefs.at(1).size, uint32_t(ROLLBACK_MAX_PREFS_BYTES));

    // A disconnected player's object goes with its destroy event; the game
    // ends with "game full".
    ASSERT_NE(PlayerInstance(0), nullptr);
    // Taken before the event, because the disconnect removes the player's entry and with it the
    // way to the id.
    const int32_t playerId = PlayerInstance(0)->id;
    Rollback_Listener().OnEvent(&(chat = event(SESSION_EVENT_DISCONNECTED, 0, 0, 0)));
    EXPECT_EQ(Rollback_Context().playerInstances.count(0), 0u);
    EXPECT_EQ(Rollback_Context().playerInfo.at(0).status, "DISCONNECTED");
    const CInstance* gone = Instance_FindById(playerId);
    // The instance may already be gone from the lookup or still be there marked for removal; both
    // count as destroyed.
    EXPECT_TRUE(gone == nullptr || (gone->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) != 0);
    Rollback_Listener().OnEvent(&(chat = event(SESSION_EVENT_GAME_FULL, 0, 0, 0)));
    EXPECT_TRUE(Rollback_Context().ended);
    EXPECT_FALSE(Rollback_Context().running);
}

// A runtime error of the frame step ends the game as any uncaught one does.
TEST(RollbackGameRun, WithoutAnInstancesLayerThePlayerObjectsRaiseTheLayerError) {
    GameRun run(false);
    ASSERT_TRUE(run.started);
    CreateSyncTest(false);
    run.Step(1);
    EXPECT_TRUE(Rollback_Context().playerInstances.count(0) == 0 || PlayerInstance(0) == nullptr);
    EXPECT_NE(g_seen.console.find("Could not get the layer to create players. You should pass layer name to the "
                                  "rollback_define_player function or create Instances layer."),
              std::string::npos)
        << g_seen.console;
    // The raised error ends the run with code 1, which GameRun's destructor compares.
    run.exitCode = 1;
}

TEST(RollbackGameRun, EndingTheGameResetsItAndANewGameStartsFresh) {
    GameRun run;
    ASSERT_TRUE(run.started);
    CreateSyncTest(false);
    run.Step(5);
    RollbackContext& c = Rollback_Context();
    // Set to a value other than the starting -1, so that the check below can tell a kept setting
    // from a cleared one.
    c.frameDelay = 3;
    Rollback_EndGame();
    // One step is given for the reset before its results are read.
    run.Step(1);
    EXPECT_NE(g_seen.console.find("Resetting the game state\n"), std::string::npos);
    EXPECT_EQ(c.session, nullptr);
    EXPECT_FALSE(Run_HasFrameStepOverride());
    EXPECT_FALSE(g_RollbackState.rollbackMode);
    EXPECT_FALSE(c.created);
    EXPECT_FALSE(c.running);
    EXPECT_TRUE(c.needCreatePlayers);
    EXPECT_TRUE(c.playerInstances.empty());
    EXPECT_TRUE(c.playerInfo.empty());
    EXPECT_EQ(c.localPlayer, -1);
    EXPECT_EQ(c.sessionType, ROLLBACK_SESSION_NONE);
    EXPECT_EQ(c.currentFrame, 0);
    EXPECT_EQ(c.eventParam, nullptr);
    EXPECT_EQ(c.frameDelay, 3) << "kept by the reset";
    EXPECT_EQ(c.playerObject, kPlayerObject) << "kept by the reset";
    EXPECT_TRUE(Rollback_InputState().mockDefinitions.empty());

    // The ordinary frame step again: every step updates once.
    const int32_t steps = g_seen.steps;
    run.Step(2);
    EXPECT_EQ(g_seen.steps, steps + 2);

    // The first game left its own true in the list; without the clear the new game's start could
    // not be told from it.
    g_seen.firstStarts.clear();
    CreateSyncTest(false);
    run.Step(3);
    EXPECT_EQ(g_seen.firstStarts, std::vector<bool>{true});
    EXPECT_EQ(Run_GetCurrentFrame(), 3);
}

TEST(RollbackGameRun, ASecondRunInTheProcessBeginsWithTheStartValues) {
    {
        GameRun run;
        ASSERT_TRUE(run.started);
        CreateSyncTest(false);
        // The reset at the end of a game keeps this setting, but a new run must not: the second
        // run has to show -1 again. The inner block ends the first run before the second one
        // starts.
        Rollback_Context().frameDelay = 7;
        run.Step(3);
    }
    GameRun run;
    ASSERT_TRUE(run.started);
    const RollbackContext& c = Rollback_Context();
    EXPECT_EQ(c.session, nullptr);
    EXPECT_EQ(c.frameDelay, -1);
    EXPECT_EQ(c.playerObject, -1);
    EXPECT_FALSE(Run_HasFrameStepOverride());
    EXPECT_FALSE(g_RollbackState.running);
}

}  // namespace
}  // namespace rollback_game_run_test
