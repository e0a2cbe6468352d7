// The in-game interface's state in the real runner: the hidden phase and
// fade-in after a room start, the decays of the inventory shake, the error
// tint and a counter's pulse, step by step; the return button's transition
// per room, its absence in the hub and the game-speed guard.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/game/code/ui_fixture.h"

namespace ui_state_test {

VNL_VAR(ui_alpha);
VNL_VAR(ui_delay_timer);
VNL_VAR(inv_shake);
VNL_VAR(inv_error_flash);
VNL_VAR(btn_return_scale);
VNL_VAR(btn_return_w);
VNL_VAR(btn_return_h);
VNL_VAR(display_energy);
VNL_VAR(res_anim);
VNL_VAR(dust);
VNL_VAR(scale);
VNL_VAR(flash);
VNL_VAR(prev);
VNL_VAR(target_room);
VNL_VAR(type);
VNL_VAR(fade_speed);
VNL_VAR(portal_move_type);
VNL_VAR(portal_move_angle);
VNL_VAR(p_crystal_mode);
VNL_GLOBAL(net_energy_current);
VNL_VAR(current_inst);
VNL_FUNC(audio_sound_get_asset);
VNL_FUNC(instance_destroy);
VNL_FUNC(variable_instance_set);
VNL_FUNC(game_set_speed);
VNL_FUNC(game_get_speed);

class UiState : public ui_fixture::UiRun {
protected:
    // Runs steps until the interface first shows above 0.2 (the button's
    // threshold); the steps that took.
    int32_t FadeIn() {
        return StepUntil(400, [this] { return Get(Ui(), vnl_var_ui_alpha) > 0.2; });
    }
    // The return button's centre at scale 1.
    void ButtonCentre(int32_t* x, int32_t* y) {
        const double w = Get(Ui(), vnl_var_btn_return_w), h = Get(Ui(), vnl_var_btn_return_h);
        *x = int32_t(std::lround(game::kGuiWidth - 40 - w / 2));
        *y = int32_t(std::lround(40 + h / 2));
    }
    int32_t FramesUntilGone() {
        return StepUntil(200, [this] { return !TransitionExists(); });
    }
    bool TransitionExists() { return Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool(); }
};

// After a Room Start at 60 steps a second: 120 hidden steps, then 2 % of the
// way per step; the button reacts once the interface is above 0.2, from the
// 132nd step.
TEST_F(UiState, TheHiddenPhaseLasts120StepsThenTheInterfaceFadesIn) {
    StartUi();
    GoTo(game::rm_biome_3);
    const vnl::Value ui = Ui();
    // The frame that started the room ran its Room Start and no Step of it;
    // one drawn frame of the room, then the mouse takes two steps to arrive
    // over the button.
    EXPECT_EQ(Get(ui, vnl_var_ui_delay_timer), 120);
    Step();
    int32_t x = 0, y = 0;
    ButtonCentre(&x, &y);
    MouseAt(x, y);
    const int32_t ran = int32_t(120 - Get(ui, vnl_var_ui_delay_timer));
    ASSERT_EQ(ran, 3);
    struct Row {
        int32_t step;
        double alpha;
        bool grows;  // the button has begun to scale towards 1.15
    };
    const Row rows[] = {
        {3, 0, false},      {60, 0, false},      {120, 0, false},     {121, 0.02, false},
        {122, 0.0396, false}, {131, 0.19929, false}, {132, 0.21530, true},
    };
    int32_t at = ran;
    for (const Row& row : rows) {
        Step(row.step - at);
        at = row.step;
        SCOPED_TRACE(testing::Message() << "after step " << row.step);
        EXPECT_NEAR(Get(ui, vnl_var_ui_alpha), row.alpha, 5e-5);
        EXPECT_EQ(Get(ui, vnl_var_btn_return_scale) > 1, row.grows);
    }
    EXPECT_DOUBLE_EQ(Get(ui, vnl_var_ui_delay_timer), 0);
}

// Decays from the values the inventory code sets: the shake of 10 snaps to
// 0 in the 21st step, the error tint of 1 in the 56th; a counter that
// pulsed stands at 1 + 0.45 x 0.85^n and its flash at 0.92^n n steps on.
TEST_F(UiState, ShakeTintAndPulseDecayStepByStep) {
    StartUi();
    GoTo(game::rm_biome_3);
    ASSERT_GT(FadeIn(), 0);
    const vnl::Value ui = Ui();
    Put(ui, vnl_var_inv_shake, 10);
    Put(ui, vnl_var_inv_error_flash, 1);
    // 0.1153 after 20 steps, 0.0922 after 21 is below 0.1 and snaps; the tint
    // 0.01019 after 55, 0.00938 after 56 below 0.01.
    struct Row {
        int32_t step;
        double shake, tint;
    };
    const Row rows[] = {{1, 8, 0.92},
                        {20, 10 * std::pow(0.8, 20), std::pow(0.92, 20)},
                        {21, 0, std::pow(0.92, 21)},
                        {55, 0, std::pow(0.92, 55)},
                        {56, 0, 0}};
    int32_t at = 0;
    for (const Row& row : rows) {
        Step(row.step - at);
        at = row.step;
        SCOPED_TRACE(testing::Message() << "after step " << row.step);
        EXPECT_NEAR(Get(ui, vnl_var_inv_shake), row.shake, 1e-9);
        EXPECT_NEAR(Get(ui, vnl_var_inv_error_flash), row.tint, 1e-9);
    }
    EXPECT_EQ(Get(ui, vnl_var_inv_shake), 0) << "exactly 0, not a remainder";
    EXPECT_EQ(Get(ui, vnl_var_inv_error_flash), 0);

    // The pulse: the drawing of the frame in which dust rose sets it.
    SetGlobal("dust", 11);
    Step();
    const vnl::Value anim = vnl::Member(Variable(ui, vnl_var_res_anim), vnl_var_dust);
    EXPECT_DOUBLE_EQ(vnl::Member(anim, vnl_var_scale).Real(), 1.45);
    EXPECT_DOUBLE_EQ(vnl::Member(anim, vnl_var_flash).Real(), 1);
    EXPECT_DOUBLE_EQ(vnl::Member(anim, vnl_var_prev).Real(), 11);
    int32_t done = 0;
    for (int32_t n : {1, 5, 30}) {
        Step(n - done);
        done = n;
        SCOPED_TRACE(testing::Message() << n << " steps on");
        EXPECT_NEAR(vnl::Member(anim, vnl_var_scale).Real(), 1 + 0.45 * std::pow(0.85, n), 1e-9);
        EXPECT_NEAR(vnl::Member(anim, vnl_var_flash).Real(), std::pow(0.92, n), 1e-9);
    }
    // Spending never pulses: the scale goes on easing.
    const double before = vnl::Member(anim, vnl_var_scale).Real();
    SetGlobal("dust", 3);
    Step();
    EXPECT_NEAR(vnl::Member(anim, vnl_var_scale).Real(), 1 + (before - 1) * 0.85, 1e-12);
    EXPECT_DOUBLE_EQ(vnl::Member(anim, vnl_var_prev).Real(), 3);
}

// The return button per room: the kind, the 100-step duration and the
// overrides of its table, always to the hub; in any room without an entry
// (the skill tree here) the "shards" kind.
TEST_F(UiState, TheReturnButtonStartsTheRoomsTransitionToTheHub) {
    struct Case {
        int32_t room;
        const char* type;
        double moveType, moveAngle, crystalMode;  // the controller's values after the press
    };
    // The controller's own defaults where the table gives no override.
    const Case cases[] = {
        {game::rm_biome_1, "wave", 0, 45, 1},
        {game::rm_biome_2, "dither_wave", 0, 45, 1},
        {game::rm_biome_3, "portal", 2, 180, 1},
        {game::rm_skill_tree, "shards", 0, 45, 2},
    };
    StartUi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GoTo(c.room);
        ASSERT_GT(FadeIn(), 0);
        int32_t x = 0, y = 0;
        ButtonCentre(&x, &y);
        MouseAt(x, y);
        ASSERT_FALSE(TransitionExists());
        Press(x, y);
        ASSERT_TRUE(TransitionExists()) << "the press hands over to room_goto_transition";
        const vnl::Value controller = First(game::obj_transition);
        EXPECT_EQ(Variable(controller, vnl_var_type).Text(), c.type);
        EXPECT_DOUBLE_EQ(Get(controller, vnl_var_fade_speed), 0.01);
        EXPECT_EQ(Get(controller, vnl_var_target_room), game::rm_lighthouse);
        EXPECT_EQ(Get(controller, vnl_var_portal_move_type), c.moveType);
        EXPECT_EQ(Get(controller, vnl_var_portal_move_angle), c.moveAngle);
        EXPECT_EQ(Get(controller, vnl_var_p_crystal_mode), c.crystalMode);
        EXPECT_TRUE(Call(vnl_fn_audio_is_playing, {SoundRef(game::snd_portal)}).Bool()) << "the button sound";
        Call(vnl_fn_instance_destroy, {controller});
        Step();
        ASSERT_EQ(Room(), c.room);
    }
}

// In the hub the button neither grows nor reacts; the fade, the energy
// easing and the decays run on.
TEST_F(UiState, InTheHubTheButtonIsInertWhileTheRestRuns) {
    StartUi();
    GoTo(game::rm_lighthouse);
    ASSERT_GT(FadeIn(), 0);
    const vnl::Value ui = Ui();
    int32_t x = 0, y = 0;
    ButtonCentre(&x, &y);
    MouseAt(x, y);
    Put(ui, vnl_var_inv_shake, 10);
    SetGlobal("net_energy_current", 0);
    const double alpha = Get(ui, vnl_var_ui_alpha);
    const double energy = Get(ui, vnl_var_display_energy);
    Step(3);
    Press(x, y);
    Step(3);
    EXPECT_FALSE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool());
    EXPECT_EQ(Get(ui, vnl_var_btn_return_scale), 1);
    EXPECT_GT(Get(ui, vnl_var_ui_alpha), alpha);
    EXPECT_NEAR(Get(ui, vnl_var_display_energy), energy * std::pow(0.92, 8), 1e-9);
    EXPECT_NEAR(Get(ui, vnl_var_inv_shake), 10 * std::pow(0.8, 8), 1e-9);
}

// Below 60 steps a second the first Step in a play room sets 60; the hidden
// phase was computed at the old speed by the Room Start.
TEST_F(UiState, TheFirstStepRaisesTheGameSpeedTo60) {
    StartUi();
    Call(vnl_fn_game_set_speed, {30, 0});
    GoTo(game::rm_biome_3);
    const vnl::Value ui = Ui();
    const double timer = Get(ui, vnl_var_ui_delay_timer);
    ASSERT_GE(timer, 59);
    ASSERT_LE(timer, 60);
    Step();
    EXPECT_EQ(Call(vnl_fn_game_get_speed, {0}).Real(), 60);
    const int32_t hidden = StepUntil(200, [&] { return Get(ui, vnl_var_ui_alpha) > 0; });
    EXPECT_EQ(hidden + (60 - int32_t(timer)) + 1, 61) << "60 hidden steps, the 61st fades in";
}

// Rooms where the interface rests: nothing runs, a pending shake waits.
TEST_F(UiState, OutsideThePlayRoomsTheStepDoesNothing) {
    StartUi();
    GoTo(game::rm_biome_3);
    const vnl::Value ui = Ui();
    Put(ui, vnl_var_ui_delay_timer, 5);
    Put(ui, vnl_var_inv_shake, 10);
    // The same instance carried into the menu, as a persistent one would be.
    Call(vnl_fn_variable_instance_set, {ui, "persistent", true});
    GoTo(game::rm_main_menu);
    Put(ui, vnl_var_inv_shake, 10);
    Put(ui, vnl_var_ui_delay_timer, 5);
    Step(10);
    EXPECT_EQ(Get(ui, vnl_var_inv_shake), 10);
    EXPECT_EQ(Get(ui, vnl_var_ui_delay_timer), 5);
}

// End to end on the real start-up with the game's code: the boot room with
// the music controller, then rm_biome_3 with the interface; after the fade a
// click on "Вернуться" starts the "portal" transition with its overrides,
// the run reaches the hub and the music moves from the biome's track to the
// hub's after the cross-fade.
TEST_F(UiState, TheReturnButtonTakesTheRunToTheHubAndItsMusic) {
    StartUi();
    Call(vnl_fn_room_goto, {RoomRef(game::rm_biome_3)});
    Step();
    ASSERT_EQ(Room(), game::rm_biome_3);
    ASSERT_GT(FadeIn(), 0);
    const vnl::Value music = Music();
    const vnl::Value biomeVoice = Variable(music, vnl_var_current_inst);
    ASSERT_TRUE(Call(vnl_fn_audio_is_playing, {biomeVoice}).Bool());
    EXPECT_EQ(Call(vnl_fn_audio_sound_get_asset, {biomeVoice}).Real(), game::mus_biome_3);
    int32_t x = 0, y = 0;
    ButtonCentre(&x, &y);
    MouseAt(x, y);
    Press(x, y);
    ASSERT_TRUE(TransitionExists());
    const vnl::Value controller = First(game::obj_transition);
    EXPECT_EQ(Variable(controller, vnl_var_type).Text(), "portal");
    EXPECT_EQ(Get(controller, vnl_var_portal_move_type), 2);
    EXPECT_EQ(Get(controller, vnl_var_portal_move_angle), 180);
    ASSERT_GT(StepUntil(20, [this] { return Room() == game::rm_lighthouse; }), 0);
    ASSERT_GT(StepUntil(60, [&] { return !Call(vnl_fn_audio_is_playing, {biomeVoice}).Bool(); }), 0);
    Step();
    const vnl::Value hubVoice = Variable(music, vnl_var_current_inst);
    EXPECT_TRUE(Call(vnl_fn_audio_is_playing, {hubVoice}).Bool());
    EXPECT_EQ(Call(vnl_fn_audio_sound_get_asset, {hubVoice}).Real(), game::mus_hub);
    EXPECT_GT(FramesUntilGone(), 0) << "the transition runs to its end in the hub";
}

}  // namespace ui_state_test
