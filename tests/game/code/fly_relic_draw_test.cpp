// The flight relic's Draw GUI End in the real start-up on the game's data,
// read from the calls it makes on the null device and from the text
// library's elements: the two prompts (their texts built by the relic's own
// function, drawn that frame at their places), the panel's layout drawn at
// the rectangles the shop hit-tests, its colours by hover and "MAX", the
// price icon left of the price, the fallback background outlined in the
// relics' gold, and nothing while assembling or outside the zone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/relics/fly_relic.h"
#include "game/relics/relic_colours.h"
#include "tests/game/code/fly_relic_fixture.h"

namespace fly_relic_draw_test {


using fly_relic_fixture::AssetIndex;
using fly_relic_fixture::CallsOf;
using fly_relic_fixture::Drawn;
using fly_relic_fixture::kEdgeX;
using fly_relic_fixture::Rectangles;
using fly_relic_fixture::RelicRun;

constexpr double kBlack = 0x000000, kWhite = 0xFFFFFF, kYellow = 0x00FFFF, kOrange = 0x40A0FF;
constexpr double kSilver = 0xC0C0C0, kGrey = 0x808080, kDarkGrey = 0x404040, kNavy = 0x800000;

class FlyRelicDraw : public RelicRun {
protected:
    // The prompt texts as the relic builds them.
    std::string HoldLine(double held) {
        vnl::Frame f("fly_relic_draw_test", nullptr, nullptr);
        return game::fly_relic::HoldLine(f, held, 60).Text();
    }
    std::string PriceLine(double price) {
        vnl::Frame f("fly_relic_draw_test", nullptr, nullptr);
        return game::fly_relic::PriceLine(f, price).Text();
    }
    double FontMeasure(const LinkRecord& measure, const char* text) {
        MenuRun::Call(main_menu_fixture::vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
        return MenuRun::Call(measure, {text}).Real();
    }
    static void ExpectRect(const Drawn& drawn, const Box& box, bool outline) {
        EXPECT_EQ(drawn.x1, box.left);
        EXPECT_EQ(drawn.y1, box.top);
        EXPECT_EQ(drawn.x2, box.left + box.width);
        EXPECT_EQ(drawn.y2, box.top + box.height);
        EXPECT_EQ(drawn.outline, outline);
    }
};

TEST_F(FlyRelicDraw, ThePromptTextsAndWhereTheyAreDrawn) {
    ASSERT_TRUE(StartHub()) << AllText();
    // Built by the relic's function: the plain key before any hold, then
    // the floor of the percentage; the price line whatever the shards.
    EXPECT_EQ(HoldLine(0), "[pulse]E");
    EXPECT_EQ(HoldLine(1), "[pulse] E 1[pulse]%");
    EXPECT_EQ(HoldLine(30), "[pulse] E 50[pulse]%");
    EXPECT_EQ(HoldLine(59), "[pulse] E 98[pulse]%");
    EXPECT_EQ(PriceLine(1), "[pulse][spr_gui_icon_shard_1] 1");
    SetGlobal("res_shards", 1);
    const double counts[] = {0, 1, 30, 59};
    for (double held : counts) {
        SCOPED_TRACE(held);
        if (held == 0) {
            Set("hold_timer", 0);
        } else {
            // With E held the Step counts one more before the drawing.
            HoldE();
            Step(fly_relic_fixture::kInputLag);
            Set("hold_timer", held - 1);
        }
        Frame();
        ASSERT_EQ(Real("hold_timer"), held);
        const double ax = Real("ui_smooth_x") + 220, ay = Real("ui_smooth_y") - 140;
        ExpectDrawnThisFrame(HoldLine(held), ax, ay - 25);
        ExpectDrawnThisFrame(PriceLine(1), ax, ay + 25);
        EXPECT_EQ(AssetIndex(CallsOf("draw_set_font").back().args[0]), game::fnt_main);
    }
    // With no shards the price line stays (and the hold cannot finish).
    SetGlobal("res_shards", 0);
    ReleaseE();
    Frame();
    ExpectDrawnThisFrame(PriceLine(1), Real("ui_smooth_x") + 220, Real("ui_smooth_y") - 140 + 25);
}

TEST_F(FlyRelicDraw, ThePanelIsDrawnAtTheRectanglesTheShopHitTests) {
    ASSERT_TRUE(StartHub()) << AllText();
    MakeActive();
    const double th = FontMeasure(main_menu_fixture::vnl_fn_string_height, "Реликвия забытого королевства");
    const double dh = FontMeasure(main_menu_fixture::vnl_fn_string_height,
                                  "Стеклянная душа какого-то жука \n (Открыт полёт)");
    EXPECT_GE(Real("ui_menu_w"), 240);
    EXPECT_GE(Real("ui_menu_w"), FontMeasure(main_menu_fixture::vnl_fn_string_width, "Реликвия забытого королевства") + 66);
    EXPECT_EQ(Real("ui_btn_w"), Real("ui_menu_w") - 150);
    EXPECT_EQ(Real("ui_menu_h"), 22 + th + 6 + dh + 16 + 2 * 44 + 10 + 22);
    const double y0 = 16 + th + 6 + dh + 16;
    EXPECT_EQ(vnl::Index(vnl::Index(Var("ui_btn_coords"), 0), 0).Real(), 75);
    EXPECT_EQ(vnl::Index(vnl::Index(Var("ui_btn_coords"), 0), 1).Real(), y0);
    EXPECT_EQ(vnl::Index(vnl::Index(Var("ui_btn_coords"), 1), 1).Real(), y0 + 54);
    EXPECT_EQ(vnl::Index(Var("ui_upg_strings"), 0).Text(), "Выносливость [0/5]");
    EXPECT_EQ(vnl::Index(Var("ui_upg_strings"), 1).Text(), "Регенерация [0/5]");

    MoveTo(10, 10);
    Step(fly_relic_fixture::kInputLag);
    Frame();
    const Box panel = Panel();
    const auto stretched = CallsOf("draw_sprite_stretched");
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(AssetIndex(stretched[0].args[0]), game::spr_relic_panel);
    EXPECT_EQ(stretched[0].Arg(2), panel.left);
    EXPECT_EQ(stretched[0].Arg(3), panel.top);
    EXPECT_EQ(stretched[0].Arg(4), panel.width);
    EXPECT_EQ(stretched[0].Arg(5), panel.height);
    const std::vector<Drawn> rects = Rectangles();
    ASSERT_EQ(rects.size(), 4u) << "a fill and a border per button";
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ExpectRect(rects[size_t(2 * i)], Button(i), false);
        ExpectRect(rects[size_t(2 * i + 1)], Button(i), true);
        EXPECT_EQ(rects[size_t(2 * i)].colour, kBlack);
        EXPECT_EQ(rects[size_t(2 * i + 1)].colour, kGrey);
    }
    // Title and description centred, then each label left and its price
    // right, 30 pixels inside the button.
    const auto texts = CallsOf("draw_text_colour");
    ASSERT_EQ(texts.size(), 6u);
    const double cx = panel.left + panel.width / 2;
    EXPECT_EQ(texts[0].Text(2), "Реликвия забытого королевства");
    EXPECT_EQ(std::vector<double>({texts[0].Arg(0), texts[0].Arg(1), texts[0].Arg(3), texts[0].Arg(4),
                                   texts[0].Arg(5), texts[0].Arg(6), texts[0].Arg(7)}),
              std::vector<double>({cx, panel.top + 16, kYellow, kYellow, kOrange, kOrange, 1}));
    EXPECT_EQ(std::vector<double>({texts[1].Arg(0), texts[1].Arg(1), texts[1].Arg(3), texts[1].Arg(5)}),
              std::vector<double>({cx, panel.top + 16 + th + 6, kSilver, kWhite}));
    const char* prices[] = {"2", "1"};
    for (int32_t i = 0; i < 2; ++i) {
        const Box b = Button(i);
        const auto& label = texts[size_t(2 + 2 * i)];
        const auto& price = texts[size_t(3 + 2 * i)];
        EXPECT_EQ(label.Arg(0), b.left + 30);
        EXPECT_EQ(label.Arg(1), b.CentreY());
        EXPECT_EQ(label.Arg(3), kWhite);
        EXPECT_EQ(price.Text(2), prices[i]);
        EXPECT_EQ(price.Arg(0), b.left + b.width - 30);
        EXPECT_EQ(price.Arg(3), kYellow);
        EXPECT_EQ(price.Arg(5), kOrange);
    }
    // The icon 4 pixels left of the price text.
    const auto icons = CallsOf("draw_sprite");
    ASSERT_EQ(icons.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        const Box b = Button(i);
        const double tw = FontMeasure(main_menu_fixture::vnl_fn_string_width, prices[i]);
        EXPECT_EQ(AssetIndex(icons[size_t(i)].args[0]), game::spr_relic_shard_icon);
        EXPECT_EQ(icons[size_t(i)].Arg(2), b.left + b.width - 30 - tw - 4 - 16);
        EXPECT_EQ(icons[size_t(i)].Arg(3), b.CentreY() - 8);
    }
}

// Fill and border by hover and "MAX": at "MAX" dark grey, its border
// yellow under the mouse; otherwise navy with a yellow border under the
// mouse, black with a grey one elsewhere.
TEST_F(FlyRelicDraw, ButtonColoursByHoverAndMax) {
    ASSERT_TRUE(StartHub()) << AllText();
    const struct {
        double stamina, regen;
        int32_t hovered;
        double fill[2], border[2];
    } cases[] = {
        {0, 0, 0, {kNavy, kBlack}, {kYellow, kGrey}},
        {0, 0, 1, {kBlack, kNavy}, {kGrey, kYellow}},
        {5, 0, 0, {kDarkGrey, kBlack}, {kYellow, kGrey}},
        {5, 5, 1, {kDarkGrey, kDarkGrey}, {kGrey, kYellow}},
        {5, 5, -1, {kDarkGrey, kDarkGrey}, {kGrey, kGrey}},
    };
    bool active = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stamina << " " << c.regen << " " << c.hovered);
        SetGlobal("stamina_lvl", c.stamina);
        SetGlobal("regen_lvl", c.regen);
        if (!active) MakeActive();
        active = true;
        Set("ui_dirty", true);
        Step();
        const Box target = c.hovered >= 0 ? Button(c.hovered) : Box{10, 10, 0, 0};
        MoveTo(std::round(target.CentreX()), std::round(target.CentreY()));
        Step(fly_relic_fixture::kInputLag);
        Frame();
        const std::vector<Drawn> rects = Rectangles();
        ASSERT_EQ(rects.size(), 4u);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(rects[size_t(2 * i)].colour, c.fill[i]) << i;
            EXPECT_EQ(rects[size_t(2 * i + 1)].colour, c.border[i]) << i;
        }
        const auto texts = CallsOf("draw_text_colour");
        ASSERT_EQ(texts.size(), 6u);
        EXPECT_EQ(texts[3].Text(2), c.stamina == 5 ? "MAX" : "2");
        EXPECT_EQ(texts[5].Text(2), c.regen == 5 ? "MAX" : "1");
        EXPECT_EQ(CallsOf("draw_sprite").size(), size_t(c.stamina != 5) + size_t(c.regen != 5)) << "no icon at MAX";
    }
}

// Without the panel sprite: a black fill at 0.85 and an outline in the
// relics' gold, which Create sets.
TEST_F(FlyRelicDraw, TheFallbackPanelIsOutlinedInGold) {
    ASSERT_TRUE(StartHub()) << AllText();
    EXPECT_EQ(Real("c_gold"), game::kRelicGold);
    EXPECT_EQ(game::kRelicGold, 255 + 215 * 256);
    MakeActive();
    Set("ui_bg_sprite", 9999);
    MoveTo(10, 10);
    Step(fly_relic_fixture::kInputLag);
    Frame();
    EXPECT_TRUE(CallsOf("draw_sprite_stretched").empty());
    const Box panel = Panel();
    const std::vector<Drawn> rects = Rectangles();
    ASSERT_EQ(rects.size(), 6u);
    ExpectRect(rects[0], panel, false);
    EXPECT_EQ(rects[0].colour, kBlack);
    EXPECT_EQ(rects[0].alpha, 0.85);
    ExpectRect(rects[1], panel, true);
    EXPECT_EQ(rects[1].colour, game::kRelicGold);
    EXPECT_EQ(rects[1].alpha, 1);
    EXPECT_EQ(rects[2].alpha, 1) << "the buttons after the fallback at alpha 1";
}

TEST_F(FlyRelicDraw, NothingWhileAssemblingOrOutsideTheZone) {
    ASSERT_TRUE(StartHub()) << AllText();
    Set("state", "animating");
    Set("anim_timer", 0);
    Frame();
    EXPECT_NE(Real("ui_smooth_x"), -1);
    EXPECT_TRUE(CallsOf("draw_set_font").empty());
    EXPECT_TRUE(CallsOf("draw_text_colour").empty());
    // Idle and active, the keeper one pixel beyond the zone (the Step's
    // layout still sets the font while "active").
    PlaceKeeper(kEdgeX + 1);
    for (const char* state : {"idle", "active"}) {
        Set("state", state);
        Frame();
        if (std::string(state) == "idle") {
            EXPECT_TRUE(CallsOf("draw_set_font").empty());
        }
        for (const char* drawer : {"draw_rectangle", "draw_sprite_stretched", "draw_text_colour", "draw_sprite"}) {
            EXPECT_TRUE(CallsOf(drawer).empty()) << state << " " << drawer;
        }
    }
}

}  // namespace fly_relic_draw_test
