// Room life-cycle faults that show while frames are drawn on the OpenGL
// device, through the harness.
#include "tests/room/lifecycle_support.h"

#include "runner/core/gc.h"

namespace {

using namespace lifecycle;

class LifecycleGl : public LifecycleRun {
protected:
    void SetUp() override { SetUpRun(true); }
};

// An instance that writes `layer` (with no layer move installed, only the
// variable changes) and is then destroyed leaves no element behind on the
// layer it is drawn from.
TEST_F(LifecycleGl, LayerWriteThenDestroyLeavesNoElementBehind) {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{ObjectA()};
    databuild::RoomDescription room;
    room.name = "rm_first";
    room.instances = {Record(100001, 0), Record(100002, 0)};
    room.layers = {InstanceLayer("Above", 1, 0, {100001, 100002}), InstanceLayer("Below", 2, 10, {})};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame& f, CInstance* self) {
        if (self->id != 100001) return;
        vnl::Set(f, vnl_var_layer, 2.0);
        Instance_Destroy(self);
    };
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(harness_.StepFrames(1), 1);
    // The destroyed instance's memory goes back at once, so that a frame
    // drawn from a stale element reads freed memory.
    GC_CollectAll();
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_NE(Room_Current, nullptr);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Room_Current->instanceElementMap.Get(100001), nullptr);
    EXPECT_NE(Room_Current->instanceElementMap.Get(100002), nullptr);
    EXPECT_EQ(Text().find("integrity"), std::string::npos) << Text();
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
