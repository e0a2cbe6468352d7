// The flight relic's upgrade shop in the real start-up on the game's data,
// clicked through the null window in GUI pixels: five levels of stamina for
// 20 shards (+300 flight energy) and of regeneration for 15 (+2.5 a step),
// "MAX" never sold, clicks that change nothing (on "MAX", too dear, beside
// the buttons, from outside the zone), and the panel laid out again on the
// step after a purchase.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/code/fly_relic_fixture.h"

namespace fly_relic_shop_test {

using fly_relic_fixture::kEdgeX;
using fly_relic_fixture::RelicRun;

class FlyRelicShop : public RelicRun {
protected:
    struct Wallet {
        double shards, stamina, regen, energy, restore;
    };
    Wallet Now() {
        return {Global("res_shards").Real(), Global("stamina_lvl").Real(), Global("regen_lvl").Real(),
                Global("player_fly_max_energy").Real(), Global("player_fly_restore").Real()};
    }
    static void ExpectSame(const Wallet& a, const Wallet& b) {
        EXPECT_EQ(a.shards, b.shards);
        EXPECT_EQ(a.stamina, b.stamina);
        EXPECT_EQ(a.regen, b.regen);
        EXPECT_EQ(a.energy, b.energy);
        EXPECT_EQ(a.restore, b.restore);
    }
};

TEST_F(FlyRelicShop, FiveLevelsOfEachCostTheirSumAndAddTheirValues) {
    ASSERT_TRUE(StartHub()) << AllText();
    MakeActive();
    const struct {
        int32_t button;
        const char* level;
        double shards;
        const char* global;
        double start, added;
    } upgrades[] = {
        {0, "stamina_lvl", 20, "player_fly_max_energy", 100, 300},
        {1, "regen_lvl", 15, "player_fly_restore", 0.5, 2.5},
    };
    for (const auto& u : upgrades) {
        SCOPED_TRACE(u.level);
        SetGlobal("res_shards", u.shards);
        for (int32_t level = 1; level <= 5; ++level) {
            ClickButton(u.button);
            ASSERT_EQ(Global(u.level).Real(), level);
        }
        EXPECT_EQ(Global("res_shards").Real(), 0) << "2+3+4+5+6 and 1+2+3+4+5";
        EXPECT_DOUBLE_EQ(Global(u.global).Real(), u.start + u.added);
        EXPECT_NE(vnl::Index(Var("ui_upg_strings"), u.button).Text().find("[5/5]"), std::string::npos);
        // At "MAX" the level is never sold, whatever the shards.
        SetGlobal("res_shards", 100);
        ClickButton(u.button);
        EXPECT_EQ(Global(u.level).Real(), 5);
        EXPECT_EQ(Global("res_shards").Real(), 100);
    }
}

TEST_F(FlyRelicShop, ClicksThatChangeNothing) {
    ASSERT_TRUE(StartHub()) << AllText();
    MakeActive();
    SetGlobal("res_shards", 1);
    const Wallet before = Now();
    // Stamina's first level costs 2.
    ClickButton(0);
    ExpectSame(Now(), before);
    // Beside the buttons: left of the first, and between the two.
    const Box first = Button(0), second = Button(1);
    ClickAt(std::round(first.left - 5), std::round(first.CentreY()));
    ClickAt(std::round(first.CentreX()), std::round((first.top + first.height + second.top) / 2));
    ExpectSame(Now(), before);
    EXPECT_FALSE(Var("ui_dirty").Bool());
    // Regeneration's first level costs 1: bought.
    ClickButton(1);
    EXPECT_EQ(Global("regen_lvl").Real(), 1);
    EXPECT_EQ(Global("res_shards").Real(), 0);

    // From outside the zone the mouse over where the panel was does nothing.
    SetGlobal("res_shards", 10);
    const Box where = Button(1);
    PlaceKeeper(kEdgeX + 1);
    Step();
    ClickAt(std::round(where.CentreX()), std::round(where.CentreY()));
    EXPECT_EQ(Global("regen_lvl").Real(), 1);
    EXPECT_EQ(Global("res_shards").Real(), 10);
}

// A purchase marks the layout stale: the panel is not drawn on that frame
// and is laid out again, with the new label, at the start of the next step.
TEST_F(FlyRelicShop, AfterAPurchaseThePanelSkipsAFrameAndIsLaidOutAgain) {
    ASSERT_TRUE(StartHub()) << AllText();
    MakeActive();
    SetGlobal("res_shards", 5);
    const Box button = Button(1);
    MoveTo(std::round(button.CentreX()), std::round(button.CentreY()));
    Step(fly_relic_fixture::kInputLag);
    Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_, 1);
    bool bought = false;
    for (int32_t i = 0; i < 5 && !bought; ++i) {
        Frame();
        bought = Global("regen_lvl").Real() == 1;
    }
    ASSERT_TRUE(bought);
    EXPECT_TRUE(Var("ui_dirty").Bool());
    EXPECT_TRUE(fly_relic_fixture::CallsOf("draw_sprite_stretched").empty()) << "no panel on the purchase's frame";
    EXPECT_TRUE(fly_relic_fixture::CallsOf("draw_rectangle").empty());
    Frame();
    EXPECT_FALSE(Var("ui_dirty").Bool());
    EXPECT_EQ(vnl::Index(Var("ui_upg_strings"), 1).Text(), "Регенерация [1/5]");
    EXPECT_EQ(fly_relic_fixture::CallsOf("draw_sprite_stretched").size(), 1u);
    Inject(WindowEventKind::MouseButtonUp, mouseX_, mouseY_, 1);
    Step(fly_relic_fixture::kInputLag);
    EXPECT_EQ(Global("regen_lvl").Real(), 1) << "one press, one level";
}

}  // namespace fly_relic_shop_test
