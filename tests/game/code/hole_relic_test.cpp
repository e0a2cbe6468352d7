// The ending relic in the real start-up on the game's data (the hub with the
// keeper and the relic, the keeper on the gallery left of it): the reach's edge at exactly 100 pixels, the chime
// once per entry, the hold that pays 200000 shards on the 60th held step and
// falls back by 2 once released, its prompts, the frame of the payment that
// draws nothing, the panel's width rule, the button's edges, the one
// transition request however often the button is clicked, a target that
// names no room, and the panel shown at once where the relic now stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/relics/button_relic.h"
#include "tests/game/code/button_relic_fixture.h"

namespace hole_relic_test {

using button_relic_fixture::CallsOf;
using button_relic_fixture::Recorded;
using fly_relic_fixture::PlaysOf;

VNL_FUNC(instance_number);
VNL_VAR(alarm);

constexpr double kPrice = 200000;

class HoleRelic : public button_relic_fixture::ButtonRelicRun {
protected:
    HoleRelic() : ButtonRelicRun(game::obj_hole_relic) {}
    static std::string HoldLine(double held) {
        vnl::Frame f("hole_relic_test", nullptr, nullptr);
        return game::button_relic::HoldLine(f, held, 60).Text();
    }
    static std::string PriceLine() {
        vnl::Frame f("hole_relic_test", nullptr, nullptr);
        return game::button_relic::PriceLine(f, kPrice).Text();
    }
    int32_t Controllers() {
        return MenuRun::Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, game::obj_transition)})
            .Int();
    }
    // The active relic with its anchor held on whole pixels.
    void ActiveAndStill() {
        Activate();
        HoldAnchorStill();
        Step();
    }
};

TEST_F(HoleRelic, ReachEndsAtExactly100PixelsAndTheChimeSoundsOncePerEntry) {
    ASSERT_TRUE(StartBeside(-300)) << AllText();
    const struct {
        double dx;
        bool inReach;
    } cases[] = {{-100, true}, {-101, false}, {-60, true}, {-300, false}};
    for (const auto& c : cases) {
        Beside(c.dx);
        Step();
        EXPECT_EQ(Var("player_in_zone").Bool(), c.inReach) << c.dx;
        EXPECT_EQ(Real("ui_smooth_x") != -1, c.inReach) << c.dx;
    }
    // Out of reach now; each entry chimes once, at gain 1, at a new pitch.
    std::vector<double> pitches;
    for (int32_t entry = 0; entry < 3; ++entry) {
        Recorded().clear();
        Beside(-100);
        Step(4);
        const auto plays = PlaysOf(game::snd_relic_near);
        ASSERT_EQ(plays.size(), 1u) << entry;
        EXPECT_EQ(plays[0].args.size(), 3u) << "no gain argument";
        EXPECT_EQ(plays[0].Arg(1), 1);
        for (const auto& call : CallsOf("audio_sound_pitch")) {
            if (call.Arg(0) == plays[0].result.Real()) pitches.push_back(call.Arg(1));
        }
        Beside(-101);
        Step();
    }
    ASSERT_EQ(pitches.size(), 3u) << "the voice's pitch";
    for (double pitch : pitches) {
        EXPECT_GE(pitch, 0.85);
        EXPECT_LT(pitch, 1.15);
    }
    EXPECT_NE(pitches[0], pitches[1]);
    EXPECT_NE(pitches[1], pitches[2]);
}

// With exactly the price held for 60 steps: the prompts along the way, the
// payment on the 60th, a frame of the payment with nothing drawn, then the
// panel.
TEST_F(HoleRelic, TheSixtiethHeldStepPaysExactlyThePriceAndThePanelFollows) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    SetGlobal("res_shards", kPrice);
    SetGlobal("sfx_volume", 0.25);
    Step();
    EXPECT_TRUE(DrawnThisFrame("[pulse]E"));
    EXPECT_EQ(HoldLine(0), "[pulse]E");
    EXPECT_EQ(HoldLine(1), "[pulse] E 1%");
    EXPECT_EQ(HoldLine(30), "[pulse] E 50%");
    EXPECT_EQ(HoldLine(59), "[pulse] E 98%");
    EXPECT_EQ(PriceLine(), "[pulse][spr_gui_icon_shard]200000");
    ASSERT_GE(HoldFirstStep(), 0) << "E seen";
    for (int32_t held = 1; held < 60; ++held) {
        if (held > 1) Frame();
        ASSERT_EQ(Real("hold_timer"), held);
        ASSERT_EQ(State(), "idle");
        if (held == 1 || held == 59) {
            const double ax = Real("ui_smooth_x") + 40, ay = Real("ui_smooth_y") - 150;
            ExpectDrawnThisFrame(HoldLine(held), ax, ay - 25);
            ExpectDrawnThisFrame(PriceLine(), ax, ay + 15);
            EXPECT_EQ(CallsOf("draw_set_halign").back().Arg(0), 1) << "both centred";
        }
    }
    Frame();
    EXPECT_EQ(State(), "active");
    EXPECT_EQ(Real("hold_timer"), 0);
    EXPECT_EQ(Global("res_shards").Real(), 0);
    EXPECT_TRUE(Var("ui_dirty").Bool());
    const auto bought = PlaysOf(game::snd_relic_buy);
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0].Arg(1), 1);
    EXPECT_EQ(bought[0].Arg(3), 0.25) << "at the effects volume";
    // The frame of the payment: neither prompt nor panel (both start by
    // setting the font).
    for (const char* drawer : {"draw_rectangle", "draw_sprite_stretched", "draw_text_colour", "draw_set_font"}) {
        EXPECT_TRUE(CallsOf(drawer).empty()) << drawer;
    }
    ReleaseE();
    Frame();
    EXPECT_FALSE(Var("ui_dirty").Bool());
    ASSERT_EQ(CallsOf("draw_sprite_stretched").size(), 1u);
    EXPECT_EQ(fly_relic_fixture::AssetIndex(CallsOf("draw_sprite_stretched")[0].args[0]), game::spr_relic_panel);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Если вы читаете это то", "СПАСИБО ЗА ИГРУ", "Конец"}));
}

TEST_F(HoleRelic, ThirtyHeldFiveReleasedLeave20AndFortyMoreStepsPay) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    SetGlobal("res_shards", kPrice);
    const int32_t lag = HoldFirstStep();
    ASSERT_GE(lag, 0);
    ASSERT_LE(lag, 5);
    // E seen held for 30 steps, then released for 5.
    Step(29 - lag);
    ReleaseE();
    Step(lag);
    ASSERT_EQ(Real("hold_timer"), 30);
    Step(5 - lag);
    HoldE();
    Step(lag);
    EXPECT_EQ(Real("hold_timer"), 20);
    Step(39);
    EXPECT_EQ(Real("hold_timer"), 59);
    EXPECT_EQ(State(), "idle");
    Step();
    EXPECT_EQ(State(), "active");
    EXPECT_EQ(Global("res_shards").Real(), 0);
}

// Too few shards: the held key neither counts nor decays; away, it decays.
TEST_F(HoleRelic, OneShardShortTheHoldStaysPut) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    SetGlobal("res_shards", kPrice - 1);
    Set("hold_timer", 10);
    HoldE();
    for (int32_t i = 0; i < 70; ++i) {
        Step();
        ASSERT_EQ(Real("hold_timer"), 10) << i;
    }
    Beside(-300);
    Step(2);
    EXPECT_LT(Real("hold_timer"), 10);
    EXPECT_EQ(Global("res_shards").Real(), kPrice - 1);
    EXPECT_EQ(State(), "idle");
}

// The panel is at least 180 wide, otherwise its widest content plus 80
// (the title, the line with its trailing blank, the label plus 32); the
// button 44 narrower and 22 from the left; heights as measured.
TEST_F(HoleRelic, ThePanelsWidthRule) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    const struct {
        const char* title;
        const char* label;
        int32_t font;
    } cases[] = {
        {"Если вы читаете это то", "Конец", game::fnt_main},
        {"Если вы читаете это то, то вы дошли до самого конца", "Конец", game::fnt_main},
        {"Е", "Конец, и больше ничего не будет", game::fnt_main},
        {"Е", "Е", game::fnt_main},
        {"Е", "Е", game::fnt_main_small},
        // No such font: the runner's small built-in one measures.
        {"Е", "Е", 999},
    };
    bool least = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << " / " << c.label << " / " << c.font);
        const vnl::Value font = game::AssetRef(game::AssetType::Font, c.font);
        Set("ui_title_str", c.title);
        Set("ui_btn_text_str", c.label);
        Set("ui_font", font);
        Activate();
        const auto measure = [&](const LinkRecord& how, const char* text) {
            MenuRun::Call(main_menu_fixture::vnl_fn_draw_set_font, {font});
            return MenuRun::Call(how, {text}).Real();
        };
        const double tw = measure(main_menu_fixture::vnl_fn_string_width, c.title);
        const double dw = measure(main_menu_fixture::vnl_fn_string_width, "СПАСИБО ЗА ИГРУ ");
        const double bw = measure(main_menu_fixture::vnl_fn_string_width, c.label);
        const double th = measure(main_menu_fixture::vnl_fn_string_height, c.title);
        const double dh = measure(main_menu_fixture::vnl_fn_string_height, "СПАСИБО ЗА ИГРУ");
        const double w = std::max(180.0, std::max({tw, dw, bw + 32}) + 80);
        least = least || w == 180;
        EXPECT_EQ(Real("ui_menu_w"), w);
        EXPECT_EQ(Real("ui_btn_w"), w - 44);
        EXPECT_EQ(Real("ui_btn_x"), 22);
        EXPECT_EQ(Real("ui_menu_h"), 22 + th + 6 + dh + 22 + 36 + 22);
        EXPECT_EQ(Real("ui_btn_y"), 16 + th + 6 + dh + 16);
    }
    EXPECT_TRUE(least) << "a case at the least width";
}

// Clicks one pixel outside each edge do nothing; the button's corner
// pixels count. Every click on the button sounds; one request only.
TEST_F(HoleRelic, TheButtonsEdgesCountAndOneTransitionIsRequested) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    SetGlobal("sfx_volume", 0.4);
    ActiveAndStill();
    const Box b = ButtonBox();
    ASSERT_EQ(b.left, std::floor(b.left));
    ASSERT_EQ(b.top, std::floor(b.top));
    const double right = b.left + b.width, bottom = b.top + b.height;
    const double midX = std::round(b.CentreX()), midY = std::round(b.CentreY());
    const struct {
        double x, y;
        bool on;
    } clicks[] = {
        {b.left - 1, midY, false}, {right + 1, midY, false}, {midX, b.top - 1, false}, {midX, bottom + 1, false},
        {b.left, b.top, true},     {right, bottom, true},
    };
    int32_t sounded = 0;
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Recorded().clear();
        ASSERT_TRUE(MoveTo(c.x, c.y));
        Step(fly_relic_fixture::kInputLag);
        Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_, 1);
        // Frame by frame, so that the request is caught before it changes
        // the room: its controller then waits.
        for (int32_t i = 0; i < fly_relic_fixture::kInputLag; ++i) {
            Step();
            const vnl::Value controller = First(game::obj_transition);
            if (controller.Real() != -4) {
                vnl::Frame f("hole_relic_test", nullptr, nullptr);
                vnl::With(f, controller, [&] { vnl::SetElement(f, vnl_var_alarm, 0, 1000); });
            }
        }
        Release();
        const auto plays = PlaysOf(game::snd_ending_start);
        ASSERT_EQ(plays.size(), size_t(c.on));
        sounded += c.on;
        if (c.on) {
            EXPECT_EQ(plays[0].Arg(1), 10) << "priority";
            EXPECT_FALSE(plays[0].args[2].Bool());
            EXPECT_EQ(plays[0].Arg(3), 0.4);
        }
        EXPECT_EQ(Controllers(), sounded > 0 ? 1 : 0);
    }
    EXPECT_EQ(sounded, 2);
    const vnl::Value controller = First(game::obj_transition);
    EXPECT_EQ(fly_relic_fixture::AssetIndex(VarOf(controller, "target_room")), game::rm_ending);
    EXPECT_EQ(VarOf(controller, "type").Text(), "black_hole");
    EXPECT_DOUBLE_EQ(VarOf(controller, "fade_speed").Real(), 1.0 / 330);
    EXPECT_EQ(Room(), game::rm_lighthouse);
}

// A target that names no room: the click neither sounds nor asks for a room.
TEST_F(HoleRelic, ATargetThatNamesNoRoomMakesTheClickDoNothing) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    ActiveAndStill();
    Set("target_room", 999);
    const Box b = ButtonBox();
    Recorded().clear();
    ASSERT_TRUE(ClickGui(std::round(b.CentreX()), std::round(b.CentreY())));
    EXPECT_EQ(PlaysOf(game::snd_ending_start).size(), 0u);
    EXPECT_EQ(Controllers(), 0);
    Step(3);
    EXPECT_EQ(Room(), game::rm_lighthouse);
}

// Out of reach the panel hides; back in reach it shows at once where the
// relic now stands on the GUI, not eased from where it was.
TEST_F(HoleRelic, BackInReachThePanelShowsAtTheRelicsPlaceAtOnce) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    Activate();
    // Until the camera rests on the keeper.
    std::pair<double, double> seen = GuiOf(Real("x"), Real("y"));
    for (int32_t i = 0; i < 900; ++i) {
        Step();
        const auto now = GuiOf(Real("x"), Real("y"));
        const bool still = now == seen;
        seen = now;
        if (still) break;
    }
    const double keeperX = VarOf(First(game::obj_player), "x").Real();
    const double oldX = Real("ui_smooth_x");
    Set("x", keeperX - 300);
    Frame();
    EXPECT_EQ(Real("ui_smooth_x"), -1);
    EXPECT_TRUE(CallsOf("draw_sprite_stretched").empty());
    Set("x", keeperX - 70);
    Frame();
    const auto gui = GuiOf(Real("x"), Real("y"));
    EXPECT_EQ(Real("ui_smooth_x"), gui.first);
    EXPECT_EQ(Real("ui_smooth_y"), gui.second);
    EXPECT_NE(Real("ui_smooth_x"), oldX);
    const auto stretched = CallsOf("draw_sprite_stretched");
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(stretched[0].Arg(2), gui.first + 40);
    EXPECT_EQ(stretched[0].Arg(3), gui.second - 150 - Real("ui_menu_h") / 2);
}

// Without the panel sprite: a black fill at 0.85 outlined in the relics'
// gold, the title and line in their gradients, the button by hover and its
// label in white.
TEST_F(HoleRelic, TheFallbackPanel) {
    ASSERT_TRUE(StartBeside(-50)) << AllText();
    ActiveAndStill();
    Set("ui_bg_sprite", 9999);
    for (bool hovered : {false, true}) {
        SCOPED_TRACE(hovered);
        ExpectFallbackPanel(hovered, "Если вы читаете это то", "СПАСИБО ЗА ИГРУ", "Конец");
    }
}

}  // namespace hole_relic_test
