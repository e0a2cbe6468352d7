// End to end through the in-process harness with the runner's own services:
// a game starts with the default render states, and a restarted game is back
// at them, except the blend operation last sent, which it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/render_state.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace render_state_restart_tests {

namespace {

// One record per run of the create event, taken before that event changes anything, so it shows
// what the start or the restart left behind.
struct Seen {
    uint32_t blendEnable;
    uint32_t srcBlend;
    uint32_t blendOp;
    int depth;
};
std::vector<Seen> g_seen;
std::string g_output;

void Create(CInstance*, CInstance*) {
    g_seen.push_back({RenderStateManager::GetRenderState(RS_BLENDENABLE),
                      RenderStateManager::GetRenderState(RS_SRCBLEND),
                      RenderStateManager::GetRenderState(RS_BLENDOP), RenderStateManager::StackDepth()});
    // Only the first run goes on to change states and ask for a restart. Without this return each
    // restarted run would ask for another, and the test would find more than two records.
    if (g_seen.size() > 1) return;
    // Both values differ from what the test expects at the first start (operation 0, blending 1),
    // so the second record tells a kept state from a reset one.
    RenderStateManager::SetRenderState(RS_BLENDOP, 2);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    RenderStateManager::Flush();  // as a draw sends them
    Command_GameRestart();
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_state_create", reinterpret_cast<CompiledFunction>(Create), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Capture(const char* text) { g_output += text; }

TEST(RenderStateRestart, AGameStartsAtTheDefaultsAndARestartKeepsOnlyTheBlendOperations) {
    // These globals outlive the test. A record left from an earlier pass in the same process would
    // make Create return early and never restart the game.
    g_seen.clear();
    g_output.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink(Capture);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    databuild::ObjectDescription object;
    object.name = "obj_state";
    object.events = {{0, 0, 0}};
    options.gameData = databuild::Build(OneRoomGame({object}));
    ASSERT_TRUE(harness.Start(options));
    // The first create event only asks for the restart; these frames have to carry it out and run
    // the second create event before Stop.
    harness.StepFrames(3);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
    // The blend operation outlives a restart, so it is put back by hand, and the saved states are
    // popped, to keep them from reaching later tests in this process.
    RenderStateManager::SetRenderState(RS_BLENDOP, 0);
    RenderStateManager::Flush();
    while (RenderStateManager::StackDepth() > 0) RenderStateManager::PopState(false);

    // An ASSERT, because the checks below index both records.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].blendEnable, 1u);
    EXPECT_EQ(g_seen[0].srcBlend, 5u);
    EXPECT_EQ(g_seen[0].blendOp, 0u);
    EXPECT_EQ(g_seen[1].blendEnable, 1u) << "back at its default";
    EXPECT_EQ(g_seen[1].blendOp, 2u) << "kept from the first run";
    EXPECT_EQ(g_seen[0].depth, 1) << "the first start saves its state";
    EXPECT_EQ(g_seen[1].depth, 1) << "a restart takes it back and saves again";
    EXPECT_NE(g_output.find("Done RenderStateManager\n"), std::string::npos);
    EXPECT_EQ(g_output.find("Attempting to drop below bottom of GPU state stack"), std::string::npos);
}

}  // namespace

}  // namespace render_state_restart_tests
