// The scripted play-through of the whole-game replay, as a player plays it
// through the null window: from the boot room to the main menu, the mouse
// over "НОВАЯ ИГРА" and a click on it, Space held through the intro into
// the hub. In the hub a walk left off the tower's gallery down the lift's
// shaft and right along the shore to the skill tree's entry, E into the
// tree; once its intro has played, a click buys the free root node (which
// brings the boat) and the return button leads back to the hub. Then right
// along the shore and up the rocky path to the pier, jumping, the biome
// cards with E, the first card and its departure button, the generation
// room into the first biome, a swing of the net there with the mouse, and
// the return button back to the hub.
//
// Not played: mining with the beam (the lantern comes with a node that a new
// game cannot pay for), and a catch that lands (nothing is sure to be in the
// net's reach at the frame of a swing).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "game/ui/main_menu.h"
#include "platform/window/null/null_window.h"
#include "tests/game/code/departure_button.h"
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
VNL_VAR(is_open);
VNL_VAR(biomes);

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

    // The mouse moved to where the room's camera shows a room position, and
    // the frames until the game sees it there.
    void PointAt(double x, double y) {
        const auto [wx, wy] = room_play::WindowPointOf(x, y);
        mouseX_ = wx;
        mouseY_ = wy;
        Inject(WindowEventKind::MouseMove, wx, wy);
        harness_.Window()->SetCursorPosition(wx, wy);
        Step(main_menu_fixture::kInputLag);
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

        // The keeper lands on the tower's gallery.
        Step(60);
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
        PointAt(Variable(RootNode(), vnl_var_x).Real(), Variable(RootNode(), vnl_var_y).Real());
        ASSERT_EQ(Variable(First(obj_skill_tree), vnl_var_hovered).Real(), 99) << "the mouse is over the root";
        Press();
        Release();
        ASSERT_EQ(Variable(RootNode(), vnl_var_level).Real(), 1) << "the click bought the root";
        ASSERT_TRUE(Global("has_board").Bool());

        ReturnToTheHub();
        if (HasFatalFailure()) return;
        PlayCave();
    }
    // A swing of the net with the mouse at a point right of the keeper: the
    // click is seen on the second frame after it.
    void SwingNet() {
        PointAt(Keeper(vnl_var_x) + 48, Keeper(vnl_var_y) - 20);
        Press();
        EXPECT_EQ(Variable(First(game::obj_hand_net), vnl_var_state).Real(), 1) << "the click swings the net";
        Release();
    }
    // The interface's return button, once the room's arrival has ended and
    // the interface has faded in; back to the hub.
    void ReturnToTheHub() {
        ASSERT_GT(StepUntil(400, [&] { return !TransitionExists(); }), 0) << "the arrival ends";
        const vnl::Value ui = First(game::obj_ui);
        ASSERT_GT(StepUntil(400, [&] { return Variable(ui, vnl_var_ui_alpha).Real() > 0.2; }), 0);
        const double w = Variable(ui, vnl_var_btn_return_w).Real(), h = Variable(ui, vnl_var_btn_return_h).Real();
        ClickAt(std::floor(game::main_menu::kGuiWidth - 40 - w / 2), std::floor(40 + h / 2));
        ASSERT_TRUE(RunTo(game::rm_lighthouse, 300)) << "the return button leads back to the hub";
        Step(10);
    }
    // From the tree's spawn right along the shore and up the rocky path to
    // the pier's end (a jump every 40 frames takes the steps), the cards
    // with E, the first card and its departure button, the generation room
    // into the first biome; a swing of the net there, and back.
    void PlayCave() {
        using namespace game;
        Key(kRight, true);
        int32_t frame = 0;
        const bool pier = StepUntil(900, [&] {
            ++frame;
            if (frame % 40 == 1) Key(kJump, true);
            if (frame % 40 == 13) Key(kJump, false);
            return Keeper(vnl_var_x) >= 2445;
        }) > 0;
        Key(kRight, false);
        Key(kJump, false);
        ASSERT_TRUE(pier) << "the keeper walks to the pier's end";
        Step(5);
        Key(kKeyE, true);
        Step(2);
        Key(kKeyE, false);
        const vnl::Value menu = First(obj_biome_select_menu);
        ASSERT_GT(StepUntil(10, [&] { return Variable(menu, vnl_var_is_open).Bool(); }), 0) << "E opens the cards";
        Step(25);  // the cards answer from the 19th frame after opening
        ClickAt(450 + 160, 450);
        Step(15);  // the button from the 10th after the selection
        const auto [bx, by] = departure_button::Middle(vnl::Index(Variable(menu, vnl_var_biomes), 0));
        MoveTo(bx, by);
        Step(main_menu_fixture::kInputLag);
        Press();
        Release();
        ASSERT_TRUE(RunTo(rm_generation, 200)) << "the departure leads to the generation room";
        ASSERT_GT(StepUntil(1000,
                            [&] {
                                return Room() == rm_biome_1 &&
                                       Call(vnl_fn_instance_exists, {AssetRef(AssetType::Object, obj_player)}).Bool();
                            }),
                  0)
            << "the cave is made and the keeper placed in it";
        Step(10);
        SwingNet();
        ReturnToTheHub();
    }
};

}  // namespace play_script
