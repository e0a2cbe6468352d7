// The layer walk of the room drawing in the real runner (no fake service)
// while Draw events change the layer under it: one instance's Draw event
// destroys or moves the instance the walk visits next, another's makes a new
// one, every frame for 100 frames, and every instance that lives through a
// frame is drawn exactly once in it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "tests/room/room_test_util.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace draw_walk_harness_tests {

namespace {

constexpr int32_t kBackLayer = 1, kFrontLayer = 2;
// The one that makes a new instance on the back layer every frame (on the
// front layer); the actor, whose Draw event acts on the next instance, is
// the first of the back layer.
constexpr int32_t kMaker = 100001;
constexpr int32_t kVictims = 110;
int32_t g_actor = -1;
constexpr int32_t kFrames = 100;

enum class Action { kDestroy, kMoveByLayerWrite, kMoveElement };
Action g_action = Action::kDestroy;
std::map<int32_t, int32_t> g_drawn;

// The instance the walk of the actor's layer visits after the actor.
CInstance* NextOnLayer(const CInstance* self) {
    const LayerInstanceElement* element = Room_Current->instanceElementMap.Get(self->id);
    const LayerElement* next = element != nullptr ? element->next : nullptr;
    if (next == nullptr || next->Kind() != LAYER_ELEMENT_INSTANCE) return nullptr;
    return static_cast<const LayerInstanceElement*>(next)->instance;
}

void Draw(CInstance* self, CInstance*) {
    ++g_drawn[self->id];
    if (self->id == kMaker) {
        Command_CreateInstanceLayer(0, 0, 0, kBackLayer, nullptr, nullptr);
        return;
    }
    if (self->id != g_actor) return;
    CInstance* next = NextOnLayer(self);
    if (next == nullptr) return;
    switch (g_action) {
        case Action::kDestroy:
            Instance_Destroy(next);
            break;
        case Action::kMoveByLayerWrite:
            Room_MoveInstanceToLayer(next, kFrontLayer);
            break;
        case Action::kMoveElement: {
            std::vector<RValue> args = {RValue_MakeReal(Room_Current->instanceElementMap.Get(next->id)->id),
                                        RValue_MakeReal(kFrontLayer)};
            RValue result = CallRegistered("layer_element_move", args);
            RValue_Free(&result);
            break;
        }
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw", reinterpret_cast<CompiledFunction>(Draw), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

databuild::RoomInstance At(int32_t id) {
    databuild::RoomInstance instance;
    instance.id = id;
    instance.objectIndex = 0;
    return instance;
}

// One object with a Draw event. The back layer (drawn first) holds the
// others; the maker is on the front layer. New instances join the back
// layer at its head, so the actor's next is always one it had at the start.
databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->lastInstanceId = kMaker + kVictims;
    databuild::ObjectDescription drawn;
    drawn.name = "obj_drawn";
    drawn.events = {{8, 0, 0}};
    game.objects = std::vector<databuild::ObjectDescription>{drawn};
    databuild::RoomDescription room;
    room.name = "rm_walk";
    std::vector<int32_t> back;
    room.instances.push_back(At(kMaker));
    for (int32_t i = 1; i <= kVictims; ++i) {
        room.instances.push_back(At(kMaker + i));
        back.push_back(kMaker + i);
    }
    room.layers = {roomtest::InstanceLayer("Back", kBackLayer, 100, back),
                   roomtest::InstanceLayer("Front", kFrontLayer, 0, {kMaker})};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

std::set<int32_t> LiveIds() {
    std::set<int32_t> ids;
    for (CInstance* i = Room_Current->activeInstances.first; i != nullptr; i = i->roomNext) {
        if ((i->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0) ids.insert(i->id);
    }
    return ids;
}

TEST(DrawWalkHarness, DrawEventsThatChangeTheNextInstanceDrawEveryOtherOnce) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    GameFile_SetDescriptorInit(FillDescriptor);
    const struct {
        const char* name;
        Action action;
    } cases[] = {{"destroys the next", Action::kDestroy},
                 {"moves the next by its layer", Action::kMoveByLayerWrite},
                 {"moves the next element", Action::kMoveElement}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_action = c.action;
        Run_ResetServices();
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        ASSERT_TRUE(harness.Start(options));
        ASSERT_NE(Room_Current, nullptr);
        const LayerElement* first = Room_Current->FindLayerById(kBackLayer)->first;
        ASSERT_EQ(first->Kind(), LAYER_ELEMENT_INSTANCE);
        g_actor = static_cast<const LayerInstanceElement*>(first)->instanceId;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            const std::set<int32_t> before = LiveIds();
            ASSERT_NE(NextOnLayer(Instance_FindById(g_actor)), nullptr) << "frame " << frame;
            g_drawn.clear();
            ASSERT_EQ(harness.StepFrames(1), 1);
            const std::set<int32_t> after = LiveIds();
            EXPECT_EQ(after.size(), before.size() + (c.action == Action::kDestroy ? 0 : 1)) << "frame " << frame;
            for (const auto& [id, count] : g_drawn) EXPECT_EQ(count, 1) << "instance " << id << " frame " << frame;
            for (int32_t id : before) {
                if (after.count(id) == 0) continue;
                EXPECT_EQ(g_drawn[id], 1) << "instance " << id << " frame " << frame;
            }
        }
        EXPECT_EQ(harness.Stop(), 0);
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace draw_walk_harness_tests
