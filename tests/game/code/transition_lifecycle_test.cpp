// The room-change request and the transition controller's life in the real
// runner on the game's data (null graphics device, no service faked): the
// room change one step after the request in a frame that draws nothing, the
// blend's length, dropped requests, parameter overrides, the boot and ending
// objects, Clean Up's surfaces, a target that names no room, and the cave
// generator leaving while an earlier transition still blends.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/code/transition_fixture.h"

namespace transition_lifecycle_test {

using transition_fixture::kOtherRoom;
using transition_fixture::kStartRoom;
using transition_fixture::TransitionRun;

class TransitionLifecycle : public TransitionRun {};

TEST_F(TransitionLifecycle, TheRoomChangesOneStepLaterInAFrameThatDrawsNothingAndTheBlendTakesItsDuration) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    ASSERT_EQ(Room(), kStartRoom);
    RequestInUpdate(RoomRef(kOtherRoom), "wave", 200);
    EXPECT_EQ(Get("target_room").Int(), kOtherRoom);
    EXPECT_EQ(Get("type").Text(), "wave");
    EXPECT_DOUBLE_EQ(Get("fade_speed").Real(), 0.005);
    EXPECT_EQ(Get("progress").Real(), 0);

    // The frame after the request draws in the room being left and captures it.
    NullGfxDevice* device = Device();
    ASSERT_NE(device, nullptr);
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Room(), kStartRoom);
    EXPECT_GT(device->CountOf(NullGfxCall::Draw), 0u);
    EXPECT_FALSE(Get("capture_gui").Bool());

    // The next one runs alarm 0, asks for the change and draws nothing.
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Room(), kOtherRoom);
    EXPECT_EQ(device->CountOf(NullGfxCall::Draw), 0u);
    EXPECT_EQ(Get("progress").Real(), 0);

    // Then 200 steps in the target room, the last one ending the controller.
    const int32_t frames = StepUntil(400, [this] { return !ControllerExists(); });
    EXPECT_EQ(frames, 200);
    EXPECT_EQ(Room(), kOtherRoom);
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

// Requests between frames: alarm 0 fires in the next frame's alarm pass.
TEST_F(TransitionLifecycle, RequestsTheirParametersAndDroppedRequests) {
    const struct {
        const char* name;
        const char* type;
        double duration;
        std::initializer_list<std::pair<const char*, vnl::Value>> params;
        int32_t stepsInTarget;  // from the step after the change to the end
    } cases[] = {
        {"plain", "wave", 200, {}, 200},
        {"progress starts half-way", "wave", 200, {{"progress", 0.5}}, 100},
        {"duration 0 ends in the first step", "ink", 0, {}, 1},
        {"a fade_speed member overrides the duration", "ink", 200, {{"fade_speed", 0.1}}, 10},
    };
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    int32_t target = kOtherRoom;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request(RoomRef(target), c.type, c.duration, Params(c.params));
        ASSERT_EQ(harness_.StepFrames(1), 1);
        EXPECT_EQ(Room(), target);
        EXPECT_EQ(FramesUntilEnded(400), c.stepsInTarget);
        target = target == kOtherRoom ? kStartRoom : kOtherRoom;
    }

    // Two requests in one step: the first one's room, kind and length.
    Request(RoomRef(target), "shards", 5);
    Request(RoomRef(kStartRoom + kOtherRoom - target), "ink", 50);
    EXPECT_EQ(Call(vnl_fn_instance_number, {ObjectRef(game::obj_transition)}).Int(), 1);
    EXPECT_EQ(Get("type").Text(), "shards");
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Room(), target);

    // A request while the blend runs changes nothing.
    ASSERT_EQ(harness_.StepFrames(2), 2);
    Request(RoomRef(kStartRoom + kOtherRoom - target), "ink", 50, Params({{"progress", 0.9}}));
    EXPECT_EQ(Get("type").Text(), "shards");
    EXPECT_DOUBLE_EQ(Get("progress").Real(), 0.4);
    EXPECT_EQ(FramesUntilEnded(100), 3);
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(Room(), target);
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

TEST_F(TransitionLifecycle, AParameterStructChangesOnlyTheControllerVariablesItNames) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    Request(RoomRef(kOtherRoom), "shards", 60, Params({{"p_crystal_mode", 0}, {"no_such_variable", 7}}));
    EXPECT_EQ(Get("p_crystal_mode").Real(), 0);
    EXPECT_FALSE(Call(vnl_fn_variable_instance_exists, {Controller(), "no_such_variable"}).Bool());
    // Its neighbours keep Create's values.
    EXPECT_EQ(Get("p_crystal_angle").Real(), 45);
    EXPECT_EQ(Get("p_crystal_type").Real(), 0);
    EXPECT_EQ(Get("p_crystal_scale").Real(), 10);
    EXPECT_EQ(Get("portal_move_type").Real(), 0);
    EXPECT_EQ(Get("type").Text(), "shards");
    EXPECT_DOUBLE_EQ(Get("fade_speed").Real(), 1.0 / 60);
}

TEST_F(TransitionLifecycle, TheBootAndEndingObjectsBlendIntoTheMainMenuAfterTheirWait) {
    const struct {
        std::vector<uint32_t> order;
        int32_t room;
        int32_t wait;
    } cases[] = {{{3, 7, 8, 0, 1, 2, 4, 5, 6, 9}, game::rm_boot, 60}, {{8, 7, 3, 0, 1, 2, 4, 5, 6, 9}, game::rm_ending, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        ASSERT_TRUE(StartGame(c.order)) << AllText();
        ASSERT_EQ(Room(), c.room);
        // The object was made at the room's start; its alarm asks for the
        // transition in its wait-th step.
        EXPECT_EQ(StepUntil(c.wait + 5, [this] { return ControllerExists(); }), c.wait);
        EXPECT_EQ(Get("type").Text(), "blizzard");
        EXPECT_DOUBLE_EQ(Get("fade_speed").Real(), 0.005);
        EXPECT_EQ(Get("target_room").Int(), game::rm_main_menu);
        EXPECT_EQ(StepUntil(5, [this] { return Room() == game::rm_main_menu; }), 1);
        EXPECT_EQ(FramesUntilEnded(400), 200);
        EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
        harness_.Stop();
    }
}

TEST_F(TransitionLifecycle, CleanUpFreesBothSurfacesOrNothingWhenNoneWasMade) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Ended before any drawing: nothing to free.
    Request(RoomRef(kOtherRoom), "wave", 0);
    EXPECT_EQ(FramesUntilEnded(5), 2);
    EXPECT_EQ(DebuggerEvents("Free surface"), 0) << AllText();

    RequestInUpdate(RoomRef(kStartRoom), "wave", 3);
    EXPECT_EQ(FramesUntilEnded(10), 5);
    EXPECT_EQ(DebuggerEvents("Free surface"), 2) << AllText();
}

TEST_F(TransitionLifecycle, ATargetThatNamesNoRoomIsReportedAndTheNextRequestWorks) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    for (const vnl::Value& target : {vnl::Value(99), vnl::Value(-4)}) {
        Request(target, "wave", 60);
        ASSERT_TRUE(ControllerExists());
        EXPECT_EQ(FramesUntilEnded(3), 1);
        EXPECT_EQ(Room(), kStartRoom);
    }
    EXPECT_EQ(Occurrences("room_goto_transition: no room"), 2) << AllText();
    Request(RoomRef(kOtherRoom), "wave", 2);
    EXPECT_EQ(FramesUntilEnded(5), 3);
    EXPECT_EQ(Room(), kOtherRoom);
}

// The biome selection's "blizzard" may still blend when the cave is ready:
// the generator's "portal" request is dropped then, but it asks again every
// step until one is taken, so it never stays in the generation room.
TEST_F(TransitionLifecycle, TheCaveGeneratorLeavesAlsoWhileAnEarlierTransitionBlends) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    SetGlobal("selected_biome", "biome_2");
    SetGlobal("target_room", RoomRef(kOtherRoom));
    // Longer than the generation takes (about 80 steps).
    Request(RoomRef(game::rm_generation), "blizzard", 150);
    ASSERT_EQ(StepUntil(3, [this] { return Room() == game::rm_generation; }), 1);
    const int32_t portal =
        StepUntil(400, [this] { return ControllerExists() && Get("type").Text() == "portal"; });
    EXPECT_GE(portal, 150) << "taken only once the blizzard has ended";
    EXPECT_LE(portal, 151);
    EXPECT_EQ(Room(), game::rm_generation);
    EXPECT_EQ(StepUntil(3, [this] { return Room() == kOtherRoom; }), 1);
}

}  // namespace transition_lifecycle_test

namespace transition_lifecycle_test {

// On the null graphics device (the device the runner falls back to, and the
// least the game's text library starts on) every kind runs its course
// without an error.
TEST_F(TransitionLifecycle, OnTheNullDeviceEveryKindRunsItsCourse) {
    HarnessOptions options;
    options.gameData = transition_fixture::TwoRoomBytes();
    options.nullGraphics = true;
    ASSERT_TRUE(harness_.Start(options)) << AllText();
    int32_t target = kOtherRoom;
    for (const char* kind : {"wave", "ink", "pixel_blur", "shards", "dither_wave", "black_hole", "blizzard", "portal"}) {
        SCOPED_TRACE(kind);
        RequestInUpdate(RoomRef(target), kind, 3);
        EXPECT_EQ(FramesUntilEnded(10), 5);
        EXPECT_EQ(Room(), target);
        target = target == kOtherRoom ? kStartRoom : kOtherRoom;
    }
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace transition_lifecycle_test
