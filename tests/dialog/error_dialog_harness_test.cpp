// The runtime error dialog on the real start-up with no service faked: an
// ignorable error raised in a step event with no answer queued on the null
// window is shown as "Code Error", logged, and the game goes on; the report
// names the event in the error reports' words. "Abort" chosen for the same
// error ends the game.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/null/null_window.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

namespace error_dialog_harness_test {

#define ERROR_DIALOG_MANIFEST(X) X(Event, vnl_Object_obj_faulty_Step_0)

VNL_MANIFEST_DECLARE(ERROR_DIALOG_MANIFEST)
VNL_MANIFEST_NAMES(kManifest, ERROR_DIALOG_MANIFEST);

int32_t g_steps = 0;

// Every step raises an error that may be ignored.
void vnl_Object_obj_faulty_Step_0(CInstance*, CInstance*) {
    ++g_steps;
    VM_ReportError("the faulty step", false, true);
}

VNL_MANIFEST_TABLE(g_table, ERROR_DIALOG_MANIFEST);

std::string g_log;
void Capture(const char* text) {
    g_log += text;
}

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_table, int32_t(std::size(g_table)));
}

databuild::Description Game() {
    databuild::ObjectDescription faulty;
    faulty.name = "obj_faulty";
    faulty.events = {{3, 0, 0}};
    return ManifestGameRun::Game(faulty, kManifest, std::size(kManifest));
}

TEST(ErrorDialogHarness, AnUnansweredIgnorableErrorIsLoggedAndTheGameGoesOn) {
    ManifestGameRun run(DescriptorInit);
    g_log.clear();
    g_steps = 0;
    Console_SetStdoutSink(Capture);
    ASSERT_TRUE(run.Start(Game()));
    ASSERT_NE(run.harness.Window(), nullptr);
    EXPECT_EQ(run.harness.StepFrames(3), 3);
    EXPECT_TRUE(run.harness.Running());
    EXPECT_GE(g_steps, 3);

    const auto& opened = run.harness.Window()->ScriptedDialogs().Opened();
    ASSERT_GE(opened.size(), 3u);
    EXPECT_EQ(opened[0].kind, DialogKind::Buttons);
    EXPECT_EQ(opened[0].title, "Code Error");
    EXPECT_NE(opened[0].message.find("of  Step Event0 for object obj_faulty"), std::string::npos)
        << opened[0].message;
    EXPECT_NE(g_log.find("ERROR!!! :: "), std::string::npos);
    EXPECT_NE(g_log.find(" Step Event0 for object obj_faulty"), std::string::npos) << g_log;
    EXPECT_EQ(run.harness.Stop(), 0);
}

TEST(ErrorDialogHarness, AbortChosenEndsTheGame) {
    ManifestGameRun run(DescriptorInit);
    g_steps = 0;
    ASSERT_TRUE(run.Start(Game()));
    ASSERT_NE(run.harness.Window(), nullptr);
    ScriptedDialogAnswer abort;
    abort.button = 0;
    run.harness.Window()->ScriptedDialogs().Queue(abort);
    run.harness.StepFrames(5);
    EXPECT_FALSE(run.harness.Running());
    EXPECT_EQ(g_steps, 1);
    run.harness.Stop();
}

#undef ERROR_DIALOG_MANIFEST

}  // namespace error_dialog_harness_test
