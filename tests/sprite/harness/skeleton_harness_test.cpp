// The skeleton kit in the real runner, with nothing installed by the test:
// after start-up its blocks are tracked allocations of the memory manager
// (the hooks Sprite_Init installs), disposing what was read gives them all
// back, and the figure posed in world space is the same as without the
// runner (the kit shares nothing with it but those hooks and the y-down
// switch), and the figure driven by its animation state tells its listener
// the same calls in the same order as without the runner.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/gamedata/game_file.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"
#include "tools/databuild/databuild.h"

namespace skeleton_harness_tests {

namespace {

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(SKELETON_FIXTURES_DIR "/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsRunnerBlock(const void* p) { return MemoryManager_IsTrackedBlock(p) || MemoryManager_IsPoolCell(p); }

int64_t LiveBlocks() { return MemoryManager_AllocationCount() - MemoryManager_FreeCount(); }

// The real runner started on a one-room game and one frame run, console
// quiet; stopped (and its services reset) when the test ends.
struct StartedRunner {
    ConsoleTextHook previous = Console_SetStdoutSink([](const char*) {});
    RunnerHarness harness;
    bool started = false;
    StartedRunner() {
        Run_ResetServices();
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({}));
        started = harness.Start(options) && harness.StepFrames(1) == 1;
    }
    ~StartedRunner() {
        if (started) {
            EXPECT_EQ(harness.Stop(), 0);
        }
        Run_ResetServices();
        Console_SetStdoutSink(previous);
    }
};

}  // namespace

TEST(SkeletonHarness, AfterStartUpTheKitAllocatesTrackedMemoryGivesItAllBackAndPosesAlike) {
    const std::vector<float> posedWithoutRunner = skeleton_fixture::PosedFigure();
    ASSERT_GT(posedWithoutRunner.size(), 20u);
    StartedRunner runner;
    ASSERT_TRUE(runner.started);
    EXPECT_NE(SkeletonKit_Hooks().alloc, nullptr) << "Sprite_Init installs the allocation hooks";

    const std::string atlasText = ReadFixture("figure.atlas");
    const std::string jsonText = ReadFixture("figure.json");
    const int64_t before = LiveBlocks();
    const int64_t allocationsBefore = MemoryManager_AllocationCount();
    {
        std::unique_ptr<skel::Atlas> atlas(skel::Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
        ASSERT_NE(atlas, nullptr);
        skel::SkeletonJson json(atlas.get());
        std::unique_ptr<skel::SkeletonData> data(json.ReadSkeletonData(jsonText.data(), jsonText.size()));
        ASSERT_NE(data, nullptr) << json.Error();
        EXPECT_TRUE(IsRunnerBlock(data.get()));
        EXPECT_TRUE(IsRunnerBlock(data->bones.data()));
        EXPECT_TRUE(IsRunnerBlock(data->defaultSkin->Entries()[0].attachment));
        EXPECT_TRUE(IsRunnerBlock(atlas->Regions()[0]));
        EXPECT_GT(MemoryManager_AllocationCount() - allocationsBefore, 100) << "every object, array and long name";
        EXPECT_GT(LiveBlocks(), before);
    }
    EXPECT_EQ(LiveBlocks(), before) << "disposing gives every block back";
    EXPECT_EQ(skeleton_fixture::PosedFigure(), posedWithoutRunner);
}

TEST(SkeletonHarness, AfterStartUpTheFiguresStateTellsItsListenerAsWithoutTheRunner) {
    const std::vector<std::string> withoutRunner = skeleton_fixture::DriveFigureState();
    ASSERT_GT(withoutRunner.size(), 10u);
    StartedRunner runner;
    ASSERT_TRUE(runner.started);
    ASSERT_NE(SkeletonKit_Hooks().alloc, nullptr);
    const int64_t before = LiveBlocks();
    EXPECT_EQ(skeleton_fixture::DriveFigureState(), withoutRunner);
    EXPECT_EQ(LiveBlocks(), before) << "the state, its entries and the figure give every block back";
}

}  // namespace skeleton_harness_tests
