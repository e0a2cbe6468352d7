// End to end through the in-process harness: a game whose create event fills
// lists and maps through the data-structure table services restarts itself;
// the restarted game starts with empty tables and shutdown leaves none.
#include <gtest/gtest.h>

#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace ds_restart_harness_tests {

namespace {

// Counts the create event across both runs of the game. It lives outside the game's own state, so
// the restart doesn't reset it and the second run can tell that it is the second.
int32_t g_creates = 0;
std::vector<int32_t> g_liveAtCreate;

// Lists and maps are counted together, so one run of FillCreate adds 3: one list and two maps.
int32_t LiveStructures() { return DsList_CountLive(nullptr, nullptr) + DsMap_CountLive(nullptr, nullptr); }

// The create event: a list holding a struct and a nested map, a second
// map, and on the first run a restart.
void FillCreate(CInstance*, CInstance*) {
    g_liveAtCreate.push_back(LiveStructures());
    int32_t listIndex;
    {
        // The guard spans both the allocation and the store, so no other holder of the lock finds
        // the slot allocated but still without its list.
        DsMutexGuard lock;
        listIndex = DsList_AllocSlot();
        DsList_GetTable().Store(listIndex, new CDS_List());
    }
    CDS_List* list = DsList_FromIndex(listIndex);
    const int32_t nested = CreateDsMap(1, "score", 10.0, static_cast<const char*>(nullptr));
    RValue mark = RValue_MakeReal(nested);
    // The element stays a real holding the map's index; the extra bit in its kind marks that
    // number as a nested map.
    mark.kind |= DS_MARK_MAP;
    list->Add(&mark);
    RValue held{};
    // Within this function only the list keeps the new struct, which the collection in the test
    // depends on.
    RValue_InitObject(&held, ZQObjectBase_Alloc(0, static_cast<int32_t>(VALUE_UNSET), 0));
    list->Add(&held);
    CreateDsMap(2, "id", 1.0, static_cast<const char*>(nullptr), "url", 0.0, "http://example");
    // The count goes to 1 on the first run and asks for the restart; on the second it goes to 2,
    // so the game doesn't restart for ever.
    if (++g_creates == 1) Command_GameRestart();
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_filler_create", reinterpret_cast<CompiledFunction>(FillCreate), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

databuild::Description FillerGame() {
    databuild::ObjectDescription filler;
    filler.name = "obj_filler";
    filler.events = {{0, 0, 0}};
    return OneRoomGame({filler});
}

TEST(DsRestartHarness, TheRestartedGameStartsWithEmptyTablesAndStopLeavesNone) {
    g_creates = 0;
    g_liveAtCreate.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(FillDescriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(FillerGame());
    ASSERT_TRUE(harness.Start(options));
    EXPECT_EQ(harness.StepFrames(3), 3);
    EXPECT_TRUE(harness.Running());
    EXPECT_EQ(g_creates, 2);
    // The second 0 is the point of the test: the first run left three structures, and they are
    // gone before the restarted game's create event runs.
    EXPECT_EQ(g_liveAtCreate, (std::vector<int32_t>{0, 0}));
    // Only the second run's list and two maps; 6 would mean that the first run's had survived.
    EXPECT_EQ(LiveStructures(), 3);
    GC_CollectAll();
    // The tables were empty when the second run began, so its list has index 0. Item 0 is the
    // marked map and item 1 the struct, whose slot must still be valid after a full collection.
    EXPECT_EQ(DsList_GetTable().Get(0)->GetItem(1)->obj->slot >= 0, true) << "the list keeps its struct";

    EXPECT_EQ(harness.Stop(), 0);
    EXPECT_EQ(LiveStructures(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace ds_restart_harness_tests
