// End to end through the in-process harness with the runner's own start-up:
// test code makes a real track whose key names curve 0 of the game data, a
// colour track and a message-event key, and hands the keys to game code in
// globals. A step event reads and writes the keys' "value", "curve",
// "colour" and "events", and two frames later moves a point of curve 0
// through the "AnimationCurve" struct. The real track, evaluated after
// every frame, follows the change after that frame and not before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace parameter_track_harness_tests {
namespace {

// What the step event saw, kept for the test body to compare once the harness has stopped. The -99
// defaults are values no read here should give, so a step that never ran or broke off early shows
// up as a mismatch.
struct Record {
    // Counts the steps run so far. The step event takes the old value and then raises it, so its
    // first run sees frame 0.
    int32_t frame = 0;
    double valueRead = -99;
    double valueAfterWrite = -99;
    std::string curveNameRead;
    std::string curveNameAfterWrite;
    std::vector<double> colourRead;
    double greenAfterWrite = -99;
    std::vector<std::string> events;
    std::string error;
};
Record g_record;

// Looks the name up, adding it if it is new, at the moment of the call. The globals below start
// with -1 instead and are filled in by the start-up link, so this helper needs no entry in the
// descriptor.
LinkRecord Var(const char* name) {
    return LinkRecord{name, Variable_FindOrAddName(name), 0};
}

// The game's three global variables, linked at start-up.
LinkRecord g_realKey{"real_key", -1, 0};
LinkRecord g_colourKey{"colour_key", -1, 0};
LinkRecord g_messageKey{"message_key", -1, 0};
LinkRecord* g_globals[] = {&g_realKey, &g_colourKey, &g_messageKey, nullptr};

vnl::Value Hold(ZQObjectBase* object) {
    vnl::Value value;
    RValue_InitObject(value.Raw(), object);
    return value;
}

// Gives an empty string for anything that is not a string or has no text, so a wrong kind of value
// fails a comparison instead of reading through a null pointer.
std::string Text(const vnl::Value& value) {
    const RValue* raw = value.Raw();
    return RValue_Kind(raw) == VALUE_STRING && raw->str && raw->str->text ? raw->str->text : "";
}

// A value that is not an array, or an array value without storage, gives an empty list. The test
// then fails on the comparison of the contents.
std::vector<double> Reals(const vnl::Value& array) {
    std::vector<double> reals;
    const RValue* raw = array.Raw();
    if (RValue_Kind(raw) != VALUE_ARRAY || raw->arr == nullptr) return reals;
    for (int32_t i = 0; i < raw->arr->length; ++i)
        reals.push_back(RValue_AsReal(&raw->arr->items[i]));
    return reals;
}

// The game code under test. It acts only on its first run (frame 0) and its third (frame 2); the
// runs between and after change nothing, which lets the test see that the track's value stays put
// without an edit.
void StepEvent(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_key_editor_Step_0", self, other);
    const int32_t frame = g_record.frame++;
    const vnl::Value real = vnl::GetGlobal(g_realKey);
    const vnl::Value colour = vnl::GetGlobal(g_colourKey);
    const vnl::Value message = vnl::GetGlobal(g_messageKey);
    const LinkRecord value = Var("value"), curve = Var("curve"), name = Var("name"),
                     colourVar = Var("colour"), events = Var("events"), channels = Var("channels"),
                     points = Var("points");
    vnl::Try(
        [&] {
            // Each property is read before it is written, so the record holds both the state the
            // test body set up and the effect of the write.
            if (frame == 0) {
                g_record.valueRead = vnl::GetOn(f, real, value).Real();
                g_record.curveNameRead = Text(vnl::GetOn(f, vnl::GetOn(f, real, curve), name));
                // A value drops the curve; the index brings curve 0 back.
                vnl::SetOn(f, real, value, vnl::Value(4.0));
                g_record.valueAfterWrite = vnl::GetOn(f, real, value).Real();
                vnl::SetOn(f, real, curve, vnl::Value(0.0));
                g_record.curveNameAfterWrite =
                    Text(vnl::GetOn(f, vnl::GetOn(f, real, curve), name));

                // Taken before the write below, so it shows the colour of a key nobody has set:
                // four components of 1, in the order alpha, red, green, blue.
                g_record.colourRead = Reals(vnl::GetOn(f, colour, colourVar));
                vnl::SetOn(f, colour, colourVar,
                           vnl::Array(f, {vnl::Value(1.0), vnl::Value(1.0), vnl::Value(0.0),
                                          vnl::Value(0.5)}));
                // With makes the key the current instance, so the element is written to the key's
                // own "colour". Index 2 is green: 0.25 * 255 = 63.75, which the key keeps as 63.
                vnl::With(f, colour, [&] { vnl::SetElement(f, colourVar, 2, vnl::Value(0.25)); });
                vnl::With(f, colour, [&] {
                    g_record.greenAfterWrite = vnl::GetElement(f, colourVar, 2).Real();
                });

                // The array starts with one event, and the element write that follows goes to
                // index 1, one past its end. Both names must be there when the property is read
                // back.
                vnl::SetOn(f, message, events, vnl::Array(f, {vnl::Value("lantern_on")}));
                vnl::With(f, message,
                          [&] { vnl::SetElement(f, events, 1, vnl::Value("lantern_off")); });
                const vnl::Value all = vnl::GetOn(f, message, events);
                for (int32_t i = 0; i < 2; ++i) g_record.events.push_back(Text(vnl::Index(all, i)));
            }
            // Walks from the key to its curve, then to channel 0 and point 1, the end of the ramp.
            // Only the point is written, the key and the track are not touched, so the track has
            // to notice the change through the curve.
            if (frame == 2) {
                const vnl::Value channel =
                    vnl::Index(vnl::GetOn(f, vnl::GetOn(f, real, curve), channels), 0);
                vnl::SetOn(f, vnl::Index(vnl::GetOn(f, channel, points), 1), value,
                           vnl::Value(30.0));
            }
        },
        [&](const vnl::Value& thrown) {
            // A throw skips the rest of that step and leaves its message here. The test checks
            // this field first, as it explains any mismatch in the fields after it.
            g_record.error = Text(vnl::Member(thrown, Var("message")));
        });
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_key_editor_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
    // Must agree with the entries of g_globals, not counting the null at its end.
    d->globalVariableCount = 3;
    d->variableLinks = g_globals;
}

void Quiet(const char*) {}

TEST(ParameterTrackHarness, GameCodeEditsKeysAndACurveAndTheTrackFollowsTheCurve) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    // The record is a global, so it is cleared here; the step event picks its work by the frame
    // count, which has to start at 0.
    g_record = Record{};
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);

    databuild::ObjectDescription editor;
    editor.name = "obj_key_editor";
    editor.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({editor});
    databuild::CurveDescription ramp;
    ramp.name = "ac_lantern_ramp";
    databuild::CurveChannelDescription channel;
    channel.name = "brightness";
    channel.type = 0;
    channel.iterations = 16;
    // The ramp rises from 0 at x = 0 to 10 at x = 1. Stretched over a keyframe of length 10,
    // position 5 falls on x = 0.5 and gives 5.
    channel.points = {{0, 0, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}};
    ramp.channels = {channel};
    // The only curve in the game data, hence the index 0 used by the key and by the step event.
    game.curves = std::vector<databuild::CurveDescription>{ramp};

    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    ASSERT_TRUE(harness.Start(options));

    auto* realTrack = new CSequenceRealTrack();
    realTrack->interpolation = 1;
    auto* realKey = new CRealTrackKey();
    realKey->channel = 0;
    realKey->curveIndex = 0;
    auto channels = std::make_unique<KeyChannelMap>(1);
    channels->Insert(0, realKey);
    ASSERT_TRUE(realTrack->Store()->AddKeyframe(0, 10, false, false, channels));
    auto* colourTrack = new CSequenceColorTrack();
    auto* colourKey = new CColorTrackKey();
    colourKey->channel = 0;
    // AddKeyframe takes the pointer by reference, so the second keyframe gets a new map of its
    // own.
    channels = std::make_unique<KeyChannelMap>(1);
    channels->Insert(0, colourKey);
    ASSERT_TRUE(colourTrack->Store()->AddKeyframe(0, 10, false, false, channels));
    auto* messageKey = new CMessageEventKey();
    // The keys' globals hand them to game code; the tracks are held here
    // for the collector, which runs every frame.
    ZQObjectBase* global = GC_GlobalObject();
    global->AddObjectByName("held_real_track", realTrack, 0);
    global->AddObjectByName("held_colour_track", colourTrack, 0);
    vnl::SetGlobal(g_realKey, Hold(realKey));
    vnl::SetGlobal(g_colourKey, Hold(colourKey));
    vnl::SetGlobal(g_messageKey, Hold(messageKey));

    std::vector<float> values;
    auto evaluate = [&] {
        // Starts at -1, so an evaluation that writes nothing cannot pass for one of the expected
        // values.
        ParameterValue out{-1};
        EXPECT_TRUE(realTrack->Evaluate(0, 5, 10, &out));
        values.push_back(out.real);
    };
    // Evaluated once before any step, so the row is already baked from the first ramp. The later
    // change must then cause a rebake; a late first bake could not explain it.
    evaluate();
    for (int32_t i = 0; i < 4; ++i) {
        harness.StepFrames(1);
        evaluate();
    }
    ParameterValue colour{};
    EXPECT_TRUE(colourTrack->Evaluate(0, 5, 10, &colour));
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    EXPECT_EQ(g_record.error, "");
    EXPECT_EQ(g_record.valueRead, 0);
    EXPECT_EQ(g_record.curveNameRead, "ac_lantern_ramp");
    EXPECT_EQ(g_record.valueAfterWrite, 4);
    EXPECT_EQ(g_record.curveNameAfterWrite, "ac_lantern_ramp");
    EXPECT_EQ(g_record.colourRead, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(g_record.greenAfterWrite, double(63.0f / 255.0f));
    EXPECT_EQ(g_record.events, (std::vector<std::string>{"lantern_on", "lantern_off"}));
    // The array written was 1, 1, 0, 0.5 with green then set to 0.25. Blue is 0.5 * 255 = 127.5,
    // cut to 127 (7F), and green is 63 (3F).
    EXPECT_EQ(colour.colour, 0xFF7F3FFFu) << "alpha 255, blue 127, green 63, red 255";
    // Frame 3 moved the point from 10 to 30: the evaluation after it sees
    // the rebaked row, the ones before still the first bake.
    EXPECT_EQ(values, (std::vector<float>{5, 5, 5, 15, 15}));
}

}  // namespace
}  // namespace parameter_track_harness_tests
