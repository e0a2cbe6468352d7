// The game's debug overlay in the real runner on the game's data (null
// device): Q shows and hides it; the panels, headers and rows at the
// positions of its layout; the rows that compose their values; the draw
// state it leaves; and `info` kept through a save and a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/code/menu_effects_fixture.h"

namespace debug_gui_test {

VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_get_font);
VNL_FUNC(draw_get_halign);
VNL_FUNC(draw_get_valign);
VNL_FUNC(draw_get_colour);
VNL_FUNC(draw_get_alpha);
VNL_FUNC(array_create);

using main_menu_fixture::DrawnFrame;
using main_menu_fixture::kInputLag;
using main_menu_fixture::Shape;
using main_menu_fixture::Stamp;

constexpr double kGreen = 0x00FF00;
constexpr double kYellow = 0x00FFFF;

// One section as drawn: its header and the rows in the text colour.
struct Section {
    std::string header;
    Stamp at;
    std::vector<std::pair<std::string, Stamp>> rows;
};

class DebugOverlay : public menu_effects_fixture::EffectsRun {
protected:
    void SetUp() override {
        EffectsRun::SetUp();
        Make(game::obj_debug_gui);
    }
    void PressQ() {
        WindowEvent event;
        event.kind = WindowEventKind::KeyDown;
        event.vk = 81;
        harness_.Window()->Inject(event);
        Step(kInputLag);
        event.kind = WindowEventKind::KeyUp;
        harness_.Window()->Inject(event);
        Step();
    }
    DrawnFrame Drawn() {
        Frame();
        return DrawnFrame::FromRecord();
    }
    static std::vector<Section> Sections(const DrawnFrame& drawn) {
        std::vector<Section> out;
        for (const auto& [text, stamp] : drawn.texts) {
            if (text.rfind("=== ", 0) == 0) {
                out.push_back({text, stamp, {}});
            } else if (!out.empty() && stamp.colour == kGreen && text.rfind("FPS : ", 0) != 0) {
                out.back().rows.push_back({text, stamp});
            }
        }
        return out;
    }
    static bool Shows(const DrawnFrame& drawn, const std::string& text) {
        for (const auto& [t, stamp] : drawn.texts) {
            if (t == text && stamp.colour == kGreen && stamp.alpha == 1) return true;
        }
        return false;
    }
};

// Hidden at start; one Q shows the overlay, in eight sections laid out as
// the table gives (panels filled black at 0.75 under a grey outline,
// headers yellow, rows green over a black shadow one pixel down and right),
// and the frame-rate line at (50, 800); a second Q hides it again.
TEST_F(DebugOverlay, QShowsTheSectionsWhereTheLayoutPutsThemAndQHidesThem) {
    EXPECT_TRUE(Drawn().texts.empty());
    PressQ();
    EXPECT_TRUE(Global("info").Bool());
    const DrawnFrame drawn = Drawn();
    const struct {
        double x, y, w, h, headerY, firstRow, lastRow;
        size_t rows;
    } layout[] = {
        {500, 10, 310, 144, 18, 34, 82, 4},     {500, 114, 310, 144, 122, 138, 234, 7},
        {500, 266, 310, 128, 274, 290, 370, 6}, {820, 10, 310, 144, 18, 34, 130, 7},
        {820, 162, 310, 144, 170, 186, 282, 7}, {820, 314, 310, 192, 322, 338, 482, 10},
        {1140, 10, 310, 208, 18, 34, 178, 10},  {1140, 210, 310, 208, 218, 234, 394, 11},
    };
    const std::vector<Section> sections = Sections(drawn);
    ASSERT_EQ(sections.size(), 8u);
    ASSERT_EQ(drawn.shapes.size(), 16u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const auto& l = layout[i];
        const Shape& fill = drawn.shapes[i * 2];
        const Shape& edge = drawn.shapes[i * 2 + 1];
        EXPECT_EQ(fill.args, (std::vector<double>{l.x, l.y, l.x + l.w, l.y + l.h, 0}));
        EXPECT_EQ(edge.args, (std::vector<double>{l.x, l.y, l.x + l.w, l.y + l.h, 1}));
        EXPECT_EQ(fill.colour, 0);
        EXPECT_EQ(fill.alpha, 0.75);
        EXPECT_EQ(edge.colour, 0x404040);
        EXPECT_EQ(edge.alpha, 0.9);
        const Section& s = sections[i];
        EXPECT_EQ(s.at.x, l.x + 8);
        EXPECT_EQ(s.at.y, l.headerY);
        EXPECT_EQ(s.at.colour, kYellow);
        ASSERT_EQ(s.rows.size(), l.rows);
        EXPECT_EQ(s.rows.front().second.x, l.x + 8);
        EXPECT_EQ(s.rows.front().second.y, l.firstRow);
        EXPECT_EQ(s.rows.back().second.y, l.lastRow);
    }
    EXPECT_EQ(sections[0].header, "=== GENERAL & PLAYER ===");
    EXPECT_EQ(sections[5].header, "=== NET (САЧОК) ===");
    EXPECT_EQ(sections[3].rows[4].first.rfind("Yield Copper: ", 0), 0u);
    // Each row's shadow comes first, black at 0.8, one pixel down and right.
    bool shadowed = false;
    for (size_t i = 0; i + 1 < drawn.texts.size(); ++i) {
        const auto& [text, stamp] = drawn.texts[i];
        if (text != sections[0].rows[0].first) continue;
        shadowed = stamp.colour == 0 && stamp.alpha == 0.8 && stamp.x == 509 && stamp.y == 35;
        break;
    }
    EXPECT_TRUE(shadowed);
    const auto& fps = drawn.texts.back();
    EXPECT_EQ(fps.first.rfind("FPS : ", 0), 0u) << fps.first;
    EXPECT_NE(fps.first.find(" / "), std::string::npos);
    EXPECT_EQ(fps.second.x, 50);
    EXPECT_EQ(fps.second.y, 800);
    EXPECT_EQ(fps.second.colour, kGreen);

    PressQ();
    EXPECT_FALSE(Global("info").Bool());
    EXPECT_TRUE(Drawn().texts.empty());
}

// The rows that compose their values, the pool size of a global that is no
// array, and the draw state left: white, opaque, font -1, left and top.
TEST_F(DebugOverlay, ComposedRowsAndTheStateLeftBehind) {
    SetGlobal("info", true);
    SetGlobal("net_energy_pct_mult", 0.25);
    SetGlobal("net_energy_base", 100);
    SetGlobal("net_energy_current", 45);
    SetGlobal("net_energy_max", 100);
    SetGlobal("laser_crit_chance", 10);
    SetGlobal("object_pool", 7);
    DrawnFrame drawn = Drawn();
    for (const char* row : {"Energy Base/Mult: 100 (+ 25%)", "Energy: 45 / 100", "Laser Crit Chance: 10%",
                            "Object Pool Size: 0"}) {
        EXPECT_TRUE(Shows(drawn, row)) << row;
    }
    SetGlobal("object_pool", Call(vnl_fn_array_create, {3, 0}));
    Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_title)});
    Call(vnl_fn_draw_set_halign, {1});
    Call(vnl_fn_draw_set_valign, {2});
    Call(vnl_fn_draw_set_colour, {255});
    Call(vnl_fn_draw_set_alpha, {0.3});
    drawn = Drawn();
    EXPECT_TRUE(Shows(drawn, "Object Pool Size: 3"));
    EXPECT_EQ(Call(vnl_fn_draw_get_colour, {}).Real(), 0xFFFFFF);
    EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
    EXPECT_EQ(Call(vnl_fn_draw_get_halign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_valign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_font, {}).Real(), -1);
}

// A game saved with the overlay shown shows it again once loaded.
TEST_F(DebugOverlay, InfoSurvivesASaveAndALoad) {
    SetGlobal("info", true);
    ASSERT_NO_THROW(CallSave("save_game", {}));
    SetGlobal("info", false);
    EXPECT_TRUE(Drawn().texts.empty());
    ASSERT_NO_THROW(CallSave("load_game", {}));
    EXPECT_TRUE(Global("info").Bool());
    EXPECT_FALSE(Drawn().texts.empty());
}

}  // namespace debug_gui_test
