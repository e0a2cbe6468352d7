// The biome cards at the boat in the real start-up on the game's data with
// the hub's instances (hub_objects_fixture.h): reach and the prompt, E that
// opens and closes the overlay only with the boat, the overlay's timing, the
// cards' purchase, selection and refusal with their sounds, the selection
// kept when walking away, the row's layout on the 1920 by 1080 GUI, and the
// departure from the Draw GUI End through "blizzard" into room 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/code/hub_objects_fixture.h"

namespace biome_select_test {

// Each VNL_VAR or VNL_FUNC line here is what the tests use below as vnl_var_ or vnl_fn_ plus the
// same name, so a newly read variable needs its own line first.
VNL_VAR(is_open);
VNL_VAR(menu_anim);
VNL_VAR(selected_index);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_time);
VNL_VAR(biomes);
VNL_VAR(card_current_widths);
VNL_VAR(card_current_heights);
VNL_VAR(card_hovered_prev);
VNL_VAR(light_color);
VNL_VAR(light_origin_y);
VNL_VAR(name);
VNL_VAR(biome_id);
VNL_VAR(cost);
VNL_VAR(resources);
VNL_VAR(creatures);
VNL_VAR(target_room);
VNL_VAR(type);
VNL_VAR(fade_speed);
VNL_VAR(alarm);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(array_length);

using hub_objects_fixture::kKeyE;
using main_menu_fixture::AssetIndex;
using main_menu_fixture::Plays;

constexpr double kGuiW = 1920, kGuiH = 1080;

// The helpers keep no state of their own: the menu and the controller are looked up anew on each
// call. ContentWidth, CardMiddle and ButtonMiddle repeat the overlay's layout sums, so a change of
// its margins or gaps must be made here too.
class BiomeSelect : public hub_objects_fixture::HubObjectsRun {
protected:
    vnl::Value Menu() { return First(game::obj_biome_select_menu); }
    double MenuVar(const LinkRecord& variable) { return Get(Menu(), variable); }
    bool IsOpen() { return Variable(Menu(), vnl_var_is_open).Bool(); }
    // 30 pixels to the left is within the keeper's reach of the boat, and the 200 of Away is
    // outside it.
    void Near() { PlacePlayer(hub_layout::kBiomeSelect.x - 30, hub_layout::kBiomeSelect.y); }
    void Away() { PlacePlayer(hub_layout::kBiomeSelect.x - 200, hub_layout::kBiomeSelect.y); }
    // A press of E seen in one step, released after it.
    void TapE() {
        // The step between press and release lets the game see the key go down, and the one after
        // the release lets it see the key up, so that a following tap counts as a new press. A tap
        // therefore costs two steps.
        PressKey(kKeyE);
        Step();
        ReleaseKey(kKeyE);
        Step();
    }
    // Opens the overlay with E and lets it settle.
    void Open() {
        // The boat flag and the keeper's place must be set before the tap, since E is ignored
        // without the boat.
        SetGlobal("has_board", true);
        Near();
        Step();
        TapE();
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(IsOpen());
        // By then 0.85^60 is about 0.00006, so the presence is practically 1 and both the cards
        // and the button answer.
        Step(60);
    }
    bool Unlocked(int32_t i) { return vnl::Index(Global("unlocked_levels"), i).Bool(); }
    double Width(const std::string& text) {
        // string_width measures in the current font, so the font is set before each measurement;
        // it stays set afterwards.
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
        return Call(vnl_fn_string_width, {text}).Real();
    }
    // A card's least width from its texts, as the overlay measures it.
    double ContentWidth(int32_t i) {
        const vnl::Value card = Element(Menu(), vnl_var_biomes, i);
        // The cost is a real; going through int64_t gives "50000" where to_string of a double
        // would give "50000.000000".
        const std::string cost = std::to_string(int64_t(vnl::Member(card, vnl_var_cost).Real()));
        return std::max({Width(vnl::Member(card, vnl_var_name).Text()) + 40, Width("Открыть за") + 40,
                         Width("Пыли: " + cost) + 40, 320.0});
    }
    // The middle of card i of three unselected cards at rest.
    static std::pair<double, double> CardMiddle(int32_t i) { return {450 + 350 * i + 160, 450}; }
    // The points assume three cards 320 wide with gaps of 30: the row is 3 × 320 + 60 = 1020 wide
    // and starts at (1920 - 1020) / 2 = 450, which puts the middles at 610, 960 and 1310. The row
    // stays centred, so the second card's middle remains at 960 even when that card is selected
    // and wider.
    void ClickCard(int32_t i) {
        const auto [x, y] = CardMiddle(i);
        ClickAt(x, y);
    }
    // The departure button's middle, laid out as the overlay lays it out.
    std::pair<double, double> ButtonMiddle(int32_t selected) {
        const vnl::Value card = Element(Menu(), vnl_var_biomes, selected);
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
        const double lineH = Call(vnl_fn_string_height, {"A"}).Real();
        const double buttonW = std::max(180.0, Width("Отправиться") + 40);
        const double buttonH = std::max(55.0, lineH + 20);
        // The markup tags are measured as ordinary characters here, so textW is wider than the
        // text that shows on the screen. The strings must keep their tags for the panel's width to
        // agree.
        const double textW =
            std::max(Width("[fnt_main_out][c_orange]Ресурсы: [wobble]" + vnl::Member(card, vnl_var_resources).Text()),
                     Width("[fnt_main_out][rainbow]" + vnl::Member(card, vnl_var_creatures).Text() + " Души"));
        const double panelW = textW + buttonW - 500;
        const double panelH = std::max(150.0, lineH * 2 + 60);
        const double px = (kGuiW - panelW) / 2 - 100;
        // The band's top at 100, its height of 700 and a gap of 25.
        const double py = 100 + 700 + 25;
        EXPECT_EQ(py, 825) << "the panel's top, fully open";
        const double bx = px + panelW - buttonW - 30;
        const double by = py + (panelH - buttonH) / 2;
        // The button is centred in the panel's height, so its middle is at 825 + panelH / 2: with
        // a line height of 20 the panel is 150 high, the button 55, and the middle lies at 900.
        // Rounding down gives the pointer whole pixels.
        return {std::floor(bx + buttonW / 2), std::floor(by + buttonH / 2)};
    }
    vnl::Value Controller() { return First(game::obj_transition); }
};

TEST_F(BiomeSelect, CreateGivesTheLightTheThreeCardsAndAClosedOverlay) {
    const vnl::Value menu = Menu();
    const vnl::Value colour = Variable(menu, vnl_var_light_color);
    // 4280397311 is above the 32-bit signed maximum of 2147483647, so both the kind and the raw
    // 64-bit payload are checked.
    EXPECT_EQ(colour.Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(colour.Raw()->v64, 4280397311LL);
    EXPECT_EQ(MenuVar(vnl_var_light_origin_y), hub_layout::kBiomeSelect.y - 40);
    EXPECT_FALSE(IsOpen());
    // -1 stands for no card selected.
    EXPECT_EQ(MenuVar(vnl_var_selected_index), -1);
    const vnl::Value cards = Variable(menu, vnl_var_biomes);
    ASSERT_EQ(Call(vnl_fn_array_length, {cards}).Int(), 3);
    const char* names[] = {"Океан душ", "Пещеры Ордянса", "Бесконечное вечное"};
    const double costs[] = {0, 50000, 150000};
    for (int32_t i = 0; i < 3; ++i) {
        const vnl::Value card = vnl::Index(cards, i);
        EXPECT_EQ(vnl::Member(card, vnl_var_name).Text(), names[i]);
        EXPECT_EQ(vnl::Member(card, vnl_var_biome_id).Text(), "biome_" + std::to_string(i + 1));
        EXPECT_EQ(vnl::Member(card, vnl_var_cost).Real(), costs[i]);
        // The rooms of the three cards have the asset indices 0, 1 and 2, the same as the cards'
        // places in the array.
        EXPECT_EQ(AssetIndex(vnl::Member(card, vnl_var_target_room)), i);
    }
    EXPECT_FALSE(RValue_Equal(cards.Raw(), Global("biomes").Raw())) << "not the world generator's table";
}

TEST_F(BiomeSelect, WithoutTheBoatEDoesNothing) {
    Near();
    Step();
    TapE();
    // The extra steps would show an opening that came late.
    Step(5);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(MenuVar(vnl_var_prompt_progress), 0);
    EXPECT_EQ(Plays(game::snd_overlay_open), 0);
}

TEST_F(BiomeSelect, ThePromptGrowsByAFifthAStepTo23AndLeavingResetsIt) {
    SetGlobal("has_board", true);
    Near();
    Step();
    EXPECT_NEAR(MenuVar(vnl_var_prompt_progress), 0.2, 1e-9);
    // With the step before, 115 steps at 0.2 make 23. The looser tolerance allows for the rounding
    // that builds up over the additions.
    Step(114);
    EXPECT_NEAR(MenuVar(vnl_var_prompt_progress), 23, 1e-6);
    Step(10);
    EXPECT_NEAR(MenuVar(vnl_var_prompt_progress), 23, 1e-6);
    // The time counts on after the progress has stopped at 23: 1 + 114 + 10 steps.
    EXPECT_EQ(MenuVar(vnl_var_prompt_time), 125);
    Away();
    Step();
    EXPECT_EQ(MenuVar(vnl_var_prompt_progress), 0);
    EXPECT_EQ(MenuVar(vnl_var_prompt_time), 0);
}

TEST_F(BiomeSelect, ETwiceOpensAndClosesWithTheSoundOnOpeningOnly) {
    SetGlobal("has_board", true);
    Near();
    Step();
    TapE();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Plays(game::snd_overlay_open), 1);
    Step(3);
    TapE();
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Plays(game::snd_overlay_open), 1);
    EXPECT_EQ(MenuVar(vnl_var_selected_index), -1);
}

TEST_F(BiomeSelect, TheCardsAnswerFromThe19thStepAfterOpeningAndTheButtonFromThe10th) {
    SetGlobal("has_board", true);
    Near();
    Step();
    const auto [x, y] = CardMiddle(1);
    // The pointer is put on the second card before the overlay opens and is not moved again, so
    // the hover below can come only from the overlay starting to answer.
    MoveTo(x, y);
    Step(2);
    PressKey(kKeyE);
    int32_t opened = 0;
    // The press may take more than one step to arrive. Stopping at the very step that opens the
    // overlay makes that step k = 1 in the count below; the limit of 5 keeps a failure from
    // looping forever.
    while (!IsOpen() && opened < 5) {
        Step();
        ++opened;
    }
    ReleaseKey(kKeyE);
    ASSERT_TRUE(IsOpen());
    // menu_anim after k steps is 1 - 0.85^k, the opening step the first.
    std::vector<int32_t> departing, hovering;
    for (int32_t k = 1; k <= 25; ++k) {
        if (k > 1) Step();
        EXPECT_NEAR(MenuVar(vnl_var_menu_anim), 1 - std::pow(0.85, k), 1e-9) << k;
        // 1 - 0.85^9 is about 0.768 and 1 - 0.85^10 about 0.803, so the tenth step is the first
        // above 0.8.
        if (MenuVar(vnl_var_menu_anim) > 0.8) departing.push_back(k);
        if (vnl::Index(Variable(Menu(), vnl_var_card_hovered_prev), 1).Bool()) hovering.push_back(k);
    }
    ASSERT_FALSE(departing.empty());
    EXPECT_EQ(departing.front(), 10);
    ASSERT_FALSE(hovering.empty());
    EXPECT_EQ(hovering.front(), 19) << "the resting pointer is seen once the cards answer";
    // The hover lasts from step 19 to 25 but sounds once, on its beginning.
    EXPECT_EQ(Plays(game::snd_card_hover), 1);
}

TEST_F(BiomeSelect, ANewGameWith60000DustBuysTheSecondCardDeselectsItAndIsRefusedTheThird) {
    SetGlobal("dust", 60000);
    Open();
    // The array is fetched before the purchase, so the new flag shows through this value only if
    // the game changes the same array and does not replace it.
    const vnl::Value flags = Global("unlocked_levels");
    // Buying takes 50000 of the 60000 and selects the card at once, with neither the click nor the
    // refusal sound. The next click on it is an ordinary one that deselects it.
    ClickCard(1);
    EXPECT_EQ(Global("dust").Real(), 10000);
    EXPECT_TRUE(vnl::Index(flags, 1).Bool()) << "written in place in the global array";
    EXPECT_EQ(MenuVar(vnl_var_selected_index), 1);
    EXPECT_EQ(Plays(game::snd_card_click), 0);
    EXPECT_EQ(Plays(game::snd_refuse), 0);
    ClickCard(1);
    EXPECT_EQ(MenuVar(vnl_var_selected_index), -1);
    EXPECT_EQ(Plays(game::snd_card_click), 1);
    // The third card costs 150000 against the 10000 left: the refusal changes neither the dust,
    // the flag nor the selection.
    ClickCard(2);
    EXPECT_EQ(Plays(game::snd_refuse), 1);
    EXPECT_EQ(Global("dust").Real(), 10000);
    EXPECT_FALSE(Unlocked(2));
    EXPECT_EQ(MenuVar(vnl_var_selected_index), -1);
}

TEST_F(BiomeSelect, WalkingAwayKeepsTheSelectionAndClosingWithEClearsIt) {
    Open();
    ClickCard(0);
    ASSERT_EQ(MenuVar(vnl_var_selected_index), 0);
    // Leaving the reach closes the overlay by another way than E, and this one leaves
    // selected_index alone; the reopening below shows that it is still there.
    Away();
    Step();
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(MenuVar(vnl_var_selected_index), 0);
    Near();
    Step();
    TapE();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(MenuVar(vnl_var_selected_index), 0);
    TapE();
    EXPECT_EQ(MenuVar(vnl_var_selected_index), -1);
}

TEST_F(BiomeSelect, AtRestTheRowStartsAt450UnderABandFrom100AndTheSelectedCardGrows) {
    Open();
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(ContentWidth(i), 320) << "the texts fit the least width";
        EXPECT_NEAR(vnl::Index(Variable(Menu(), vnl_var_card_current_widths), i).Real(), 320, 1e-6);
    }
    // Unselected cards are 620 high about the 700-pixel band's centre: the
    // first one's hit box starts at (450, 140).
    const struct {
        // The first card covers x from 450 to 770 and y from 140 to 760, as 100 + (700 - 620) / 2
        // = 140. The first and last probes lie one pixel inside opposite corners, the other two 3
        // pixels outside the left and the top edge.
        double x, y;
        bool hovered;
    } probes[] = {{451, 141, true}, {447, 300, false}, {600, 137, false}, {769, 759, true}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(std::to_string(probe.x) + "," + std::to_string(probe.y));
        MoveTo(probe.x, probe.y);
        Step(3);
        EXPECT_EQ(vnl::Index(Variable(Menu(), vnl_var_card_hovered_prev), 0).Bool(), probe.hovered);
    }
    ClickCard(0);
    // The sizes ease towards their targets, so they are given 100 steps to come within 0.001.
    Step(100);
    // Selection adds 60 to the width, here 320 + 60 = 380, and takes the height from 620 to 700.
    const double wide = ContentWidth(0) + 60;
    EXPECT_NEAR(vnl::Index(Variable(Menu(), vnl_var_card_current_widths), 0).Real(), wide, 1e-3);
    EXPECT_NEAR(vnl::Index(Variable(Menu(), vnl_var_card_current_heights), 0).Real(), 700, 1e-3);
    EXPECT_NEAR(vnl::Index(Variable(Menu(), vnl_var_card_current_heights), 1).Real(), 620, 1e-3);
    // The selected card reaches the band's top, 40 pixels above the others.
    const double left = (kGuiW - (wide + 640 + 60)) / 2;
    // With 380 for the selected card, 640 for the other two and 60 for the gaps, the row starts at
    // (1920 - 1080) / 2 = 420, so the pointer goes to (520, 101). An unselected card begins only
    // at 140 and would not be hit there.
    MoveTo(left + 100, 101);
    Step(3);
    EXPECT_TRUE(vnl::Index(Variable(Menu(), vnl_var_card_hovered_prev), 0).Bool());
}

TEST_F(BiomeSelect, TheDepartureSetsBothGlobalsAndLeavesThroughABlizzardIntoRoom6) {
    Open();
    ClickCard(0);
    Step(30);
    const auto [bx, by] = ButtonMiddle(0);
    MoveTo(bx, by);
    Step(2);
    // The record is emptied just before the press, so that only the departure's own sound is
    // counted.
    main_menu_fixture::Recorded().clear();
    // The button is held down while the globals and the controller are read, so they are seen as
    // the press left them.
    Press();
    EXPECT_EQ(Plays(game::snd_depart), 1);
    EXPECT_EQ(Global("selected_biome").Text(), "biome_1");
    EXPECT_EQ(AssetIndex(Global("target_room")), game::rm_biome_1);
    ASSERT_EQ(Number(game::obj_transition), 1);
    const vnl::Value controller = Controller();
    EXPECT_EQ(Variable(controller, vnl_var_type).Text(), "blizzard");
    EXPECT_NEAR(Get(controller, vnl_var_fade_speed), 1.0 / 60, 1e-12);
    // The target may be held as an asset reference or as a plain number, and each kind is read in
    // its own way.
    const vnl::Value target = Variable(controller, vnl_var_target_room);
    EXPECT_EQ(target.Kind() == VALUE_REF ? AssetIndex(target) : target.Int(), game::rm_generation)
        << "the controller's own target, not the global";
    Release();
    // The wait is bounded, so a transition that never arrives fails the test and does not hang it.
    ASSERT_GT(StepUntil(200, [&] { return Room() == game::rm_generation; }), 0);
    EXPECT_EQ(Global("selected_biome").Text(), "biome_1");
}

TEST_F(BiomeSelect, ADepartureWhileATransitionRunsStillPlaysItsSoundAndSetsTheGlobals) {
    Open();
    ClickCard(0);
    Step(30);
    // The first transition leads to a different room than the departure would, which lets the last
    // check tell whose target the controller holds.
    Call(vnl_self_vnl_Script_room_goto_transition,
         {game::AssetRef(game::AssetType::Room, game::rm_skill_tree), "blizzard", 100});
    const vnl::Value controller = Controller();
    {
        // Hold the running transition in the hub for the test.
        vnl::Frame f("biome_select_test", nullptr, nullptr);
        // The write is made with the controller as the current instance, so it is the controller's
        // alarm 0 that is put off by 1000 steps, far more than the test runs.
        vnl::With(f, controller, [&] { vnl::SetElement(f, vnl_var_alarm, 0, 1000); });
    }
    // A value other than the first card's, so that "biome_1" below can only have been written by
    // the press.
    SetGlobal("selected_biome", "biome_3");
    const auto [bx, by] = ButtonMiddle(0);
    MoveTo(bx, by);
    Step(2);
    main_menu_fixture::Recorded().clear();
    Press();
    Release();
    EXPECT_EQ(Plays(game::snd_depart), 1);
    EXPECT_EQ(Global("selected_biome").Text(), "biome_1");
    // The second request neither adds a controller nor redirects the running one, although the
    // sound and the globals went ahead.
    EXPECT_EQ(Number(game::obj_transition), 1);
    const vnl::Value target = Variable(controller, vnl_var_target_room);
    EXPECT_EQ(target.Kind() == VALUE_REF ? AssetIndex(target) : target.Int(), game::rm_skill_tree);
}

}  // namespace biome_select_test
