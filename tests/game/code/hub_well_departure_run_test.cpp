// The well and the departure in the real start-up on the file the build
// writes, with the game's own code and no service faked, in the hub of a new
// game: two caught butterflies put into the well with two presses of E pay
// 30 dust within 240 steps of the first press; a trip to a biome and back
// keeps the one well with its slots; with the boat unlocked the keeper opens
// the biome cards, selects the first, clicks "Отправиться" where the window
// point maps to the button, and the game arrives in the world-generation
// room with that biome chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/input/input_messages.h"
#include "tests/game/code/departure_button.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/hub_layout.h"

namespace hub_well_departure_run_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vsp);
VNL_VAR(count);
VNL_VAR(shop_slots);
VNL_VAR(is_open);
VNL_VAR(selected_index);
VNL_VAR(biomes);
VNL_GLOBAL(add_item_to_inventory);
VNL_GLOBAL(inventory);
VNL_FUNC(array_length);

constexpr int32_t kKeyE = 69;

class HubWellDepartureRun : public main_menu_fixture::MenuRun {
protected:
    bool RunTo(int32_t room, int32_t limit) {
        return StepUntil(limit, [&] { return Room() == room; }) > 0;
    }
    // The file the build writes, started in its boot room, which makes the
    // persistent pause menu, and left for the hub at once as a new game (the
    // road through the menu and the intro is hub_entry_run_test's).
    void EnterTheHub() {
        ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
        Inject(WindowEventKind::FocusGained);
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
        ASSERT_TRUE(RunTo(game::rm_lighthouse, 10)) << AllText();
        Step(30);
    }
    void PlaceKeeper(double px, double py) {
        vnl::Frame f("hub_well_departure_run_test", nullptr, nullptr);
        const vnl::Value keeper = First(game::obj_player);
        vnl::SetOn(f, keeper, vnl_var_x, px);
        vnl::SetOn(f, keeper, vnl_var_y, py);
        vnl::SetOn(f, keeper, vnl_var_vsp, 0);
    }
    bool CatchButterfly() {
        vnl::Frame f("hub_well_departure_run_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(vnl_global_add_item_to_inventory),
                                   {"butterfly", "бабочка",
                                    game::AssetRef(game::AssetType::Sprite, game::spr_icon_soul_butterfly), 15, 120,
                                    16776960})
            .Bool();
    }
    double Held() {
        const vnl::Value slots = vnl::GetGlobal(vnl_global_inventory);
        double held = 0;
        for (int32_t i = 0; i < Call(vnl_fn_array_length, {slots}).Int(); ++i) {
            held += vnl::Member(vnl::Index(slots, i), vnl_var_count).Real();
        }
        return held;
    }
    // Presses E and steps until a soul has left the inventory; the steps run.
    int32_t PressEUntilTaken(int32_t limit) {
        const double before = Held();
        IO_OnKeyDown(kKeyE, 0, false);
        const int32_t frames = StepUntil(limit, [&] { return Held() < before; });
        IO_OnKeyUp(kKeyE, 0);
        return frames;
    }
};

TEST_F(HubWellDepartureRun, TheWellPaysTheSoulsAndKeepsItsSlotsAndTheCardsSendTheKeeperToTheGenerationRoom) {
    using namespace game;
    EnterTheHub();
    if (HasFatalFailure()) return;
    const vnl::Value well = First(obj_shop);
    ASSERT_NE(well.Real(), -4);
    ASSERT_EQ(Global("dust").Real(), 0);

    // Two butterflies into the well with two presses: 30 dust within 240
    // steps of the first press.
    ASSERT_TRUE(CatchButterfly());
    ASSERT_TRUE(CatchButterfly());
    PlaceKeeper(hub_layout::kWell.x + 20, hub_layout::kWell.y);
    Step(5);
    ASSERT_GT(PressEUntilTaken(5), 0) << AllText();
    Step(5);
    const int32_t second = PressEUntilTaken(5);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Held(), 0);
    const int32_t paid = StepUntil(300, [&] { return Global("dust").Real() >= 30; });
    ASSERT_GT(paid, 0);
    EXPECT_LE(1 + 5 + second + paid, 240) << "steps from the first press, that step included";
    EXPECT_EQ(Global("dust").Real(), 30);

    // A soul in the well, a trip to a biome and back: the one well with it.
    ASSERT_TRUE(CatchButterfly());
    ASSERT_GT(PressEUntilTaken(5), 0);
    const vnl::Value slots = Variable(well, vnl_var_shop_slots);
    Call(vnl_fn_room_goto, {AssetRef(AssetType::Room, rm_biome_1)});
    ASSERT_TRUE(RunTo(rm_biome_1, 10));
    Step(20);
    Call(vnl_fn_room_goto, {AssetRef(AssetType::Room, rm_lighthouse)});
    ASSERT_TRUE(RunTo(rm_lighthouse, 10));
    Step(20);
    EXPECT_EQ(Call(vnl_fn_instance_number, {AssetRef(AssetType::Object, obj_shop)}).Int(), 1);
    EXPECT_EQ(First(obj_shop).Real(), well.Real());
    EXPECT_TRUE(RValue_Equal(Variable(First(obj_shop), vnl_var_shop_slots).Raw(), slots.Raw()));
    EXPECT_EQ(vnl::Member(vnl::Index(slots, 0), vnl_var_count).Real(), 1);

    // The boat unlocked: the cards at the pier, the first selected, away.
    SetGlobal("has_board", true);
    PlaceKeeper(hub_layout::kBiomeSelect.x - 20, hub_layout::kBiomeSelect.y);
    Step(5);
    const vnl::Value menu = First(obj_biome_select_menu);
    IO_OnKeyDown(kKeyE, 0, false);
    ASSERT_GT(StepUntil(5, [&] { return Variable(menu, vnl_var_is_open).Bool(); }), 0);
    IO_OnKeyUp(kKeyE, 0);
    Step(60);
    ClickAt(450 + 160, 450);
    ASSERT_EQ(Variable(menu, vnl_var_selected_index).Real(), 0);
    Step(30);
    const auto [bx, by] = departure_button::Middle(vnl::Index(Variable(menu, vnl_var_biomes), 0));
    MoveTo(bx, by);
    Step(main_menu_fixture::kInputLag);
    Press();
    Release();
    ASSERT_TRUE(RunTo(rm_generation, 200)) << AllText();
    EXPECT_EQ(Global("selected_biome").Text(), "biome_1");
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace hub_well_departure_run_test
