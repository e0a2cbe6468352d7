// A new game in the real start-up on the file the build writes, with the
// game's own code and no service faked: the boot room leads into the main
// menu, "НОВАЯ ИГРА" into the intro, Space held skips the intro into the
// hub; the rooms follow in that order, no runtime error is logged, and the
// keeper, placed on the tower's gallery, lands on its floor and stays there;
// the hub's camera follows at 70 % of the view's height and, with the keeper
// on the shore inside a camera region, keeps its zoom at 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/hub_layout.h"

namespace hub_entry_run_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vsp);
VNL_VAR(current_zoom);
VNL_VAR(screen_anchor_y);

constexpr int32_t kSpace = 32;

class HubEntryRun : public main_menu_fixture::MenuRun {
protected:
    // Steps until the room is room, noting every room entered; false when
    // limit frames pass first.
    bool RunTo(int32_t room, int32_t limit) {
        for (int32_t frame = 0; frame < limit; ++frame) {
            if (harness_.StepFrames(1) != 1) return false;
            if (rooms_.empty() || rooms_.back() != Room()) rooms_.push_back(Room());
            if (Room() == room) return true;
        }
        return false;
    }
    std::vector<int32_t> rooms_;
};

TEST_F(HubEntryRun, ANewGameGoesFromTheBootRoomThroughTheMenuAndTheSkippedIntroToTheHub) {
    using namespace game;
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    Inject(WindowEventKind::FocusGained);
    rooms_.push_back(Room());
    ASSERT_TRUE(RunTo(rm_main_menu, 900)) << AllText();
    const vnl::Value transition = AssetRef(AssetType::Object, obj_transition);
    ASSERT_GT(StepUntil(400, [&] { return !Call(vnl_fn_instance_exists, {transition}).Bool(); }), 0);
    ClickAt(140, 530);  // "НОВАЯ ИГРА", with no save: at once
    ASSERT_TRUE(RunTo(rm_intro, 900)) << AllText();
    Step(10);
    IO_OnKeyDown(kSpace, 0, false);
    const bool hub = RunTo(rm_lighthouse, 900);
    IO_OnKeyUp(kSpace, 0);
    ASSERT_TRUE(hub) << AllText();
    EXPECT_EQ(rooms_, (std::vector<int32_t>{rm_boot, rm_main_menu, rm_intro, rm_lighthouse}));

    // A new game: the keeper starts at the gallery spawn, drops onto the
    // gallery's floor and stays on it.
    const vnl::Value keeper = First(obj_player);
    ASSERT_NE(keeper.Real(), -4);
    EXPECT_EQ(Variable(keeper, vnl_var_x).Real(), hub_layout::kSpawnNewGame.x);
    Step(60);
    const double landedX = Variable(keeper, vnl_var_x).Real(), landedY = Variable(keeper, vnl_var_y).Real();
    EXPECT_NEAR(landedX, hub_layout::kSpawnNewGame.x, 1);
    EXPECT_EQ(int32_t(landedY) / hub_layout::kCell, hub_layout::kGalleryRow);  // the feet on the gallery's top
    for (int32_t check = 0; check < 3; ++check) {
        Step(40);
        EXPECT_EQ(Variable(keeper, vnl_var_x).Real(), landedX);
        EXPECT_EQ(Variable(keeper, vnl_var_y).Real(), landedY);
    }
    EXPECT_EQ(Room(), rm_lighthouse);

    // The shore lies in a camera region: the hub's own code gives every
    // region a zoom of 1, so the view neither zooms out nor grows.
    const vnl::Value camera = First(obj_camera);
    ASSERT_NE(camera.Real(), -4);
    EXPECT_DOUBLE_EQ(Variable(camera, vnl_var_screen_anchor_y).Real(), 0.7);
    {
        vnl::Frame f("hub_entry_run_test", nullptr, nullptr);
        vnl::SetOn(f, keeper, vnl_var_x, hub_layout::kSpawnFromTree.x);
        vnl::SetOn(f, keeper, vnl_var_y, hub_layout::kSpawnFromTree.y);
        vnl::SetOn(f, keeper, vnl_var_vsp, 0);
    }
    Step(120);
    EXPECT_NEAR(Variable(camera, vnl_var_current_zoom).Real(), 1, 1e-9);
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace hub_entry_run_test
