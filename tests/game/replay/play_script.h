// The scripted play-through of the whole-game replay, as a player plays it
// through the null window: from the boot room to the main menu, the mouse
// over "НОВАЯ ИГРА" and a click on it, Space held through the intro into
// the hub; in the hub a jump on the tower's gallery and a swing of the net
// with the mouse, a walk left off it down
// the lift's shaft to the shore and right to the skill tree's entry, E into
// the tree; once its intro has played, a click buys the free root node
// (which unlocks the boat), and the return button leads back to the hub.
//
// Not played yet: the cave (the cards at the pier, the generation room and a
// biome room), mining with the beam (the lantern comes with a node that a
// new game cannot pay for) and a catch in a cave. A full-size
// cave generation alone costs more frames than the four runs of the test may
// take under the sanitizers; a later script adds them with a smaller budget
// per step.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "game/ui/main_menu.h"
#include "platform/window/null/null_window.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/room_play.h"

namespace play_script {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vsp);
VNL_VAR(nodes);
VNL_VAR(hovered);
VNL_VAR(intro_done);
VNL_VAR(level);
VNL_VAR(ui_alpha);
VNL_VAR(btn_return_w);
VNL_VAR(btn_return_h);
VNL_VAR(state);

// Keys as the window hands them over.
constexpr int32_t kLeft = 65, kRight = 68, kJump = 87, kKeyE = 69, kSpace = 32;

class PlayScript : public main_menu_fixture::MenuRun {
protected:
    void Key(int32_t vk, bool down) { harness_.Window()->InjectKey(vk, down); }
    bool RunTo(int32_t room, int32_t limit) {
        return StepUntil(limit, [&] { return Room() == room; }) > 0;
    }
    bool TransitionExists() {
        return Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, game::obj_transition)}).Bool();
    }
    double Keeper(const LinkRecord& variable) { return Variable(First(game::obj_player), variable).Real(); }
    // The tree's root node: the engine visits instances newest first, so the
    // last block the room places, the root, is the controller's last node.
    vnl::Value RootNode() {
        return vnl::Index(Variable(First(game::obj_skill_tree), vnl_var_nodes), 99);
    }

    // The whole script; stops at the first step that does not come about.
    void PlayThrough() {
        using namespace game;
        ASSERT_TRUE(RunTo(rm_main_menu, 900)) << "the boot room leads to the menu";
        ASSERT_GT(StepUntil(400, [&] { return !TransitionExists(); }), 0);
        MoveTo(125, 600);
        Step(10);
        MoveTo(140, 530);  // over "НОВАЯ ИГРА"
        Step(10);
        ClickAt(140, 530);  // no save: a new game at once
        ASSERT_TRUE(RunTo(rm_intro, 900)) << "the menu leads to the intro";
        Step(10);
        Key(kSpace, true);
        const bool hub = RunTo(rm_lighthouse, 900);
        Key(kSpace, false);
        ASSERT_TRUE(hub) << "held Space skips the intro into the hub";

        // On the gallery: land, jump once, swing the net at a point right
        // of the keeper with the mouse (in the hub a swing costs nothing).
        Step(60);
        Key(kJump, true);
        Step(12);
        Key(kJump, false);
        Step(50);
        const auto [nx, ny] = room_play::WindowPointOf(Keeper(vnl_var_x) + 48, Keeper(vnl_var_y) - 20);
        mouseX_ = nx;
        mouseY_ = ny;
        Inject(WindowEventKind::MouseMove, nx, ny);
        harness_.Window()->SetCursorPosition(nx, ny);
        Step(main_menu_fixture::kInputLag);
        Press();
        ASSERT_EQ(Variable(First(obj_hand_net), vnl_var_state).Real(), 1) << "the click swings the net";
        Release();
        Step(40);
        // Left off the gallery into the lift's shaft, down to the shore.
        Key(kLeft, true);
        const bool off = StepUntil(240, [&] { return Keeper(vnl_var_x) < 924; }) > 0;
        Key(kLeft, false);
        ASSERT_TRUE(off) << "the keeper walks left along the gallery";
        ASSERT_GT(StepUntil(240, [&] { return Keeper(vnl_var_y) > 1100 && Keeper(vnl_var_vsp) == 0; }), 0)
            << "the keeper lands at the foot of the shaft";
        // Right along the shore to the tree's entry.
        Key(kRight, true);
        const bool there = StepUntil(300, [&] { return Keeper(vnl_var_x) >= 1214; }) > 0;
        Key(kRight, false);
        ASSERT_TRUE(there) << "the keeper walks right to the tree's entry";
        Step(10);
        Key(kKeyE, true);
        Step(2);
        Key(kKeyE, false);
        ASSERT_TRUE(RunTo(rm_skill_tree, 240)) << "E at the entry leads into the skill tree";

        // The tree's intro, then the root node bought with a click.
        ASSERT_GT(StepUntil(400, [&] { return Variable(First(obj_skill_tree), vnl_var_intro_done).Bool(); }), 0);
        Step(10);
        const auto [wx, wy] = room_play::WindowPointOf(Variable(RootNode(), vnl_var_x).Real(),
                                                       Variable(RootNode(), vnl_var_y).Real());
        mouseX_ = wx;
        mouseY_ = wy;
        Inject(WindowEventKind::MouseMove, wx, wy);
        harness_.Window()->SetCursorPosition(wx, wy);
        Step(main_menu_fixture::kInputLag);
        ASSERT_EQ(Variable(First(obj_skill_tree), vnl_var_hovered).Real(), 99) << "the mouse is over the root";
        Press();
        Release();
        ASSERT_EQ(Variable(RootNode(), vnl_var_level).Real(), 1) << "the click bought the root";
        ASSERT_TRUE(Global("has_board").Bool());

        // The return button, once the interface has faded in.
        const vnl::Value ui = First(obj_ui);
        ASSERT_GT(StepUntil(400, [&] { return Variable(ui, vnl_var_ui_alpha).Real() > 0.2; }), 0);
        const double w = Variable(ui, vnl_var_btn_return_w).Real(), h = Variable(ui, vnl_var_btn_return_h).Real();
        ClickAt(std::floor(main_menu::kGuiWidth - 40 - w / 2), std::floor(40 + h / 2));
        ASSERT_TRUE(RunTo(rm_lighthouse, 300)) << "the return button leads back to the hub";
        Step(30);
    }
};

}  // namespace play_script
