// The rollback built-ins through the registry in the real start-up, no
// service faked: the game's creation for each argument form, the
// definitions refused once a game exists, the reads before the start, the
// preferences with their size limit, the variables, the API server from the
// command line, and rollback_leave_game returning the ordinary frame step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/app/builtins_rollback.h"
#include "runner/app/rollback_game.h"
#include "runner/app/run_frame.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace rollback_builtins_test {
namespace {

// Calls the rollback built-ins by their registered names inside a started game and checks the
// raised messages, the results and the state in Rollback_Context() and g_RollbackState. The first
// group calls them from the test body on a game without code; the second lets a game's own Create
// and Step events call them while whole frames are stepped. The order of calls matters throughout:
// definitions come first, then the creation, then some frames before inputs or player info can be
// read. The rollback state is global, so tests that create several games reset it in between. This
// constant is the id under which the tests find the room's obj_held instance.
constexpr int32_t kHeld = 100001;

// The only object has index 0, the number the tests pass as the player object.
databuild::Description Game() {
    databuild::ObjectDescription held;
    held.name = "obj_held";
    held.managed = true;
    return OneRoomGame({held});
}

RValue Real(double x) { return RealArgument(x); }
RValue Bool(bool flag) {
    RValue v{};
    RValue_InitBool(&v, flag);
    return v;
}
RValue Text(const std::string& text) {
    RValue v{};
    Value_SetString(&v, text.c_str());
    return v;
}

// Calls and answers the error raised ("" for none); the result released.
std::string Raised(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    return RaisedMessage([&] {
        RValue result = CallRegistered(name, args, self);
        RValue_Free(&result);
    });
}

// A call with errors suppressed: the function goes on after them.
RValue Suppressed(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    // The flag is global, so it is cleared right after the call; otherwise later checks for a
    // raised message would see none. The arguments are released here, while the result passes to
    // the caller, who frees it.
    g_VMErrorState.suppressed = true;
    RValue result = CallRegistered(name, args, self);
    g_VMErrorState.suppressed = false;
    for (RValue& arg : args) RValue_Free(&arg);
    return result;
}

// Reads a built-in variable through its registered getter, without an instance. The result starts
// as undefined, so an unknown name fails the expectation and still returns a valid value.
RValue Variable(const char* name) {
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
    RValue result{};
    RValue_InitUndefined(&result);
    EXPECT_NE(entry, nullptr) << name;
    if (entry != nullptr && entry->getter != nullptr) entry->getter(nullptr, 0, &result);
    return result;
}

// Holds one harness run per test, built without a descriptor and so without compiled event code.
// Starting it is left to the test, because the command line has to be known by then and one test
// starts several times.
class RollbackBuiltins : public ::testing::Test {
protected:
    RollbackBuiltins() : run_(nullptr) {}
    // Answers false when the harness does not start. Callers assert on it, since nothing after it
    // works without a running game.
    bool Start(const std::string& arguments = "") {
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        options.arguments = arguments;
        if (!run_.harness.Start(options)) return false;
        // A game without code has no variable tables; raised errors need them.
        if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
        return true;
    }
    ManifestGameRun run_;
};

TEST_F(RollbackBuiltins, CreateGameStartsTheSessionItsArgumentsName) {
    ASSERT_TRUE(Start());
    // args is a function so that each row's values are made when its turn comes and can be
    // released at the end of the same round.
    struct Case {
        std::function<std::vector<RValue>()> args;
        int32_t sessionType;
        const char* error;
    };
    // Without a second argument a local sync test is made. An explicit false turns that off: one
    // player then gets a single-player session, while two ask for multiplayer, which is refused.
    // Player counts of 0 and 5 lie just outside the allowed range of 1 to 4.
    const Case cases[] = {
        {[] { return std::vector<RValue>{Real(1)}; }, ROLLBACK_SESSION_SYNC_TEST, ""},
        {[] { return std::vector<RValue>{Real(1), Bool(true)}; }, ROLLBACK_SESSION_SYNC_TEST, ""},
        {[] { return std::vector<RValue>{Real(1), Bool(false)}; }, ROLLBACK_SESSION_SINGLE, ""},
        {[] { return std::vector<RValue>{Real(2), Bool(false)}; }, ROLLBACK_SESSION_MULTIPLAYER,
         "Multiplayer rollback is only supported in the corvex target."},
        {[] { return std::vector<RValue>{Real(0)}; }, ROLLBACK_SESSION_NONE,
         "rollback_create_game, number of players set to 0 but must be in the range 1 to 4."},
        {[] { return std::vector<RValue>{Real(5)}; }, ROLLBACK_SESSION_NONE,
         "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
    };
    for (const Case& c : cases) {
        // The context outlives a row, so without this reset the checks would see the previous
        // row's game.
        Rollback_ResetForRun();
        std::vector<RValue> args = c.args();
        EXPECT_EQ(Raised("rollback_create_game", args, Instance_FindById(kHeld)), c.error);
        const RollbackContext& context = Rollback_Context();
        // These two hold for the refused rows as well: the game counts as running and created even
        // when the call ends in an error.
        EXPECT_TRUE(g_RollbackState.running) << "the multiplayer flag is set first";
        EXPECT_TRUE(context.created);
        EXPECT_EQ(context.sessionType, c.sessionType) << c.error;
        // The multiplayer row records its type but gets no session object. The frame step is
        // overridden only where a session exists to drive it.
        const bool session = c.sessionType == ROLLBACK_SESSION_SYNC_TEST || c.sessionType == ROLLBACK_SESSION_SINGLE;
        EXPECT_EQ(context.session != nullptr, session) << c.error;
        EXPECT_EQ(Run_HasFrameStepOverride(), session);
        EXPECT_EQ(g_RollbackState.rollbackMode, c.sessionType == ROLLBACK_SESSION_SYNC_TEST);
        for (RValue& arg : args) RValue_Free(&arg);
    }
    Rollback_ResetForRun();
    // With the range error suppressed the game is still made.
    RValue result = Suppressed("rollback_create_game", {Real(7)});
    RValue_Free(&result);
    // Seven players are out of range, yet a session exists: the range check only reports, and
    // creation continues when the error does not stop it.
    EXPECT_NE(Rollback_Context().session, nullptr);
    Rollback_ResetForRun();
}

TEST_F(RollbackBuiltins, DefinitionsAreRefusedOnceAGameExists) {
    ASSERT_TRUE(Start());
    // Before the creation this is accepted. It sets player object 0 and the layer Floor, which the
    // end of the test builds on.
    EXPECT_EQ(Raised("rollback_define_player", {Real(0), Text("Floor")}), "");
    EXPECT_EQ(Raised("rollback_create_game", {Real(1)}), "");
    struct Case {
        const char* name;
        std::function<std::vector<RValue>()> args;
    };
    // The player row names object 3 on purpose: a repeat of the already defined object 0 would be
    // accepted, as shown below.
    const Case cases[] = {
        {"rollback_use_manual_start", [] { return std::vector<RValue>{}; }},
        {"rollback_use_late_join", [] { return std::vector<RValue>{}; }},
        {"rollback_use_player_prefs", [] { return std::vector<RValue>{}; }},
        {"rollback_define_player", [] { return std::vector<RValue>{Real(3)}; }},
        {"rollback_define_input", [] { return std::vector<RValue>{Real(kHeld)}; }},
        {"rollback_define_mock_input", [] { return std::vector<RValue>{Real(1), Real(kHeld)}; }},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = c.args();
        // The message starts with the name of the function called, so each row also proves that
        // the right name is reported.
        EXPECT_EQ(Raised(c.name, args),
                  std::string(c.name) + " must be called before rollback_create_game and rollback_join_game.");
        for (RValue& arg : args) RValue_Free(&arg);
    }
    // A refused call must leave the settings as they were.
    EXPECT_FALSE(Rollback_Context().manualStart);
    // The same player object again only changes the layer.
    EXPECT_EQ(Raised("rollback_define_player", {Real(0), Text("Instances")}), "");
    // The layer has moved from Floor to Instances while the object is still 0.
    EXPECT_EQ(Rollback_Context().playerLayer, "Instances");
    EXPECT_EQ(Rollback_Context().playerObject, 0);
    Rollback_ResetForRun();
}

TEST_F(RollbackBuiltins, ReadsBeforeTheStartAndWithoutASession) {
    ASSERT_TRUE(Start());
    RValue confirmed = Variable("rollback_confirmed_frame");
    // The kind is checked before the value because the number is held in v64, not in real. With no
    // game, -1 says that no frame is confirmed yet.
    EXPECT_EQ(confirmed.kind, VALUE_INT64);
    EXPECT_EQ(confirmed.v64, -1);
    RValue synced = CallRegisteredTaking("rollback_sync_on_frame", {});
    EXPECT_EQ(synced.kind, VALUE_BOOL);
    EXPECT_EQ(synced.real, 0);
    // Cleared first, so that the true value below can only come from the call, which switches the
    // display on when given no argument.
    Rollback_Context().displayEvents = false;
    RValue none = CallRegisteredTaking("rollback_display_events", {});
    RValue_Free(&none);
    EXPECT_TRUE(Rollback_Context().displayEvents);
    // These reads raise an error until the rollback game is running, even for player 0.
    EXPECT_EQ(Raised("rollback_get_input", {Real(0)}),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    EXPECT_EQ(Raised("rollback_get_info", {Real(0)}),
              "Do not read player info before the game has started. Call to rollback_get_info().");
    RValue running = Variable("rollback_game_running");
    EXPECT_EQ(running.kind, VALUE_BOOL);
    EXPECT_EQ(running.real, 0);
}

TEST_F(RollbackBuiltins, GetInputWithoutAPlayerIdReadsPlayerZeroAfterTheError) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Raised("rollback_create_game", {Real(2)}), "");
    // Creating the game is not enough for the reads: they need Rollback_Context().running, which
    // is set by the time these two frames are done.
    run_.harness.StepFrames(2);
    ASSERT_TRUE(Rollback_Context().running);
    CInstance* held = Instance_FindById(kHeld);
    // With no argument the id is taken from the instance's player_id member. This instance has
    // none, so the call raises an error; with errors suppressed, the next call goes on with player
    // 0.
    EXPECT_EQ(Raised("rollback_get_input", {}, held),
              "Could not find player_id on this instance, you need to pass it in to rollback_get_input().");
    RValue input = Suppressed("rollback_get_input", {}, held);
    EXPECT_EQ(RValue_Kind(&input), VALUE_OBJECT) << "player 0's inputs";
    RValue info = CallRegisteredTaking("rollback_get_info", {Real(1)});
    ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    const RValue* type = info.obj->FindMemberByName("player_type");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->str->text, "Guest");
    // Two players have the ids 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(Raised("rollback_get_info", {Real(2)}), "Info player_id 2 is out of range.");
    RValue frame = Variable("rollback_current_frame");
    EXPECT_EQ(frame.v64, 2);
    // Leaving: the next frame step resets the game, the one after is ordinary.
    RValue left = CallRegisteredTaking("rollback_leave_game", {});
    RValue_Free(&left);
    // Leaving clears this flag at once, but the session and the frame step override last until the
    // next frame step, which is why one frame is stepped before they are checked.
    EXPECT_FALSE(g_RollbackState.running);
    run_.harness.StepFrames(1);
    EXPECT_FALSE(Run_HasFrameStepOverride());
    EXPECT_EQ(Rollback_Context().session, nullptr);
    // Definitions are refused while created is set, so an empty message here shows that it was
    // cleared.
    EXPECT_EQ(Raised("rollback_use_manual_start", {}), "") << "created is cleared again";
}

TEST_F(RollbackBuiltins, APlayerIdMemberPastTheInt32RangeIsOutOfRange) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Raised("rollback_create_game", {Real(2)}), "");
    run_.harness.StepFrames(2);
    ASSERT_TRUE(Rollback_Context().running);
    CInstance* held = Instance_FindById(kHeld);
    ASSERT_NE(held, nullptr);
    // The id is limited to the int32 range before the range check: 5e9 is reported as 2147483647,
    // where cutting it to 32 bits would give 705032704. 1.9 becomes 1, a valid player, and so does
    // NaN as player 0.
    const struct {
        double id;
        const char* info;
        const char* input;
    } cases[] = {
        {1, "", ""},
        {1.9, "", ""},  // truncated toward zero
        {5e9, "Info player_id 2147483647 is out of range.", "Input player_id 2147483647 is out of range."},
        {-5e9, "Info player_id -2147483648 is out of range.", "Input player_id -2147483648 is out of range."},
        {std::nan(""), "", ""},  // no number: player 0
    };
    for (const auto& c : cases) {
        // The calls below pass no argument, so both functions have to take the id from this
        // member, which is replaced in each round.
        RValue id = Real(c.id);
        held->AddRValueByName("player_id", &id, 0);
        RValue_Free(&id);
        EXPECT_EQ(Raised("rollback_get_info", {}, held), c.info) << c.id;
        EXPECT_EQ(Raised("rollback_get_input", {}, held), c.input) << c.id;
    }
    Rollback_ResetForRun();
}

TEST_F(RollbackBuiltins, PreferencesAreKeptPerPlayerAndHoldAtMost800Bytes) {
    ASSERT_TRUE(Start());
    // Preferences cannot be set until the game has declared that it uses them.
    EXPECT_EQ(Raised("rollback_set_player_prefs", {Text("x")}),
              "rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    EXPECT_EQ(Raised("rollback_use_player_prefs", {Text("start")}), "");
    // A string encodes as its kind word, its bytes and a terminator.
    const std::string fits(800 - 5, 'p');
    // 795 characters take 4 bytes for the kind, 795 for the text and 1 for the terminator, which
    // is exactly 800.
    EXPECT_EQ(Raised("rollback_set_player_prefs", {Text(fits)}), "");
    EXPECT_EQ(Rollback_Context().defaultPrefs.size, 800u);
    // One more character makes 801. The size is checked before anything is stored, so the earlier
    // value survives.
    EXPECT_EQ(Raised("rollback_set_player_prefs", {Text(fits + "q")}),
              "rollback preferences must encode to at most 800 bytes, got 801.");
    EXPECT_EQ(Rollback_Context().defaultPrefs.size, 800u) << "the previous preferences stay";
    // The default preferences are kept apart from the players' records, which come into being with
    // the session.
    RValue back = CallRegisteredTaking("rollback_get_player_prefs", {Real(0)});
    EXPECT_EQ(RValue_Kind(&back), VALUE_UNDEFINED) << "no record for player 0 before a session";
    EXPECT_EQ(Raised("rollback_create_game", {Real(2)}), "");
    // Both players start with the defaults, decoded back to the same text.
    for (int32_t player : {0, 1}) {
        RValue prefs = CallRegisteredTaking("rollback_get_player_prefs", {Real(player)});
        ASSERT_EQ(RValue_Kind(&prefs), VALUE_STRING) << player;
        EXPECT_EQ(std::string(prefs.str->text), fits);
        RValue_Free(&prefs);
    }
    Rollback_ResetForRun();
}

// Adds nothing to the fixture; it only gives the command line test a suite name of its own.
class RollbackApiServer : public RollbackBuiltins {};

TEST_F(RollbackApiServer, TheServerComesFromTheCommandLineByPrefix) {
    struct Case {
        const char* arguments;
        const char* server;
    };
    // The option is found by the start of its name: in the last row the bare api_env has no value
    // and is passed over, and api_env2=x supplies x. The scheme is put in front of the value, and
    // without an option the default server is used.
    const Case cases[] = {
        {"", "https://api.rollback.invalid"},
        {"api_env=api.example.test", "https://api.example.test"},
        {"api_env api_env2=x", "https://x"},
    };
    for (const Case& c : cases) {
        {
            ASSERT_TRUE(Start(c.arguments));
            RValue server = Variable("rollback_api_server");
            ASSERT_EQ(RValue_Kind(&server), VALUE_STRING);
            EXPECT_STREQ(server.str->text, c.server) << c.arguments;
            RValue_Free(&server);
            // The run has to end before the next row can start one with another command line.
            EXPECT_EQ(run_.harness.Stop(), 0);
        }
    }
    // A name that is not on the command line gives an empty string.
    EXPECT_EQ(Rollback_CommandLineValue("nothing"), "");
}

}  // namespace
}  // namespace rollback_builtins_test

namespace rollback_builtins_game_test {
namespace {

// A game that makes its rollback game itself: a managed controller whose
// Create event names the player object and creates the game, and managed
// player objects whose Step events move them by their player's inputs.
int32_t g_players = 2;
// The Create event reads this and g_players during the start of the run, so a test has to set both
// before calling Start. Event functions take no extra argument, hence the globals.
bool g_syncTest = true;
// Counts the Step events run while the rollback game is running, summed over all players and
// including frames that are run again.
int32_t g_playerSteps = 0;

// The arguments are released here, so callers pass fresh values and do not free them.
void Call(const char* name, std::vector<RValue> args, CInstance* self) {
    RValue result = CallRegistered(name, args, self);
    RValue_Free(&result);
    for (RValue& arg : args) RValue_Free(&arg);
}

// Object 1 is obj_player, the second in the list made by Game(). It has to be defined before the
// creation, which closes the definitions. Leaving the second argument out gives a sync test;
// adding false gives the single-player session.
void ControllerCreate(CInstance* self, CInstance*) {
    Call("rollback_define_player", {RealArgument(1)}, self);
    std::vector<RValue> args{RealArgument(g_players)};
    if (!g_syncTest) {
        RValue no{};
        RValue_InitBool(&no, false);
        args.push_back(no);
    }
    Call("rollback_create_game", std::move(args), self);
}

// Counts the Step events run while no rollback game is running.
int32_t g_ordinarySteps = 0;

void PlayerStep(CInstance* self, CInstance*) {
    // A game reads inputs only while its rollback game runs.
    if (!Rollback_Context().running) {
        ++g_ordinarySteps;
        return;
    }
    ++g_playerSteps;
    std::vector<RValue> none;
    // Called without an argument, so the id comes from the player_id member of the instance being
    // stepped.
    RValue input = CallRegistered("rollback_get_input", none, self);
    if (RValue_Kind(&input) == VALUE_OBJECT) {
        const RValue* right = input.obj->FindMemberByName("right");
        // One unit per step makes x a count of the steps in which right was held.
        if (right != nullptr && RValue_AsReal(right) != 0) self->SetPosition(self->x + 1, self->y);
    }
    RValue_Free(&input);
}

// The last number in each object's event entry in Game() agrees with the position of its function
// here, so the two have to change together.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_controller_Create_0", reinterpret_cast<CompiledFunction>(ControllerCreate), nullptr},
    {"vnl_Object_obj_player_Step_0", reinterpret_cast<CompiledFunction>(PlayerStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// The order of the two objects fixes their indexes: 0 for the controller and 1 for the player.
databuild::Description Game() {
    databuild::ObjectDescription controller;
    controller.name = "obj_controller";
    controller.managed = true;
    controller.events = {{0, 0, 0}};
    databuild::ObjectDescription player;
    player.name = "obj_player";
    player.managed = true;
    player.events = {{3, 0, 1}};
    databuild::Description game = OneRoomGame({controller, player});
    auto& room = (*game.rooms)[0];
    // Only the first instance, the controller, stays in the room; the player instances come from
    // the rollback game. The layer's list and the last id are then set to match the shortened
    // list.
    room.instances.resize(1);
    room.layers[0].instances = {room.instances[0].id};
    game.header->lastInstanceId = room.instances[0].id;
    return game;
}

// An entry is null if its instance no longer exists, so tests check the pointers before using
// them.
std::vector<CInstance*> Players() {
    std::vector<CInstance*> players;
    for (const auto& entry : Rollback_Context().playerInstances) players.push_back(Instance_FindById(entry.second));
    return players;
}

// A missing member or one that is not a string gives a marker text, so the comparison fails
// readably without touching a null pointer.
std::string Text(CInstance* instance, const char* name) {
    const RValue* cell = instance->FindMemberByName(name);
    return cell != nullptr && RValue_Kind(cell) == VALUE_STRING ? cell->str->text : "<none>";
}

TEST(RollbackBuiltinsGame, ASyncTestOfTwoPlayersRunsSixHundredFramesMovedByTheirInputs) {
    g_players = 2;
    g_syncTest = true;
    g_playerSteps = 0;
    ManifestGameRun run(Descriptor);
    ASSERT_TRUE(run.Start(Game()));
    ASSERT_TRUE(Run_HasFrameStepOverride()) << "the Create event made the game";
    // The key is never released, so the local player holds right for the whole run.
    g_MainWindow.mainWindow->InjectKey(39, true);
    testing::internal::CaptureStderr();
    run.harness.StepFrames(600);
    // Anything the run writes to stderr during the 600 frames fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<CInstance*> players = Players();
    ASSERT_EQ(players.size(), 2u);
    ASSERT_NE(players[0], nullptr);
    ASSERT_NE(players[1], nullptr);
    EXPECT_EQ(Text(players[0], "player_name"), "player 0");
    EXPECT_EQ(Text(players[1], "player_type"), "Guest");
    // At one unit per frame 600 frames give about 600; the margin allows for a few frames before
    // the input takes effect.
    EXPECT_GT(players[0]->x, 590) << "the held key moved the local player";
    EXPECT_GT(players[1]->x, 100) << "random input moved the other";
    EXPECT_LT(players[1]->x, 500);
    // Every frame but the first runs twice, for both players.
    EXPECT_EQ(g_playerSteps, 2 * (2 * 600 - 1));
    Call("rollback_leave_game", {}, nullptr);
    run.harness.StepFrames(1);
    EXPECT_FALSE(Run_HasFrameStepOverride());
    // Cleared only after the frame that resets the game, so that frame does not enter the count.
    g_ordinarySteps = 0;
    run.harness.StepFrames(3);
    // The two player instances outlive the rollback game and go on stepping, now once per frame.
    EXPECT_EQ(g_ordinarySteps, 2 * 3) << "the ordinary frame step updates once a frame";
}

TEST(RollbackBuiltinsGame, ASinglePlayerGameRunsItsEventsOncePerFrame) {
    g_players = 1;
    g_syncTest = false;
    g_playerSteps = 0;
    ManifestGameRun run(Descriptor);
    ASSERT_TRUE(run.Start(Game()));
    run.harness.StepFrames(100);
    EXPECT_EQ(Rollback_Context().sessionType, ROLLBACK_SESSION_SINGLE);
    // Without the sync test no frame is run again, so 100 frames give 100 steps for the single
    // player.
    EXPECT_EQ(g_playerSteps, 100);
    EXPECT_EQ(Players().size(), 1u);
}

}  // namespace
}  // namespace rollback_builtins_game_test
