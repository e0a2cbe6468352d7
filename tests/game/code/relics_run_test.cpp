// The glass relic and the ending relic end to end in the real start-up on
// the game's data, with the game's own code and no service faked: in the
// hub the keeper buys the glasses with 2 shards, and once they hover a
// click on the button (the cursor put on the window pixel that maps to the
// button's GUI point) turns the pixel-art view off, which save_game writes
// as a boolean; then, beside the ending relic with 200000 shards, E held for
// 60 steps and a click on "Конец" start the "black_hole" transition, and the
// room becomes rm_ending.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"

namespace relics_run_test {

using save_load_fixture::MemberText;
using save_load_fixture::ParseJson;

constexpr int32_t kE = 69;

class RelicsRun : public main_menu_fixture::MenuRun {
protected:
    void TearDown() override {
        IO_OnKeyUp(kE, 0);
        MenuRun::TearDown();
    }
    double Of(const vnl::Value& instance, const char* name) { return VarOf(instance, name).Real(); }
    vnl::Value VarOf(const vnl::Value& instance, const char* name) {
        return Call(main_menu_fixture::vnl_fn_variable_instance_get, {instance, name});
    }
    void Put(const vnl::Value& instance, const char* name, const vnl::Value& value) {
        Call(main_menu_fixture::vnl_fn_variable_instance_set, {instance, name, value});
    }
    void PlaceKeeper(double x, double y) {
        const vnl::Value keeper = First(game::obj_player);
        Put(keeper, "x", x);
        Put(keeper, "y", y);
        Put(keeper, "vsp", 0);
    }
    // Steps until the relic's anchor (and so the camera) stops moving.
    bool Settle(const vnl::Value& relic) {
        double x = Of(relic, "ui_smooth_x"), y = Of(relic, "ui_smooth_y");
        for (int32_t i = 0; i < 900; ++i) {
            Step();
            const double nx = Of(relic, "ui_smooth_x"), ny = Of(relic, "ui_smooth_y");
            const bool still = std::abs(nx - x) < 0.05 && std::abs(ny - y) < 0.05 && nx != -1;
            x = nx;
            y = ny;
            if (still) return true;
        }
        return false;
    }
    // Holds E until the relic leaves "idle"; the held steps the relic
    // counted before it paid.
    int32_t HoldToBuy(const vnl::Value& relic) {
        IO_OnKeyDown(kE, 0, false);
        if (StepUntil(10, [&] { return Of(relic, "hold_timer") == 1; }) < 0) return -1;
        const int32_t more = StepUntil(80, [&] { return VarOf(relic, "state").Text() != "idle"; });
        IO_OnKeyUp(kE, 0);
        return more < 0 ? -1 : more + 1;
    }
    // Clicks the middle of the relic's button as it is laid out now.
    void ClickButton(const vnl::Value& relic) {
        const double left = Of(relic, "ui_smooth_x") + Of(relic, "tooltip_offset_x") + Of(relic, "ui_btn_x");
        const double top = Of(relic, "ui_smooth_y") + Of(relic, "tooltip_offset_y") - Of(relic, "ui_menu_h") / 2 +
                           Of(relic, "ui_btn_y");
        ClickAt(std::round(left + Of(relic, "ui_btn_w") / 2), std::round(top + Of(relic, "ui_btn_h") / 2));
    }
};

TEST_F(RelicsRun, TheGlassesTurnThePixelViewOffAndTheEndingRelicEndsTheGame) {
    using namespace game;
    ASSERT_TRUE(Start({5, 0, 1, 2, 3, 4, 6, 7, 8, 9})) << AllText();
    saveArea_ = Platform_GetSaveDirectory();
    if (!saveArea_.empty() && saveArea_.back() != '/') saveArea_ += '/';
    Inject(WindowEventKind::FocusGained);
    Step(5);
    ASSERT_EQ(Room(), rm_lighthouse);
    const vnl::Value glass = First(obj_glass_relic);
    const vnl::Value ending = First(obj_hole_relic);
    ASSERT_NE(glass.Real(), -4);
    ASSERT_NE(ending.Real(), -4);
    ASSERT_NE(First(obj_fly_swarm).Real(), -4);
    EXPECT_EQ(Of(ending, "x"), 1130);
    EXPECT_EQ(Of(ending, "y"), 608);

    // The glasses: bought, risen, and the button clicked.
    SetGlobal("res_shards", 2);
    PlaceKeeper(Of(glass, "x") + 30, Of(glass, "y"));
    ASSERT_TRUE(Settle(glass)) << "the keeper in the glass relic's reach";
    EXPECT_EQ(HoldToBuy(glass), 60);
    EXPECT_EQ(Global("res_shards").Real(), 0);
    EXPECT_EQ(VarOf(glass, "state").Text(), "floating");
    EXPECT_GT(StepUntil(80, [&] { return VarOf(glass, "state").Text() == "active"; }), 0);
    ASSERT_TRUE(Settle(glass));
    ASSERT_FALSE(VarOf(glass, "ui_dirty").Bool());
    EXPECT_EQ(Global("pixel_mode").Real(), 1);
    ClickButton(glass);
    const vnl::Value mode = Global("pixel_mode");
    EXPECT_EQ(mode.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_FALSE(mode.Bool());
    EXPECT_NO_THROW(CallSave("save_game", {}));
    auto document = ParseJson(SaveText());
    ASSERT_TRUE(document) << SaveText();
    json_object* globals = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(document.get(), "globals", &globals));
    EXPECT_EQ(MemberText(globals, "pixel_mode"), "false");

    // The ending: paid on the 60th held step, then "Конец".
    SetGlobal("res_shards", 200000);
    // On the gallery, left of the relic.
    PlaceKeeper(Of(ending, "x") - 30, Of(ending, "y"));
    ASSERT_TRUE(Settle(ending)) << "the keeper in the ending relic's reach";
    EXPECT_EQ(HoldToBuy(ending), 60);
    EXPECT_EQ(Global("res_shards").Real(), 0);
    ASSERT_TRUE(Settle(ending));
    ASSERT_FALSE(VarOf(ending, "ui_dirty").Bool());
    ClickButton(ending);
    ASSERT_TRUE(Room() == rm_ending || StepUntil(20, [&] { return Room() == rm_ending; }) > 0) << Room();
    const vnl::Value controller = First(obj_transition);
    ASSERT_NE(controller.Real(), -4);
    EXPECT_EQ(VarOf(controller, "type").Text(), "black_hole");
    const double progress = Of(controller, "progress");
    Step(10);
    EXPECT_NEAR(Of(controller, "progress") - progress, 10.0 / 330, 1e-9);
    EXPECT_EQ(Room(), rm_ending);
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace relics_run_test
