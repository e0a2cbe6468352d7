// The biome cards' drawing in the real start-up on the game's data with the
// hub's instances (hub_objects_fixture.h), the outline font baked first as
// the pause menu bakes it: the Draw GUI End is run on the hub's own menu
// with its state set (presence, widths, lift, tilt, hover, selection), and
// read from the record of the drawing built-ins and from the text library's
// elements; the button's hover and the prompt of the Draw are read from
// frames of the running hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/instance_ids.h"
#include "tests/game/code/draw_record.h"
#include "tests/game/code/hub_objects_fixture.h"
#include "textlib/textlib.h"

namespace biome_cards_draw_test {

VNL_VAR(is_open);
VNL_VAR(menu_anim);
VNL_VAR(selected_index);
VNL_VAR(prompt_progress);
VNL_VAR(card_current_widths);
VNL_VAR(card_current_heights);
VNL_VAR(card_hover_y);
VNL_VAR(card_hover_amount);
VNL_VAR(card_tilt_x);
VNL_VAR(card_tilt_y);
VNL_VAR(__state);
VNL_VAR(__frames);
VNL_FUNC(array_set);
VNL_FUNC(struct_get);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_height);
VNL_FUNC(string_width);

using draw_record::Draw;
using draw_record::DrawsOf;
using hub_objects_fixture::kKeyE;
using main_menu_fixture::AssetIndex;

constexpr double kBlack = 0, kWhite = 0xFFFFFF;

struct Corner {
    double x, y;
};

class BiomeCardsDraw : public hub_objects_fixture::HubObjectsRun {
protected:
    void SetUp() override {
        HubObjectsRun::SetUp();
        Call(vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px,
             {"fnt_main", "fnt_main_out", 0, 0, vnl::Value()});
        draw_record::Install(false);
    }
    vnl::Value Menu() { return First(game::obj_biome_select_menu); }
    void SetMenu(const LinkRecord& variable, const vnl::Value& value) { Put(Menu(), variable, value); }
    void SetCard(const LinkRecord& array, int32_t i, double value) {
        Call(vnl_fn_array_set, {Variable(Menu(), array), i, value});
    }
    void SetUnlocked(bool a, bool b, bool c) {
        const vnl::Value flags = Global("unlocked_levels");
        Call(vnl_fn_array_set, {flags, 0, a});
        Call(vnl_fn_array_set, {flags, 1, b});
        Call(vnl_fn_array_set, {flags, 2, c});
    }
    // The overlay present to `anim` with the selection, the cards at rest.
    void Present(double anim, double selected) {
        SetMenu(vnl_var_menu_anim, anim);
        SetMenu(vnl_var_is_open, true);
        SetMenu(vnl_var_selected_index, selected);
    }
    void DrawGui() {
        main_menu_fixture::Recorded().clear();
        CInstance* self = Instance_FindById(Menu().Int());
        vnl_Object_obj_biome_select_menu_Draw_75(self, self);
    }
    std::vector<Draw> Cards() { return DrawsOf("draw_sprite_pos"); }
    static std::vector<Corner> Corners(const Draw& card) {
        std::vector<Corner> out;
        for (size_t i = 0; i < 4; ++i) out.push_back({card.Arg(2 + 2 * i), card.Arg(3 + 2 * i)});
        return out;
    }
    // Whether the library drew `text` through draw_text_ruzovazo since the
    // frame count was last advanced.
    bool DrawnNow(const std::string& text) {
        const vnl::Value element = Call(vnl_self_vnl_Script_ruzovazo, {text.c_str(), "__draw_text_ruzovazo__"});
        vnl::Frame f("biome_cards_draw_test", nullptr, nullptr);
        const double frames = vnl::Member(vnl::Member(textlib::System(f), vnl_var___state), vnl_var___frames).Real();
        const vnl::Value last = Call(vnl_fn_struct_get, {element, "__last_drawn"});
        return !last.IsUndefined() && last.Real() == frames;
    }
    double LineHeight() {
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
        return Call(vnl_fn_string_height, {"A"}).Real();
    }
};

// Fully open the backdrop is black at 0.6, at half presence 0.3; on the
// first step after opening (presence 0.15) the first card's left edge is at
// 1784.5 and its top at 1058.
TEST_F(BiomeCardsDraw, TheBackdropFollowsThePresenceAndTheRowSlidesInFromTheLowerRight) {
    const struct {
        double anim, backdrop, left, top;
    } cases[] = {{1, 0.6, 450, 140}, {0.5, 0.3, 450 + 0.5 * 1570, 140 + 0.5 * 1080}, {0.15, 0.09, 1784.5, 1058}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anim);
        Present(c.anim, -1);
        DrawGui();
        const std::vector<Draw> rects = DrawsOf("draw_rectangle");
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(rects[0].Arg(0), 0);
        EXPECT_EQ(rects[0].Arg(2), 1920);
        EXPECT_EQ(rects[0].Arg(3), 1080);
        EXPECT_FALSE(rects[0].args[4].Bool());
        EXPECT_EQ(rects[0].colour, kBlack);
        EXPECT_NEAR(rects[0].alpha, c.backdrop, 1e-12);
        ASSERT_EQ(Cards().size(), 3u);
        const std::vector<Corner> first = Corners(Cards()[0]);
        EXPECT_NEAR(first[0].x, c.left, 1e-9);
        EXPECT_NEAR(first[0].y, c.top, 1e-9);
        EXPECT_NEAR(first[2].x, c.left + 320, 1e-9);
        EXPECT_NEAR(first[2].y, c.top + 620, 1e-9);
        EXPECT_NEAR(Corners(Cards()[1])[0].x, c.left + 350, 1e-9);
        EXPECT_EQ(AssetIndex(Cards()[2].args[0]), game::spr_card_biome_3);
    }
    // Closed and faded: nothing at all.
    SetMenu(vnl_var_is_open, false);
    SetMenu(vnl_var_menu_anim, 0.009);
    DrawGui();
    EXPECT_TRUE(draw_record::Draws().empty());
}

// Card alphas: unlocked 1 and locked 0.45; with a selection the others at
// 0.35 of that. Selections that name no card (3) dim the others too but
// draw no panel.
TEST_F(BiomeCardsDraw, CardAlphasFollowTheLockAndTheSelection) {
    const struct {
        bool unlocked[3];
        double selected;
        double alphas[3];
        bool panel;
    } cases[] = {
        {{true, false, false}, -1, {1, 0.45, 0.45}, false},
        {{true, false, false}, 0, {1, 0.1575, 0.1575}, true},
        {{true, true, false}, 1, {0.35, 1, 0.1575}, true},
        {{true, true, true}, 3, {0.35, 0.35, 0.35}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        SetUnlocked(c.unlocked[0], c.unlocked[1], c.unlocked[2]);
        Present(1, c.selected);
        DrawGui();
        ASSERT_EQ(Cards().size(), 3u);
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(Cards()[size_t(i)].Arg(10), c.alphas[i], 1e-12) << i;
        EXPECT_EQ(DrawsOf("draw_rectangle").size(), c.panel ? 5u : 1u) << "backdrop, panel and button";
    }
}

// No shadow at hover strength 0.01 or below; at full hover a fan through
// the four corners 18 pixels off at 0.4 × a; full tilt pulls the corners
// in by 13.2 and 30.8.
TEST_F(BiomeCardsDraw, TheShadowFanAndTheTiltedCorners) {
    SetUnlocked(true, false, false);
    Present(1, -1);
    SetCard(vnl_var_card_hover_amount, 1, 0.01);
    DrawGui();
    EXPECT_TRUE(DrawsOf("draw_primitive_begin").empty());

    SetCard(vnl_var_card_hover_amount, 1, 1);
    SetCard(vnl_var_card_tilt_x, 1, 1);
    SetCard(vnl_var_card_tilt_y, 1, 1);
    DrawGui();
    const double cx = 450 + 350, cy = 140, w = 320, h = 620;
    const std::vector<Corner> expected = {
        {cx + 13.2, cy + 13.2}, {cx + w - 30.8, cy + 30.8}, {cx + w - 13.2, cy + h - 13.2}, {cx + 30.8, cy + h - 30.8}};
    ASSERT_EQ(Cards().size(), 3u);
    const std::vector<Corner> corners = Corners(Cards()[1]);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-9) << i;
    }
    const std::vector<Draw> begins = DrawsOf("draw_primitive_begin");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].Arg(0), 6);
    EXPECT_EQ(begins[0].colour, kBlack);
    EXPECT_NEAR(begins[0].alpha, 0.4 * 0.45, 1e-12);
    const std::vector<Draw> vertices = DrawsOf("draw_vertex");
    ASSERT_EQ(vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(vertices[i].Arg(0), expected[i].x + 18, 1e-9) << i;
        EXPECT_NEAR(vertices[i].Arg(1), expected[i].y + 18, 1e-9) << i;
    }
    EXPECT_EQ(DrawsOf("draw_primitive_end").size(), 1u);
}

// A locked card shows "Открыть за" and its dust line (ending in its cost)
// at its centre; an unlocked card neither; every card its title.
TEST_F(BiomeCardsDraw, ALockedCardShowsItsPriceAndAnUnlockedOneDoesNot) {
    const std::vector<std::string> texts = {
        "[fnt_main_out][pulse]Открыть за", "[fnt_main_out][c_teal][pulse]Пыль: 50000",
        "[fnt_main_out][c_teal][pulse]Пыль: 0", "[fnt_main_out][c_teal][pulse]Пыль: 150000",
        "[fnt_main_out][wave]Океан душ", "[fnt_main_out][wave]Пещеры Ордянса"};
    // The elements made first, then a frame with the overlay closed and
    // faded (nothing drawn), so that only this draw counts.
    for (const std::string& text : texts) DrawnNow(text);
    SetMenu(vnl_var_is_open, false);
    SetMenu(vnl_var_menu_anim, 0);
    Step();
    SetUnlocked(true, false, true);
    Present(1, -1);
    DrawGui();
    EXPECT_TRUE(DrawnNow(texts[0]));
    EXPECT_TRUE(DrawnNow(texts[1]));
    EXPECT_FALSE(DrawnNow(texts[2])) << "the first card is unlocked";
    EXPECT_FALSE(DrawnNow(texts[3])) << "the third card is unlocked";
    EXPECT_TRUE(DrawnNow(texts[4]));
    EXPECT_TRUE(DrawnNow(texts[5]));
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

// The panel's top at 825 fully open, black at 0.85 under a white outline,
// its lines drawn through the library; the button green with its label
// centred; afterwards left, top, white and alpha 1.
TEST_F(BiomeCardsDraw, ThePanelLiesAt825WithItsLinesAndButtonAndTheStateIsRestored) {
    const std::string first = "[fnt_main_out][c_orange]Ресурсы: [wobble]Лунное серебро";
    const std::string second = "[fnt_main_out][rainbow]Малые Души";
    DrawnNow(first);
    DrawnNow(second);
    Step();
    SetUnlocked(true, false, false);
    Present(1, 0);
    DrawGui();
    const std::vector<Draw> rects = DrawsOf("draw_rectangle");
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[1].Arg(1), 825);
    EXPECT_EQ(rects[1].colour, kBlack);
    EXPECT_EQ(rects[1].alpha, 0.85);
    EXPECT_TRUE(rects[2].args[4].Bool());
    EXPECT_EQ(rects[2].colour, kWhite);
    EXPECT_EQ(rects[2].Arg(1), 825);
    EXPECT_EQ(rects[3].colour, 32768) << "the mouse is not on it";
    const double lineH = LineHeight();
    EXPECT_EQ(rects[1].Arg(3) - rects[1].Arg(1), std::max(150.0, lineH * 2 + 60));
    EXPECT_EQ(rects[3].Arg(2), rects[1].Arg(2) - 30) << "the button at the panel's right end";
    const std::vector<Draw> labels = DrawsOf("draw_text");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].Text(2), "Отправиться");
    EXPECT_EQ(labels[0].Arg(0), (rects[3].Arg(0) + rects[3].Arg(2)) / 2);
    EXPECT_EQ(labels[0].halign, 1);
    EXPECT_EQ(labels[0].valign, 1);
    EXPECT_TRUE(DrawnNow(first));
    EXPECT_TRUE(DrawnNow(second));
    EXPECT_EQ(draw_record::LastSet("draw_set_alpha", -1), 1);
    EXPECT_EQ(draw_record::LastSet("draw_set_colour", -1), kWhite);
    EXPECT_EQ(draw_record::LastSet("draw_set_halign", -1), 0);
    EXPECT_EQ(draw_record::LastSet("draw_set_valign", -1), 0);
}

// In the running hub: the overlay opened with E, the first card selected
// by a click, the mouse on the button: it turns bright green.
TEST_F(BiomeCardsDraw, TheButtonUnderTheMouseIsBrightGreen) {
    SetGlobal("has_board", true);
    PlacePlayer(hub_layout::kBiomeSelect.x - 30, hub_layout::kBiomeSelect.y);
    Step();
    PressKey(kKeyE);
    Step();
    ReleaseKey(kKeyE);
    Step(60);
    ASSERT_TRUE(Variable(Menu(), vnl_var_is_open).Bool());
    ClickAt(450 + 160, 450);
    ASSERT_EQ(Get(Menu(), vnl_var_selected_index), 0);
    Step(30);
    main_menu_fixture::Recorded().clear();
    Step();
    // The GUI's rectangles come last in the frame, after the well's boxes:
    // backdrop, panel, its outline, the button, its outline.
    const std::vector<Draw> before = DrawsOf("draw_rectangle");
    ASSERT_GE(before.size(), 5u);
    const Draw button = before[before.size() - 2];
    const double bx = (button.Arg(0) + button.Arg(2)) / 2, by = (button.Arg(1) + button.Arg(3)) / 2;
    EXPECT_EQ(button.colour, 32768);
    MoveTo(bx, by);
    Step(main_menu_fixture::kInputLag);
    main_menu_fixture::Recorded().clear();
    Step();
    const std::vector<Draw> after = DrawsOf("draw_rectangle");
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(after[after.size() - 2].colour, 65280);
    EXPECT_EQ(Room(), game::rm_lighthouse) << "no click, no departure";
}

// The Draw: the sprite always; the prompt only with the boat, the overlay
// closed and the keeper within 64, from x − tw / 2 − 50 in the current font.
TEST_F(BiomeCardsDraw, ThePromptNeedsTheBoatAClosedOverlayAndTheKeeperInReach) {
    const double x = hub_layout::kBiomeSelect.x, y = hub_layout::kBiomeSelect.y;
    Put(Menu(), vnl_var_prompt_progress, 23);
    const struct {
        bool board, open;
        double dx;
        bool prompt;
    } cases[] = {{true, false, 64, true}, {true, false, 64.5, false}, {false, false, 0, false}, {true, true, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.board << c.open << c.dx);
        SetGlobal("has_board", c.board);
        SetMenu(vnl_var_is_open, c.open);
        PlacePlayer(x + c.dx, y);
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
        main_menu_fixture::Recorded().clear();
        CInstance* self = Instance_FindById(Menu().Int());
        vnl_Object_obj_biome_select_menu_Draw_0(self, self);
        EXPECT_EQ(DrawsOf("draw_self").size(), 1u);
        int32_t white = 0;
        double firstX = 0;
        for (const Draw& d : DrawsOf("draw_text_color")) {
            if (d.Arg(3) != kWhite) continue;
            if (white++ == 0) firstX = d.Arg(0);
        }
        EXPECT_EQ(white, c.prompt ? 3 : 0);
        if (c.prompt) {
            const double tw = Call(vnl_fn_string_width, {"[E]"}).Real();
            EXPECT_NEAR(firstX, x - tw / 2 - 50, 1e-9);
        }
    }
}

}  // namespace biome_cards_draw_test
