// The road through the pause menu and the intro in the real start-up on the
// file the build writes, with the game's own code, nothing recorded or
// faked: the pointer hidden and the pointer sprite set from the first
// frame, a new game from the main menu through the intro skipped by holding
// Space into the hub, and Escape there freezing the room and bringing it
// back. (A home folder of the run's own keeps any save elsewhere out.)
#include <gtest/gtest.h>

#include <string>

#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"

namespace pause_intro_road_test {

VNL_VAR(cursor_sprite);
VNL_FUNC(window_get_cursor);

using main_menu_fixture::kInputLag;

class PauseIntroRoad : public main_menu_fixture::MenuRun {
protected:
    bool Active(int32_t object) {
        return Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, object)}).Bool();
    }
    bool Paused() { return Global("pause").Bool(); }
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

}  // namespace pause_intro_road_test
