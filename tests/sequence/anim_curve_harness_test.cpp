// End to end through the in-process harness with the runner's own start-up:
// the game data carries the inventory bounce curve as curve 0, and an
// instance's step event reads animcurve_get(0).channels[0] and evaluates it
// at a position that moves from point to point, frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/reference.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace anim_curve_harness_tests {
namespace {

// These are the positions of the curve's own points as well as the places where it is evaluated. A
// Catmull-Rom curve passes through its points, so the expected result at each position is simply
// that point's value.
const float kPositions[] = {0.0f, 0.2f, 0.45f, 0.7f, 1.0f};
const float kValues[] = {1.0f, 0.88f, 1.08f, 0.97f, 1.0f};

// The step event is a plain function that can capture nothing, so its results go into globals. The
// number of values so far also serves as the frame counter.
std::vector<double> g_values;
// -2 means the step event never looked the curve up, and -1 that the lookup gave something other
// than a reference.
int32_t g_curveIndex = -2;

void StepEvent(CInstance* self, CInstance*) {
    const size_t step = g_values.size();
    // Frames after the last position do nothing, which keeps the index below in range and the
    // result count at five.
    if (step >= std::size(kPositions)) return;
    std::vector<RValue> args(1);
    RValue_InitReal(&args[0], 0);
    RValue curve = CallRegistered("animcurve_get", args, self);
    vnl::Value held;
    RValue_Copy(held.Raw(), &curve);
    // The link record pairs the name with its variable id, which is looked up here at run time.
    const LinkRecord channels{"channels", Variable_FindOrAddName("channels"), 0};
    const vnl::Value channel = vnl::Index(vnl::Member(held, channels), 0);
    std::vector<RValue> evaluate(2);
    RValue_Copy(&evaluate[0], channel.Raw());
    RValue_InitReal(&evaluate[1], kPositions[step]);
    RValue value = CallRegistered("animcurve_channel_evaluate", evaluate, self);
    // -99 marks a result that is not a number; it is far from the expected values, so the
    // comparison in the test fails on it.
    g_values.push_back(RValue_Kind(&value) == VALUE_REAL ? value.real : -99);
    for (RValue& arg : evaluate) RValue_Free(&arg);

    if (step == 0) {
        std::vector<RValue> name(1);
        RValue_InitUndefined(&name[0]);
        Value_SetString(&name[0], "ac_inventory_bounce");
        RValue found = CallRegistered("asset_get_index", name, self);
        g_curveIndex = RValue_Kind(&found) == VALUE_REF ? RValue_RefIndex(&found) : -1;
        RValue_Free(&name[0]);
    }
}

// The entry's name contains the object name that the test sets, so change the two together. The
// cast switches off the compiler's check of the signature, so StepEvent has to keep the parameters
// that the runner passes.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_curve_reader_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

TEST(AnimCurveHarness, AStepEventEvaluatesTheGameDataCurveFrameByFrame) {
    // The previous sink is kept so that it can be put back after the run.
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    g_values.clear();
    Run_ResetServices();
    // The descriptor carries the script table and has to be in place before the harness starts. It
    // is cleared again after the harness has stopped.
    GameFile_SetDescriptorInit(Descriptor);

    databuild::ObjectDescription reader;
    reader.name = "obj_curve_reader";
    reader.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({reader});
    databuild::CurveDescription bounce;
    bounce.name = "ac_inventory_bounce";
    databuild::CurveChannelDescription channel;
    channel.name = "scale";
    // Type 1 is Catmull-Rom.
    channel.type = 1;
    channel.iterations = 16;
    for (size_t i = 0; i < std::size(kPositions); ++i) channel.points.push_back({kPositions[i], kValues[i], 0, 0, 0, 0});
    bounce.channels = {channel};
    // The curve is the sole entry in the list, which makes its index 0, the number the step event
    // passes to animcurve_get.
    game.curves = std::vector<databuild::CurveDescription>{bounce};

    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    ASSERT_TRUE(harness.Start(options));
    // Five positions give six frames. One frame more than needed is harmless, since the step event
    // returns at once when it has all its values.
    harness.StepFrames(int32_t(std::size(kPositions)) + 1);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    // A step event that did not run, or ran too few times, is caught here before the loop indexes
    // the results.
    ASSERT_EQ(g_values.size(), std::size(kValues));
    for (size_t i = 0; i < std::size(kValues); ++i) EXPECT_NEAR(g_values[i], kValues[i], 1e-5) << "frame " << i;
    EXPECT_EQ(g_curveIndex, 0);
}

}  // namespace
}  // namespace anim_curve_harness_tests
