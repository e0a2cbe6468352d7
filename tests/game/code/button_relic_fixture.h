// Shared by the tests of the two one-button relics (the ending relic and the
// glass relic): the flight relic's run with the chosen relic kept, the keeper
// put beside it, the panel's button as the relic lays it out, an anchor held
// still on whole GUI pixels so that a click can be aimed at the button's
// edges, and the texts and rectangles of the last frame.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "game/relics/relic_colours.h"
#include "tests/game/code/fly_relic_fixture.h"

namespace button_relic_fixture {

VNL_FUNC(view_get_camera);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);

using fly_relic_fixture::CallsOf;
using fly_relic_fixture::Drawn;
using fly_relic_fixture::Recorded;
using fly_relic_fixture::Rectangles;

constexpr double kBlack = 0x000000, kWhite = 0xFFFFFF, kYellow = 0x00FFFF, kOrange = 0x40A0FF;
constexpr double kSilver = 0xC0C0C0, kGrey = 0x808080, kNavy = 0x800000;

class ButtonRelicRun : public fly_relic_fixture::RelicRun {
protected:
    explicit ButtonRelicRun(int32_t relic) { relicObject_ = relic; }

    // Starts in the hub with the keeper dx pixels right of the relic.
    bool StartBeside(double dx) {
        if (!StartHub(fly_relic_fixture::kEdgeX + 400)) return false;
        Beside(dx);
        return true;
    }
    // Puts the keeper dx pixels right of the relic, on its row.
    void Beside(double dx) { PlaceKeeper(Real("x") + dx, Real("y")); }

    // The button as the relic lays it out (its variables).
    Box ButtonBox() {
        const Box panel = Panel();
        return {panel.left + Real("ui_btn_x"), panel.top + Real("ui_btn_y"), Real("ui_btn_w"), Real("ui_btn_h")};
    }
    // Makes the relic "active" as its purchase leaves it and lays the panel
    // out with the next step; then steps until the camera has settled on
    // the keeper, so that the panel stays where a click is aimed.
    void Activate() {
        Set("state", "active");
        Set("ui_dirty", true);
        Step();
        ASSERT_FALSE(Var("ui_dirty").Bool());
        double x = Real("ui_smooth_x"), y = Real("ui_smooth_y");
        for (int32_t i = 0; i < 900; ++i) {
            Step();
            const double nx = Real("ui_smooth_x"), ny = Real("ui_smooth_y");
            const bool still = std::abs(nx - x) < 0.01 && std::abs(ny - y) < 0.01;
            x = nx;
            y = ny;
            if (still) return;
        }
        FAIL() << "the panel kept moving";
    }
    // Holds the anchor still where it is, moved by less than a pixel so
    // that the button's edges fall on whole GUI pixels.
    void HoldAnchorStill() {
        Set("ui_follow_spd", 0);
        const double halfHeight = Real("ui_menu_h") / 2;
        Set("ui_smooth_x", std::round(Real("ui_smooth_x")));
        Set("ui_smooth_y", std::round(Real("ui_smooth_y")) + halfHeight - std::floor(halfHeight));
    }
    // A left click at the GUI pixel (x, y); false when no window pixel
    // maps there.
    bool ClickGui(double x, double y) {
        if (!MoveTo(x, y)) return false;
        Step(fly_relic_fixture::kInputLag);
        Press();
        Release();
        return true;
    }
    // The texts drawn with draw_text_colour in the record.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const auto& call : CallsOf("draw_text_colour")) out.push_back(call.Text(2));
        return out;
    }
    // The view-0 camera's GUI position of a room point.
    std::pair<double, double> GuiOf(double x, double y) {
        const vnl::Value camera = MenuRun::Call(vnl_fn_view_get_camera, {0});
        const double vx = MenuRun::Call(vnl_fn_camera_get_view_x, {camera}).Real();
        const double vy = MenuRun::Call(vnl_fn_camera_get_view_y, {camera}).Real();
        const double vw = MenuRun::Call(vnl_fn_camera_get_view_width, {camera}).Real();
        const double vh = MenuRun::Call(vnl_fn_camera_get_view_height, {camera}).Real();
        const double gw = MenuRun::Call(vnl_fn_display_get_gui_width, {}).Real();
        const double gh = MenuRun::Call(vnl_fn_display_get_gui_height, {}).Real();
        return {(x - vx) * (gw / vw), (y - vy) * (gh / vh)};
    }
    // Draws a frame with the mouse on the button or away from it and
    // expects the fallback panel: a black fill at 0.85 outlined in the
    // relics' gold, the title and the description in their gradients, the
    // button by hover and its label in white.
    void ExpectFallbackPanel(bool hovered, const char* title, const char* description, const char* label) {
        const Box panel = Panel();
        const Box b = ButtonBox();
        if (hovered) {
            ASSERT_TRUE(MoveTo(std::round(b.CentreX()), std::round(b.CentreY())));
        } else {
            ASSERT_TRUE(MoveTo(10, 10));
        }
        Step(fly_relic_fixture::kInputLag);
        Frame();
        EXPECT_TRUE(CallsOf("draw_sprite_stretched").empty());
        const std::vector<Drawn> rects = Rectangles();
        ASSERT_EQ(rects.size(), 4u);
        const double right = panel.left + panel.width, bottom = panel.top + panel.height;
        const Drawn expected[] = {
            {panel.left, panel.top, right, bottom, false, kBlack, 0.85},
            {panel.left, panel.top, right, bottom, true, game::kRelicGold, 1},
            {b.left, b.top, b.left + b.width, b.top + b.height, false, hovered ? kNavy : kBlack, 1},
            {b.left, b.top, b.left + b.width, b.top + b.height, true, hovered ? kYellow : kGrey, 1},
        };
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::vector<double>({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2, double(rects[i].outline),
                                           rects[i].colour, rects[i].alpha}),
                      std::vector<double>({expected[i].x1, expected[i].y1, expected[i].x2, expected[i].y2,
                                           double(expected[i].outline), expected[i].colour, expected[i].alpha}));
        }
        const auto texts = CallsOf("draw_text_colour");
        ASSERT_EQ(texts.size(), 3u);
        const double cx = panel.left + panel.width / 2;
        const double th = Measure(main_menu_fixture::vnl_fn_string_height, title);
        const struct {
            const char* text;
            double x, y, top, bottom;
        } lines[] = {
            {title, cx, panel.top + 16, kYellow, kOrange},
            {description, cx, panel.top + 16 + th + 6, kSilver, kWhite},
            {label, cx, b.CentreY(), kWhite, kWhite},
        };
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(texts[i].Text(2), lines[i].text);
            EXPECT_EQ(std::vector<double>({texts[i].Arg(0), texts[i].Arg(1), texts[i].Arg(3), texts[i].Arg(4),
                                           texts[i].Arg(5), texts[i].Arg(6), texts[i].Arg(7)}),
                      std::vector<double>({lines[i].x, lines[i].y, lines[i].top, lines[i].top, lines[i].bottom,
                                           lines[i].bottom, 1}))
                << lines[i].text;
        }
    }
    // A text's size in the interface font.
    double Measure(const LinkRecord& measure, const char* text) {
        MenuRun::Call(main_menu_fixture::vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
        return MenuRun::Call(measure, {text}).Real();
    }
};

}  // namespace button_relic_fixture
