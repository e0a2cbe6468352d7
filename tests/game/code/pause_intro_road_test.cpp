// The road through the pause menu and the intro in the real start-up on the
// file the build writes, with the game's own code, nothing recorded or
// faked: the pointer hidden and the pointer sprite set from the first
// frame, a new game from the main menu through the intro skipped by holding
// Space into the hub, and Escape there freezing the room and bringing it
// back; and the pause menu's way to the main menu taken during the portal's
// blend into a cave, after which a new game still reaches the intro. (A home
// folder of the run's own keeps any save elsewhere out.)
#include <gtest/gtest.h>

#include <string>

#include "game/ui/pause_menu.h"
#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/room_play.h"

namespace pause_intro_road_test {

VNL_VAR(cursor_sprite);
VNL_VAR(progress);
VNL_VAR(menu_x);
VNL_VAR(menu_y_start);
VNL_VAR(btn_spacing);
VNL_FUNC(window_get_cursor);

using main_menu_fixture::kInputLag;

class PauseIntroRoad : public main_menu_fixture::MenuRun {
protected:
    bool Active(int32_t object) {
        return Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, object)}).Bool();
    }
    bool Paused() { return Global("pause").Bool(); }
    bool InTransition() { return Active(game::obj_transition); }
    void Escape() {
        IO_OnKeyDown(27, 0, false);
        Step();
        IO_OnKeyUp(27, 0);
        Step();
    }
};

TEST_F(PauseIntroRoad, FromTheBootRoomThroughANewGameAndTheIntroToAPauseInTheHub) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    EXPECT_EQ(Call(vnl_fn_window_get_cursor, {}).Real(), -1);
    {
        vnl::Frame f("pause_intro_road_test", nullptr, nullptr);
        EXPECT_EQ(vnl::Get(f, vnl_var_cursor_sprite).Real(), game::spr_cursor);
    }
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_main_menu; }), 0) << AllText();
    const vnl::Value transition = game::AssetRef(game::AssetType::Object, game::obj_transition);
    ASSERT_GT(StepUntil(400, [&] { return !Call(vnl_fn_instance_exists, {transition}).Bool(); }), 0);
    // "НОВАЯ ИГРА" (no save: it starts at once).
    ClickAt(140, 530);
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_intro; }), 0) << AllText();
    ASSERT_TRUE(Active(game::obj_intro_controller));
    IO_OnKeyDown(32, 0, false);
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_lighthouse; }), 0) << AllText();
    IO_OnKeyUp(32, 0);
    ASSERT_GT(StepUntil(400, [&] { return !Call(vnl_fn_instance_exists, {transition}).Bool(); }), 0);
    Step(5);
    ASSERT_TRUE(Active(game::obj_player));
    ASSERT_TRUE(Active(game::obj_ui));

    Escape();
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(Active(game::obj_player));
    EXPECT_FALSE(Active(game::obj_ui));
    EXPECT_FALSE(Active(game::obj_camera));
    EXPECT_TRUE(Active(game::obj_pause));
    EXPECT_TRUE(Active(game::obj_music_controller));
    Step(10);
    Escape();
    EXPECT_FALSE(Paused());
    EXPECT_TRUE(Active(game::obj_player));
    EXPECT_TRUE(Active(game::obj_ui));
    EXPECT_TRUE(Active(game::obj_camera));
    EXPECT_TRUE(harness_.Running());
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

// "В ГЛАВНОЕ МЕНЮ" changes the room itself: taken while the portal blends
// into the first cave, the persistent transition controller went along to
// the main menu, never reached its cave, kept drawing its frozen blend and
// dropped every later request, so no new game could start. It ends there.
TEST_F(PauseIntroRoad, TheMainMenuTakenDuringABlendLeavesNoTransitionBehind) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_main_menu && !InTransition(); }), 0) << AllText();
    // To the generation room (a small cave: the blend does not depend on
    // it), whose generator leaves through the 200-step "portal".
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_generation)});
    ASSERT_GT(StepUntil(5, [this] { return Room() == game::rm_generation; }), 0);
    room_play::HoldToSmallMap(First(game::obj_world_generator), 48);
    ASSERT_GT(StepUntil(60, [this] { return Room() == game::rm_biome_1; }), 0) << AllText();
    Step(10);
    ASSERT_TRUE(InTransition());
    EXPECT_LT(Variable(First(game::obj_transition), vnl_var_progress).Real(), 1);

    Escape();
    ASSERT_TRUE(Paused());
    const vnl::Value pause = First(game::obj_pause);
    const double x = Variable(pause, vnl_var_menu_x).Real();
    ClickAt(x, Variable(pause, vnl_var_menu_y_start).Real() + 2 * Variable(pause, vnl_var_btn_spacing).Real());
    ClickAt(x - (game::pause_menu::kAnswerFar + game::pause_menu::kAnswerNear) / 2, game::pause_menu::kAnswerRow);
    ASSERT_EQ(Room(), game::rm_main_menu);
    Step(1);
    EXPECT_FALSE(InTransition()) << "the blend ends with its room";

    // "НОВАЯ ИГРА" with the save the pause menu wrote: its confirmation, "ДА".
    ClickAt(140, 530);
    Step(20);
    ClickAt(680 + 5, 520);
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_intro; }), 0) << AllText();
    EXPECT_TRUE(Active(game::obj_intro_controller));
    EXPECT_TRUE(harness_.Running());
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace pause_intro_road_test
