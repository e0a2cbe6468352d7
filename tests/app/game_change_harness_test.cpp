// game_change in the real runner's start-up with no service faked, in a
// forked test process: the game's create event changes to this runner
// started on a game-data file that does not exist, so the child ends before
// its first frame, and the parent process ends with the child's exit code.
#include <gtest/gtest.h>

#include "runner/app/game_change.h"
#include "runner/vm/authoring.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

namespace game_change_harness_test {

#define CHANGE_MANIFEST(X) X(Event, vnl_Object_obj_change_Create_0)

VNL_MANIFEST_DECLARE(CHANGE_MANIFEST)
VNL_MANIFEST_NAMES(kManifest, CHANGE_MANIFEST);

VNL_FUNC(game_change);

// game_change("", "-game <missing file> -headless")
void vnl_Object_obj_change_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_change_Create_0", self, other);
    vnl::Call(f, vnl_fn_game_change, "", "-game /nonexistent/vandrel/none.win -headless");
}

VNL_MANIFEST_TABLE(g_table, CHANGE_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_table, int32_t(std::size(g_table)));
}

TEST(GameChangeHarness, AChildThatEndsBeforeItsFirstFrameGivesTheParentItsExitCode) {
    databuild::ObjectDescription object;
    object.name = "obj_change";
    object.events = {{0, 0, 0}};
    const databuild::Description game = ManifestGameRun::Game(object, kManifest, std::size(kManifest));
    // The runner's own missing-game exit is 1; the parent used to end with 0.
    EXPECT_EXIT(
        {
            Run_SetGameChangeProgram(VANDREL_RUNNER);
            ManifestGameRun run(DescriptorInit);
            run.Start(game);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace game_change_harness_test
