// The flight relic end to end in the real start-up on the file the build
// writes, with the game's own code and no service faked: from the boot room
// to the main menu, into the skill tree and from it into the hub, where the
// keeper stands at the tree's entrance with one shard; it walks to the
// relic, E held buys flight, the assembly opens it 221 steps later and a
// held jump makes the keeper flap; two more shards and a click on the
// stamina button raise the flight energy by 60.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/hub_layout.h"

namespace fly_relic_run_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(fly_energy);
VNL_VAR(state);
VNL_VAR(hold_timer);
VNL_VAR(ui_dirty);
VNL_VAR(ui_smooth_x);
VNL_VAR(ui_smooth_y);
VNL_VAR(tooltip_offset_x);
VNL_VAR(tooltip_offset_y);
VNL_VAR(ui_menu_h);
VNL_VAR(ui_btn_w);
VNL_VAR(ui_btn_h);
VNL_VAR(ui_btn_coords);
VNL_VAR(target_zoom);

constexpr int32_t kLeft = 65, kJump = 87, kE = 69;
constexpr double kRelicX = 420;

class FlyRelicRun : public main_menu_fixture::MenuRun {
protected:
    void TearDown() override {
        for (int32_t key : {kLeft, kJump, kE}) IO_OnKeyUp(key, 0);
        MenuRun::TearDown();
    }
    double Of(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    bool GoTo(int32_t room) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        return StepUntil(10, [&] { return Room() == room; }) > 0;
    }
};

TEST_F(FlyRelicRun, FromTheSkillTreeTheKeeperBuysFlightFlapsAndBuysStamina) {
    using namespace game;
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    Inject(WindowEventKind::FocusGained);
    ASSERT_GT(StepUntil(900, [&] { return Room() == rm_main_menu; }), 0) << AllText();
    const vnl::Value transition = AssetRef(AssetType::Object, obj_transition);
    ASSERT_GT(StepUntil(400, [&] { return !Call(vnl_fn_instance_exists, {transition}).Bool(); }), 0);
    ASSERT_TRUE(GoTo(rm_skill_tree)) << AllText();
    Step(5);
    SetGlobal("res_shards", 1);
    ASSERT_TRUE(GoTo(rm_lighthouse)) << AllText();
    EXPECT_EQ(Global("last_room").Real(), rm_skill_tree);
    const vnl::Value keeper = First(obj_player);
    const vnl::Value relic = First(obj_fly_relic);
    ASSERT_NE(keeper.Real(), -4);
    ASSERT_NE(relic.Real(), -4);
    EXPECT_EQ(Of(keeper, vnl_var_x), hub_layout::kSpawnFromTree.x);
    EXPECT_EQ(Of(keeper, vnl_var_y), hub_layout::kSpawnFromTree.y);
    EXPECT_EQ(Of(relic, vnl_var_x), kRelicX);
    // The hub's camera regions take their zoom from the room's pre-creation
    // code, which is not written yet: until it is they hold 0, which would
    // shrink the camera's zoom toward nothing as the keeper walks the shore.
    // Those get the zoom the camera has outside every region.
    const vnl::Value regions = AssetRef(AssetType::Object, obj_camera_region);
    const int32_t count = Call(vnl_fn_instance_number, {regions}).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value region = Call(vnl_fn_instance_find, {regions, i});
        if (Of(region, vnl_var_target_zoom) == 0) {
            vnl::Frame f("fly_relic_run_test", nullptr, nullptr);
            vnl::SetOn(f, region, vnl_var_target_zoom, 1);
        }
    }
    Step(20);

    // Along the shore to the relic's zone.
    IO_OnKeyDown(kLeft, 0, false);
    const int32_t walked = StepUntil(600, [&] { return Of(keeper, vnl_var_x) <= kRelicX + 120; });
    IO_OnKeyUp(kLeft, 0);
    ASSERT_GT(walked, 0) << Of(keeper, vnl_var_x);
    Step(20);
    ASSERT_LE(std::abs(Of(keeper, vnl_var_x) - kRelicX), 150);
    EXPECT_EQ(Variable(relic, vnl_var_state).Text(), "idle");

    // E held: bought on the 60th counted step.
    IO_OnKeyDown(kE, 0, false);
    ASSERT_GT(StepUntil(10, [&] { return Of(relic, vnl_var_hold_timer) == 1; }), 0);
    EXPECT_EQ(StepUntil(80, [&] { return Variable(relic, vnl_var_state).Text() == "animating"; }), 59);
    IO_OnKeyUp(kE, 0);
    EXPECT_EQ(Global("res_shards").Real(), 0);
    EXPECT_FALSE(Global("can_fly").Bool());
    EXPECT_EQ(StepUntil(300, [&] { return Global("can_fly").Bool(); }), 221);
    EXPECT_EQ(Variable(relic, vnl_var_state).Text(), "active");

    // A held jump: once falling, the keeper flaps and pays for it.
    const double full = Of(keeper, vnl_var_fly_energy);
    IO_OnKeyDown(kJump, 0, false);
    EXPECT_GT(StepUntil(120, [&] { return Of(keeper, vnl_var_fly_energy) < full; }), 0) << "no flap";
    IO_OnKeyUp(kJump, 0);
    Step(120);

    // Two more shards buy stamina's first level at its button.
    SetGlobal("res_shards", 2);
    ASSERT_FALSE(Variable(relic, vnl_var_ui_dirty).Bool());
    const double energy = Global("player_fly_max_energy").Real();
    const vnl::Value corner = vnl::Index(Variable(relic, vnl_var_ui_btn_coords), 0);
    const double left = Of(relic, vnl_var_ui_smooth_x) + Of(relic, vnl_var_tooltip_offset_x) + vnl::Index(corner, 0).Real();
    const double top = Of(relic, vnl_var_ui_smooth_y) + Of(relic, vnl_var_tooltip_offset_y) -
                       Of(relic, vnl_var_ui_menu_h) / 2 + vnl::Index(corner, 1).Real();
    ClickAt(std::round(left + Of(relic, vnl_var_ui_btn_w) / 2), std::round(top + Of(relic, vnl_var_ui_btn_h) / 2));
    EXPECT_EQ(Global("player_fly_max_energy").Real(), energy + 60);
    EXPECT_EQ(Global("stamina_lvl").Real(), 1);
    EXPECT_EQ(Global("res_shards").Real(), 0);
    EXPECT_EQ(Room(), rm_lighthouse);
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace fly_relic_run_test
