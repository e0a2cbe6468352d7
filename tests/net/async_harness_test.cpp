// End to end through the in-process harness, with the runner's own services:
// a job posts a map with the asynchronous Social event; the instance's event
// runs in the frame that the fixed-frame rule for background work gives,
// reads the map through async_load, and the map is gone the frame after.
#include <gtest/gtest.h>

#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/jobs.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/gamedata/game_file.h"
#include "runner/net/async_queue.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/async_load.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace async_harness_tests {

namespace {

// What the Social event saw: the step count of its frame, the value of "k",
// and async_load's reference type and index.
struct Seen {
    int32_t frame;
    double k;
    uint32_t refType;
    int32_t index;
    bool operator==(const Seen& o) const {
        return frame == o.frame && k == o.k && refType == o.refType && index == o.index;
    }
};

int32_t g_frames = 0;
std::vector<Seen> g_seen;

void StepEvent(CInstance*, CInstance*) {
    ++g_frames;
}

void SocialEvent(CInstance* self, CInstance*) {
    RValue map = AsyncLoad();
    g_seen.push_back({g_frames, AsyncLoadReal("k", self), RValue_Kind(&map) == VALUE_REF ? RValue_RefType(&map) : 0,
                      RValue_RefIndex(&map)});
    RValue_Free(&map);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_listener_social", reinterpret_cast<CompiledFunction>(SocialEvent), nullptr},
    {"vnl_Event_listener_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void PostK(void*) {
    Async_PostEvent(CreateDsMap(1, "k", 5.0, static_cast<const char*>(nullptr)), 70);
}

databuild::Description ListenerGame() {
    databuild::ObjectDescription listener;
    listener.name = "obj_listener";
    listener.events = {{7, 70, 0}, {3, 0, 1}};
    return OneRoomGame({listener});
}

void Quiet(const char*) {}

struct RunRecord {
    std::vector<Seen> seen;
    int32_t indexAfter = 0;
    bool mapGone = false;
};

RunRecord RunOnce() {
    g_frames = 0;
    g_seen.clear();
    RunRecord record;
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(ListenerGame());
    EXPECT_TRUE(harness.Start(options));
    harness.StepFrames(2);
    EXPECT_NE(g_pJobManager, nullptr);
    if (g_pJobManager != nullptr) g_pJobManager->AddJob(PostK, 0, nullptr, -1, nullptr, 0, false);
    harness.StepFrames(1);
    EXPECT_EQ(g_seen.size(), 1u);
    harness.StepFrames(1);
    RValue after = AsyncLoad();
    record.indexAfter = RValue_Kind(&after) == VALUE_REF ? RValue_RefIndex(&after) : -99;
    record.mapGone = g_seen.empty() || DsMap_FromIndex(g_seen[0].index) == nullptr;
    record.seen = g_seen;
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    return record;
}

TEST(AsyncHarness, AJobsPostReachesTheEventInTheNextFrameAndTheMapGoesAfterIt) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    const RunRecord first = RunOnce();
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(first.seen[0].frame, 3)
        << "queued after frame 2, the job runs at the start of frame 3";
    EXPECT_EQ(first.seen[0].k, 5);
    EXPECT_EQ(first.seen[0].refType, REF_DS_MAP);
    EXPECT_GE(first.seen[0].index, 0);
    EXPECT_EQ(first.indexAfter, -1);
    EXPECT_TRUE(first.mapGone);
    EXPECT_EQ(g_seen.size(), 1u) << "delivered once";

    const RunRecord second = RunOnce();
    EXPECT_EQ(second.seen, first.seen);
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace async_harness_tests
