// Time sources on a fake clock: each step hands the trees an explicit amount
// of real time and frame time. Callbacks are recording built-ins called by
// index, with an argument naming the source that fired.
#include "runner/time/time_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/time/builtins_time_source.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "tests/support/call_registered.h"
#include "tests/vm/vm_test_support.h"

namespace {

// Fired callbacks: the first argument's number, or -1 without arguments.
std::vector<int> g_fired;
// Runs inside the acting callback.
std::function<void()> g_action;

// Stores the number cut to an int. The marker -1 is how the call_later tests recognise their
// callbacks, which run without arguments, so no test source should use -1 as its tag.
void RecordBuiltin(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_fired.push_back(argc > 0 ? static_cast<int>(RValue_AsReal(&args[0])) : -1);
}

// Records first and acts second, so the tag of the acting source stands in g_fired before anything
// its action causes. With no action set it behaves exactly like record.
void ActBuiltin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RecordBuiltin(result, self, other, argc, args);
    if (g_action) g_action();
}

class TimeSourceTest : public VMTest {
protected:
    // The base fixture comes first because the built-ins are added to the VM it prepares. The
    // console is swapped before the roots are made, so that messages from then on land in debug.
    // The three roots must exist before a test adds sources under them.
    void SetUp() override {
        VMTest::SetUp();
        g_fired.clear();
        g_action = nullptr;
        savedDebug_ = g_pDebugConsole;
        g_pDebugConsole = &debug;
        Function_Add("record", RecordBuiltin, -1);
        Function_Add("act", ActBuiltin, -1);
        Builtins_TimeSource_Register();
        TimeSources_CreateBuiltins();
    }

    // Undoes SetUp from the inside out: the sources go while the VM they call into is still up,
    // and the console pointer is put back because debug is a member and dies with the fixture.
    void TearDown() override {
        TimeSources_Shutdown();
        g_action = nullptr;
        g_pDebugConsole = savedDebug_;
        VMTest::TearDown();
    }

    // Gives the function's index as a plain number, one of the callee forms the sources accept; a
    // method value is the other. An unknown name fails the test here and yields -1.
    static RValue Index(const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        return RValue_MakeReal(id);
    }

    // An argument array holding one number (the value owns its record).
    static RValue Tag(double number) {
        // The value has to be a valid undefined before the store at index 0 turns it into an
        // array.
        RValue value{};
        RValue_InitUndefined(&value);
        RValue element = RValue_MakeReal(number);
        Array_SetElement(&value, &element, nullptr, 0);
        return value;
    }

    // A configurable source under parent that records tag when it fires.
    static CConfigurableTimeSource* Add(CTimeSource* parent, double period, int32_t units, int tag,
                                        int64_t repetitions = -1, const char* callback = "record") {
        // The caller's array is freed as soon as the source is made. That works because the source
        // keeps a private copy, which a later test checks through the reference count.
        RValue arguments = Tag(tag);
        const RValue callee = Index(callback);
        CConfigurableTimeSource* source =
            parent->AddConfigurable(period, units, &callee, &arguments, repetitions, 1);
        RValue_Free(&arguments);
        // Adding a source to a parent does not make it known by id; this does. Lookups such as
        // TimeSource_Find and the time_source built-ins depend on it, while firing does not: an
        // unregistered source further down still runs.
        if (source) TimeSource_Register(source);
        return source;
    }

    // One frame: real time for the real-time roots, then the update's step
    // with the same time as the frame's delta.
    static void Step(int64_t microseconds = 16666) {
        // The order matters: real time has to be handed over before the step that processes it. A
        // source counted in frames advances by one per call whatever the amount, and one counted
        // in seconds advances by the microseconds given.
        TimeSources_TickRealTime(microseconds);
        TimeSources_Step(microseconds);
    }

    // Packs the reference type and the id by hand and does not look the id up, so a test can also
    // make a handle to a source that does not exist, such as 99.
    static RValue Handle(int32_t id) {
        RValue value{};
        value.v64 = RValue_MakeRef(REF_TIME_SOURCE, static_cast<uint32_t>(id));
        value.kind = VALUE_REF;
        return value;
    }

    // Calls a registered built-in by name; the result is released by the caller.
    static RValue Call(const char* name, std::vector<RValue> args) {
        return CallRegistered(name, args);
    }

    static double Number(const RValue& value) { return RValue_AsReal(&value); }
    static bool IsUndefined(const RValue& value) { return RValue_Kind(&value) == VALUE_UNDEFINED; }

    // Empties the console as it reads, so each check sees just the messages printed since the
    // previous one.
    std::string TakeDebug() {
        std::string text = debug.text;
        debug.text.clear();
        return text;
    }

    // Receives what the runner prints to its debug console during a test; the warnings and errors
    // compared below are read from here.
    TextConsole debug;

private:
    // The console that was installed before SetUp, held for TearDown to restore.
    tagIConsole* savedDebug_ = nullptr;
};

// Mixes two frame sources under the game root with one in seconds under the global root, to pin
// down both when each fires and in which order within a frame.
TEST_F(TimeSourceTest, SourcesFireWithTheirPeriodsInCreationAndTreeOrder) {
    CStatefulTimeSource* game = TimeSource_Game();
    CConfigurableTimeSource* everyFrame = Add(game, 1, TIME_SOURCE_FRAMES, 1);
    CConfigurableTimeSource* everyThird = Add(game, 3, TIME_SOURCE_FRAMES, 3);
    CConfigurableTimeSource* realHalf = Add(TimeSource_Global(), 0.05, TIME_SOURCE_SECONDS, 50);
    for (CConfigurableTimeSource* s : {everyFrame, everyThird, realHalf}) s->Start();

    std::vector<std::vector<int>> frames;
    for (int i = 0; i < 6; ++i) {
        // Cleared for each frame, so that a row of frames holds that frame's callbacks alone, in
        // firing order.
        g_fired.clear();
        Step(20000);  // 20 ms frames: the 50 ms source fires in frames 3 and 5
        frames.push_back(g_fired);
    }
    // The global tree is processed before the game's.
    const std::vector<std::vector<int>> expected = {{1}, {1}, {50, 1, 3}, {1}, {50, 1}, {1, 3}};
    // The 50 ms source reaches 60 ms in frame 3 and keeps 10, then reaches 50 in frame 5 and keeps
    // 0. The three-frame source fires in frames 3 and 6.
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(everyThird->repetitionsCompleted, 2);
    // 120 ms passed, two 50 ms periods fired: 20 ms carried over.
    EXPECT_EQ(realHalf->elapsed, 20000);
    // The period is 50000 microseconds and 20000 have elapsed, so 30000 remain, given back in
    // seconds. The tolerance covers the floating-point conversion.
    EXPECT_NEAR(realHalf->TimeRemainingInUnits(), 0.03, 1e-9);
}

// The period of 500000 microseconds is passed at 600000. The extra 100000 counts towards the next
// period, so long frames do not make the source drift.
TEST_F(TimeSourceTest, ASecondsSourceKeepsItsOvershoot) {
    CConfigurableTimeSource* source = Add(TimeSource_Game(), 0.5, TIME_SOURCE_SECONDS, 7);
    source->Start();
    Step(300000);
    EXPECT_TRUE(g_fired.empty());
    Step(300000);
    EXPECT_EQ(g_fired, std::vector<int>{7});
    EXPECT_EQ(source->elapsed, 100000);
}

// One repetition of two frames, followed through its whole life: not started, running, expired,
// started again.
TEST_F(TimeSourceTest, RepetitionsStopTheSourceAndStartRestoresThem) {
    CConfigurableTimeSource* once = Add(TimeSource_Game(), 2, TIME_SOURCE_FRAMES, 1, 1);
    EXPECT_EQ(once->state, TIME_SOURCE_INITIAL);
    // Three steps are more than the period of two, so a source that counted before its start would
    // have fired by now.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(g_fired.empty()) << "a source in state 0 accumulates nothing";

    once->Start();
    // It fires on the second step and the remaining three find it stopped.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(g_fired, std::vector<int>{1});
    EXPECT_EQ(once->state, TIME_SOURCE_STOPPED);
    // A source that ran out of repetitions keeps elapsed at the full period, which is why its
    // remaining time reads 0. Stopping it by hand sets elapsed to 0 instead, as the tree test
    // below shows.
    EXPECT_EQ(once->elapsed, once->period);
    EXPECT_EQ(once->TimeRemainingInUnits(), 0.0);
    EXPECT_EQ(once->repetitionsRemaining, 0);

    // Starting from the stopped state refills the repetitions and clears the elapsed time, so it
    // takes two whole frames again before the second firing.
    once->Start();
    EXPECT_EQ(once->repetitionsRemaining, 1);
    EXPECT_EQ(once->elapsed, 0);
    Step();
    Step();
    EXPECT_EQ(g_fired, (std::vector<int>{1, 1}));
}

// One parent with a child, and a sibling left unstarted, show which states each tree operation
// touches.
TEST_F(TimeSourceTest, PauseResumeStopAndResetWorkOnWholeTrees) {
    CStatefulTimeSource* game = TimeSource_Game();
    CConfigurableTimeSource* running = Add(game, 1, TIME_SOURCE_FRAMES, 1);
    CConfigurableTimeSource* child = Add(running, 1, TIME_SOURCE_FRAMES, 2);
    CConfigurableTimeSource* idle = Add(game, 1, TIME_SOURCE_FRAMES, 3);
    running->Start();  // the child too
    EXPECT_EQ(child->state, TIME_SOURCE_ACTIVE);

    // Pausing reaches active sources at every depth here but leaves the unstarted one in its
    // initial state, so a later resume would not start it by accident.
    game->PauseTree();
    EXPECT_EQ(running->state, TIME_SOURCE_PAUSED);
    EXPECT_EQ(child->state, TIME_SOURCE_PAUSED);
    EXPECT_EQ(idle->state, TIME_SOURCE_INITIAL);
    Step();
    EXPECT_TRUE(g_fired.empty());

    // A source started under the paused root runs: states only move down
    // when an operation is applied.
    idle->Start();
    // The other two are still paused, so the newly started source is alone in firing although its
    // root is paused.
    Step();
    EXPECT_EQ(g_fired, std::vector<int>{3});

    // The paused pair becomes active again and the third source was running already. The next step
    // then shows the order within a tree: a parent, its child, then the parent's next sibling.
    game->ResumeTree();
    g_fired.clear();
    Step();
    EXPECT_EQ(g_fired, (std::vector<int>{1, 2, 3}));

    // Stopping acts on the parent and its child and drops the time gathered so far.
    running->StopTree();
    EXPECT_EQ(running->state, TIME_SOURCE_STOPPED);
    EXPECT_EQ(child->state, TIME_SOURCE_STOPPED);
    EXPECT_EQ(running->elapsed, 0);

    // Reset goes one step further than stop: the states return to initial and the count of
    // completed repetitions, one by now, is cleared.
    running->Reset();
    EXPECT_EQ(running->state, TIME_SOURCE_INITIAL);
    EXPECT_EQ(child->state, TIME_SOURCE_INITIAL);
    EXPECT_EQ(running->repetitionsCompleted, 0);

    // Starting the game root starts every source under it, never-started
    // ones included.
    Call("time_source_start", {Handle(TIME_SOURCE_GAME_ID)});
    // Two of these were in the initial state after the reset and the third was active already; all
    // end up active.
    for (CConfigurableTimeSource* s : {running, child, idle}) EXPECT_EQ(s->state, TIME_SOURCE_ACTIVE);
}

// Guards the walk over a child list that changes under it: an entry removed, an entry waiting for
// removal and an entry added, all during one callback.
TEST_F(TimeSourceTest, CallbacksMayDestroySourcesWhileTheTreeIsProcessed) {
    CStatefulTimeSource* game = TimeSource_Game();
    CConfigurableTimeSource* first = Add(game, 1, TIME_SOURCE_FRAMES, 1, -1, "act");
    CConfigurableTimeSource* second = Add(game, 1, TIME_SOURCE_FRAMES, 2);
    // The ids are copied out beforehand because the pointers cannot be read once the sources are
    // destroyed, while an id can still be looked up.
    const int32_t firstId = first->id;
    const int32_t secondId = second->id;
    first->Start();
    second->Start();

    // The first destroys itself (put off until its callback returns) and the
    // later sibling (gone at once, so this pass skips it), then makes a new
    // source, which may take the freed one's memory: it waits for the next
    // pass.
    CConfigurableTimeSource* third = nullptr;
    // Runs inside the callback of the first source. Both lookups fail at once, even for the source
    // whose removal has to wait, so scripts cannot reach a source they have destroyed.
    g_action = [&] {
        Call("time_source_destroy", {Handle(firstId)});
        Call("time_source_destroy", {Handle(secondId)});
        EXPECT_EQ(TimeSource_Find(firstId), nullptr);
        EXPECT_EQ(TimeSource_Find(secondId), nullptr);
        EXPECT_FALSE(game->HasChild(second));
        third = Add(game, 1, TIME_SOURCE_FRAMES, 3);
        third->Start();
        g_action = nullptr;
    };
    // Only the first source is recorded: the second was gone before its turn and the third, though
    // active, was added during this pass.
    Step();
    EXPECT_EQ(g_fired, std::vector<int>{1});
    // Asserted rather than expected, because the next line reads element 0. The size of one also
    // shows that the first source was removed once its callback had returned.
    ASSERT_EQ(game->children.size(), 1u);
    EXPECT_EQ(game->children[0], third);
    EXPECT_EQ(TimeSource_Find(secondId), nullptr);
    Step();
    EXPECT_EQ(g_fired, (std::vector<int>{1, 3}));
    // Destroying a source from its own callback is allowed and prints nothing.
    EXPECT_EQ(TakeDebug(), "");
}

// Here the callback belongs to the child and destroys its own parent, so both sources are still in
// use up the call stack when the request comes.
TEST_F(TimeSourceTest, DestroyingATreeFromInsideItMarksItForLater) {
    CStatefulTimeSource* game = TimeSource_Game();
    CConfigurableTimeSource* parent = Add(game, 1, TIME_SOURCE_FRAMES, 1);
    CConfigurableTimeSource* child = Add(parent, 1, TIME_SOURCE_FRAMES, 2, -1, "act");
    const int32_t parentId = parent->id;
    const int32_t childId = child->id;
    parent->Start();
    g_action = [&] {
        // The second argument asks for the whole tree; without it a source that still has children
        // is refused.
        Call("time_source_destroy", {Handle(parentId), RValue_MakeReal(1)});
        g_action = nullptr;
    };
    Step();
    // The parent fires before its child, and the child's callback ends both. By the time the step
    // returns, neither is in the tree nor found by id.
    EXPECT_EQ(g_fired, (std::vector<int>{1, 2}));
    EXPECT_TRUE(game->children.empty());
    EXPECT_EQ(TimeSource_Find(parentId), nullptr);
    EXPECT_EQ(TimeSource_Find(childId), nullptr);
    // A further step adds no callback, so nothing of the destroyed tree is still being processed.
    Step();
    EXPECT_EQ(g_fired.size(), 2u);
}

// Covers the two forms of call_later: a single call after two frames, and a loop of 20 ms chosen
// by the fourth argument.
TEST_F(TimeSourceTest, CallLaterFiresOnceOrLoopsUntilCancelled) {
    const RValue callee = Index("record");
    RValue once =
        Call("call_later", {RValue_MakeReal(2), RValue_MakeReal(TIME_SOURCE_FRAMES), callee});
    RValue loop = Call("call_later", {RValue_MakeReal(0.02), RValue_MakeReal(TIME_SOURCE_SECONDS),
                                      callee, RValue_MakeReal(1)});
    ASSERT_EQ(RValue_Kind(&once), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&once), REF_TIME_SOURCE);
    RValue exists = Call("time_source_exists", {once});
    EXPECT_EQ(Number(exists), 0.0) << "call-later sources are not registered";

    // Steps of 10 ms give the loop 20000 microseconds in steps 2 and 4. All three entries read -1,
    // so this checks their number and not which source fired.
    for (int i = 0; i < 4; ++i) Step(10000);
    // The looping one fired at 20 and 40 ms, the other at frame 2 only.
    EXPECT_EQ(g_fired, (std::vector<int>{-1, -1, -1}));
    // The single call has been removed by itself after firing, which leaves just the loop under
    // the root.
    EXPECT_EQ(TimeSource_CallLaterRoot()->children.size(), 1u);

    Call("call_cancel", {loop});
    EXPECT_TRUE(TimeSource_CallLaterRoot()->children.empty());
    g_fired.clear();
    for (int i = 0; i < 4; ++i) Step(10000);
    EXPECT_TRUE(g_fired.empty());
    // Cancelling twice is reported and not raised. The index is 4 because the roots hold 0 to 2
    // and the single call took 3.
    Call("call_cancel", {loop});
    EXPECT_EQ(TakeDebug(), "Error: Index 4 does not correspond to an existing time source\n");
}

// Takes one source through the script functions from creation to destruction, reading its fields
// back through the getters after each change.
TEST_F(TimeSourceTest, BuiltInsCreateConfigureAndReadSources) {
    const RValue callee = Index("record");
    RValue args = Tag(9);
    // The arguments are parent, period, units, callback, callback arguments and repetitions. The
    // period of 2.7 frames is cut to 2, with the warning checked below.
    RValue handle = Call("time_source_create",
                         {Handle(TIME_SOURCE_GAME_ID), RValue_MakeReal(2.7),
                          RValue_MakeReal(TIME_SOURCE_FRAMES), callee, args, RValue_MakeReal(3)});
    RValue_Free(&args);
    // Checked before the index is taken out, since that only means something for a reference.
    ASSERT_EQ(RValue_Kind(&handle), VALUE_REF);
    const int32_t id = RValue_RefIndex(&handle);
    EXPECT_EQ(id, 3) << "the three roots took ids 0 to 2";
    EXPECT_EQ(TakeDebug(),
              "Warning: Non-integral period for a frame-based time source will be converted to an "
              "integer.\n");

    struct Read {
        const char* name;
        double value;
    };
    // Reads each property through its built-in with the same handle and labels a failure with the
    // built-in's name.
    auto readAll = [&](std::initializer_list<Read> reads) {
        for (const Read& r : reads) {
            RValue v = Call(r.name, {handle});
            EXPECT_EQ(Number(v), r.value) << r.name;
        }
    };
    readAll({{"time_source_get_period", 2},
             {"time_source_get_units", TIME_SOURCE_FRAMES},
             {"time_source_get_state", TIME_SOURCE_INITIAL},
             {"time_source_get_reps_remaining", 3},
             {"time_source_get_parent", TIME_SOURCE_GAME_ID},
             {"time_source_exists", 1}});

    Call("time_source_start", {handle});
    // With a period of 2 the source fires in steps 2 and 4. That leaves one of three repetitions
    // and a full period of 2 to go.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(g_fired, (std::vector<int>{9, 9}));
    readAll({{"time_source_get_reps_completed", 2},
             {"time_source_get_reps_remaining", 1},
             {"time_source_get_time_remaining", 2},
             {"time_source_get_state", TIME_SOURCE_ACTIVE}});

    RValue children = Call("time_source_get_children", {Handle(TIME_SOURCE_GAME_ID)});
    ASSERT_EQ(RValue_Kind(&children), VALUE_ARRAY);
    // The list contains references, printed here by their index; the game root has the one child
    // with id 3.
    EXPECT_EQ(Elements(&children), std::vector<std::string>{"<3>"});
    RValue_Free(&children);

    // Reconfigured: state 0 again, forever, in seconds.
    Call("time_source_reconfigure",
         {handle, RValue_MakeReal(0.25), RValue_MakeReal(TIME_SOURCE_SECONDS), callee, Tag(1),
          RValue_MakeReal(-1)});
    RValue remaining = Call("time_source_get_reps_remaining", {handle});
    // Undefined tells a script apart from a real count, which the number -1 would not.
    EXPECT_TRUE(IsUndefined(remaining)) << "a source that repeats forever has no count";
    readAll({{"time_source_get_period", 0.25}, {"time_source_get_state", TIME_SOURCE_INITIAL}});

    // time_source_destroy(1, true) takes every source under the game root.
    Call("time_source_destroy", {Handle(TIME_SOURCE_GAME_ID), RValue_MakeReal(1)});
    RValue exists = Call("time_source_exists", {handle});
    EXPECT_EQ(Number(exists), 0.0);
    // The children are gone but the root stays, since a built-in root cannot be destroyed itself.
    EXPECT_TRUE(TimeSource_Game()->children.empty());
    exists = Call("time_source_exists", {Handle(TIME_SOURCE_GAME_ID)});
    EXPECT_EQ(Number(exists), 1.0);

    // Both conversions are 60 divided by the input, which is why one table serves them: 60 / 120 =
    // 0.5 and 60 / 0.5 = 120. Zero and negative input gives infinity.
    const struct {
        double in;
        double out;
    } tempos[] = {{120, 0.5}, {0.5, 120}, {0, INFINITY}, {-3, INFINITY}};
    for (const auto& t : tempos) {
        RValue a = Call("time_bpm_to_seconds", {RValue_MakeReal(t.in)});
        RValue b = Call("time_seconds_to_bpm", {RValue_MakeReal(t.in)});
        EXPECT_EQ(Number(a), t.out) << t.in;
        EXPECT_EQ(Number(b), t.out) << t.in;
    }
}

TEST_F(TimeSourceTest, BuiltInsRefuseWhatTheyCannotDoWithAMessage) {
    // The ids follow the order of creation: this source gets 3, the one below it 4 and the last
    // one 5. The messages in the table quote them.
    RValue child =
        Call("time_source_create", {Handle(TIME_SOURCE_GAME_ID), RValue_MakeReal(1),
                                    RValue_MakeReal(TIME_SOURCE_FRAMES), Index("record")});
    // Its handle is not needed; it exists so that its parent has a child and cannot be destroyed
    // alone.
    Call("time_source_create",
         {child, RValue_MakeReal(1), RValue_MakeReal(TIME_SOURCE_FRAMES), Index("record")});
    RValue made =
        Call("time_source_create", {Handle(TIME_SOURCE_GAME_ID), RValue_MakeReal(1),
                                    RValue_MakeReal(TIME_SOURCE_FRAMES), Index("record")});
    TakeDebug();

    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* printed;
    };
    // The global root refuses start and pause, whereas the game root refuses stop and reset. The
    // call-later root is treated as unknown by time_source_start. call_cancel likewise reports 5
    // as missing although that source exists, because it was not made by call_later.
    const Case cases[] = {
        {"time_source_destroy",
         {Handle(TIME_SOURCE_GAME_ID)},
         "Error: Cannot destroy a built-in time source\n"},
        {"time_source_destroy",
         {child},
         "Error: Cannot destroy the time source (index 3) until its children have been "
         "destroyed\n"},
        {"time_source_start",
         {Handle(TIME_SOURCE_GLOBAL_ID)},
         "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_pause",
         {Handle(TIME_SOURCE_GLOBAL_ID)},
         "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_stop",
         {Handle(TIME_SOURCE_GAME_ID)},
         "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset",
         {Handle(TIME_SOURCE_GAME_ID)},
         "Error: Cannot reset a built-in time source\n"},
        {"time_source_get_period",
         {Handle(99)},
         "Error: Index 99 does not correspond to an existing time source\n"},
        {"time_source_start",
         {Handle(TIME_SOURCE_CALL_LATER_ID)},
         "Error: Index 2 does not correspond to an existing time source\n"},
        {"call_cancel", {made}, "Error: Index 5 does not correspond to an existing time source\n"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = c.args;
        Call(c.name, args);
        EXPECT_EQ(TakeDebug(), c.printed) << c.name;
    }
    RValue exists = Call("time_source_exists", {child});
    EXPECT_EQ(Number(exists), 1.0) << "a refused destroy keeps the source";
    // Cleared so that the comparison below covers the next call alone.
    log.clear();
    RValue quiet = Call("time_source_exists", {[] {
                            RValue u{};
                            RValue_InitUndefined(&u);
                            return u;
                        }()});
    EXPECT_EQ(Number(quiet), 0.0);
    EXPECT_EQ(log, "") << "time_source_exists reads its argument without raising";
}

TEST_F(TimeSourceTest, BadConfigurationsRaiseTheirErrors) {
    RValue text{};
    Value_InitString(&text, "not callable");
    RValue notArray = RValue_MakeReal(4);
    const RValue game = Handle(TIME_SOURCE_GAME_ID);
    const RValue one = RValue_MakeReal(1);
    const RValue frames = RValue_MakeReal(TIME_SOURCE_FRAMES);
    const RValue callee = Index("record");
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // Each row spoils one argument and keeps those before it valid, so that the intended check is
    // the one that raises. For repetitions, -1 means forever, while 0 and -2 are refused.
    const Case cases[] = {
        {"time_source_create",
         {game, one, frames},
         "time_source_create: 4-7 arguments are required"},
        {"time_source_reconfigure",
         {game, one},
         "time_source_reconfigure: 4-7 arguments are required"},
        {"time_source_create",
         {game, one, RValue_MakeReal(5), callee},
         "Illegal time source unit type: 5"},
        {"time_source_create",
         {game, one, frames, text},
         "Time source callback must be a method or function"},
        {"time_source_create",
         {game, one, frames, callee, notArray},
         "Time source callback arguments must be an array"},
        {"time_source_create",
         {game, one, frames, callee, Tag(1), RValue_MakeReal(0)},
         "Illegal time source repetition value: 0"},
        {"time_source_create",
         {game, one, frames, callee, Tag(1), RValue_MakeReal(-2)},
         "Illegal time source repetition value: -2"},
        {"time_source_create",
         {game, one, frames, callee, Tag(1), one, RValue_MakeReal(2)},
         "Illegal time source expiry type: 2"},
        {"call_later", {one, frames, text}, "Time source callback must be a method or function"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = c.args;
        EXPECT_EQ(RaisedMessage([&] { Call(c.name, args); }), c.message) << c.name;
    }
    // The arguments are checked before a source is kept, so a failed creation leaves no half-made
    // child behind.
    EXPECT_TRUE(TimeSource_Game()->children.empty()) << "nothing was made";
    RValue_Free(&text);
}

// A source outlives the script values it was made from, so it must hold its own method and its own
// arguments without disturbing the caller's array.
TEST_F(TimeSourceTest, TheSourceKeepsItsMethodAndArgumentsAliveAndLeavesSharedArraysShared) {
    RValue method{};
    RValue_InitUndefined(&method);
    Method_FromFunctionIndex(&method, static_cast<int32_t>(Number(Index("record"))));
    RValue shared = Tag(5);
    RValue alias{};
    RValue_InitUndefined(&alias);
    // A second holder makes the array shared, the case in which an extra reference would change
    // how later writes to it behave.
    RValue_Assign(&alias, &shared);
    const int32_t sharedCount = shared.arr->refcount;

    // Added directly and not registered, so no id lookup plays a part; the parent's child list is
    // enough for it to run.
    CConfigurableTimeSource* source =
        TimeSource_Game()->AddConfigurable(1, TIME_SOURCE_FRAMES, &method, &shared, -1, 1);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(shared.arr->refcount, sharedCount)
        << "the private copy took no reference of the caller's array";
    source->Start();

    // The script lets go of both; a full collection must keep what the
    // source still calls.
    RValue_Free(&method);
    RValue_InitUndefined(&method);
    RValue_Free(&shared);
    RValue_InitUndefined(&shared);
    RValue_Free(&alias);
    RValue_InitUndefined(&alias);
    // The test's own values have been released, so the collection has to find the method through
    // the source.
    GC_CollectAll();
    Step();
    // The recorded 5 shows both halves at once: the method could still be called and the copied
    // argument kept its number.
    EXPECT_EQ(g_fired, std::vector<int>{5});

    // Reconfigured with a number callee, the proxy is let go.
    const RValue callee = Index("record");
    // A callee given as a number needs no object to be kept, so the pointer to the old one must be
    // cleared before the next collection runs.
    ASSERT_TRUE(source->Configure(1, TIME_SOURCE_FRAMES, &callee, nullptr, -1, 1));
    EXPECT_EQ(source->callbackProxy, nullptr);
    GC_CollectAll();
}

TEST_F(TimeSourceTest, PeriodsBelowTheMinimumAreClippedWithAWarning) {
    struct Case {
        double period;
        int32_t units;
        int64_t stored;
        const char* warning;
    };
    // Half a frame gives the clipping warning alone, not the one about fractions. NaN is treated
    // as too low. The huge period is capped without a warning at 2^63 - 1024, the largest double
    // that fits a signed 64-bit integer. Seconds are stored as microseconds, so 1.5 becomes
    // 1500000.
    const Case cases[] = {
        {0.5, TIME_SOURCE_FRAMES, 1,
         "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"},
        {1e-9, TIME_SOURCE_SECONDS, 1,
         "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n"},
        {NAN, TIME_SOURCE_SECONDS, 1,
         "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n"},
        {1e30, TIME_SOURCE_FRAMES, 0x7FFFFFFFFFFFFC00, ""},
        {1.5, TIME_SOURCE_SECONDS, 1500000, ""},
    };
    for (const Case& c : cases) {
        CConfigurableTimeSource* source = Add(TimeSource_Game(), c.period, c.units, 0);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->period, c.stored) << c.period;
        // An empty text is expected where nothing should be printed, and reading it also clears
        // the console for the next case.
        EXPECT_EQ(TakeDebug(), c.warning) << c.period;
    }
}

TEST_F(TimeSourceTest, ShutdownFreesEverythingAndTheNextRunStartsItsIdsAgain) {
    // The inner call makes the parent and the outer one its child, so shutdown has a nested tree
    // to free.
    Add(Add(TimeSource_Game(), 1, TIME_SOURCE_FRAMES, 1), 1, TIME_SOURCE_FRAMES, 2);
    Call("call_later", {RValue_MakeReal(1), RValue_MakeReal(TIME_SOURCE_FRAMES), Index("record")});
    // Two configured sources and one from call_later; the three roots are not counted.
    EXPECT_EQ(TimeSource_CountScriptSources(), 3);
    TimeSources_Shutdown();
    EXPECT_EQ(TimeSource_Find(3), nullptr);
    EXPECT_EQ(TimeSource_Global(), nullptr);
    Step();  // without roots a step does nothing
    TimeSources_CreateBuiltins();
    // The roots take 0 to 2 again, so numbering restarts with each run and does not go on from the
    // ids used before shutdown.
    EXPECT_EQ(TimeSource_Global()->id, TIME_SOURCE_GLOBAL_ID);
    EXPECT_EQ(TimeSource_Game()->id, TIME_SOURCE_GAME_ID);
    EXPECT_EQ(TimeSource_CallLaterRoot()->id, TIME_SOURCE_CALL_LATER_ID);
    EXPECT_EQ(TimeSource_CountScriptSources(), 0);
}

}  // namespace
